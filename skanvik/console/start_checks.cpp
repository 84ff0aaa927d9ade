/*
 * Refuses two things before any connection is made: an output folder that cannot take a new file,
 * and an -e host that gives no IPv4 address. Each check returns a message translated in the
 * MainConsole context, or an empty string. The folder is probed by really creating and removing a
 * file. The host is used as given when it parses as dotted text, and is resolved otherwise.
 */
#include "start_checks.h"

#include <QCoreApplication>
#include <QFileInfo>

#include <arpa/inet.h>
#include <cerrno>
#include <cstring>
#include <netdb.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

QString tr(const char* text)
{
    return QCoreApplication::translate("MainConsole", text);
}

} // namespace

QString outputFolderProblem(const QString& folder)
{
    const QFileInfo info(folder);
    if (!info.exists())
        return tr("Output folder does not exist: %1").arg(folder);
    if (!info.isDir())
        return tr("Output folder is not a folder: %1").arg(folder);
    QByteArray probe = (folder + QStringLiteral("/.skanvik-write-test-XXXXXX")).toLocal8Bit();
    // mkstemp replaces the six X's with a unique name and creates the file, so a read-only mount
    // fails here with EROFS.
    const int fd = ::mkstemp(probe.data());
    if (fd < 0)
        return tr("Output folder cannot be written: %1 (%2)")
            .arg(folder, QString::fromLocal8Bit(std::strerror(errno)));
    ::close(fd);
    ::unlink(probe.constData());
    return {};
}

QString ipv4AddressProblem(const QString& host, QString* address)
{
    in_addr parsed{};
    if (::inet_pton(AF_INET, host.toLatin1().constData(), &parsed) == 1) {
        *address = host;
        return {};
    }
    addrinfo hints{};
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    const int result = ::getaddrinfo(host.toLocal8Bit().constData(), nullptr, &hints, &found);
    // A zero result with no list still needs a reason text, so EAI_NONAME supplies it.
    if (result != 0 || !found)
        return tr("Invalid address for -e/--ethernet: %1 (%2)")
            .arg(host, QString::fromLocal8Bit(::gai_strerror(result != 0 ? result : EAI_NONAME)));
    char text[INET_ADDRSTRLEN] = {};
    ::inet_ntop(AF_INET, &reinterpret_cast<const sockaddr_in*>(found->ai_addr)->sin_addr, text, sizeof text);
    ::freeaddrinfo(found);
    *address = QString::fromLatin1(text);
    return {};
}
