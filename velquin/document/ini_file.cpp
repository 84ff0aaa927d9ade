/*
 * Keeps an INI file as a list of parsed lines, so it can be read, edited and written back with
 * untouched lines reproduced from their raw text. load and parse rebuild the list. The find
 * helpers locate a section header and then a key, searching only up to the next header. The read
 * functions turn a found value into text or numbers, and writeString edits a line in place or
 * inserts a new one. toText and save turn the list back into CRLF text, written as one
 * replacement.
 */
#include "document/ini_file.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSaveFile>
#include <QTextStream>

namespace {

bool sameName(const QString& a, const QString& b)
{
    return a.compare(b, Qt::CaseInsensitive) == 0;
}

} // namespace

bool IniFile::load(const QString& path, QString* error)
{
    // Cleared first, so every failure path below leaves an empty document.
    m_lines.clear();
    const QFileInfo info(path);
    if (!info.exists())
        return false;
    QFile file(path);
    // Opening a folder for reading succeeds on Linux; reading it would not.
    if (info.isDir() || !file.open(QIODevice::ReadOnly)) {
        if (error)
            *error = info.isDir() ? QStringLiteral("it is a folder") : file.errorString();
        return false;
    }
    // Private-profile files are 8-bit text.
    parse(QString::fromLatin1(file.readAll()));
    return true;
}

void IniFile::parse(const QString& text)
{
    m_lines.clear();
    QString normalised = text;
    normalised.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    QStringList rows = normalised.split(QLatin1Char('\n'));
    // A final newline splits off an empty last row; dropping it stops the saved file from gaining
    // a blank line on each round trip.
    if (!rows.isEmpty() && rows.last().isEmpty())
        rows.removeLast();
    for (const QString& row : rows) {
        Line line;
        line.raw = row;
        const QString trimmed = row.trimmed();
        if (trimmed.startsWith(QLatin1Char('['))) {
            const int close = trimmed.indexOf(QLatin1Char(']'));
            line.kind = Line::Section;
            // Without a closing bracket the rest of the line is the name; trimmed starts with '[',
            // so close is never 0.
            line.section = (close > 0 ? trimmed.mid(1, close - 1) : trimmed.mid(1)).trimmed();
        } else if (!trimmed.startsWith(QLatin1Char(';')) && trimmed.contains(QLatin1Char('='))) {
            const int eq = trimmed.indexOf(QLatin1Char('='));
            line.kind = Line::Key;
            line.key = trimmed.left(eq).trimmed();
            line.value = trimmed.mid(eq + 1).trimmed();
        }
        m_lines.push_back(line);
    }
}

QString IniFile::toText() const
{
    QString text;
    for (const Line& line : m_lines) {
        switch (line.kind) {
        case Line::Section:
            // Sections added by writeString have no raw text and are printed from their name.
            text += line.raw.isEmpty() ? QLatin1Char('[') + line.section + QLatin1Char(']') : line.raw;
            break;
        case Line::Key: text += line.edited ? line.key + QLatin1Char('=') + line.value : line.raw; break;
        case Line::Other: text += line.raw; break;
        }
        // Every line, the last included, ends in CRLF.
        text += QLatin1String("\r\n");
    }
    return text;
}

bool IniFile::save(const QString& path, QString* error) const
{
    const auto fail = [error](const QString& reason) {
        if (error)
            *error = reason;
        return false;
    };
    const QFileInfo info(path);
    // The folder is created before the other checks, so a save that fails may still leave the
    // folder behind.
    if (!QDir().mkpath(info.absolutePath()))
        return fail(QStringLiteral("cannot create the folder %1").arg(info.absolutePath()));
    if (info.isDir())
        return fail(QStringLiteral("it is a folder"));
    // Write to a temporary file and rename, so a crash never leaves half a settings file.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return fail(file.errorString());
    const QByteArray bytes = toText().toLatin1();
    if (file.write(bytes) != bytes.size() || !file.commit())
        return fail(file.errorString());
    return true;
}

bool IniFile::loadFlag(const QString& path, const QString& section, const QString& key)
{
    IniFile ini;
    // A failed load leaves an empty document, so a missing file reads as 0, that is off.
    ini.load(path);
    return ini.readInt(section, key, 0) != 0;
}

bool IniFile::saveFlag(const QString& path, const QString& section, const QString& key, bool on)
{
    IniFile ini;
    // When load fails the document starts empty, so the written text holds only this section and
    // key.
    ini.load(path);
    ini.writeInt(section, key, on ? 1 : 0);
    return ini.save(path);
}

bool IniFile::canSave(const QString& path, QString* error)
{
    const QFileInfo info(path);
    if (!QDir().mkpath(info.absolutePath())) {
        *error = QStringLiteral("cannot create the folder %1").arg(info.absolutePath());
        return false;
    }
    if (info.isDir()) {
        *error = QStringLiteral("it is a folder");
        return false;
    }
    // Opening makes the temporary file beside the target and checks the target may be replaced.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        *error = file.errorString();
        return false;
    }
    // Cancelling before commit discards the temporary file and leaves the target as it was.
    file.cancelWriting();
    file.commit();
    return true;
}

