#pragma once

#include "zsd/sensor_data_array.h"

#include <utility>
#include <vector>

namespace zsd {

// The kind of a range reply, decided by its echo.
enum ReplyKind : int {
    NoReply = 0,
    GD_Reply = 2,
    GS_Reply = 3,
    GE_Reply = 4,
    HD_Reply = 6,
    HS_Reply = 7,
    HE_Reply = 8,
    MD_Reply = 10,
    MS_Reply = 11,
    ME_Reply = 12,
    MD_Acknowledge = 13,
    ND_Reply = 14,
    NS_Reply = 15,
    NE_Reply = 16,
    ND_Acknowledge = 17,
};

// Filled from the echo and status lines; the caller sets every field to -1 before a read.
struct ReplyInfo {
    int status = -1;
    int beginStep = -1;
    int endStep = -1; // last step plus one
    int grouping = -1;
    int skipScans = -1;
    int remainingScans = -1;
    int charCount = -1; // characters per value
};

namespace trcp {

// Six bits per character (byte value - 48), big-endian.
int decode(const char* chars, int count);
// The last character is ((sum of the others) & 63) + 48; an empty payload needs "0".
bool checksumValid(const char* line, int length);
// Status of a range reply: leading decimal digits of the first two characters.
int rangeStatus(const char* line, int length);
// Status of a command exchange: leading hex digits of a 3-character status line, with
// "0G"/"0H"/"0I" as 16/17/18; -14 for a 1-character line, -1 for any other length.
// The checksum is not looked at here.
int commandStatus(const char* line, int length);

bool isIntensityKind(int kind);

enum class Family { None, MD, ND };

struct EchoResult {
    enum Class { NotRange, Invalid, Quit, Range } cls = NotRange;
    int kind = NoReply;
    Family family = Family::None;
    // Continuous echoes only: what the family's continuous flag becomes.
    enum FlagChange { Keep, Set, Clear } flag = Keep;
};

// Classifies and validates the echo line of a range reply; fills beginStep, endStep,
// grouping, charCount and, for continuous kinds, skipScans and remainingScans.
EchoResult classifyEcho(const char* line, int length, ReplyInfo& info);

// Echo lists of earlier scans kept for their capacity, so that a new step of the next
// scan does not allocate. Bounded: lists beyond the bound are freed.
class StepPool {
public:
    // Moves every step of both arrays into the pool; the arrays' steps end up empty.
    void reclaim(SensorDataArray& distances, SensorDataArray& intensities);

private:
    friend class DataLineDecoder;

    struct Spare {
        void reclaim(std::vector<EchoList>& steps);
        // Hands every spare list to an empty array at once; the decoder refills them in place.
        void lendTo(std::vector<EchoList>& steps)
        {
            if (steps.empty())
                steps.swap(lists);
        }
        // Takes back the lists beyond the first `used`, which the scan did not need.
        void takeBack(std::vector<EchoList>& steps, std::size_t used);

        std::vector<EchoList> lists;
    };

    Spare m_distances;
    Spare m_intensities;
};

// Turns data lines into per-step echo lists. Values may be split across lines, so the
// carry survives from one line to the next; "&" marks a further echo of the current step.
// Steps are appended after those the arrays already hold.
class DataLineDecoder {
public:
    // pool: optional; new steps reuse its lists. While a decoder with a pool lives, the
    // arrays may hold spare lists behind the decoded steps; they hold exactly the decoded
    // steps once it is gone.
    DataLineDecoder(int kind, int charCount, SensorDataArray& distances, SensorDataArray& intensities,
                    StepPool* pool = nullptr);
    ~DataLineDecoder();
    DataLineDecoder(const DataLineDecoder&) = delete;
    DataLineDecoder& operator=(const DataLineDecoder&) = delete;

    // payload: the line without its check character
    void feed(const char* payload, int length);

private:
    void startStep();
    void ensureStep();
    void appendValue(const char* unit);

    SensorDataArray& m_distances;
    SensorDataArray& m_intensities;
    StepPool* m_pool;
    bool m_intensity;
    bool m_severalEchoes;
    int m_n;
    int m_unit;
    // Steps decoded so far; with a pool the arrays may be longer (spare lists).
    std::size_t m_distanceSteps;
    std::size_t m_intensitySteps;
    char m_carry[16];
    int m_carryLength = 0;
};

} // namespace trcp
} // namespace zsd
