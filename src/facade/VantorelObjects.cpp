/*
 * Sets up the TVantorel facade and handles its files: the ini file, the remark-text file, the
 * export and import folders and the QR-code export. The constructor reads the database key from
 * the ini file and creates the database manager. Only when a connection exists does it run the
 * first-run check, load the ini values and master data, and create the folders. The setters hand
 * the cached field, its key and the value to StoreGlobal, while the export settings are read fresh
 * from their own section. The remark-text file is read and written with its byte-order mark, so a
 * save keeps the encoding the file was read in.
 */
#include "VantorelObjects.h"

#include "AnsiCodec.h"
#include "FileUtils.h"
#include "ShowFileLib.h"
#include "SprachenLib.h"
#include "TextUtils.h"
#include "WholeFileWriter.h"

#include <QBuffer>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QImageWriter>
#include <QStringDecoder>
#include <QStringEncoder>
#include <QUuid>

#include <utility>

namespace {

// These are the two sections and the three file names used below; each file lies in the current
// working directory.
const QString kGlobal = QStringLiteral("Global");
const QString kExportSettings = QStringLiteral("ExportSettings");
const QString kIniFile = QStringLiteral("Vantorel.ini");
const QString kTexteFile = QStringLiteral("VantorelTexte.txt");
const QString kJsonFile = QStringLiteral("LastStart.txt");
// The settings database key may be set here; it is never written by us.
const QString kEinstellungenKey = QStringLiteral("EinstellungenKey");
// GetAppVersion translates this text each time it builds the version string, so the string follows
// the active language.
const char *const kVersionComments = TRANSLATABLE("Flugbuch für Modellfluggelände");
// The remark texts of a new installation, in their order.
const char *const kDefaultBemerkungsTexte[] = {
    TRANSLATABLE("Flug in der offenen Kategorie"), TRANSLATABLE("Flugleiter im Wechsel"),
    TRANSLATABLE("Gastpilot"), TRANSLATABLE("+ Luftraumbeobachter")};

// This pairs the decoded text with the encoding found, so a later save can write the file back the
// same way.
struct DecodedText {
    QString text;
    TTextEncoding encoding;
};

// Byte-order-mark detection; without a mark the 8-bit code page. Only the
// file's own mark goes: a U+FEFF after it begins the first text.
DecodedText DecodeWithBom(const QByteArray &bytes)
{
    // The three-byte UTF-8 mark is cut off before decoding, so the bytes EF BB BF 41 give "A" with
    // Utf8.
    if (bytes.startsWith("\xEF\xBB\xBF"))
        return {Utf8Text(QByteArrayView(bytes).sliced(3)), TTextEncoding::Utf8};
    if (bytes.startsWith("\xFF\xFE")) {
        // With ConvertInitialBom the decoder keeps a leading U+FEFF as a character instead of
        // dropping it. Because mid(2) has already removed the file's own mark, a second one
        // survives as text.
        QStringDecoder decoder(QStringDecoder::Utf16LE, QStringDecoder::Flag::ConvertInitialBom);
        return {decoder.decode(bytes.mid(2)), TTextEncoding::Utf16LE};
    }
    if (bytes.startsWith("\xFE\xFF")) {
        QStringDecoder decoder(QStringDecoder::Utf16BE, QStringDecoder::Flag::ConvertInitialBom);
        return {decoder.decode(bytes.mid(2)), TTextEncoding::Utf16BE};
    }
    // A file without any mark, and an empty file, end here and are read as the 8-bit code page.
    return {AnsiCodec::Decode(bytes), TTextEncoding::Ansi};
}

// This is the mirror of DecodeWithBom: each Unicode encoding gets its mark in front and Ansi gets
// none. The Ansi case breaks out to the final return.
QByteArray EncodeWithBom(const QString &text, TTextEncoding encoding)
{
    switch (encoding) {
    case TTextEncoding::Utf8:
        return QByteArray("\xEF\xBB\xBF") + text.toUtf8();
    case TTextEncoding::Utf16LE: {
        QStringEncoder encoder(QStringEncoder::Utf16LE);
        return QByteArray("\xFF\xFE") + QByteArray(encoder.encode(text));
    }
    case TTextEncoding::Utf16BE: {
        QStringEncoder encoder(QStringEncoder::Utf16BE);
        return QByteArray("\xFE\xFF") + QByteArray(encoder.encode(text));
    }
    case TTextEncoding::Ansi:
        break;
    }
    return AnsiCodec::Encode(text);
}

} // namespace