int IniFile::findSection(const QString& section) const
{
    // Only the first header with this name counts; keys under a later header of the same name are
    // never found.
    for (std::size_t i = 0; i < m_lines.size(); ++i)
        if (m_lines[i].kind == Line::Section && sameName(m_lines[i].section, section))
            return static_cast<int>(i);
    return -1;
}

int IniFile::findKey(const QString& section, const QString& key) const
{
    const int start = findSection(section);
    if (start < 0)
        return -1;
    for (std::size_t i = static_cast<std::size_t>(start) + 1; i < m_lines.size(); ++i) {
        if (m_lines[i].kind == Line::Section)
            break;
        if (m_lines[i].kind == Line::Key && sameName(m_lines[i].key, key))
            return static_cast<int>(i);
    }
    return -1;
}

bool IniFile::contains(const QString& section, const QString& key) const
{
    return findKey(section, key) >= 0;
}

QString IniFile::readString(const QString& section, const QString& key, const QString& defaultValue) const
{
    const int index = findKey(section, key);
    if (index < 0)
        return defaultValue;
    QString value = m_lines[static_cast<std::size_t>(index)].value;
    // The profile reader strips one pair of enclosing quotes.
    if (value.size() >= 2 &&
        ((value.startsWith('"') && value.endsWith('"')) || (value.startsWith('\'') && value.endsWith('\''))))
        value = value.mid(1, value.size() - 2);
    return value;
}

int IniFile::readInt(const QString& section, const QString& key, int defaultValue) const
{
    // Checked first because a key that is present but not a number must read 0, not defaultValue;
    // '12abc' reads 12.
    if (findKey(section, key) < 0)
        return defaultValue;
    return leadingInt(readString(section, key, QString()));
}

double IniFile::readReal(const QString& section, const QString& key, const QString& defaultText) const
{
    // defaultText goes through the same parsing, so a missing key with default '1.5' reads 1.5.
    return leadingReal(readString(section, key, defaultText));
}

void IniFile::writeString(const QString& section, const QString& key, const QString& value)
{
    const int index = findKey(section, key);
    if (index >= 0) {
        Line& line = m_lines[static_cast<std::size_t>(index)];
        line.value = value;
        // Marking the line edited makes toText print 'key=value' instead of the original line, so
        // its original spacing is lost.
        line.edited = true;
        return;
    }
    Line line;
    line.kind = Line::Key;
    line.key = key;
    line.value = value;
    line.edited = true;
    int start = findSection(section);
    if (start < 0) {
        Line header;
        header.kind = Line::Section;
        header.section = section;
        m_lines.push_back(header);
        m_lines.push_back(line);
        return;
    }
    // After the last key of the section, so blank lines and comments before the next section stay put.
    std::size_t insertAt = static_cast<std::size_t>(start) + 1;
    for (std::size_t i = insertAt; i < m_lines.size() && m_lines[i].kind != Line::Section; ++i)
        if (m_lines[i].kind == Line::Key)
            insertAt = i + 1;
    m_lines.insert(m_lines.begin() + static_cast<std::ptrdiff_t>(insertAt), line);
}

void IniFile::writeInt(const QString& section, const QString& key, int value)
{
    writeString(section, key, QString::number(value));
}

int IniFile::leadingInt(const QString& text)
{
    const QString t = text.trimmed();
    int i = 0;
    bool negative = false;
    if (i < t.size() && (t[i] == '-' || t[i] == '+')) {
        negative = t[i] == '-';
        ++i;
    }
    long long value = 0;
    for (; i < t.size() && t[i] >= '0' && t[i] <= '9'; ++i) {
        value = value * 10 + (t[i].unicode() - '0');
        // Values beyond int range are held at 2^31. After the clamp below, '99999999999' ends as
        // 2147483647 and '-99999999999' as -2147483648.
        if (value > 0x7FFFFFFFLL)
            value = 0x80000000LL; // saturate instead of overflowing
    }
    if (negative)
        value = -value;
    if (value > 0x7FFFFFFFLL)
        value = 0x7FFFFFFFLL;
    return static_cast<int>(value);
}

double IniFile::leadingReal(const QString& text)
{
    // The C-locale number at the start of the text; QString::toDouble ignores the process locale.
    static const QRegularExpression number(
        QStringLiteral("^\\s*[+-]?(\\d+\\.?\\d*|\\.\\d+)([eE][+-]?\\d+)?"));
    // The match is anchored at the start and may include leading blanks, hence the trim. '3.',
    // '.5' and '1e5' match; 'e5' gives 0.
    const QRegularExpressionMatch match = number.match(text);
    if (!match.hasMatch())
        return 0.0;
    bool ok = false;
    const double value = match.captured(0).trimmed().toDouble(&ok);
    return ok ? value : 0.0;
}
