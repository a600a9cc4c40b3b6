// The importer object (folders, period, protocol) and the reading of a QLV
// exchange file into logbook entries.
#include "VantorelExImportLib.h"

#include "FormatSettings.h"
#include "SprachenLib.h"
#include "TextUtils.h"

#include <QDir>
#include <QDomDocument>
#include <QDomElement>
#include <QFile>
#include <QFileInfo>

#include <stdexcept>

namespace {

[[noreturn]] void RaiseFileError(const QString &path, const QString &error)
{
    throw std::runtime_error(
        QStringLiteral("%1: %2").arg(QDir::toNativeSeparators(path), error).toStdString());
}

QDomDocument ParseXmlFile(const QString &fileName)
{
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly))
        RaiseFileError(fileName, file.errorString());
    const QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError)
        RaiseFileError(fileName, file.errorString());

    QDomDocument document;
    QString message;
    int line = 0;
    int column = 0;
    if (!document.setContent(bytes, &message, &line, &column))
        RaiseFileError(
            fileName,
            QStringLiteral("%1 (Zeile %2, Spalte %3)").arg(message).arg(line).arg(column));
    return document;
}

// The name without a namespace prefix.
QString LocalName(const QDomElement &element)
{
    const QString name = element.tagName();
    return name.mid(name.lastIndexOf(u':') + 1);
}

// Writers of other kinds may spell our root in any case.
bool IsVantorelRoot(const QDomElement &root)
{
    return !root.isNull() &&
           LocalName(root).compare(QStringLiteral("Vantorel"), Qt::CaseInsensitive) == 0;
}

// "True" as the writer spells it, "Wahr" from writers with German Boolean
// texts. Nothing is trimmed: " true" is not a truth.
bool ReadXmlBoolean(const QDomElement &element)
{
    if (element.isNull())
        return false;
    const QString text = element.text().toLower();
    return text == u"true" || text == u"wahr";
}

// The writer uses the writing machine's settings, so a peer with the same
// settings reads the dates back at once. The US form catches files from
// machines with English settings; their AM/PM may be preceded by a no-break
// space of either width.
TDateTime ReadXmlDateTime(const QDomElement &element)
{
    const QString text = element.text();
    if (const auto value = TryStrToDateTime(text, FormatSettings::Current()))
        return *value;
    QString usText = text;
    usText.replace(QChar(0x202F), u' ').replace(QChar(0x00A0), u' ');
    if (const auto value = TryStrToDateTime(TrimControls(usText), FormatSettings::US()))
        return *value;
    return 0;
}

// MIME Base64 with its line breaks. A text that is not Base64 through and
// through gives no signature rather than a damaged picture.
QByteArray ReadXmlSignature(const QDomElement &element)
{
    QString text = element.text();
    text.removeIf([](QChar c) { return c.unicode() <= 0x20; });
    for (const QChar c : text)
        if (c.unicode() > 0x7F)
            return {};
    const auto result =
        QByteArray::fromBase64Encoding(text.toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    if (result.decodingStatus != QByteArray::Base64DecodingStatus::Ok)
        return {};
    return result.decoded;
}

// Only the fields that travel; ids, the imported flag and the validity flag
// never come from the file. A missing element leaves the field as created.
void ReadEntryFromNode(TVantorelEintrag &entry, const QDomNode &node)
{
    const auto child = [&node](const char *name) {
        return node.firstChildElement(QString::fromLatin1(name));
    };
    const auto textOf = [&child](const char *name, QString &field) {
        const QDomElement element = child(name);
        if (!element.isNull())
            field = element.text();
    };

    textOf("PilotenName", entry.Pilot);
    if (const QDomElement e = child("Start"); !e.isNull())
        entry.Start = ReadXmlDateTime(e);
    if (const QDomElement e = child("Ende"); !e.isNull())
        entry.Ende = ReadXmlDateTime(e);
    if (const QDomElement e = child("Modellbezeichnung"); !e.isNull())
        entry.SetModellbezeichnung(e.text());
    if (const QDomElement e = child("ModellTypCodes"); !e.isNull())
        entry.ModellTypCodes = StrToModellTypCodes(e.text());
    if (const QDomElement e = child("MotorTypCodes"); !e.isNull())
        entry.MotorTypCodes = StrToMotorTypCodes(e.text());
    if (const QDomElement e = child("Gewichtsklassen"); !e.isNull())
        entry.GewichtsCodes = StrToGewichtsCodes(e.text());
    textOf("Aufstiegsort", entry.Aufstiegsort);
    if (const QDomElement e = child("FrequenzCodes"); !e.isNull())
        entry.FrequenzCodes = StrToFrequenzCodes(e.text());
    textOf("Kanal", entry.Kanal);
    if (const QDomElement e = child("Notizen"); !e.isNull() && !e.text().isEmpty())
        entry.Notizen = e.text();
    entry.istFlugleiter = ReadXmlBoolean(child("istFlugleiter"));
    entry.hatSchulungsnachweis = ReadXmlBoolean(child("hatSchulungsnachweis"));
    if (const QDomElement e = child("Unterschrift"); !e.isNull() && !e.text().isEmpty())
        entry.Unterschrift = ReadXmlSignature(e);
}

} // namespace

TVantorelImporter::TVantorelImporter() : fZeitraumVon(Now()), fZeitraumBis(fZeitraumVon)
{
}

QString TVantorelImporter::Protokoll() const
{
    QString text;
    for (const QString &line : fErrorList)
        text += line + QStringLiteral("\r\n");
    return text;
}

std::unique_ptr<TListOfEintraege> TVantorelImporter::DoXMLImport(const QString &fileName)
{
    auto entries = std::make_unique<TListOfEintraege>();
    const QDomDocument document = ParseXmlFile(fileName);
    const QDomElement root = document.documentElement();
    if (!IsVantorelRoot(root)) {
        AddProtokoll(QStringLiteral("%1 ").arg(QFileInfo(fileName).fileName()) +
                     TranslateStr(QStringLiteral("ist keine Vantoreldatei")));
        return entries;
    }
    // Every child counts, whatever its name or kind: the writer puts only
    // Eintrag elements below the root.
    for (QDomNode node = root.firstChild(); !node.isNull(); node = node.nextSibling()) {
        TVantorelEintrag *entry = entries->Add(std::make_unique<TVantorelEintrag>(true));
        ReadEntryFromNode(*entry, node);
    }
    return entries;
}
