/*
 * Reads Velquin's own arguments in one pass, left to right. Names, "--play" and the options fill
 * in a VelquinCommandLine. The first problem found is kept as the reason for refusing. After the
 * loop, help beats version, and version beats a refusal.
 */
#include "shell/command_line.h"

#include "project_version.h"

namespace {
// One definition serves both the "--play FILE" and the "--play=FILE" forms.
const QString kPlay = QStringLiteral("--play");
}

VelquinCommandLine parseCommandLine(const QStringList& arguments)
{
    VelquinCommandLine line;
    bool help = false, version = false, namesOnly = false;
    // Only the first problem is kept: for "--x --play" the reason is "unknown option '--x'".
    const auto refuse = [&line](const QString& problem) {
        if (line.problem.isEmpty())
            line.problem = problem;
    };
    for (int i = 0; i < arguments.size(); ++i) {
        const QString& argument = arguments.at(i);
        // Only the first name is kept; "a b" records into "a" and drops "b" without a problem. A
        // lone "-" starts with '-' and is refused as an unknown option.
        if (namesOnly || !argument.startsWith(QLatin1Char('-'))) {
            if (line.recordName.isEmpty())
                line.recordName = argument;
        } else if (argument == QLatin1String("--")) {
            namesOnly = true;
        } else if (argument == QLatin1String("-h") || argument == QLatin1String("--help")) {
            help = true;
        } else if (argument == QLatin1String("-v") || argument == QLatin1String("--version")) {
            version = true;
        } else if (argument == kPlay || argument.startsWith(kPlay + QLatin1Char('='))) {
            QString file;
            if (argument != kPlay)
                file = argument.mid(kPlay.size() + 1);
            else if (i + 1 < arguments.size())
                file = arguments.at(++i);
            if (file.isEmpty())
                refuse(QStringLiteral("--play needs a file name"));
            else if (!line.playFile.isEmpty())
                refuse(QStringLiteral("--play given more than once"));
            else
                line.playFile = file;
        } else {
            refuse(QStringLiteral("unknown option '%1'").arg(argument));
        }
    }
    // Checked after the loop, so the order of the name and "--play" makes no difference.
    if (!line.playFile.isEmpty() && !line.recordName.isEmpty())
        refuse(QStringLiteral("--play and a recording name cannot be combined"));
    // A refused line still keeps its problem text when help or version wins; with no flag and no
    // problem the action stays Run.
    if (help)
        line.action = VelquinCommandLine::Action::Help;
    else if (version)
        line.action = VelquinCommandLine::Action::Version;
    else if (!line.problem.isEmpty())
        line.action = VelquinCommandLine::Action::Refuse;
    return line;
}

QString commandLineUsage()
{
    return QStringLiteral(
        "Usage: Velquin [NAME]\n"
        "       Velquin --play FILE\n"
        "       Velquin --help | --version\n"
        "\n"
        "Pipe-profiling sonar program: connects to the sonar head and shows its picture.\n"
        "\n"
        "  NAME          record into NAME, cut at its first \".\", plus \".vqk\"\n"
        "  --play FILE   open the sonar data file FILE for playback\n"
        "  -h, --help    print this text and exit\n"
        "  -v, --version print the version and exit\n"
        "  --            the next argument is a NAME even when it starts with \"-\"\n"
        "\n"
        "Qt's own options (-platform, -style, ...) are accepted as well.\n"
        "Settings: the file named by VELQUIN_INI, else $XDG_CONFIG_HOME/Velquin/Velquin.INI.\n"
        "Without a settings file the head is looked for at 192.168.0.5, port 4040.\n"
        "Exit status: 0 after a normal end, --help or --version; 2 for a refused command line.\n");
}

QString commandLineVersion()
{
    // PROJECT_VERSION_TEXT must be a string literal, because it is joined to the text around it at
    // compile time.
    return QStringLiteral("Velquin " PROJECT_VERSION_TEXT "\n");
}
