// The QLV exchange file: UTF-8 XML with one Eintrag element per exported
// entry, holding the entry's columns without this installation's ids.
#include "VantorelExImportLib.h"

#include "DbError.h"
#include "FormatSettings.h"
#include "MainThread.h"
#include "ShowFileLib.h"
#include "SprachenLib.h"

#include <QDir>
#include <QHash>
#include <QXmlStreamWriter>

#include <stdexcept>

namespace {

// Locale-free upper case, as in the CSV writer.
QString UpperName(const QString &name)
{
    return name.toUpper();
}

// An entry travels without the ids of this installation's master data.
bool IsXmlColumn(const QString &upperName)
{
    return upperName != u"ID" && upperName != u"MODELLID" && upperName != u"ORTID" &&
           upperName != u"STEUERERID";
}

bool IsXmlRecord(TFieldManager &cursor, bool isBackUp)
{
    return isBackUp || !cursor.AsBoolean(QStringLiteral("wurdeImportiert"));
}

// What kind of column the element came from; readers ignore it.
QString TypName(DbFieldType type)
{
    switch (type) {
    case DbFieldType::Integer:
        return QStringLiteral("Integer");
    case DbFieldType::Float:
        return QStringLiteral("Float");
    case DbFieldType::Text:
        return QStringLiteral("Text");
    case DbFieldType::Blob:
        return QStringLiteral("Blob");
    case DbFieldType::Boolean:
        return QStringLiteral("Boolean");
    case DbFieldType::DateTime:
        return QStringLiteral("DateTime");
    case DbFieldType::Unknown:
        break;
    }
    return QStringLiteral("Variant");
}

// Blanks and control characters off both ends.
QString TrimControls(const QString &text)
{
    qsizetype first = 0;
    qsizetype last = text.size();
    while (first < last && text.at(first).unicode() <= 0x20)
        ++first;
    while (last > first && text.at(last - 1).unicode() <= 0x20)
        --last;
    return text.mid(first, last - first);
}

// XML 1.0 has no way to carry control characters other than tab, CR and LF,
// unpaired surrogates or U+FFFE/U+FFFF, not even as references; they are
// dropped so that the file stays readable.
bool IsXmlCharUnit(const QString &text, qsizetype i)
{
    const QChar c = text.at(i);
    const char16_t u = c.unicode();
    if (u < 0x20)
        return u == u'\t' || u == u'\n' || u == u'\r';
    if (u == 0xFFFE || u == 0xFFFF)
        return false;
    if (c.isHighSurrogate())
        return i + 1 < text.size() && text.at(i + 1).isLowSurrogate();
    if (c.isLowSurrogate())
        return i > 0 && text.at(i - 1).isHighSurrogate();
    return true;
}

QString XmlChars(const QString &text)
{
    // Most texts hold nothing to drop: they are returned as they are.
    qsizetype i = 0;
    while (i < text.size() && IsXmlCharUnit(text, i))
        ++i;
    if (i == text.size())
        return text;
    QString result = text.left(i);
    for (; i < text.size(); ++i) {
        if (IsXmlCharUnit(text, i))
            result += text.at(i);
    }
    return result;
}

// The column's text: date-times in the user's short date and long time,
// Booleans "True"/"False", a blob as MIME Base64, else the stored text.
QString ColumnText(TFieldManager &cursor, const DbField &field)
{
    if (field.IsBoolean())
        return field.AsBoolean() ? QStringLiteral("True") : QStringLiteral("False");
    if (field.IsNull())
        return {};
    if (field.DataType() == DbFieldType::DateTime) {
        if (const auto value = field.Value().ToDateTime()) {
            const FormatSettings fs = FormatSettings::Current();
            return FormatDateTime(fs.ShortDateFormat + u' ' + fs.LongTimeFormat, *value, fs);
        }
    }
    return cursor.FieldValueAsString();
}

void WriteColumn(QXmlStreamWriter &xml, TFieldManager &cursor, const QString &upper,
                 const QHash<QString, QString> &legends)
{
    const DbField &field = *cursor.Field();
    xml.writeStartElement(field.FieldName());
    xml.writeAttribute(QStringLiteral("Typ"), TypName(field.DataType()));
    if (const auto legend = legends.constFind(upper); legend != legends.cend())
        xml.writeAttribute(QStringLiteral("Codes"), *legend);
    const QString text = XmlChars(TrimControls(ColumnText(cursor, field)));
    if (!text.isEmpty()) {
        // The writer splits a section at any "]]>" in the notes, so the file
        // stays well-formed and readers get the text back unchanged.
        if (cursor.isBlob() || upper == u"NOTIZEN")
            xml.writeCDATA(text);
        else
            xml.writeCharacters(text);
    }
    xml.writeEndElement();
}

// The columns' names upper-cased once for the whole file.
void WriteEintrag(QXmlStreamWriter &xml, TFieldManager &cursor, const QStringList &upperNames,
                  const QHash<QString, QString> &legends)
{
    xml.writeStartElement(QStringLiteral("Eintrag"));
    int pos = 0;
    for (cursor.FieldFirst(); !cursor.isEndOfFields(); cursor.FieldNext(), ++pos)
        if (IsXmlColumn(upperNames.at(pos)))
            WriteColumn(xml, cursor, upperNames.at(pos), legends);
    xml.writeEndElement();
}

// The date-time columns of the cursor's result.
QStringList DateTimeColumns(TFieldManager &cursor)
{
    QStringList names;
    for (cursor.FieldFirst(); !cursor.isEndOfFields(); cursor.FieldNext())
        if (cursor.Field()->DataType() == DbFieldType::DateTime)
            names << cursor.FieldName();
    return names;
}

// An entry whose start or end reads as no date and time would reach the
// peer as a flight on day 0: it is left out of the file and reported.
bool DatesReadable(TFieldManager &cursor, const QStringList &dateColumns, TLeftOutEntries &leftOut)
{
    try {
        for (const QString &name : dateColumns)
            cursor.AsField(name).AsDateTime();
        return true;
    } catch (const EDatabaseError &e) {
        if (!e.IsMismatch())
            throw;
        leftOut.push_back({TVantorelExporter::EntryPilot(cursor), e.Message()});
        return false;
    }
}

} // namespace

