/*
 * Converts a recorded sonar file whose name ends in "vqk" into an XYZ text file, and can also save
 * the painted sonar picture as a PNG. The input is checked first, then settings are loaded from
 * the ini file into SonarSettings and a SwitchCommand. The file is replayed step by step:
 * PlaybackStepper feeds PlaybackShots, which paints into a SonarImage and passes profile points
 * through ProfilePointOutput to XyzConversion. Messages go to out or err, and the function returns
 * 0 on success or 1 on failure.
 */
#include "vqk_convert.h"

#include "display/playback_shots.h"
#include "display/sonar_bitmap.h"
#include "display/sonar_image.h"
#include "document/playback_stepper.h"
#include "document/settings_ini.h"
#include "document/sonar_settings.h"
#include "document/xyz_conversion.h"
#include "link/shot_decoder.h"
#include "link/switch_command.h"

#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QTextStream>

#include <memory>

namespace {

constexpr qint64 kMinimumFileSize = 100;  // the first part of one record
const char *const kWrongType = "ERROR: Application can not recognize this file type!";
const char *const kOpenError = "Error opening file !";
const char *const kNoData = "File has no data!!!";
const char *const kSameFile = "Can't write in this file ... This file is used as playback!";
const char *const kImageError = "Can't save the screen!";

// Returns 1 so callers can hand the result straight back as the exit status.
int fail(QTextStream &err, const QString &path, const QString &message)
{
    err << path << ": " << message << '\n';
    err.flush();
    return 1;
}

// Canonical paths resolve links and "..", but they need existing files, so a not-yet-created
// output falls back to comparing absolute paths.
bool sameFile(const QString &a, const QString &b)
{
    const QFileInfo fa(a), fb(b);
    if (fa.exists() && fb.exists())
        return fa.canonicalFilePath() == fb.canonicalFilePath();
    return fa.absoluteFilePath() == fb.absoluteFilePath();
}

}  // namespace

int convertSonarFile(const ConvertRequest &request, QTextStream &out, QTextStream &err)
{
    const QString &input = request.input;
    // Only the last three characters are compared, case-insensitively, so "a.VQK" passes and so
    // does a name without a dot.
    if (input.right(3).toLower() != QLatin1String("vqk"))
        return fail(err, input, kWrongType);
    if (QFileInfo(input).isDir())
        return fail(err, input, kOpenError);
    QFile file(input);
    if (!file.open(QIODevice::ReadOnly))
        return fail(err, input, QStringLiteral("%1 (%2)").arg(kOpenError, file.errorString()));
    if (file.size() < kMinimumFileSize)
        return fail(err, input, kNoData);

    const QString output = request.output.isEmpty() ? xyzFileName(input) : request.output;
    // Neither output may be the input, which is still being read during playback.
    if (sameFile(output, input) || (!request.imagePath.isEmpty() && sameFile(request.imagePath, input)))
        return fail(err, output, kSameFile);

    SonarSettings settings;
    SettingsIoOptions options;  // as at start-up: playback is not on yet
    loadSettingsFile(request.iniPath, settings, options);
    SwitchCommand command;
    applyLoadedSettings(settings, command);

    XyzConversion conversion;
    if (!conversion.create(output))
        return fail(err, output, QStringLiteral("%1 (%2)").arg(XyzConversion::kCreateError, conversion.errorString()));

    auto image = std::make_unique<SonarImage>();
    image->clear(std::uint32_t(settings.bkColor));
    const CSonarBitmap colours;
    ProfilePointOutput profileOutput;
    profileOutput.setConversion(&conversion);
    PlaybackShots shots(settings, command, *image, colours, &profileOutput);

    bool imageSaved = request.imagePath.isEmpty();
    // Runs when playback reaches the end of the file. Detaching the conversion keeps later points
    // out of the XYZ file, and the image is saved as it stands then.
    shots.setEndOfFileHook([&] {
        profileOutput.setConversion(nullptr);
        if (!request.imagePath.isEmpty())
            imageSaved = image->wrap().save(request.imagePath, "PNG");
    });

    PlaybackStepper stepper(&file);
    qint64 painted = 0;
    // Every step consumes at least one byte, so the file length bounds the loop even if
    // the end were never signalled.
    for (qint64 steps = 0; steps <= file.size(); ++steps) {
        const PlaybackStepper::Step step = stepper.step(shots);
        if (step.outcome == PlaybackStepper::Outcome::Painted)
            ++painted;
        if (step.wrapped)
            break;
    }

    const qint64 lines = conversion.linesWritten();
    // Every painted step must yield exactly one line; for example, 40 painted steps with 39 lines
    // count as a write error.
    const bool written = conversion.finish() && lines == painted;
    // Checked before the write result, so a file with nothing painted reports no data and its
    // empty output is deleted.
    if (painted == 0) {
        QFile::remove(output);
        return fail(err, input, kNoData);
    }
    if (!written)
        return fail(err, output, QStringLiteral("Error writing XYZ file (%1)").arg(conversion.errorString()));
    if (!imageSaved)
        return fail(err, request.imagePath, kImageError);

    out << lines << " lines written to " << output << '\n';
    if (!request.imagePath.isEmpty())
        out << "image saved to " << request.imagePath << '\n';
    out.flush();
    return 0;
}
