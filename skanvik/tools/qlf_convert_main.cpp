// qlf-convert IN.qlf[.zst] OUT.{csv,xls,xy,png}: turns a scan log into a spreadsheet, a point
// file or a quick-look picture; qlf-convert --overview OUT.png PART...: one picture of a run.
#include "project_version.h"
#include "quicklook/overview_conversion.h"
#include "quicklook/quick_look_conversion.h"
#include "scanlog/qlf_conversion.h"

#include <QFileInfo>
#include <QGuiApplication>
#include <QLoggingCategory>
#include <QStringList>

#include <csignal>
#include <cstdio>

int main(int argc, char* argv[])
{
    // A file size limit must end in a reported write error, not in a killed converter.
    std::signal(SIGXFSZ, SIG_IGN);
    // The picture is drawn off screen; no display is needed or wanted.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    // The tool says what failed itself; library and Qt diagnostics (QT_LOGGING_RULES turns them
    // back on) would only repeat it or add start-up notes.
    QLoggingCategory::setFilterRules(QStringLiteral("*.debug=false\n*.info=false\n*.warning=false"));
    QGuiApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("qlf-convert"));
    const QStringList args = QCoreApplication::arguments();
    const QString usage = QStringLiteral(
        "Usage: qlf-convert IN.qlf[.zst] OUT.csv|OUT.xls|OUT.xy|OUT.png\n"
        "  or:  qlf-convert --overview OUT.png PART.qlf[.zst]...\n"
        "Converts a scan log (plain or zstd-compressed) into comma-separated values, an Excel\n"
        "97-2003 workbook, a file of x;y points or a quick-look picture, chosen by the output\n"
        "name's ending.\n"
        "  --overview     one picture of the parts of a run: a timeline of what was recorded,\n"
        "                 missed and not recording, and a small waterfall per part\n"
        "  -h, --help     this text\n"
        "  -v, --version  the program's version\n");
    if (args.size() == 2 && (args[1] == QLatin1String("-h") || args[1] == QLatin1String("--help"))) {
        std::fputs(usage.toLocal8Bit().constData(), stdout);
        return 0;
    }
    if (args.size() == 2 && (args[1] == QLatin1String("-v") || args[1] == QLatin1String("--version"))) {
        std::fputs("qlf-convert " PROJECT_VERSION_TEXT "\n", stdout);
        return 0;
    }
    const bool overview = args.size() >= 2 && args[1] == QLatin1String("--overview");
    if (overview ? args.size() < 4 : args.size() != 3) {
        // A usage error, as with the recorder: exit status 2; 1 is left to damaged input.
        std::fputs(usage.toLocal8Bit().constData(), stderr);
        return 2;
    }
    if (overview) {
        const ConversionResult result = convertToOverview(args.mid(3), args[2]);
        if (!result.note.isEmpty())
            std::fprintf(stderr, "qlf-convert: %s\n", result.note.toLocal8Bit().constData());
        if (!result.ok) {
            std::fprintf(stderr, "qlf-convert: %s\n", result.message.toLocal8Bit().constData());
            return 1;
        }
        std::printf("%lld parts, %d scans, %lld missed, drawn in %s\n",
                    static_cast<long long>(args.size() - 3), result.scans,
                    static_cast<long long>(result.missed), args[2].toLocal8Bit().constData());
        return 0;
    }
    const bool picture = QFileInfo(args[2]).suffix().compare(QLatin1String("png"), Qt::CaseInsensitive) == 0;
    const ConversionResult result =
        picture ? convertToQuickLook(args[1], args[2]) : convertScanLog(args[1], args[2]);
    if (!result.note.isEmpty())
        std::fprintf(stderr, "qlf-convert: %s\n", result.note.toLocal8Bit().constData());
    if (!result.ok) {
        std::fprintf(stderr, "qlf-convert: %s\n", result.message.toLocal8Bit().constData());
        return 1;
    }
    std::printf("%d scans written to %s\n", result.scans, args[2].toLocal8Bit().constData());
    return 0;
}
