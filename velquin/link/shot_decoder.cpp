/*
 * Runs one real-time shot. The record is copied into the processor's working header and echo line,
 * and the header is decoded against a private copy of the command. An accepted shot shifts the
 * echo history, is painted and is counted. Every third painted shot requests a repaint and, from
 * the second such mark on, sets the shot period. The free functions make the settings' range
 * fields follow the command's range code.
 */
#include "link/shot_decoder.h"

#include "link/header_decoder.h"
#include "link/range_table.h"
#include "link/return_record.h"

#include <algorithm>

ShotOutcome ShotProcessor::processShot(const std::uint8_t* input, std::size_t size,
                                       const ShotContext& context, std::chrono::steady_clock::time_point now)
{
    ShotOutcome outcome;
    // This sits before the no-data return, so a range change is registered even when this shot is
    // empty.
    if (context.reseedEchoHistory)
        m_state.echoHistory.requestReseed();
    if (context.noData || !input) {
        m_state.loopTimeMs = m_state.shotPeriodMs;
        return outcome;
    }
    // Longer inputs are cut to 4096 bytes before any length test.
    size = std::min(size, kInputBufferSize);

    // Copy what is there; a short buffer leaves the rest of the working copies as they were
    // and the header test below rejects it.
    const std::size_t length = return_record::lengthForMarker(input, size);
    std::copy(input, input + std::min(size, return_record::kHeaderSize), m_state.workingHeader.begin());
    // Only the 283-byte YAQ kind passes this test; 513- and 813-byte kinds leave the echo line as
    // it was.
    if (length > return_record::kHeaderSize && length <= return_record::kYaqLength &&
        size > return_record::kHeaderSize) {
        // A full YAQ offers 251 bytes after the header, but a short input limits the copy: a
        // 100-byte input copies at most 68.
        const std::size_t echoBytes =
            std::min({length - return_record::kHeaderSize, size - return_record::kHeaderSize,
                      m_state.workingLine.size()});
        std::copy(input + return_record::kHeaderSize, input + return_record::kHeaderSize + echoBytes,
                  m_state.workingLine.begin());
    }

    SwitchCommand command = context.command; // real time never writes it back
    HeaderDecodeContext decode;
    decode.settings = &context.settings;
    decode.command = &command;
    decode.playback = false;
    decode.externalRollValid = context.externalRollValid;
    decode.externalRoll = context.externalRoll;
    const HeaderDecodeResult header = decodeShotHeader(
        m_state.workingHeader.data(), std::min(size, return_record::kHeaderSize), decode, m_state);
    outcome.accepted = header.accepted;

    if (header.accepted) {
        m_state.echoHistory.shift(m_state.workingLine);
        if (m_painter)
            m_painter->paintShot(m_state, context.settings, command);
        m_state.previousHeadAngle = m_state.headAngle;
        m_state.previousRawProfileRange = m_state.rawProfileRange;
        ++m_state.shotCounter;
        ++m_processedShots;
        outcome.painted = true;
    }

    // On the third painted shot the counter resets. The first mark only starts the stopwatch;
    // later marks divide the elapsed time by three, so 300 ms between marks gives a 100 ms period.
    if (m_processedShots > 2) {
        outcome.repaintRequested = true;
        m_processedShots = 0;
        if (!m_stopwatchStarted) {
            m_stopwatchStarted = true;
        } else {
            const std::chrono::duration<double, std::milli> elapsed = now - m_lastRateMark;
            m_state.shotPeriodMs = elapsed.count() / 3.0;
        }
        m_lastRateMark = now;
    }
    m_state.loopTimeMs = m_state.shotPeriodMs;
    return outcome;
}

void followSentRange(SonarSettings& settings, const SwitchCommand& command)
{
    settings.rangeIndex = range_table::indexForCode(command.rangeCode());
    settings.range = range_table::metresForIndex(settings.rangeIndex);
}

int applyLoadedSettings(SonarSettings& settings, SwitchCommand& command)
{
    // The metres pick the code. The file's index is saved first because followSentRange overwrites
    // it.
    command.setRangeCode(range_table::codeForMetres(settings.range));
    const int fileIndex = settings.rangeIndex;
    followSentRange(settings, command);
    command.setByte(SwitchCommand::Gain, static_cast<std::uint8_t>(settings.gain));
    command.setTrain(static_cast<std::uint8_t>(settings.trainPolar));
    command.setSectorWidth(static_cast<std::uint8_t>(settings.sectorWidthPolar));
    command.setStepSize(3);
    command.setPulseLength(static_cast<std::uint8_t>(settings.pulseLength));
    return fileIndex == settings.rangeIndex ? -1 : fileIndex;
}
