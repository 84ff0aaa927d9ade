#include "shell/command_line.h"
#include "shell/pelorin_app.h"

#include <QApplication>

#include <cstdio>

int main(int argc, char* argv[])
{
    // Help and version need no window system and must not connect or record anything,
    // so they are answered before the application object exists.
    QStringList raw;
    for (int i = 1; i < argc; ++i)
        raw << QString::fromLocal8Bit(argv[i]);
    const VelquinCommandLine early = parseCommandLine(raw);
    if (early.action == VelquinCommandLine::Action::Help ||
        early.action == VelquinCommandLine::Action::Version) {
        const QString text =
            early.action == VelquinCommandLine::Action::Help ? commandLineUsage() : commandLineVersion();
        std::fputs(text.toLocal8Bit().constData(), stdout);
        return 0;
    }

    QApplication app(argc, argv);
    QStringList arguments = QApplication::arguments(); // Qt's own options are gone now
    arguments.removeFirst();
    const VelquinCommandLine line = parseCommandLine(arguments);
    if (line.action == VelquinCommandLine::Action::Refuse) {
        std::fprintf(stderr, "Velquin: %s\n\n%s", line.problem.toLocal8Bit().constData(),
                     commandLineUsage().toLocal8Bit().constData());
        return 2;
    }
    CPelorinApp velquin;
    if (!velquin.initInstance(arguments))
        return 1;
    return velquin.exec();
}
