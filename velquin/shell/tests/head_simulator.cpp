/*
 * Starts the sonar-head-sim program on the loopback address with port 0, then learns the port the
 * program actually took from its standard output. The destructor stops a running program with
 * terminate and, if that fails, with kill. ScopedFileSizeLimit swaps in a lower soft RLIMIT_FSIZE,
 * keeps the old one in m_previous, and puts it back only when its own setrlimit worked.
 */
#include "head_simulator.h"

#include <QElapsedTimer>
#include <QRegularExpression>

#include <sys/resource.h>

HeadSimulator::~HeadSimulator()
{
    if (m_process.state() != QProcess::NotRunning) {
        m_process.terminate();
        // Gives the program two seconds to exit after terminate before killing it.
        if (!m_process.waitForFinished(2000)) {
            m_process.kill();
            m_process.waitForFinished(2000);
        }
    }
}

bool HeadSimulator::start(const QStringList& extraArguments)
{
    m_process.setProgram(QStringLiteral(TEST_BIN_DIR "/sonar-head-sim"));
    m_process.setArguments(QStringList{QStringLiteral("--bind"), QStringLiteral("127.0.0.1"), QStringLiteral("--port"),
                                       QStringLiteral("0")}
                           + extraArguments);
    m_process.start();
    if (!m_process.waitForStarted(5000))
        return false;
    static const QRegularExpression listening(QStringLiteral("listening on [0-9.]+:(\\d+)"));
    QByteArray output;
    QElapsedTimer timer;
    timer.start();
    // Output can arrive in pieces, so it is gathered and matched again after each wait of up to
    // 100 ms, for five seconds at most; a program that has exited ends the loop at once.
    while (timer.elapsed() < 5000) {
        m_process.waitForReadyRead(100);
        output += m_process.readAllStandardOutput();
        const QRegularExpressionMatch m = listening.match(QString::fromLatin1(output));
        if (m.hasMatch()) {
            m_port = static_cast<quint16>(m.captured(1).toUInt());
            // A captured port of 0 counts as failure.
            return m_port != 0;
        }
        if (m_process.state() == QProcess::NotRunning)
            return false;
    }
    return false;
}

ScopedFileSizeLimit::ScopedFileSizeLimit(long long bytes)
{
    rlimit limit{};
    if (::getrlimit(RLIMIT_FSIZE, &limit) != 0)
        return;
    m_previous = static_cast<long long>(limit.rlim_cur);
    limit.rlim_cur = static_cast<rlim_t>(bytes);
    m_set = ::setrlimit(RLIMIT_FSIZE, &limit) == 0;
}

ScopedFileSizeLimit::~ScopedFileSizeLimit()
{
    if (!m_set)
        return;
    rlimit limit{};
    ::getrlimit(RLIMIT_FSIZE, &limit);
    limit.rlim_cur = static_cast<rlim_t>(m_previous);
    ::setrlimit(RLIMIT_FSIZE, &limit);
}
