// velquin-convert IN.vqk [OUT.xyz] [--image OUT.png]: converts a sonar data file to
// an XYZ file with the settings of Velquin.INI.

#include "report/vqk_convert.h"

#include "document/settings_location.h"
#include "project_version.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QTextStream>

#include <cstdio>

// Parses the command line, fills a ConvertRequest and returns whatever convertSonarFile returns,
// so the conversion's own codes become the exit codes.
int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("velquin-convert"));
    QCoreApplication::setApplicationVersion(QStringLiteral(PROJECT_VERSION_TEXT));

    QCommandLineParser parser;
    parser.setApplicationDescription(
        QStringLiteral("Converts a sonar data file (.vqk) into an XYZ file, one line per record, using the "
                       "settings of Velquin.INI (VELQUIN_INI names another file)."));
    parser.addHelpOption();
    parser.addVersionOption();
    parser.addPositionalArgument(QStringLiteral("input"), QStringLiteral("Sonar data file (.vqk)."));
    parser.addPositionalArgument(QStringLiteral("output"),
                                 QStringLiteral("XYZ file; default: the input with extension xyz."),
                                 QStringLiteral("[output]"));
    const QCommandLineOption imageOption(
        QStringLiteral("image"), QStringLiteral("Also save the sonar image after the last record as PNG."),
        QStringLiteral("file"));
    parser.addOption(imageOption);
    QTextStream out(stdout);
    QTextStream err(stderr);
    // parse(), not process(): a refused command line exits 2 like a missing input.
    if (!parser.parse(QCoreApplication::arguments())) {
        err << "velquin-convert: " << parser.errorText() << "\n\n" << parser.helpText();
        err.flush();
        return 2;
    }
    // parse() does not act on these two options itself. showHelp and showVersion print and end the
    // process.
    if (parser.isSet(QStringLiteral("help")))
        parser.showHelp(0);
    if (parser.isSet(QStringLiteral("version")))
        parser.showVersion();
    const QStringList args = parser.positionalArguments();
    // No input, or more than two positionals, prints the help and exits 2.
    if (args.isEmpty() || args.size() > 2) {
        err << parser.helpText();
        err.flush();
        return 2;
    }

    ConvertRequest request;
    request.input = args.at(0);
    // An empty output tells the conversion to use the default name beside the input.
    request.output = args.size() > 1 ? args.at(1) : QString();
    // Empty when --image is absent.
    request.imagePath = parser.value(imageOption);
    // Gives the settings file to use; VELQUIN_INI names another one.
    request.iniPath = settingsIniPath();
    return convertSonarFile(request, out, err);
}
