/*
 * Supplies the user-text tables and turns a pair of them into the translation list. Built-in
 * languages come from fixed tables. The custom language is read from a text file in the
 * application folder (or the current folder when none is set), as UTF-8 or else the ANSI code
 * page, taking each non-blank line's text after its first "=" by position. SetAktLang sets the
 * source table quelle, LoadSprache pairs quelle with the chosen language's table, and Translate
 * returns a copy of those pairs under a read-write lock.
 */
#include "SprachenBasisLib.h"

#include "AnsiCodec.h"
#include "DialogService.h"
#include "MainThread.h"
#include "SprachTabellen.h"
#include "TextUtils.h"

#include <QDir>
#include <QFile>

#include <optional>

namespace {

const QString kCustomFileName = QStringLiteral("Language_Custom.txt");

TSprachArray ToArray(const SprachTabellen::Tabelle &table)
{
    TSprachArray result;
    result.reserve(SprachTabellen::Anzahl);
    // Each call converts every entry anew; the text at position i keeps its position.
    for (const char *text : table)
        result << QString::fromUtf8(text);
    return result;
}

bool IsBlankLine(const QString &line)
{
    // A line of only blanks and control characters counts as blank, and so does the empty line.
    for (const QChar c : line)
        if (c.unicode() > 0x20)
            return false;
    return true;
}

// The file's lines as UTF-8 (byte-order mark skipped); nothing when the
// bytes are not valid UTF-8.
std::optional<QStringList> LinesAsUtf8(QByteArray bytes)
{
    if (bytes.startsWith("\xEF\xBB\xBF"))
        bytes.remove(0, 3);
    if (!AnsiCodec::IsValidUtf8(bytes))
        return std::nullopt;
    return SplitLines(QString::fromUtf8(bytes));
}

// The table of a built-in language; none for the custom language.
const SprachTabellen::Tabelle *BuiltInTable(TAppLanguage language)
{
    switch (language) {
    case TAppLanguage::de: return &SprachTabellen::De;
    case TAppLanguage::en: return &SprachTabellen::En;
    case TAppLanguage::es: return &SprachTabellen::Es;
    case TAppLanguage::it: return &SprachTabellen::It;
    case TAppLanguage::ca: return &SprachTabellen::Ca;
    case TAppLanguage::custom: break;
    }
    return nullptr;
}

} // namespace

TSprachValues::TSprachValues() : quelle(DeutscheVorlage()) {}

int TSprachValues::TextCount() { return SprachTabellen::Anzahl; }

QString TSprachValues::BuiltInText(TAppLanguage language, const QString &german)
{
    const SprachTabellen::Tabelle *table = BuiltInTable(language);
    if (!table)
        return german;
    // Linear search over the German table: the first equal entry decides, and a text not found
    // comes back unchanged.
    for (int i = 0; i < SprachTabellen::Anzahl; ++i)
        if (german == QString::fromUtf8(SprachTabellen::De[size_t(i)]))
            return QString::fromUtf8((*table)[size_t(i)]);
    return german;
}

TSprachArray TSprachValues::DeutscheVorlage() const { return ToArray(SprachTabellen::De); }
TSprachArray TSprachValues::EnglischeSprache() const { return ToArray(SprachTabellen::En); }
TSprachArray TSprachValues::SpanischeSprache() const { return ToArray(SprachTabellen::Es); }
TSprachArray TSprachValues::ItalienischeSprache() const { return ToArray(SprachTabellen::It); }
TSprachArray TSprachValues::KatalanischeSprache() const { return ToArray(SprachTabellen::Ca); }

TSprachArray TSprachValues::TableOf(TAppLanguage language) const
{
    switch (language) {
    case TAppLanguage::de: return DeutscheVorlage();
    case TAppLanguage::en: return EnglischeSprache();
    case TAppLanguage::es: return SpanischeSprache();
    case TAppLanguage::it: return ItalienischeSprache();
    case TAppLanguage::ca: return KatalanischeSprache();
    case TAppLanguage::custom: return ExterneSprache();
    }
    return {};
}

QString TSprachValues::GetCustomFileName() const
{
    const QString folder = fAppPath.isEmpty() ? QDir::currentPath() : fAppPath;
    return QDir(folder).filePath(kCustomFileName);
}

bool TSprachValues::CheckFileOk(QStringList &lines) const
{
    // Walks backward so that removals do not shift the lines still to check; later lines move up,
    // so each blank line puts every following text one position earlier.
    for (qsizetype i = lines.size() - 1; i >= 0; --i)
        if (IsBlankLine(lines.at(i)))
            lines.removeAt(i);
    if (lines.size() > TextCount()) {
        const QString message =
            QString::asprintf("File not OK, contains more than %d lines", TextCount());
        // Synchronize shows the message on the main thread and waits for it, so this check may be
        // called from any thread.
        MainThread::Synchronize([&] { DialogService::Instance().ShowMessage(message); });
        return false;
    }
    return true;
}

std::optional<QStringList> TSprachValues::ReadLanguageLines(const QString &fileName) const
{
    QFile file(fileName);
    if (!file.exists() || !file.open(QIODevice::ReadOnly))
        return std::nullopt;
    const QByteArray bytes = file.readAll();
    // Not valid UTF-8: the file was saved in the ANSI code page.
    std::optional<QStringList> utf8 = LinesAsUtf8(bytes);
    QStringList lines = utf8 ? *utf8 : SplitLines(AnsiCodec::Decode(bytes));
    if (!CheckFileOk(lines))
        return std::nullopt;
    return lines;
}

TSprachArray TSprachValues::TranslationsOf(const QStringList &lines)
{
    TSprachArray result;
    result.reserve(TextCount());
    for (int i = 0; i < TextCount(); ++i) {
        QString text;
        if (i < lines.size()) {
            // Only the text after the first "=" counts, so "Datei=File=x" gives "File=x"; a line
            // without "=" and a missing line both give an empty text.
            const int eq = lines.at(i).indexOf(u'=');
            if (eq >= 0)
                text = lines.at(i).mid(eq + 1);
        }
        result << text;
    }
    return result;
}

TSprachArray TSprachValues::ExterneSprache() const
{
    const std::optional<QStringList> lines = ReadLanguageLines(GetCustomFileName());
    return lines ? TranslationsOf(*lines) : TSprachArray();
}

void TSprachValues::LoadSprache(TAppLanguage language)
{
    const TSprachArray target = TableOf(language);
    std::vector<std::pair<QString, QString>> pairs;
    // An empty target, such as a custom file that is missing or rejected, leaves no pairs at all.
    if (!target.isEmpty()) {
        pairs.reserve(quelle.size());
        // A shorter target is padded with empty translations so that every source text gets a
        // pair.
        for (qsizetype i = 0; i < quelle.size(); ++i)
            pairs.emplace_back(quelle.at(i), i < target.size() ? target.at(i) : QString());
    }
    // The pairs are built before the lock is taken, so readers wait only for the swap.
    QWriteLocker lock(&fTranslateLock);
    slTranslate = std::move(pairs);
}

void TSprachValues::SetAktLang(TAppLanguage language)
{
    // quelle takes the table of the language current until now, read before fAktLang changes.
    quelle = TableOf(fAktLang);
    fAktLang = language;
}

std::vector<std::pair<QString, QString>> TSprachValues::Translate() const
{
    QReadLocker lock(&fTranslateLock);
    return slTranslate;
}
