/*
 * Owns the UDP output socket and sends each datagram unchanged, counting only those written in
 * full. open() binds the fixed local port and falls back to a system-chosen one. close() destroys
 * the socket, after which send() refuses everything.
 */
#include "runtime/ports/udp_output.h"

#include "runtime/ports/log_category.h"

#include <QHostAddress>
#include <QNetworkProxy>
#include <QUdpSocket>

UdpOutput::UdpOutput(QObject* parent) : QObject(parent) {}

UdpOutput::~UdpOutput() = default;

bool UdpOutput::open()
{
    // A second open() returns true even when the first left the socket unbound.
    if (m_socket)
        return true;
    m_error.clear();
    m_socket = new QUdpSocket(this);
    // Datagrams go straight to the survey network, as the head's link does.
    m_socket->setProxy(QNetworkProxy::NoProxy);
    if (m_socket->bind(QHostAddress::AnyIPv4, kLocalPort))
        return true;
    qCInfo(lcDocumentIo) << "UDP port" << kLocalPort << "unavailable (" << m_socket->errorString()
                         << "), using an ephemeral port";
    // Port 0 lets the system pick any free port.
    if (m_socket->bind(QHostAddress(QHostAddress::AnyIPv4), 0))
        return true;
    m_error = m_socket->errorString();
    qCWarning(lcDocumentIo) << "UDP output bind failed:" << m_error;
    return false;
}

void UdpOutput::close()
{
    if (!m_socket)
        return;
    m_socket->abort();
    delete m_socket;
    m_socket = nullptr;
}

quint16 UdpOutput::localPort() const
{
    return m_socket ? m_socket->localPort() : 0;
}

bool UdpOutput::send(const QByteArray& datagram, const QString& address, int port)
{
    // Checked before the cast below, where 70000 would otherwise wrap to 4464.
    if (!m_socket || port <= 0 || port > 65535)
        return false;
    const QHostAddress destination(address);
    // Only literal addresses parse; a host name gives a null address and the send is refused.
    if (destination.isNull())
        return false;
    // A shorter write, or -1 on error, counts as not sent and is not added to m_sent.
    if (m_socket->writeDatagram(datagram, destination, static_cast<quint16>(port)) != datagram.size())
        return false;
    ++m_sent;
    return true;
}
