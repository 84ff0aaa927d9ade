// qlf-convert IN.qlf OUT.{csv,xls,xy}: turns a scan log into a spreadsheet or point file.
#include "logging/qlf_conversion.h"

#include <QCoreApplication>
#include <QStringList>

#include <cstdio>

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("qlf-convert"));
    const QStringList args = QCoreApplication::arguments();
    const QString usage = QStringLiteral(
        "Usage: qlf-convert IN.qlf OUT.csv|OUT.xls|OUT.xy\n"
        "Converts a scan log into comma-separated values, an Excel 97-2003 workbook or a file\n"
        "of x;y points, chosen by the output name's ending.\n");
    if (args.size() == 2 && (args[1] == QLatin1String("-h") || args[1] == QLatin1String("--help"))) {
        std::fputs(usage.toLocal8Bit().constData(), stdout);
        return 0;
    }
    if (args.size() != 3) {
        std::fputs(usage.toLocal8Bit().constData(), stderr);
        return 1;
    }
    const ConversionResult result = convertScanLog(args[1], args[2]);
    if (!result.ok) {
        std::fprintf(stderr, "qlf-convert: %s\n", result.message.toLocal8Bit().constData());
        return 1;
    }
    std::printf("%d scans written to %s\n", result.scans, args[2].toLocal8Bit().constData());
    return 0;
}
