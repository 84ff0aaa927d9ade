#pragma once

#include <QString>

// Every operator and system setting of the sonar program. Field names are the INI keys in
// lower camel case ("Sonar Up/Down" -> sonarUpDown). The initialisers are the construction
// defaults that apply before any INI load; the INI defaults live in settings_ini.cpp.
struct SonarSettings {
    // --- section "System Settings"
    int sonarType = 0; // 0 Kappa, 1 Sigma
    QString ipAddress; // head address
    QString outputUdpAddress = QStringLiteral("127.0.0.1");
    int outputUdpPort = 4040;
    int enableUdpOutputXyz = 0;
    int enableUdpOutputPrd = 0;
    int sonarComPort = 2;     // COM number
    int sonarComPortBaud = 0; // saved only; the speed in use is always 115200
    int rts = 0;
    int sendDelay = 0; // µs before each command
    QString readFileDirectory;
    QString writeFileDirectory;
    int autoSaveFileName = 1;
    int openFileFilterIndex = 1;
    int colorTable = 0;           // 0..8
    double speedOfSound = 1500.0; // m/s
    int units = 0;                // 0 metres, 1 feet, 2 inches
    int viewRangeMark = 0;
    int gridStyle = 0;     // 0 solid, 1 dotted, 2 dashed
    int grid = 1;          // 0 none, 1 rectangle, 2 polar
    int playbackSpeed = 0; // ms per playback step, 0 = as fast as possible
    int diagnosticsVisible = 0;
    int settingsDlgVisible = 0;
    int useExtPrd = 0;
    int enablePrdInput = 0;
    int prdComPort = 1; // COM number
    int prdComPortBaud = 4800;
    int profileDispMode = 0; // 0 Off, 1 Points Only, 2 Low, 3 Medium, 4 High Mix
    double zoom = 1.0;
    int pointsColor = 16448250; // colour value: red low byte, then green, then blue
    int gridColor = 12920;
    int bkColor = 0;
    int textColor = 14474460;
    int circleColor = 38550;
    int lineColor = 9868800;
    int pointSize = 0; // 0 small, 1 medium, 2 large
    int textSize = 0;  // 0..4
    int displayPrd = 0;
    int rollCorrection = 0;
    double circleOffsetX = 0.0;   // pixels
    double circleOffsetY = 0.0;   // pixels
    double circleDiameter = 1.0;  // metres
    double horseShoeWidth = 1.6;  // metres
    double horseShoeHeight = 2.0; // metres
    int pipeShape = 0;            // 0 circle, 1 horseshoe, 2 irregular
    int displayPipeShape = 0;
    double ppMinRange = 0.0; // metres, 0..2.5
    int settingsLeft = 0;    // screen pixels
    int settingsTop = 0;
    int settingsRight = 0;
    int settingsBottom = 0;
    double pitchOffset = 0.0; // degrees, -90..90, never saved
    double rollOffset = 0.0;  // degrees, -90..90, never saved

    // --- section "Sonar Settings"
    double range = 1.0;  // metres
    int rangeIndex = 3;  // 0..9 into the range table
    int gain = 6;        // dB
    int sonarFwdAft = 0; // 1 forward, 0 aft
    int zeroUpDown = 0;  // 1 zero down, 0 zero up
    int sonarUpDown = 0; // mirrored angle sense
    int trainPolar = 60; // 3-degree units
    int trainSector = 60;
    int trainSs = 30;
    int sectorWidthPolar = 120; // 3-degree units
    int sectorWidthSector = 60;
    int stepSize = 0;
    int sectorMode = 0;   // 0 Sector, 1 Polar, 2 third mode
    int pulseLength = 10; // µs
    int autoSettings = 0;
    int frequency = 100;
    int absorption = 170; // 0.01 dB/m
};

// Sonar Up/Down follows Sonar FWD/AFT (1 for an aft head, 0 for a forward one): a head facing
// aft turns the other way as seen looking in the direction of travel. Applied when the settings
// load and when the operator chooses the mounting, never while a recording runs, so the picture,
// the file and its playback keep one orientation.
void pairMountingSense(SonarSettings& settings);

// Image mix factor chosen by ProfileDispMode: 1 -> 0.0, 2 -> 0.25, 3 -> 0.5, anything else 1.0.
double imageMixFactor(int profileDispMode);
// The settings keep folders with a trailing slash, as file names are appended to them.
QString folderWithSlash(const QString& folder);
