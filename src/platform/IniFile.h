// A settings file of sections and keys with the profile semantics the
// logbook relies on: file order kept, section and key names compared without
// regard to case, every write saved at once (write-then-rename), integers in
// decimal, a missing or non-numeric value read as the default. UTF-8.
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
    struct Entry {
        QString key;
        QString value;
    };
    struct Section {
        QString name;
        std::vector<Entry> entries;
    };

    const Section *FindSection(const QString &name) const;
    Section *FindSection(const QString &name);
    const Entry *FindEntry(const QString &section, const QString &key) const;
    bool Save() const;

    QString fFileName;
    std::vector<Section> fSections;
};
