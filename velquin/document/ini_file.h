#pragma once

#include <QString>
#include <QStringList>

#include <vector>

// A private-profile INI file: "[Section]" lines and "key=value" lines. Section and key names
// match case-insensitively. Lines that are neither (comments, blanks) and every section and key
// the program does not know survive a load/save round trip in their original order.
class IniFile {
public:
    // Reads the file; a missing or unreadable file leaves an empty document and returns false.
    // *error (when given) then holds the reason, and stays empty for a file that does not exist.
    bool load(const QString& path, QString* error = nullptr);
    // Parses text already in memory (the same rules as load).
    void parse(const QString& text);
    // Writes the whole document, creating the folder when needed. False when the file cannot be
    // written, with the reason in *error when given.
    bool save(const QString& path, QString* error = nullptr) const;
    QString toText() const;
    // Whether save(path) could write there, found without changing anything on disk (the
    // folder is created when missing, as save does). False with the reason in *error.
    static bool canSave(const QString& path, QString* error);

    bool contains(const QString& section, const QString& key) const;
    bool hasSection(const QString& section) const { return findSection(section) >= 0; }
    // The value text, or defaultValue when the section or key is missing. Surrounding blanks are trimmed.
    QString readString(const QString& section, const QString& key, const QString& defaultValue) const;
    // Leading decimal digits (with sign) as an integer, like the platform's profile reader:
    // text that is not a number reads as 0; a missing key reads as defaultValue.
    int readInt(const QString& section, const QString& key, int defaultValue) const;
    // Leading real number of the value (or of defaultText when missing); text that is not a number is 0.
    double readReal(const QString& section, const QString& key, const QString& defaultText) const;

    // Replaces the value in place, or appends the key at the end of its section (creating the section at the
    // end).
    void writeString(const QString& section, const QString& key, const QString& value);
    void writeInt(const QString& section, const QString& key, int value);

    // An on/off setting kept as 0 or 1 in the file at path: missing or unreadable reads as off,
    // and saving keeps the rest of the file as it is.
    static bool loadFlag(const QString& path, const QString& section, const QString& key);
    static bool saveFlag(const QString& path, const QString& section, const QString& key, bool on);

    // The leading integer / real of a text, 0 when it does not start with a number.
    static int leadingInt(const QString& text);
    static double leadingReal(const QString& text);

private:
    struct Line {
        QString raw;     // the line as read (used for comments and unknown lines)
        QString section; // for section headers: the name; empty otherwise
        QString key;     // for key lines: the key as written
        QString value;   // for key lines
        enum Kind { Other, Section, Key } kind = Other;
        bool edited = false; // written since load: printed from key and value, else as read
    };
    int findSection(const QString& section) const;
    int findKey(const QString& section, const QString& key) const;

    std::vector<Line> m_lines;
};
