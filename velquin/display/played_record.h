#pragma once

#include "link/header_decoder.h"

struct SonarDataRecord;
struct SonarSettings;
struct ShotState;
struct ExternalOrientation;
class SwitchCommand;

// What playback does with a record before painting it, shared by the program's playback and
// the tools that read files without an image, so both see the same settings, command and
// points for every record.

// Whether header decoding would accept the record's return header; nothing is changed.
bool playedHeaderAccepted(const SonarDataRecord& record);

// Restores the record's settings into the settings, the command and the shot state.
// Returns true when the record's range differs from the command's: the history is cleared
// then, and a caller with an image clears it too, or the new scale paints over the old one.
bool restorePlayedRecord(const SonarDataRecord& record, SonarSettings& settings, SwitchCommand& command,
                         ShotState& state);

// Decodes the record's header as playback does, with the external roll the record carries.
HeaderDecodeResult decodePlayedHeader(const SonarDataRecord& record, const ExternalOrientation& orientation,
                                      SonarSettings& settings, SwitchCommand& command, ShotState& state);
