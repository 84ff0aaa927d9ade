/*
 * Stands in for a Connection in tests. Each send appends the accepted bytes to a transcript; when
 * that text equals the command at the front of the script queue, or that command is empty, the
 * paired reply is appended to the input and the entry is removed. Receives hand out input from a
 * read position and never wait, so an unscripted reply looks like silence (0 bytes). The free
 * helpers build scanner-style replies: a check character, a six-bit character encoding, command
 * replies and range replies.
 */
#include "scripted_connection.h"

#include <algorithm>
#include <cstring>

namespace zsd::test {

void ScriptedConnection::expect(const QByteArray& command, const QByteArray& reply)
{
    m_script.emplace_back(command, reply);
}

QList<QByteArray> ScriptedConnection::sentCommands() const
{
    // Splitting on '\n' leaves an empty piece after the final newline, which is dropped. A send
    // cut short by sendLimit stays as its own piece without a newline.
    QList<QByteArray> commands = m_sent.split('\n');
    if (!commands.isEmpty() && commands.last().isEmpty())
        commands.removeLast();
    return commands;
}

int ScriptedConnection::countSent(const QByteArray& command) const
{
    return static_cast<int>(sentCommands().count(command));
}

bool ScriptedConnection::connect(const QString& device, long baudrate)
{
    // When connectResult is false, the connected state, name and baud rate are all left unchanged.
    if (!connectResult)
        return false;
    m_connected = true;
    m_name = device;
    m_baudrate = baudrate;
    return true;
}

void ScriptedConnection::disconnect()
{
    m_connected = false;
    ++disconnects;
}

bool ScriptedConnection::setBaudrate(long baudrate)
{
    if (baudrateResult)
        m_baudrate = baudrate;
    return baudrateResult;
}

int ScriptedConnection::send(const char* data, int count)
{
    if (!m_connected)
        return 0;
    // A negative sendLimit means no limit. With sendLimit 4 and count 13, 4 bytes are accepted,
    // and that partial text matches no scripted command.
    const int accepted = sendLimit < 0 ? count : std::min(count, sendLimit);
    const QByteArray text(data, accepted);
    m_sent += text;
    logSent(data, accepted);
    // Only the front entry is compared, so an unmatched send leaves the whole script waiting.
    if (!m_script.empty() && (m_script.front().first.isEmpty() || m_script.front().first == text)) {
        m_input += m_script.front().second;
        m_script.pop_front();
    }
    return accepted;
}

int ScriptedConnection::receive(char* buffer, int count, int)
{
    if (!m_connected)
        return 0;
    // Clamped to what is left: with 10 input bytes, m_readPos 7 and count 5, n = 3. If nothing is
    // left, n is 0.
    const int n =
        static_cast<int>(std::max<qsizetype>(0, std::min<qsizetype>(count, m_input.size() - m_readPos)));
    std::memcpy(buffer, m_input.constData() + m_readPos, static_cast<size_t>(n));
    m_readPos += n;
    logReceived(buffer, n);
    return n;
}

int ScriptedConnection::receiveLine(char* buffer, int count, int)
{
    if (!m_connected)
        return 0;
    const char* begin = m_input.constData() + m_readPos;
    auto n =
        static_cast<size_t>(std::max<qsizetype>(0, std::min<qsizetype>(count, m_input.size() - m_readPos)));
    const void* lf = std::memchr(begin, '\n', n);
    const size_t beforeLf = lf ? static_cast<size_t>(static_cast<const char*>(lf) - begin) : n;
    const void* cr = std::memchr(begin, '\r', beforeLf);
    // A CR before the first LF ends the line; otherwise the LF does. Either way the terminator is
    // included, so "ab\rcd\n" yields "ab\r" (3) and "\r\n" yields "\r" and then "\n". With neither
    // terminator, up to count bytes are returned.
    if (const void* end = cr ? cr : lf)
        n = static_cast<size_t>(static_cast<const char*>(end) - begin) + 1;
    std::memcpy(buffer, begin, n);
    m_readPos += static_cast<int>(n);
    logReceived(buffer, static_cast<int>(n));
    return static_cast<int>(n);
}

// Unread input is discarded and replaced by the m_late bytes, which are delivered only after a
// clear.
void ScriptedConnection::clear()
{
    ++clears;
    m_input = m_late;
    m_late.clear();
    m_readPos = 0;
}

// Overwrites the byte just read, so the next receive returns ch first. At the very start of the
// input, ch is prepended instead.
void ScriptedConnection::ungetc(char ch)
{
    if (m_readPos > 0)
        m_input[--m_readPos] = ch;
    else
        m_input.prepend(ch);
}

// The sum of the bytes, kept to its low 6 bits, plus 48. For "00": 48 + 48 = 96, 96 & 63 = 32, 32
// + 48 = 80, which is 'P'.
char checkChar(const QByteArray& payload)
{
    unsigned sum = 0;
    for (char c : payload)
        sum += static_cast<unsigned char>(c);
    return static_cast<char>((sum & 63) + 48);
}

QByteArray withCheck(const QByteArray& payload)
{
    return payload + checkChar(payload);
}

// Most significant six-bit group first, each offset by 48; bits beyond 6 * chars are lost.
// encode(65, 2): 65 = 1 * 64 + 1, giving "11".
QByteArray encode(int value, int chars)
{
    QByteArray out(chars, '0');
    for (int i = chars - 1; i >= 0; --i) {
        out[i] = static_cast<char>((value & 63) + 48);
        value >>= 6;
    }
    return out;
}

// Echo line, status with its check character, each given line as is, then a blank line to end the
// reply.
QByteArray commandReply(const QByteArray& command, const QByteArray& status, const QList<QByteArray>& lines)
{
    QByteArray reply = command + '\n' + withCheck(status) + '\n';
    for (const QByteArray& line : lines)
        reply += line + '\n';
    return reply + '\n';
}

// The timestamp is always four encoded characters. Empty data adds no data lines, only the closing
// blank line.
QByteArray rangeReply(const QByteArray& echo, const QByteArray& status, int timestamp, const QByteArray& data,
                      int lineLength)
{
    QByteArray reply = echo + '\n' + withCheck(status) + '\n' + withCheck(encode(timestamp, 4)) + '\n';
    for (int at = 0; at < data.size(); at += lineLength)
        reply += withCheck(data.mid(at, lineLength)) + '\n';
    return reply + '\n';
}

// Each echo is a distance, followed by its intensity when intensities is given, so intensities
// needs the same shape as distances. With chars 3, {{1, 2}, {3}} gives "001&002003".
QByteArray encodeSteps(const std::vector<std::vector<int>>& distances,
                       const std::vector<std::vector<int>>* intensities, int chars)
{
    QByteArray data;
    for (size_t step = 0; step < distances.size(); ++step) {
        for (size_t echo = 0; echo < distances[step].size(); ++echo) {
            if (echo > 0)
                data += '&';
            data += encode(distances[step][echo], chars);
            if (intensities)
                data += encode((*intensities)[step][echo], chars);
        }
    }
    return data;
}

} // namespace zsd::test