// --- creation ----------------------------------------------------------------

TVantorel::TVantorel() : fIniFile(std::make_unique<TIniFile>(QDir(AppPath()).filePath(kIniFile)))
{
    // A missing or empty EinstellungenKey in the Global section falls back to the manager's
    // default key.
    QString key = fIniFile->ReadString(kGlobal, kEinstellungenKey, QString());
    if (key.isEmpty())
        key = TVantorelDBManager::DefaultEinstellungenKey();
    fDB = std::make_unique<TVantorelDBManager>(key);
    // Without a connection the constructor stops here: there is no first-run check, no ini values,
    // no master data and no folders. HasDBConnection tells the caller.
    if (!HasDBConnection())
        return;
    CheckFirstRun();
    LoadIniDaten();
    LoadStammdaten();
    // These three path calls are made only for their side effect: Folder creates Export, Import
    // with Backup and tmpZip, and Pdf below the current directory.
    ExportPath();
    ImportPath();
    PdfPath();
}

TVantorel::~TVantorel()
{
    // Entries, master data and statements go before the database they were
    // read from.
    fEintraege.Clear();
    // Each duplicate-check statement is released before fDB is reset, so none outlives the
    // database it was prepared on.
    for (std::unique_ptr<DbQuery> &query : fDuplicateQueries)
        query.reset();
    fDB.reset();
}

bool TVantorel::HasDBConnection() const
{
    return fDB && fDB->HasConnection();
}

bool TVantorel::IsDatabaseCorrupt() const
{
    return fDB && fDB->isDatabaseCorrupt();
}

void TVantorel::CheckFirstRun()
{
    // The defaults are set only when FirstRun is missing or true and the pilot, site and model
    // tables are all empty. An existing database keeps its settings even on a new ini file.
    if (fIniFile->ReadBool(kGlobal, QStringLiteral("FirstRun"), true) &&
        fDB->tbSteuerer().IsEmpty() && fDB->tbOrte().IsEmpty() && fDB->tbFlugmodelle().IsEmpty()) {
        SetExOrderByFlugleiter(true);
        SetAutomatischerFtpUpload(true);
    }
    // FirstRun is written as false whatever the outcome, so the check runs at most once per ini
    // file.
    WriteGlobal(QStringLiteral("FirstRun"), false);
}

