#include "IniFile.h"

#include <QFile>
#include <QSaveFile>

namespace {

bool SameName(const QString &a, const QString &b)
{
    return a.compare(b, Qt::CaseInsensitive) == 0;
}

// Decimal or "$"/"0x" hexadecimal, as profile readers have always accepted.
bool ParseInt(const QString &text, int &value)
{
    const QString t = text.trimmed();
    bool ok = false;
    if (t.startsWith(u'$'))
        value = t.mid(1).toInt(&ok, 16);
    else if (t.startsWith(QLatin1String("0x"), Qt::CaseInsensitive))
        value = t.mid(2).toInt(&ok, 16);
    else
        value = t.toInt(&ok, 10);
    return ok;
}

} // namespace

TIniFile::TIniFile(const QString &fileName) : fFileName(fileName) { Reload(); }

void TIniFile::Reload()
{
    fSections.clear();
    QFile file(fFileName);
    if (!file.open(QIODevice::ReadOnly))
        return;
    QByteArray data = file.readAll();
    if (data.startsWith("\xEF\xBB\xBF"))
        data.remove(0, 3);
    const QString text = QString::fromUtf8(data);
    Section *current = nullptr;
    for (QString line : text.split(u'\n')) {
        line = line.trimmed();
        if (line.isEmpty() || line.startsWith(u';'))
            continue;
        if (line.startsWith(u'[') && line.endsWith(u']')) {
            const QString name = line.mid(1, line.size() - 2).trimmed();
            current = FindSection(name);
            if (!current) {
                fSections.push_back({name, {}});
                current = &fSections.back();
            }
            continue;
        }
        const int eq = line.indexOf(u'=');
        if (!current || eq <= 0)
            continue;
        const QString key = line.left(eq).trimmed();
        const QString value = line.mid(eq + 1).trimmed();
        bool found = false;
        for (Entry &e : current->entries) {
            if (SameName(e.key, key)) {
                found = true; // the first occurrence wins, as with the profile API
                break;
            }
        }
        if (!found)
            current->entries.push_back({key, value});
    }
}

const TIniFile::Section *TIniFile::FindSection(const QString &name) const
{
    for (const Section &s : fSections)
        if (SameName(s.name, name))
            return &s;
    return nullptr;
}

TIniFile::Section *TIniFile::FindSection(const QString &name)
{
    for (Section &s : fSections)
        if (SameName(s.name, name))
            return &s;
    return nullptr;
}

const TIniFile::Entry *TIniFile::FindEntry(const QString &section, const QString &key) const
{
    const Section *s = FindSection(section);
    if (!s)
        return nullptr;
    for (const Entry &e : s->entries)
        if (SameName(e.key, key))
            return &e;
    return nullptr;
}

QString TIniFile::ReadString(const QString &section, const QString &key, const QString &def) const
{
    const Entry *e = FindEntry(section, key);
    return e ? e->value : def;
}

int TIniFile::ReadInteger(const QString &section, const QString &key, int def) const
{
    const Entry *e = FindEntry(section, key);
    int value = 0;
    if (!e || !ParseInt(e->value, value))
        return def;
    return value;
}

bool TIniFile::ReadBool(const QString &section, const QString &key, bool def) const
{
    return ReadInteger(section, key, def ? 1 : 0) != 0;
}

double TIniFile::ReadFloat(const QString &section, const QString &key, double def) const
{
    const Entry *e = FindEntry(section, key);
    if (!e)
        return def;
    bool ok = false;
    const double value = e->value.trimmed().toDouble(&ok);
    return ok ? value : def;
}

bool TIniFile::WriteString(const QString &section, const QString &key, const QString &value)
{
    Section *s = FindSection(section);
    if (!s) {
        fSections.push_back({section, {}});
        s = &fSections.back();
    }
    // Line breaks would split the entry; the profile format cannot hold them.
    QString clean = value;
    clean.replace(u'\r', u' ').replace(u'\n', u' ');
    bool found = false;
    for (Entry &e : s->entries) {
        if (SameName(e.key, key)) {
            e.value = clean;
            found = true;
            break;
        }
    }
    if (!found)
        s->entries.push_back({key, clean});
    return Save();
}

bool TIniFile::WriteInteger(const QString &section, const QString &key, int value)
{
    return WriteString(section, key, QString::number(value));
}

bool TIniFile::WriteBool(const QString &section, const QString &key, bool value)
{
    return WriteString(section, key, value ? QStringLiteral("1") : QStringLiteral("0"));
}

bool TIniFile::WriteFloat(const QString &section, const QString &key, double value)
{
    return WriteString(section, key, QString::number(value, 'g', 17));
}

bool TIniFile::SectionExists(const QString &section) const
{
    return FindSection(section) != nullptr;
}

bool TIniFile::ValueExists(const QString &section, const QString &key) const
{
    return FindEntry(section, key) != nullptr;
}

QStringList TIniFile::ReadSection(const QString &section) const
{
    QStringList keys;
    if (const Section *s = FindSection(section))
        for (const Entry &e : s->entries)
            keys << e.key;
    return keys;
}

bool TIniFile::DeleteKey(const QString &section, const QString &key)
{
    Section *s = FindSection(section);
    if (!s)
        return true;
    std::erase_if(s->entries, [&](const Entry &e) { return SameName(e.key, key); });
    return Save();
}

bool TIniFile::EraseSection(const QString &section)
{
    std::erase_if(fSections, [&](const Section &s) { return SameName(s.name, section); });
    return Save();
}

bool TIniFile::Save() const
{
    QString text;
    for (const Section &s : fSections) {
        text += u'[' + s.name + QStringLiteral("]\r\n");
        for (const Entry &e : s.entries)
            text += e.key + u'=' + e.value + QStringLiteral("\r\n");
        text += QStringLiteral("\r\n");
    }
    QSaveFile file(fFileName);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    file.write(text.toUtf8());
    return file.commit();
}
