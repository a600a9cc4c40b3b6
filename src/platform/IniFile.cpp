/*
 * Keeps an INI-style profile in memory line by line, so that a rewrite gives back comments, blank
 * lines and unknown entries as they were. Reload parses the file into leading lines and sections;
 * the Read methods search that copy with case-insensitive names and fall back to the caller's
 * default; every Write, DeleteKey and EraseSection changes the copy and at once rewrites the whole
 * file through Save. A file that cannot be opened reads as empty, so the first write creates it
 * with only what was written.
 */
#include "IniFile.h"

#include "AnsiCodec.h"
#include "TextUtils.h"
#include "WholeFileWriter.h"

#include <QFile>

#include <algorithm>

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
    // "$1F" and "0x1F" both give 31; "1F" fails and the caller's default is used.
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
    fLeadingLines.clear();
    fSections.clear();
    QFile file(fFileName);
    if (!file.open(QIODevice::ReadOnly))
        return;
    Section *current = nullptr;
    // Lines keep their original text untrimmed, so Save writes them back unchanged.
    for (const QString &text : SplitLines(AnsiCodec::DecodeUtf8OrAnsi(file.readAll()))) {
        const QString line = text.trimmed();
        if (line.startsWith(u'[') && line.endsWith(u']')) {
            const QString name = line.mid(1, line.size() - 2).trimmed();
            current = FindSection(name); // a repeated section joins the first one
            if (!current) {
                fSections.push_back({name, {}});
                current = &fSections.back();
            }
            continue;
        }
        // Text before the first section header stays in order but can never be read as an entry.
        if (!current) {
            fLeadingLines.push_back(text);
            continue;
        }
        const int eq = line.indexOf(u'=');
        // A line starting with "=" has no key and one starting with ";" is a comment even with an
        // "=", so both are kept as plain text with empty key and value.
        const bool isEntry = eq > 0 && !line.startsWith(u';');
        // A repeated key is kept, but the first occurrence wins, as with the
        // profile API.
        current->lines.push_back({text, isEntry ? line.left(eq).trimmed() : QString(),
                                  isEntry ? line.mid(eq + 1).trimmed() : QString()});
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

const TIniFile::Line *TIniFile::FindEntry(const QString &section, const QString &key) const
{
    const Section *s = FindSection(section);
    if (!s)
        return nullptr;
    for (const Line &e : s->lines)
        if (e.IsEntry() && SameName(e.key, key))
            return &e;
    return nullptr;
}

QString TIniFile::ReadString(const QString &section, const QString &key, const QString &def) const
{
    const Line *e = FindEntry(section, key);
    return e ? e->value : def;
}

int TIniFile::ReadInteger(const QString &section, const QString &key, int def) const
{
    const Line *e = FindEntry(section, key);
    int value = 0;
    if (!e || !ParseInt(e->value, value))
        return def;
    return value;
}

bool TIniFile::ReadBool(const QString &section, const QString &key, bool def) const
{
    // A value that is not a number, such as "yes", falls back to the default rather than counting
    // as true.
    return ReadInteger(section, key, def ? 1 : 0) != 0;
}

double TIniFile::ReadFloat(const QString &section, const QString &key, double def) const
{
    const Line *e = FindEntry(section, key);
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
    const auto found = std::find_if(s->lines.begin(), s->lines.end(),
                                    [&](const Line &e) { return e.IsEntry() && SameName(e.key, key); });
    // Only the first matching entry changes, the one reads find; later duplicates stay in the file
    // untouched.
    if (found != s->lines.end()) {
        found->value = clean;
        // The key keeps its spelling in the file, not the caller's casing; spacing around "=" is
        // dropped.
        found->text = found->key + u'=' + clean;
    } else {
        // A new key goes after the section's last line that is not blank,
        // so that the blank line between sections stays where it was.
        auto last = std::find_if(s->lines.rbegin(), s->lines.rend(),
                                 [](const Line &e) { return !e.text.trimmed().isEmpty(); });
        // When the section has no non-blank line, base() of rend() is the start, so the entry goes
        // first.
        s->lines.insert(last.base(), {key + u'=' + clean, key, clean});
    }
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
    // Seventeen significant digits let any double be read back as the same value.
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
    // Comparing with FindEntry's result keeps a key that occurs twice only once, at its first
    // place.
    if (const Section *s = FindSection(section))
        for (const Line &e : s->lines)
            if (e.IsEntry() && FindEntry(section, e.key) == &e)
                keys << e.key;
    return keys;
}

bool TIniFile::DeleteKey(const QString &section, const QString &key)
{
    Section *s = FindSection(section);
    // A missing section already lacks the key, so nothing is written.
    if (!s)
        return true;
    std::erase_if(s->lines, [&](const Line &e) { return e.IsEntry() && SameName(e.key, key); });
    return Save();
}

bool TIniFile::EraseSection(const QString &section)
{
    std::erase_if(fSections, [&](const Section &s) { return SameName(s.name, section); });
    return Save();
}

bool TIniFile::Save() const
{
    const QString crLf = QStringLiteral("\r\n");
    QString text;
    for (const QString &line : fLeadingLines)
        text += line + crLf;
    for (const Section &s : fSections) {
        text += u'[' + s.name + u']' + crLf;
        for (const Line &line : s.lines)
            text += line.text + crLf;
        // An empty section, or one whose last line is not blank, gets a closing blank line; one
        // already ending blank does not gain a second on each save.
        if (s.lines.empty() || !s.lines.back().text.trimmed().isEmpty())
            text += crLf; // a blank line closes each section
    }
    QString reason;
    // Always UTF-8 with CRLF line ends, whatever encoding the file was read in.
    return TWholeFileWriter::Write(fFileName, text.toUtf8(), reason);
}
