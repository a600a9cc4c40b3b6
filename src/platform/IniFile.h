// A settings file of sections and keys with the profile semantics the
// logbook relies on: file order kept, section and key names compared without
// regard to case, every write saved at once (write-then-rename), integers in
// decimal, a missing or non-numeric value read as the default. Read as strict
// UTF-8, else cp1252 (a file edited by hand on Windows); written as UTF-8.
// Comments, blank lines and the lines before the first section survive a
// write; entries nobody writes keep their lines as they were.
#pragma once

#include <QString>
#include <QStringList>

#include <vector>

class TIniFile {
public:
    explicit TIniFile(const QString &fileName);

    const QString &FileName() const { return fFileName; }

    QString ReadString(const QString &section, const QString &key, const QString &def) const;
    int ReadInteger(const QString &section, const QString &key, int def) const;
    bool ReadBool(const QString &section, const QString &key, bool def) const;
    double ReadFloat(const QString &section, const QString &key, double def) const;

    // Each write returns false when the file could not be saved; the value is
    // kept in memory either way so that the run goes on with it.
    bool WriteString(const QString &section, const QString &key, const QString &value);
    bool WriteInteger(const QString &section, const QString &key, int value);
    bool WriteBool(const QString &section, const QString &key, bool value);
    bool WriteFloat(const QString &section, const QString &key, double value);

    bool SectionExists(const QString &section) const;
    bool ValueExists(const QString &section, const QString &key) const;
    QStringList ReadSection(const QString &section) const; // key names
    bool DeleteKey(const QString &section, const QString &key);
    bool EraseSection(const QString &section);

    // Reads the file again (it may have been changed by someone else).
    void Reload();

private:
    // A line of the file: an entry (a key and its value) or any other line
    // (a comment, a blank line, a line without "="), kept as it was read.
    struct Line {
        QString text;
        QString key; // empty for a line that is no entry
        QString value;
        bool IsEntry() const { return !key.isEmpty(); }
    };
    struct Section {
        QString name;
        std::vector<Line> lines;
    };

    const Section *FindSection(const QString &name) const;
    Section *FindSection(const QString &name);
    const Line *FindEntry(const QString &section, const QString &key) const;
    bool Save() const;

    QString fFileName;
    std::vector<QString> fLeadingLines; // before the first section
    std::vector<Section> fSections;
};
