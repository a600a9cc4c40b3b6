// The semicolon-separated writers: the entry CSV file (code legends in its
// heading line) and the master-data QLW files of sites, pilots and models.
#include "VantorelExImportLib.h"

#include "AnsiCodec.h"
#include "DbError.h"
#include "DbValue.h"
#include "FormatSettings.h"
#include "MainThread.h"
#include "ShowFileLib.h"
#include "SprachenLib.h"

#include <QDir>
#include <QFileInfo>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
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
    QString quoted;
    quoted.reserve(text.size() + 2);
    quoted += u'"';
    if (text.contains(u'"')) {
        QString inner = text;
        quoted += inner.replace(u'"', QStringLiteral("\"\""));
    } else {
        quoted += text;
    }
    quoted += u'"';
    return quoted;
}

QString CodesHeading(const QString &name, const QString &upperName, bool withLegends)
{
    QString legend = withLegends ? LegendOf(upperName) : QString();
    if (!legend.isEmpty())
        legend = QStringLiteral(" (Codes: ") + legend + u')';
    return Quoted(name + legend) + kCellEnd;
}

// The columns of the file as the cursor's result holds them, each name
// upper-cased once for the whole file.
QStringList UpperNames(TFieldManager &cursor)
{
    QStringList names;
    for (cursor.FieldFirst(); !cursor.isEndOfFields(); cursor.FieldNext())
        names << UpperName(cursor.FieldName());
    return names;
}

QString HeadingLine(TFieldManager &cursor, const QStringList &upperNames, bool withLegends)
{
    QString line;
    int pos = 0;
    for (cursor.FieldFirst(); !cursor.isEndOfFields(); cursor.FieldNext(), ++pos) {
        const QString &upper = upperNames.at(pos);
        if (!IsCsvColumn(upper))
            continue;
        if (upper == u"START")
            line += QStringLiteral("Datum;Beginn;");
        else if (IsCodeColumn(upper))
            line += CodesHeading(cursor.FieldName(), upper, withLegends);
        else
            line += cursor.FieldName() + kCellEnd;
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
    default:
        return value.toString();
    }
}

// The fixed forms "dd.mm.yyyy" and "hh:nn:ss" (the machine's time
// separator) put together directly: they are written for every row.
void AppendPadded(QString &out, int value, int width)
{
    const QString digits = QString::number(value);
    for (qsizetype i = digits.size(); i < width; ++i)
        out += u'0';
    out += digits;
}

QString DateCell(TDateTime value)
{
    int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0, msec = 0;
    DecodeDateTime(value, year, month, day, hour, minute, second, msec);
    QString cell;
    cell.reserve(10);
    AppendPadded(cell, day, 2);
    cell += u'.';
    AppendPadded(cell, month, 2);
    cell += u'.';
    AppendPadded(cell, year, 4);
    return cell;
}

QString TimeCell(TDateTime value)
{
    int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0, msec = 0;
    DecodeDateTime(value, year, month, day, hour, minute, second, msec);
    const QChar separator = FormatSettings::Current().TimeSeparator;
    QString cell;
    cell.reserve(8);
    AppendPadded(cell, hour, 2);
    cell += separator;
    AppendPadded(cell, minute, 2);
    cell += separator;
    AppendPadded(cell, second, 2);
    return cell;
}

// A date-time column: empty only when NULL (a blank text reads as day 0).
// Its value goes straight from the stored text to a date-time, without a
// local QDateTime in between.
QString DateTimeCells(const DbField &field, const QString &upper)
{
    if (field.IsNull())
        return upper == u"START" ? kCellEnd + kCellEnd : kCellEnd;
    if (upper == u"START") {
        const TDateTime start = field.AsDateTime();
        return DateCell(start) + kCellEnd + TimeCell(start) + kCellEnd;
    }
    if (upper == u"ENDE")
        return TimeCell(field.AsDateTime()) + kCellEnd;
    const auto value = field.Value().ToDateTime();
    return Quoted(value ? DateTimeToStr(*value) : field.Value().ToText()) + kCellEnd;
}

// A text stored in a column that is neither a Boolean, a blob nor the start
// or end: its cell is the text itself, quoted (the variant would hold the
// same text).
bool IsPlainText(const DbField &field, const QString &upper)
{
    return field.Value().Storage() == DbStorage::Text && !field.IsBoolean() && !field.IsBlob() &&
           upper != u"START" && upper != u"ENDE";
}

