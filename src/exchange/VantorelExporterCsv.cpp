// The semicolon-separated writers: the entry CSV file (code legends in its
// heading line) and the master-data QLW files of sites, pilots and models.
#include "VantorelExImportLib.h"

#include "AnsiCodec.h"
#include "DbValue.h"
#include "FormatSettings.h"
#include "MainThread.h"
#include "ShowFileLib.h"
#include "SprachenLib.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <algorithm>
#include <array>
#include <stdexcept>
#include <utility>

namespace {

const QString kCellEnd = QStringLiteral(";");
const QString kLineEnd = QStringLiteral("\r\n");

// Column names are compared upper-cased without the user's locale: Turkish
// casing would turn the "i" of "Unterschrift" into a dotted capital and let
// the column slip through.
QString UpperName(const QString &name)
{
    return name.toUpper();
}

// Ids of this installation's master data and the signature picture.
bool IsCsvColumn(const QString &upperName)
{
    static const std::array<QString, 5> leftOut = {
        QStringLiteral("ID"), QStringLiteral("STEUERERID"), QStringLiteral("MODELLID"),
        QStringLiteral("ORTID"), QStringLiteral("UNTERSCHRIFT")};
    return std::find(leftOut.begin(), leftOut.end(), upperName) == leftOut.end();
}

bool IsCodeColumn(const QString &upperName)
{
    return upperName == u"MODELLTYPCODES" || upperName == u"MOTORTYPCODES" ||
           upperName == u"GEWICHTSKLASSEN" || upperName == u"FREQUENZCODES";
}

QString LegendOf(const QString &upperName)
{
    const QString separator = QStringLiteral(", ");
    if (upperName == u"MODELLTYPCODES")
        return ModellTypCodesToStr({}, false, true, separator);
    if (upperName == u"MOTORTYPCODES")
        return MotorTypCodesToStr({}, false, true, separator);
    if (upperName == u"GEWICHTSKLASSEN")
        return GewichtsCodesToStr({}, false, true);
    if (upperName == u"FREQUENZCODES") {
        QString legend = FrequenzCodesToStr({}, false, true, false);
        legend.replace(QStringLiteral("2400MHz"), QStringLiteral("2.4Ghz"));
        legend.replace(QStringLiteral("5800MHz"), QStringLiteral("5.8Ghz"));
        return legend;
    }
    return {};
}

// Enclosed in double quotes, inner double quotes doubled; may then hold ";",
// CR and LF.
QString Quoted(const QString &text)
{
    QString inner = text;
    inner.replace(u'"', QStringLiteral("\"\""));
    return u'"' + inner + u'"';
}

QString CodesHeading(const QString &name, const QString &upperName, bool withLegends)
{
    QString legend = withLegends ? LegendOf(upperName) : QString();
    if (!legend.isEmpty())
        legend = QStringLiteral(" (Codes: ") + legend + u')';
    return Quoted(name + legend) + kCellEnd;
}

QString HeadingLine(TFieldManager &cursor, bool withLegends)
{
    QString line;
    for (cursor.FieldFirst(); !cursor.isEndOfFields(); cursor.FieldNext()) {
        const QString name = cursor.FieldName();
        const QString upper = UpperName(name);
        if (!IsCsvColumn(upper))
            continue;
        if (upper == u"START")
            line += QStringLiteral("Datum;Beginn;");
        else if (IsCodeColumn(upper))
            line += CodesHeading(name, upper, withLegends);
        else
            line += name + kCellEnd;
    }
    return line;
}

// Numbers in decimal, floats with the user's decimal separator and up to 15
// significant digits, everything else as its text.
QString ValueText(const QVariant &value)
{
    switch (value.typeId()) {
    case QMetaType::Double:
        return DbFloatToStr(value.toDouble(), FormatSettings::Current().DecimalSeparator);
    case QMetaType::QDateTime:
        return DateTimeToStr(QDateTimeToDateTime(value.toDateTime()));
    default:
        return value.toString();
    }
}

QString DateCell(TDateTime value)
{
    return FormatDateTime(QStringLiteral("dd.mm.yyyy"), value);
}
QString TimeCell(TDateTime value)
{
    return FormatDateTime(QStringLiteral("hh:nn:ss"), value);
}

QString RowLine(TFieldManager &cursor)
{
    QString line;
    for (cursor.FieldFirst(); !cursor.isEndOfFields(); cursor.FieldNext()) {
        const QString upper = UpperName(cursor.FieldName());
        if (!IsCsvColumn(upper))
            continue;
        const QVariant value = cursor.FieldValueAsVariant();
        if (cursor.isBoolean()) {
            line += value.toString() + kCellEnd;
        } else if (TVantorelExporter::IsEmptyValue(value)) {
            // An empty start still fills both of its cells, so that the row
            // keeps its columns under the headings.
            line += upper == u"START" ? kCellEnd + kCellEnd : kCellEnd;
        } else if (upper == u"START") {
            const TDateTime start = cursor.Field()->AsDateTime();
            line += DateCell(start) + kCellEnd + TimeCell(start) + kCellEnd;
        } else if (upper == u"ENDE") {
            line += TimeCell(cursor.Field()->AsDateTime()) + kCellEnd;
        } else {
            line += Quoted(ValueText(value)) + kCellEnd;
        }
    }
    return line;
}

// Windows-1252 without byte-order mark, as the peers on Windows read it. A
// text holding a character cp1252 has no byte for is written whole as UTF-8
// with byte-order mark instead: nothing turns into "?", and readers that
// test for the mark (our import, spreadsheet programs) take it as UTF-8.
QByteArray EncodeFileText(const QString &text)
{
    bool lossless = false;
    QByteArray bytes = AnsiCodec::Encode(text, &lossless);
    if (lossless)
        return bytes;
    return QByteArrayLiteral("\xEF\xBB\xBF") + text.toUtf8();
}

// All or nothing: an existing file is replaced only once the new one is
// complete.
void SaveBytes(const QString &path, const QByteArray &bytes)
{
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        RaiseFileError(path, file.errorString());
    if (file.write(bytes) != bytes.size() || !file.commit())
        RaiseFileError(path, file.errorString());
}

void RemoveOldFile(const QString &path)
{
    if (!QFileInfo::exists(path))
        return;
    QFile file(path);
    if (!file.remove())
        RaiseFileError(path, file.errorString());
}

} // namespace

