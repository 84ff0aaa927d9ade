/*
 * Converts one sonar data file into an XYZ file and, when asked, a PNG of the final sonar image,
 * by playing it once through the playback stepper and shots. The input and outputs are checked
 * first, then the settings are loaded and the XYZ conversion is created. Each step paints into an
 * image whose profile output feeds that conversion. At the end of the file a hook detaches the
 * conversion and copies the painted square. The XYZ file is kept only when every painted record
 * gave one line and the picture, if asked for, was saved.
 */
#include "report/vqk_convert.h"

#include "report/tool_messages.h"

#include "display/playback_shots.h"
#include "display/scan_constants.h"
#include "display/sonar_bitmap.h"
#include "display/sonar_image.h"
#include "document/output_files.h"
#include "document/playback_stepper.h"
#include "document/settings_ini.h"
#include "document/sonar_settings.h"
#include "document/vqk_reader.h"
#include "document/xyz_conversion.h"
#include "link/shot_decoder.h"
#include "link/switch_command.h"

#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QList>
#include <QRect>
#include <QStringList>
#include <QTextStream>

#include <algorithm>
#include <memory>

namespace {

using toolmsg::kMinimumFileSize;
using toolmsg::kNoData;
using toolmsg::kOpenError;
using toolmsg::kSameFile;
using toolmsg::kWrongType;
const char* const kImageError = "Can't save the screen!";
const char* const kCreateError = "Error Creating XYZ File!";

// Writes "path: message" to err and returns exit code 1, so each refusal ends the run in one
// statement.
int fail(QTextStream& err, const QString& path, const QString& message)
{
    err << path << ": " << message << '\n';
    err.flush();
    return 1;
}

// Where the painted picture lies in the raster: the square around the centre of the zoom in use.
QRect paintedSquare(double zoom)
{
    // Twice the centre pixel gives a square with that pixel at its middle. The max keeps the side
    // at 1 or more, and the intersection clips it to the raster.
    const int side = std::max(2 * scan::centrePixel(zoom), 1); // centrePixel stays below INT_MAX / 2
    return QRect(0, 0, side, side).intersected(QRect(0, 0, SonarImage::kWidth, SonarImage::kHeight));
}

} // namespace

int convertSonarFile(const ConvertRequest& request, QTextStream& out, QTextStream& err)
{
    const QString& input = request.input;
    // Only the last three characters are compared, ignoring case, so "a.VQK" passes, and so does a
    // name ending in "vqk" with no dot.
    if (input.right(3).toLower() != QLatin1String("vqk"))
        return fail(err, input, kWrongType);
    // A directory is refused with the open error before any open is tried.
    if (QFileInfo(input).isDir())
        return fail(err, input, kOpenError);
    QFile file(input);
    if (!file.open(QIODevice::ReadOnly))
        return fail(err, input, QStringLiteral("%1 (%2)").arg(kOpenError, file.errorString()));
    // A file this short cannot hold the first part of one record.
    if (file.size() < kMinimumFileSize)
        return fail(err, input, kNoData);

    // With no output given, the name comes from xyzFileName of the input.
    const QString output = request.output.isEmpty() ? xyzFileName(input) : request.output;
    QStringList outputs{output};
    if (!request.imagePath.isEmpty())
        outputs << request.imagePath;
    // Any clash is reported under the name of the output that clashes.
    const QString clash = clashingOutput({input}, outputs);
    if (!clash.isEmpty())
        return fail(err, clash, kSameFile);
    QString refusal;
    const QString refused = refusedOutput(outputs, &refusal);
    if (!refused.isEmpty())
        return fail(err, refused, QStringLiteral("cannot write there, %1").arg(refusal));

    SonarSettings settings;
    SettingsIoOptions options; // as at start-up: playback is not on yet
    QString iniError;
    // A failed load is only a warning, and the run goes on with the settings as constructed.
    if (!loadSettingsFile(request.iniPath, settings, options, &iniError))
        err << request.iniPath << ": cannot read the settings file (" << iniError
            << "), the defaults apply\n";
    // The mounting sense is paired before the loaded settings fill the switch command that the
    // shots use.
    pairMountingSense(settings);
    SwitchCommand command;
    applyLoadedSettings(settings, command);

    XyzConversion conversion;
    // Created before any record is read, so a failure here exits with nothing played.
    if (!conversion.create(output))
        return fail(err, output, QStringLiteral("%1 (%2)").arg(kCreateError, conversion.errorString()));

    auto image = std::make_unique<SonarImage>();
    // Pixels no record reaches show the configured background in the PNG.
    image->clear(std::uint32_t(settings.bkColor));
    const CSonarBitmap colours;
    ProfilePointOutput profileOutput;
    profileOutput.setConversion(&conversion);
    PlaybackShots shots(settings, command, *image, colours, &profileOutput);

    QImage picture;
    // Detaching the conversion means no later step can add lines. The picture is copied here so it
    // shows the image right after the last record.
    shots.setEndOfFileHook([&] {
        profileOutput.setConversion(nullptr);
        if (!request.imagePath.isEmpty())
            picture = image->wrap().copy(paintedSquare(settings.zoom));
    });

    PlaybackStepper stepper(&file);
    qint64 painted = 0;
    qint64 records = 0; // whole records, painted or not
    QList<qint64> skipped;
    // Every step consumes at least one byte, so the file length bounds the loop even if
    // the end were never signalled.
    for (qint64 steps = 0; steps <= file.size(); ++steps) {
        const PlaybackStepper::Step step = stepper.step(shots);
        // Every outcome except Painted and Empty adds its offset to the skipped list. Only Painted
        // and Rejected count as whole records.
        if (step.outcome == PlaybackStepper::Outcome::Painted)
            ++painted;
        else if (step.outcome != PlaybackStepper::Outcome::Empty)
            skipped << step.offset;
        if (step.outcome == PlaybackStepper::Outcome::Painted ||
            step.outcome == PlaybackStepper::Outcome::Rejected)
            ++records;
        // The stepper is back at the start, which ends the single pass.
        if (step.wrapped)
            break;
    }

    const qint64 lines = conversion.linesWritten();
    if (painted == 0) {
        // Nothing was painted, so the partly written XYZ output is thrown away.
        conversion.discard();
        // Without one whole record the file is something else under a sonar data file's name.
        return fail(err, input, records == 0 ? kWrongType : kNoData);
    }
    // Fewer lines than painted records means a write failed part way. The reason is read before
    // discard.
    if (lines != painted) {
        const QString reason = conversion.errorString();
        conversion.discard();
        return fail(err, output, QStringLiteral("Error writing XYZ file (%1)").arg(reason));
    }
    // The picture goes first: when it cannot be saved the XYZ file is not replaced either.
    QString imageError;
    if (!request.imagePath.isEmpty() && !saveImageFile(picture, request.imagePath, "PNG", &imageError)) {
        conversion.discard();
        return fail(err, request.imagePath, QStringLiteral("%1 (%2)").arg(kImageError, imageError));
    }
    // Only here is the XYZ output kept, after the picture has been saved.
    if (!conversion.finish())
        return fail(err, output, QStringLiteral("Error writing XYZ file (%1)").arg(conversion.errorString()));

    // The skipped records are reported only on success.
    if (!skipped.isEmpty()) {
        err << input << ": " << skippedRecordsSummary(skipped) << '\n';
        err.flush();
    }
    out << lines << " lines written to " << output << '\n';
    if (!request.imagePath.isEmpty())
        out << "image saved to " << request.imagePath << '\n';
    out.flush();
    return 0;
}