QString RowLine(TFieldManager &cursor, const QStringList &upperNames)
{
    QString line;
    line.reserve(256);
    int pos = 0;
    for (cursor.FieldFirst(); !cursor.isEndOfFields(); cursor.FieldNext(), ++pos) {
        const QString &upper = upperNames.at(pos);
        if (!IsCsvColumn(upper))
            continue;
        const DbField &field = *cursor.Field();
        if (field.DataType() == DbFieldType::DateTime) {
            line += DateTimeCells(field, upper);
            continue;
        }
        if (IsPlainText(field, upper)) {
            const QString text = field.Value().ToText();
            line += text.isEmpty() ? kCellEnd : Quoted(text) + kCellEnd;
            continue;
        }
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

// Writes the lines into the file as they come, in pieces of about 64 KB, so
// that memory stays flat for any number of rows. Windows-1252 without
// byte-order mark, as the peers on Windows read it; a text holding a
// character cp1252 has no byte for is written whole as UTF-8 with byte-order
// mark instead (nothing turns into "?", and readers that test for the mark,
// our import and spreadsheet programs, take it as UTF-8). Nothing replaces
// the old file before Commit.
class CsvFileWriter {
  public:
    // Thrown by Add when the first character cp1252 cannot hold turns up.
    struct NeedsUtf8 {};

    CsvFileWriter(const QString &path, bool asUtf8) : fPath(path), fFile(path), fAsUtf8(asUtf8)
    {
        if (!fFile.Open())
            RaiseFileError(path, fFile.errorString());
        if (fAsUtf8)
            WriteAllBytes(fFile, fPath, QByteArrayLiteral("\xEF\xBB\xBF"));
    }

    void Add(const QString &line)
    {
        fPending += line;
        fPending += kLineEnd;
        if (fPending.size() >= kPieceSize)
            WritePending();
    }

    void Commit()
    {
        WritePending();
        CommitOrRaise(fFile, fPath);
    }

  private:
    static constexpr qsizetype kPieceSize = 64 * 1024;

    void WritePending()
    {
        if (fPending.isEmpty())
            return;
        QByteArray bytes;
        if (fAsUtf8) {
            bytes = fPending.toUtf8();
        } else {
            bool lossless = false;
            bytes = AnsiCodec::Encode(fPending, &lossless);
            if (!lossless)
                throw NeedsUtf8{};
        }
        WriteAllBytes(fFile, fPath, bytes);
        fPending.clear();
    }

    QString fPath;
    TWholeFileWriter fFile;
    bool fAsUtf8;
    QString fPending;
};

void WriteCsvFile(TFieldManager &cursor, const QString &path, bool withLegends, bool asUtf8,
                  TLeftOutEntries &leftOut)
{
    leftOut.clear();
    CsvFileWriter writer(path, asUtf8);
    cursor.DatasetFirst();
    const QStringList upperNames = UpperNames(cursor);
    writer.Add(HeadingLine(cursor, upperNames, withLegends));
    for (; !cursor.isDatasetEOF(); cursor.DatasetNext()) {
        QString line;
        try {
            line = RowLine(cursor, upperNames);
        } catch (const EDatabaseError &e) {
            // A value without its reading (a start that is no date and
            // time) costs this entry alone, not the whole file.
            if (!e.IsMismatch())
                throw;
            leftOut.push_back({TVantorelExporter::EntryPilot(cursor), e.Message()});
            continue;
        }
        writer.Add(line);
    }
    writer.Commit();
}

// An old file of that name is replaced only by the complete new one (a file
// that cannot be written leaves it as it was); a folder in its place could
// never be replaced.
void RefuseFolderInThePlaceOf(const QString &path)
{
    if (QFileInfo(path).isDir())
        RaiseFileError(path, QString::fromLocal8Bit(std::strerror(EISDIR)));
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
        // Only the columns the file holds: the statement neither reads nor
        // sorts a signature's bytes.
        QStringList columns;
        for (const QString &column : cursor.TableColumns())
            if (IsCsvColumn(UpperName(column)))
                columns << column;
        cursor.SetColumns(columns);
        TLeftOutEntries leftOut;
        try {
            WriteCsvFile(cursor, fileName, withLegends, false, leftOut);
        } catch (const CsvFileWriter::NeedsUtf8 &) {
            WriteCsvFile(cursor, fileName, withLegends, true, leftOut); // from the first row again
        }
        NoteLeftOut(fileName, leftOut);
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
        // file that cannot be replaced raises to the export run, which stops
        // there.
        RefuseFolderInThePlaceOf(path);
        if (ExportAsCSV(cursor, path, false))
            result.CreatedFiles.append(path);
        else
            NoteFailedFile(path);
    }
    return true;
}