void TVantorel::LoadIniDaten()
{
    TIniFile &ini = *fIniFile;
    // -1 for the last pilot, model and site means that nothing was selected before.
    fIniValues.Pilot = ini.ReadInteger(kGlobal, QStringLiteral("LastPilot"), -1);
    fIniValues.Modell = ini.ReadInteger(kGlobal, QStringLiteral("LastModell"), -1);
    fIniValues.Ort = ini.ReadInteger(kGlobal, QStringLiteral("LastOrt"), -1);
    fIniValues.AuswahlExpand = ini.ReadBool(kGlobal, QStringLiteral("LastAuswahlExpanded"), true);

    fIniValues.AppGuid = ini.ReadString(kGlobal, QStringLiteral("AppGuid"), QString());
    // A missing or empty AppGuid is created here and stored at once.
    if (fIniValues.AppGuid.isEmpty())
        CreateAppGuid();

    fIniValues.ShowModeTimer = ini.ReadBool(kGlobal, QStringLiteral("ShowTimerMode"), false);
    fIniValues.ShowDlgByNewFlugleiter =
        ini.ReadBool(kGlobal, QStringLiteral("ShowDlgByNewFlugleiter"), false);
    fIniValues.ExOrderByFlugleiter =
        ini.ReadBool(kGlobal, QStringLiteral("ExportOrderByFlugleiter"), false);
    fIniValues.AutomatischerFtpUpload =
        ini.ReadBool(kGlobal, QStringLiteral("AutomatischerFtpUpload"), false);
    fIniValues.Sprache = ini.ReadInteger(kGlobal, QStringLiteral("Sprache"), 0);

    fIniValues.LtE_ModellBezeichnung =
        ini.ReadString(kGlobal, QStringLiteral("LtEintragModellBez"),
                       ModellTypCodesToStr(TFlugModellTypes{fmt_Motorflugzeug}, false, false,
                                           QStringLiteral(", ")));
    fIniValues.LtE_ModellTypCodes =
        ini.ReadString(kGlobal, QStringLiteral("LtEintragModellCodes"), QStringLiteral("0"));
    fIniValues.LtE_MotorTypCodes =
        ini.ReadString(kGlobal, QStringLiteral("LtEintragMotorCodes"), QStringLiteral("1"));
    fIniValues.LtE_GewichtsKlasse = ini.ReadInteger(kGlobal, QStringLiteral("LtEintragGKlasse"), 2);
    fIniValues.LtE_Frequenz = ini.ReadInteger(kGlobal, QStringLiteral("LtEintragFreq"), 0);
    fIniValues.LtE_Kanal = ini.ReadString(kGlobal, QStringLiteral("LtEintragKanal"), QString());

    fIniValues.PrintModellbezeichnung =
        ini.ReadBool(kGlobal, QStringLiteral("PrintModellbezeichnung"), false);

    // An existing file is loaded even if it cannot be opened; defaults are written only when the
    // file does not exist at all.
    if (QFileInfo::exists(BemerkungsTexteFileName()))
        LoadBemerkungsTexte();
    else
        CreateDefaultBemerkungsTexte();
}

void TVantorel::CreateAppGuid()
{
    const QUuid uuid = QUuid::createUuid();
    if (uuid.isNull())
        return; // no id this run; the next start tries again
    // A UUID is written without braces and in upper case, for example in the form 1A2B3C4D-....
    fIniValues.AppGuid = uuid.toString(QUuid::WithoutBraces).toUpper();
    WriteGlobal(QStringLiteral("AppGuid"), fIniValues.AppGuid);
}

// --- remark texts --------------------------------------------------------------

void TVantorel::LoadBemerkungsTexte()
{
    // The list is cleared first, so a failed open leaves it empty rather than stale;
    // fBemerkungsEncoding keeps its old value in that case.
    fBemerkungsTexte.clear();
    QFile file(BemerkungsTexteFileName());
    if (!file.open(QIODevice::ReadOnly)) {
        // Reported, and the file is left alone: writing default texts over
        // it would lose the club's own texts.
        ShowMessageToast(TranslateStr(QStringLiteral("Fehler:")) + u' ' +
                             BemerkungsTexteFileName() + QStringLiteral(": ") + file.errorString(),
                         false);
        return;
    }
    const DecodedText decoded = DecodeWithBom(file.readAll());
    fBemerkungsEncoding = decoded.encoding;
    fBemerkungsTexte = SplitLines(decoded.text);
}

void TVantorel::CreateDefaultBemerkungsTexte()
{
    fBemerkungsTexte = DefaultBemerkungsTexte();
    // The defaults start as Ansi; SaveBemerkungsTexte switches them to UTF-8 when a translated
    // text does not fit the code page.
    fBemerkungsEncoding = TTextEncoding::Ansi;
    SaveBemerkungsTexte();
}

QStringList TVantorel::DefaultBemerkungsTexte()
{
    QStringList texts;
    for (const char *text : kDefaultBemerkungsTexte)
        texts << TranslateStr(QString::fromUtf8(text));
    return texts;
}