QString TVantorelExporter::CodesLegend(const QString &upperColumnName)
{
    return LegendOf(upperColumnName);
}

bool TVantorelExporter::IsEmptyValue(const QVariant &value)
{
    if (!value.isValid() || value.isNull())
        return true;
    return value.typeId() == QMetaType::QString && value.toString().isEmpty();
}

bool TVantorelExporter::ExportAsCSV(TFieldManager &cursor, const QString &fileName,
                                    bool withLegends)
{
    try {
        QString text = HeadingLine(cursor, withLegends) + kLineEnd;
        for (cursor.DatasetFirst(); !cursor.isDatasetEOF(); cursor.DatasetNext())
            text += RowLine(cursor) + kLineEnd;
        SaveBytes(fileName, EncodeFileText(text));
        return true;
    } catch (const std::exception &e) {
        const QString message = TranslateStr(QStringLiteral("Fehler beim Schreiben einer")) +
                                QStringLiteral(" CSV: ") + QString::fromUtf8(e.what());
        MainThread::Synchronize([&message] { ShowMessageToast(message); });
        return false;
    }
}

bool TVantorelExporter::ExportStammdaten(TStammArten ExStamm, DbConnection &aConnection,
                                         TExportResultRec &result)
{
    static const std::array<std::pair<TStammArt, QString>, 3> kinds = {
        std::pair{sa_Ort, QStringLiteral("tbOrte")},
        std::pair{sa_Pilot, QStringLiteral("tbSteuerer")},
        std::pair{sa_Modell, QStringLiteral("tbFlugmodelle")}};
    for (const auto &[kind, table] : kinds) {
        if (!ExStamm.Contains(kind))
            continue;
        TFieldManager cursor(aConnection, table);
        const QString path = QDir(fExportPath).filePath(StammArtDateiNamen[kind].toString());
        // Fixed names: a later export replaces the files of an earlier one. A
        // file that cannot go raises to the export run, which stops there.
        RemoveOldFile(path);
        if (ExportAsCSV(cursor, path, false))
            result.CreatedFiles.append(path);
    }
    return true;
}
