#pragma once

#include <QString>
#include <QVector>

// Value rules of the small setting dialogs, kept apart from the widgets.
namespace pipe_units {
// `Units`: 0 metres, 1 feet, 2 inches.
QString unitLabel(int units);
QString show(double metres, int units);
double toMetres(double typed, int units);
// One spin step of a pipe value in metres: 0.01 of the display unit, limited to 0.1..12 m.
// Returns false when the step is ignored (already at a limit).
bool spinStep(double& metres, int delta, int units);
// The OK rule: the edit text (at most 15 characters read) to metres; anything outside
// 0..12 m or not a number becomes 12.
double parseOk(const QString& text, int units);
// Spin control position: (int)(value × 100) limited to the range.
int spinPosition(double metres, int low, int high);
} // namespace pipe_units

namespace min_range_rules {
constexpr double kMax = 2.5; // metres
bool spinStep(double& metres, int delta);
int commandByte(double metres); // centimetres, 0..250
// Reads at most 4 characters; false when outside 0..2.5 or not a number.
bool parseOk(const QString& text, double& metres);
QString show(double metres);
extern const char* const kWrongInput;
} // namespace min_range_rules

namespace sound_velocity_rules {
constexpr double kMin = 1400.0; // m/s
constexpr double kMax = 1600.0;
constexpr double kDefault = 1500.0;
bool spinStep(double& speed, int delta);
// Reads at most 7 characters; false when outside 1400..1600 or not a number.
bool parseOk(const QString& text, double& speed);
QString show(double speed);
int spinPosition(double speed);
extern const char* const kWrongInput;
} // namespace sound_velocity_rules

namespace ip_address_rules {
// Fields for the four-part control; empty when the text has 6 characters or fewer.
QVector<int> split(const QString& address);
QString join(int a, int b, int c, int d);
} // namespace ip_address_rules

namespace com_port_rules {
extern const int kBaudList[6];
int baudIndex(int baud); // 0 for a value not in the list
// Number after "COM"; -1 when it is not a number.
int portNumber(const QString& entry);
bool portInRange(int number);
extern const char* const kOutOfRange;
} // namespace com_port_rules