// The texts are replaced only when four things hold. The file must be readable, it must match the
// list in memory, it must not already hold the current language's defaults, and it must be a
// default set. It returns true only when the new list was saved.
bool TVantorel::UebersetzeDefaultBemerkungsTexte(const QStringList &formerDefaults)
{
    // The file decides: what it holds is what the entry page offers, and
    // what a user may have changed by other means than the page.
    QFile file(BemerkungsTexteFileName());
    if (!file.open(QIODevice::ReadOnly))
        return false;
    const DecodedText decoded = DecodeWithBom(file.readAll());
    file.close();
    const QStringList onFile = SplitLines(decoded.text);
    const QStringList renewed = DefaultBemerkungsTexte();
    if (onFile != fBemerkungsTexte || onFile == renewed ||
        !IsDefaultBemerkungsTexte(onFile, formerDefaults))
        return false;
    const QStringList before = std::exchange(fBemerkungsTexte, renewed);
    // The encoding is taken from the file just read, so the save writes the new defaults in the
    // file's own encoding.
    const TTextEncoding encodingBefore = std::exchange(fBemerkungsEncoding, decoded.encoding);
    if (SaveBemerkungsTexte())
        return true;
    // The file is as it was, and so is the list.
    fBemerkungsTexte = before;
    fBemerkungsEncoding = encodingBefore;
    ShowMessageToast(TranslateStr(QStringLiteral("Fehler beim Speichern:")) + u' ' +
                         BemerkungsTexteFileName(),
                     false);
    return false;
}

bool TVantorel::IsDefaultBemerkungsTexte(const QStringList &texts,
                                         const QStringList &formerDefaults)
{
    // formerDefaults is tried first; after that the built-in texts of each of the five languages
    // are tried. Every comparison is exact list equality, so count, order and spelling must all
    // match.
    if (texts == formerDefaults)
        return true;
    for (const TAppLanguage language : {TAppLanguage::de, TAppLanguage::en, TAppLanguage::es,
                                        TAppLanguage::it, TAppLanguage::ca}) {
        QStringList defaults;
        for (const char *text : kDefaultBemerkungsTexte)
            defaults << TSprachValues::BuiltInText(language, QString::fromUtf8(text));
        if (texts == defaults)
            return true;
    }
    return false;
}

bool TVantorel::SaveBemerkungsTexte()
{
    QString text;
    // Every line ends in CR LF, the last one included. An empty list gives an empty text, so the
    // file holds only the mark, or nothing for Ansi.
    for (const QString &line : fBemerkungsTexte)
        text += line + QStringLiteral("\r\n");
    // A text the 8-bit code page cannot hold would be lost: such a list is
    // written as UTF-8 with its mark, which every reader recognises.
    if (fBemerkungsEncoding == TTextEncoding::Ansi && !AnsiCodec::CanEncode(text))
        fBemerkungsEncoding = TTextEncoding::Utf8;
    // The writer's reason is dropped; the caller sees only false, and callers such as
    // UebersetzeDefaultBemerkungsTexte report the failure themselves.
    QString reason;
    return TWholeFileWriter::Write(BemerkungsTexteFileName(),
                                   EncodeWithBom(text, fBemerkungsEncoding), reason);
}

// --- settings ------------------------------------------------------------------

void TVantorel::WriteGlobal(const QString &key, const QString &value)
{
    fIniFile->WriteString(kGlobal, key, value);
}

void TVantorel::WriteGlobal(const QString &key, int value)
{
    fIniFile->WriteInteger(kGlobal, key, value);
}

void TVantorel::WriteGlobal(const QString &key, bool value)
{
    fIniFile->WriteBool(kGlobal, key, value);
}

// Every setter below follows this pattern: its cached fIniValues field, its Global key and the new
// value go to StoreGlobal.
void TVantorel::SetShowAuswahl(bool value)
{
    StoreGlobal(fIniValues.AuswahlExpand, QStringLiteral("LastAuswahlExpanded"), value);
}

void TVantorel::SetShowModeTimer(bool value)
{
    StoreGlobal(fIniValues.ShowModeTimer, QStringLiteral("ShowTimerMode"), value);
}

void TVantorel::SetShowDlgByNewFlugleiter(bool value)
{
    StoreGlobal(fIniValues.ShowDlgByNewFlugleiter, QStringLiteral("ShowDlgByNewFlugleiter"), value);
}

void TVantorel::SetExOrderByFlugleiter(bool value)
{
    StoreGlobal(fIniValues.ExOrderByFlugleiter, QStringLiteral("ExportOrderByFlugleiter"), value);
}

