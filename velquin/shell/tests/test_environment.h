#pragma once

#include <QByteArray>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QtGlobal>

// Points the settings file, the per-user settings and the head port at a temporary folder so
// tests never touch real files or reach a real head. Call before QApplication exists.
// Returns the folder.
QString prepareTestEnvironment();

// The main of a shell test program: GoogleTest, then (unless the tests are only listed, which
// the build does without a window system) the test environment, whose folder goes to *folder,
// and an offscreen QApplication for the run.
int runShellTests(int argc, char** argv, QString* folder);

// Path of a sonar data file of `records` records written by the head simulator; extra
// simulator options (a sector scan, say) go into a file of the given name instead.
QString writeSurveyFile(const QString& folder, int records, const QStringList& options = {},
                        const QString& name = {});

// The sonar-head-sim program on 127.0.0.1 with an ephemeral port, stopped by process id when
// this object goes. Point the program at it with VELQUIN_HEAD_PORT.
class HeadSimulator {
public:
    ~HeadSimulator();
    // Extra options are the simulator's own (its faults, say).
    bool start(const QStringList& options = {});
    // As if the head lost its power: the program ends and its connections close.
    void stop();
    quint16 port() const { return m_port; }

private:
    QProcess m_process;
    quint16 m_port = 0;
};

// Points the link at another head for one test and back afterwards.
class HeadPort {
public:
    explicit HeadPort(quint16 port) : m_saved(qgetenv("VELQUIN_HEAD_PORT"))
    {
        qputenv("VELQUIN_HEAD_PORT", QByteArray::number(port));
    }
    ~HeadPort() { qputenv("VELQUIN_HEAD_PORT", m_saved); }

private:
    QByteArray m_saved;
};