bool TVantorelExporter::ExportAsXML(TFieldManager &cursor, const QString &fileName, bool isBackUp)
{
    try {
        QHash<QString, QString> legends;
        for (const QString &upper :
             {QStringLiteral("MODELLTYPCODES"), QStringLiteral("MOTORTYPCODES"),
              QStringLiteral("GEWICHTSKLASSEN"), QStringLiteral("FREQUENZCODES")})
            legends.insert(upper, CodesLegend(upper));

        // Only the columns the file holds: the ids are neither read nor sorted.
        QStringList columns;
        for (const QString &column : cursor.TableColumns())
            if (IsXmlColumn(UpperName(column)))
                columns << column;
        cursor.SetColumns(columns);

        TWholeFileWriter file(fileName);
        if (!file.Open())
            RaiseFileError(fileName, file.errorString());
        // Our own declaration: the stream writer would spell the encoding
        // "UTF-8", the format names it "utf-8". The writer encodes UTF-8.
        file.write("<?xml version=\"1.0\" encoding=\"utf-8\"?>");
        QXmlStreamWriter xml(&file);
        xml.setAutoFormatting(true);
        xml.writeStartElement(QStringLiteral("Vantorel"));
        cursor.DatasetFirst();
        QStringList upperNames;
        for (cursor.FieldFirst(); !cursor.isEndOfFields(); cursor.FieldNext())
            upperNames << UpperName(cursor.FieldName());
        const QStringList dateColumns = DateTimeColumns(cursor);
        TLeftOutEntries leftOut;
        for (; !cursor.isDatasetEOF(); cursor.DatasetNext())
            if (IsXmlRecord(cursor, isBackUp) && DatesReadable(cursor, dateColumns, leftOut))
                WriteEintrag(xml, cursor, upperNames, legends);
        xml.writeEndElement();
        xml.writeEndDocument();
        if (xml.hasError())
            RaiseFileError(fileName, file.errorString());
        CommitOrRaise(file, fileName);
        NoteLeftOut(fileName, leftOut);
        return true;
    } catch (const std::exception &e) {
        const QString message = TranslateStr(QStringLiteral("Fehler beim Schreiben einer")) +
                                QStringLiteral(" XML: ") + QString::fromUtf8(e.what());
        MainThread::Synchronize([&message] { ShowMessageToast(message); });
        return false;
    }
}
