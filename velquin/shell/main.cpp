#include "shell/pelorin_app.h"

#include <QApplication>

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    CPelorinApp velquin;
    QStringList arguments = QApplication::arguments();
    arguments.removeFirst();
    if (!velquin.initInstance(arguments))
        return 1;
    return QApplication::exec();
}