void TVantorel::SetAutomatischerFtpUpload(bool value)
{
    StoreGlobal(fIniValues.AutomatischerFtpUpload, QStringLiteral("AutomatischerFtpUpload"), value);
}

void TVantorel::SetPrintModellbezeichnung(bool value)
{
    StoreGlobal(fIniValues.PrintModellbezeichnung, QStringLiteral("PrintModellbezeichnung"), value);
}

void TVantorel::SetAuswahlOrt(int value)
{
    StoreGlobal(fIniValues.Ort, QStringLiteral("LastOrt"), value);
}

void TVantorel::SetAuswahlPilot(int value)
{
    StoreGlobal(fIniValues.Pilot, QStringLiteral("LastPilot"), value);
}

void TVantorel::SetAuswahlModell(int value)
{
    StoreGlobal(fIniValues.Modell, QStringLiteral("LastModell"), value);
}

void TVantorel::SetSprache(int value)
{
    StoreGlobal(fIniValues.Sprache, QStringLiteral("Sprache"), value);
}

TExportEinstRec TVantorel::LoadIniDatenExport()
{
    TExportEinstRec rec;
    rec.Init();
    // Reloading first picks up changes that others made to the file since it was opened.
    fIniFile->Reload(); // the section is not held in memory
    const TIniFile &ini = *fIniFile;
    rec.ExXML = ini.ReadBool(kExportSettings, QStringLiteral("XML"), true);
    rec.ExPDF = ini.ReadBool(kExportSettings, QStringLiteral("PDF"), false);
    rec.ExCSV = ini.ReadBool(kExportSettings, QStringLiteral("CSV"), false);
    rec.ExZip = ini.ReadBool(kExportSettings, QStringLiteral("ZIP"), false);
    rec.ExEmailAn = ini.ReadString(kExportSettings, QStringLiteral("EmailAn"), QString());
    rec.ExEmailCC = ini.ReadString(kExportSettings, QStringLiteral("EmailCC"), QString());
    return rec;
}

bool TVantorel::SaveIniDatenExport(const TExportEinstRec &ExportEinst)
{
    TIniFile &ini = *fIniFile;
    // Because && stops at the first failed write, the later keys are not written while the earlier
    // ones stay changed, and the result is false.
    return ini.WriteBool(kExportSettings, QStringLiteral("XML"), ExportEinst.ExXML) &&
           ini.WriteBool(kExportSettings, QStringLiteral("PDF"), ExportEinst.ExPDF) &&
           ini.WriteBool(kExportSettings, QStringLiteral("CSV"), ExportEinst.ExCSV) &&
           ini.WriteBool(kExportSettings, QStringLiteral("ZIP"), ExportEinst.ExZip) &&
           ini.WriteString(kExportSettings, QStringLiteral("EmailAn"), ExportEinst.ExEmailAn) &&
           ini.WriteString(kExportSettings, QStringLiteral("EmailCC"), ExportEinst.ExEmailCC);
}

// --- files and folders -----------------------------------------------------------

int TVantorel::StoredSprache()
{
    // A fresh TIniFile on the current directory is read instead of fIniFile, so no state of the
    // object is used. This is the same file that AppPath and the constructor use.
    const TIniFile ini(QDir(QDir::currentPath()).filePath(kIniFile));
    return ini.ReadInteger(kGlobal, QStringLiteral("Sprache"), 0);
}

QString TVantorel::AppPath() const
{
    return QDir::currentPath();
}

QString TVantorel::JsonFileName() const
{
    return QDir::current().filePath(kJsonFile);
}

QString TVantorel::BemerkungsTexteFileName() const
{
    return QDir(AppPath()).filePath(kTexteFile);
}

QString TVantorel::Folder(const QString &path)
{
    // A relative path is resolved against the current directory and cleaned, so with /data
    // current, "Import/Backup" gives /data/Import/Backup. mkpath creates any missing parents on
    // every call.
    const QString clean = QDir::cleanPath(QDir::current().absoluteFilePath(path));
    QDir().mkpath(clean);
    return clean;
}

