#pragma once

// Fixed texts of the shell's messages and titles.
namespace shell_texts {
constexpr const char* kWrongFileType = "ERROR: Application can not recognize this file type!";
constexpr const char* kErrorOpeningFile = "Error opening file !   ";
constexpr const char* kFileHasNoData = "File has no data!!!  ";
constexpr const char* kFailedToOpenDocument = "Failed to open document.";
constexpr const char* kUsedAsPlayback = "Can't write in this file ...\nThis file is used as playback!   ";
constexpr const char* kConversionComplete = "Conversion Complete!";
// %1 the file, %2 the system's reason.
constexpr const char* kRecordWriteFailed = "Can't write to %1:\n%2\nRecording stopped.";
constexpr const char* kConversionWriteFailed = "Can't write to %1:\n%2\nConversion stopped.";
constexpr const char* kOpenDialogTitle = "Open Data File:";
// Follow a fixed text: %1 the file, %2 the system's reason; or the file alone.
constexpr const char* kFileAndReason = "\n%1:\n%2";
constexpr const char* kFileNamed = "\n%1";
// %1 the played file, %2 the byte offset of the damaged record.
constexpr const char* kFileEndsDamaged = "%1:\nthe file ends in a damaged record at byte %2";
// %1 the recording, %2 the file to play.
constexpr const char* kStopRecordingToPlay = "Stop recording to %1 and play %2?";
constexpr const char* kPipeReportOpenTitle = "Pipe Report: choose a survey";
// %1 the output folder, %2 the one-line summary, %3 report.pdf.
constexpr const char* kPipeReportWritten =
    "Pipe report written to %1\n%2\n\nThe report for the client is %3.\nOpen it now?";
// %1 report.pdf, when the desktop has no viewer for it.
constexpr const char* kNoPdfViewer = "No viewer opened %1.";
constexpr const char* kOpenFilter = "Sonar Data Files: (*.vqk)";
constexpr const char* kSaveDialogTitle = "Save Sonar Data File:";
constexpr const char* kSaveFilter = "Velquin Data File: (*.vqk)";
constexpr const char* kRecordFolderTitle = "Pick a Record Directory: ";
constexpr const char* kSettingsUnreadable =
    "The settings file %1 cannot be read: %2.\nThe built-in settings are used.";
// %1 the key, %2 the value in the file, %3 the value used.
constexpr const char* kSettingsKeyOutOfRange = "Settings file: %1 %2 is out of range, using %3";
constexpr const char* kSettingsKeyNotANumber = "Settings file: %1 %2 is not a number, using %3";
// %1 the settings file.
constexpr const char* kSettingsTooLarge =
    "The settings file %1 is larger than 1 MB and is not read.\nThe built-in settings are used.";
// %1 the settings file, %2 the head address used.
constexpr const char* kSettingsNoSystemSection =
    "%1 has no [System Settings] section: using built-in defaults, head %2";
// %1 the file's Range Index, %2 its Range (m), %3 the index of that range.
constexpr const char* kSettingsRangeIndexDisagrees =
    "Settings file: Range Index %1 does not match Range %2, using %3";
constexpr const char* kSettingsUnsavable =
    "The settings file %1 cannot be saved: %2.\nSettings changed in this session will be lost.";
constexpr const char* kReplaceQuestion = " already exists !\nDo you want to replace it?   ";
// Follow kFailedToOpenDocument when a recording or an XYZ file cannot be created, with the file
// and the reason.
constexpr const char* kRecordOpenError = "Error Opening File!";
constexpr const char* kXyzCreateError = "Error Creating XYZ File!";
// %1 the COM number. A port that opened but refused its speed or framing (either port).
constexpr const char* kPortSettingsRefused =
    "'OpenCommPort ()': 'SetCommState ()' for %1 failed! \nPlease check its settings.";
// %1 the COM number. The sonar port, after any other text about it.
constexpr const char* kSonarPortNotAvailable =
    "COM%1 is not available. \nPlease choose another COM Port for Sonar data input!   ";

// The status bar's message pane says steadily what the view's blinking texts say.
constexpr const char* kStatusReady = "Ready";
constexpr const char* kStatusNoConnection = "No Connection";
constexpr const char* kStatusNoData = "No Data at IP: %1"; // %1 the head's address
constexpr const char* kStatusNoValidRecords = "Receiving data but no valid records from IP: %1";
constexpr const char* kStatusRecordingNoData = "Recording \u2014 no data for %1 s"; // %1 seconds

constexpr const char* kTitleRealTimeResized = "Velquin -- Real Time ";
constexpr const char* kTitleRealTime = "Velquin - Real Time";
constexpr const char* kTitleRealTimeStopped = "Velquin - Real Time ";
constexpr const char* kTitlePlayback = "Velquin - Playback File [";
constexpr const char* kTitleRecord = "Velquin - Record to File [";
constexpr const char* kTitleCopy = "Velquin - Copy to File [";
constexpr const char* kTitleClose = "] ";
} // namespace shell_texts