QString TVantorel::ExportPath() const
{
    return Folder(QStringLiteral("Export"));
}

QString TVantorel::PdfPath() const
{
    return Folder(QStringLiteral("Pdf"));
}

QString TVantorel::ImportPath() const
{
    // ImportPath also creates the Backup and tmpZip subfolders, so callers of the import path find
    // them in place.
    const QString import = Folder(QStringLiteral("Import"));
    Folder(QStringLiteral("Import/Backup"));
    Folder(QStringLiteral("Import/tmpZip"));
    return import;
}

QString TVantorel::BackupPath() const
{
    return Folder(QStringLiteral("Import/Backup"));
}

QString TVantorel::ZipPath() const
{
    return Folder(QStringLiteral("Import/tmpZip"));
}

// --- odds and ends -------------------------------------------------------------

QString TVantorel::GetAppVersion() const
{
    return QStringLiteral("Version: ") + QStringLiteral(VANTOREL_VERSION) + u' ' +
           TranslateStr(QString::fromUtf8(kVersionComments));
}

void TVantorel::HasPermission(const TOnAfterHasPermission &onAfterHasPermission,
                              const TAfterNoPermisssion &)
{
    // The granted callback runs at once, and the no-permission callback is never called here.
    if (onAfterHasPermission)
        onAfterHasPermission();
}

void TVantorel::HasCameraPermission(const TOnAfterHasPermission &onAfterHasPermission,
                                    const TAfterNoPermisssion &onNoPermission)
{
    HasPermission(onAfterHasPermission, onNoPermission);
}

void TVantorel::ExportFtpQrCode(const QImage &QRCode, const QString &QRText, bool istGastCode,
                                const QString &ExternFileName)
{
    // Without an external name, a guest code gives QLV_Gast_FTP_Qr_Code.png and any other code
    // gives QLV_FTP_Qr_Code.png.
    const QString name = ExternFileName.isEmpty()
                             ? QStringLiteral("QLV_%1FTP_Qr_Code.png")
                                   .arg(istGastCode ? QStringLiteral("Gast_") : QString())
                             : ExternFileName;
    const QString picture = QDir(ExportPath()).filePath(name);
    // The picture is made in memory and written whole: the PNG encoder
    // gives up on a failed write by a jump that loses its row buffer. Both
    // files may carry server access data: only the owner may read them.
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter encoder(&buffer, "PNG");
    if (!encoder.write(QRCode))
        RaiseFileError(picture, encoder.errorString());
    QString reason;
    if (!TWholeFileWriter::Write(picture, png, reason, true))
        RaiseFileError(picture, reason);

    QString blankless = QRText;
    blankless.remove(u' ');
    // Only blanks are removed for this test, so a text of blanks is skipped while a text holding
    // only line breaks still gets a file.
    if (blankless.isEmpty())
        return;
    QString text;
    for (const QString &line : SplitLines(QRText))
        text += line + QStringLiteral("\r\n");
    const QFileInfo info(picture);
    // The text file sits beside the picture with the same base name: QLV_FTP_Qr_Code.png gives
    // QLV_FTP_Qr_Code.txt. completeBaseName drops only the last suffix.
    const QString textFile = info.dir().filePath(info.completeBaseName() + QStringLiteral(".txt"));
    // The text is UTF-8 with its mark and CR LF line ends, and like the picture it is readable by
    // the owner only.
    if (!TWholeFileWriter::Write(textFile, QByteArray("\xEF\xBB\xBF") + text.toUtf8(), reason,
                                 true))
        RaiseFileError(textFile, reason);
}

bool TVantorel::HasNewImportFiles()
{
    // ImportPath creates the import folders if needed, so the listing never runs on a missing
    // directory.
    const QDir dir(ImportPath());
    // The three masks are tried in order and the first match returns. Only files directly in the
    // import folder count, not those in Backup or tmpZip.
    for (const char *mask : {"*.qlv", "*.qlw", "*.zip"})
        if (!dir.entryList({QString::fromLatin1(mask)}, QDir::Files).isEmpty())
            return true;
    return false;
}
