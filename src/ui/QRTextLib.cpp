/*
 * Reads and builds the program's QR texts and acts on what they carry. A text is recognised by its
 * prefix and the rest is split at ";" into fields. Model, timer and sign-off texts carry
 * letter-tagged fields that are read into a TModellRec; a server-access text passes through
 * ScrambleText with kFtpQrScrambleKey and holds its fields by position; a site text holds six
 * positions. Because ";" or a line break in a field would shift every later field, the builders
 * refuse such fields and the readers reject texts with too many fields. ReadFtpQR and
 * ReadGelaendeQR store what they read through TVantorel and show toasts along the way.
 */
#include "QRTextLib.h"

#include "BarcodeManager.h"
#include "DateTimeUtils.h"
#include "ShowFileLib.h"
#include "SprachenLib.h"
#include "TextUtils.h"
#include "VantorelObjects.h"

#include <QFile>
#include <QRegularExpression>

#include <algorithm>
#include <memory>
#include <optional>
#include <stdexcept>

namespace {

// The positions of a server-access text's clear text and of a site text.
constexpr qsizetype kFtpQrFelder = 13;
// The thirteen server-access positions above are five access fields, the validity and the FTPS
// flag, followed by these six site positions.
constexpr qsizetype kGelaendeQrFelder = 6;

// The label of a field (German) as a message names it: translated, without
// its colon.
QString FeldName(const QString &label)
{
    // Blanks are trimmed both before and after a single trailing colon is chopped.
    QString name = TranslateStr(label).trimmed();
    if (name.endsWith(u':'))
        name.chop(1);
    return name.trimmed();
}

// The whole number a text stands for; nothing for any other text.
std::optional<int> WholeNumber(const QString &text)
{
    bool ok = false;
    const int value = text.toInt(&ok);
    return ok ? std::optional<int>(value) : std::nullopt;
}

// The whole numbers from first to last of a list split at "," and blanks;
// other items are skipped.
QList<int> NumbersInRange(const QString &list, int first, int last)
{
    // Static, so the pattern is built once. For example, "1, 3,x 9" read with range 0 to 5 yields
    // 1 and 3: "x" is no number and 9 is out of range. Duplicates are kept.
    static const QRegularExpression separators(QStringLiteral("[, ]"));
    QList<int> numbers;
    for (const QString &item : list.split(separators, Qt::SkipEmptyParts)) {
        const std::optional<int> n = WholeNumber(item);
        if (n && *n >= first && *n <= last)
            numbers << *n;
    }
    return numbers;
}

template <class E> bool ReadSet(const QString &value, TSet<E> &set)
{
    // Numbers are only added, never removed. The result is true if at least one number lay in 0 to
    // Size-1.
    const QList<int> numbers = NumbersInRange(value, 0, TSet<E>::Size - 1);
    for (int n : numbers)
        set.Include(static_cast<E>(n));
    return !numbers.isEmpty();
}

// Each number in range is assigned; the last one wins.
template <class E> bool ReadOrdinal(const QString &value, E &target)
{
    // For example, "1,3" sets 3; "2,5" with Count 4 sets 2, because 5 is out of range and skipped.
    const QList<int> numbers = NumbersInRange(value, 0, TEnumInfo<E>::Count - 1);
    if (numbers.isEmpty())
        return false;
    target = static_cast<E>(numbers.last());
    return true;
}

// The value of the first field of the letter that carries one.
std::optional<QString> FeldWert(const QStringList &felder, QChar letter)
{
    // A bare letter such as "M" has no value and is skipped; "M1" gives "1". The letter is matched
    // case-sensitively.
    for (const QString &feld : felder)
        if (feld.length() > 1 && feld.at(0) == letter)
            return feld.mid(1);
    return std::nullopt;
}

struct PrefixArt {
    // A reference, so the table in ReadQRCode refers to the prefix constants themselves.
    const QString &prefix;
    TQRTextArt art;
};

// The six site positions; missing ones are empty.
TOrt OrtAusFeldern(const QStringList &felder, const TCoordinateFromText &coordinateFromText)
{
    TOrt ort;
    // value() gives an empty string for a missing position; the coordinates go through the
    // caller's converter.
    ort.SetOrtsName(felder.value(0));
    ort.Strasse = felder.value(1);
    ort.Plz = felder.value(2);
    ort.Ort = felder.value(3);
    ort.Latitude = coordinateFromText(felder.value(4));
    ort.Longitude = coordinateFromText(felder.value(5));
    return ort;
}

// The validity day of a guest code: 0 for "0" or nothing, else the day in
// "dd.mm.yyyy" (the form it is written in) or in the locale's short date.
std::optional<TDateTime> GueltigkeitAusFeld(const QString &text)
{
    const QString value = text.trimmed();
    // 0 is the day ReadFtpQR treats as no expiry.
    if (value.isEmpty() || value == u'0')
        return 0.0;
    // German settings read day.month.year with dots.
    if (const std::optional<TDateTime> day = TryStrToDate(value, FormatSettings::German()))
        return DateOf(*day);
    if (const std::optional<TDateTime> day = TryStrToDate(value))
        return DateOf(*day);
    return std::nullopt;
}

void AbgelaufenToast(const QString &tag)
{
    ShowMessageToast(TranslateStr(QStringLiteral("FTP Gastcode ist bereits abgelaufen!")) +
                     QStringLiteral(" (%1)").arg(tag));
}

// More fields than the site text's six and the empty one after its final
// ";": a field held the separator, and every position after it is shifted.
bool GelaendeFelderVerschoben(const QStringList &felder)
{
    // For example, "a;b;c;d;e;f;" splits into seven pieces with an empty last one, which is
    // accepted; a non-empty seventh piece or an eighth is not.
    return felder.size() > kGelaendeQrFelder + 1 ||
           (felder.size() == kGelaendeQrFelder + 1 && !felder.last().isEmpty());
}

} // namespace

// --- fields a QR text cannot carry ----------------------------------------------

bool QRFeldTragbar(const QString &text)
{
    return !text.contains(u';') && !text.contains(u'\r') && !text.contains(u'\n');
}

QString QRFelderPruefen(const QList<TQRFeld> &felder)
{
    // The message names the first field that cannot be carried; an empty result means every field
    // fits.
    for (const TQRFeld &feld : felder)
        if (!QRFeldTragbar(feld.Text))
            return TranslateStr(QStringLiteral("Der QR-Code kann nicht erstellt werden: Das Feld "
                                               "\"%1\" enthält \";\" oder einen Zeilenumbruch."))
                .arg(feld.Bezeichnung);
    return QString();
}

QList<TQRFeld> FtpQrFelder(const TFTPRec &zugang, const TOrt *ort)
{
    QList<TQRFeld> felder{
        {FeldName(TRANSLATABLE(QStringLiteral("FTP Server:"))), zugang.HostName},
        {FeldName(TRANSLATABLE(QStringLiteral("FTP Benutzer:"))), zugang.UserName},
        {FeldName(TRANSLATABLE(QStringLiteral("FTP Passwort:"))), zugang.Password},
        {FeldName(TRANSLATABLE(QStringLiteral("FTP Port:"))), zugang.Port},
        {FeldName(TRANSLATABLE(QStringLiteral("FTP Verzeichnis:"))), zugang.Dir},
    };
    // Without a site, only the five access fields are listed. The coordinates are never among
    // them.
    if (!ort)
        return felder;
    // The site's fields come from its stored record: named with the site.
    const QString gelaende =
        FeldName(TRANSLATABLE(QStringLiteral("Gelände:"))) + QStringLiteral(": ");
    felder << TQRFeld{gelaende + FeldName(TRANSLATABLE(QStringLiteral("Bezeichnung:"))),
                      ort->OrtsName()}
           << TQRFeld{gelaende + FeldName(TRANSLATABLE(QStringLiteral("Straße:"))), ort->Strasse}
           << TQRFeld{gelaende + FeldName(TRANSLATABLE(QStringLiteral("Plz:"))), ort->Plz}
           << TQRFeld{gelaende + FeldName(TRANSLATABLE(QStringLiteral("Ort:"))), ort->Ort};
    return felder;
}

QList<TQRFeld> GelaendeQrFelder(const QStringList &texte)
{
    // In the order of the positions OrtAusFeldern reads.
    static const char *const labels[kGelaendeQrFelder] = {
        TRANSLATABLE("Bezeichnung:"), TRANSLATABLE("Straße:"),   TRANSLATABLE("Plz:"),
        TRANSLATABLE("Ort:"),         TRANSLATABLE("Latitude:"), TRANSLATABLE("Longitude:")};
    QList<TQRFeld> felder;
    for (qsizetype i = 0; i < kGelaendeQrFelder; ++i)
        felder << TQRFeld{FeldName(QString::fromUtf8(labels[i])), texte.value(i)};
    return felder;
}

QStringList SplitQRFelder(const QString &body)
{
    // An empty body gives no fields rather than one empty field.
    return body.isEmpty() ? QStringList() : body.split(u';');
}

bool ReadQRFeld(const QStringList &felder, QChar letter, TModellRec &rec)
{
    // The result tells whether the letter's value was taken into the record.
    const std::optional<QString> value = FeldWert(felder, letter);
    if (!value)
        return false;
    switch (letter.unicode()) {
    case u'M':
        return ReadSet(*value, rec.ModellTypCodes);
    case u'E':
        return ReadSet(*value, rec.MotorTypCodes);
    case u'G':
        return ReadOrdinal(*value, rec.GewichtsKlasse);
    case u'F':
        return ReadOrdinal(*value, rec.Frequenz);
    case u'K':
        // The channel is stored as the number's own text, so "07" becomes "7".
        if (const std::optional<int> kanal = WholeNumber(*value)) {
            rec.Kanal = QString::number(*kanal);
            return true;
        }
        return false;
    case u'S':
        rec.PilotenName = *value;
        // -2 keeps a later P from setting an id and makes CreateEintragByQRCode use this name
        // instead of a stored pilot.
        rec.SteuererID = -2;
        return true;
    case u'B':
        rec.ModellBezeichnung = *value;
        return true;
    case u'N':
        if (const std::optional<int> flag = WholeNumber(*value)) {
            // Any whole number other than 1 means false.
            rec.HatSchulungsnachweis = *flag == 1;
            return true;
        }
        return false;
    case u'P':
        // A pilot named by S has no id: the id is ignored then.
        if (const std::optional<int> id = WholeNumber(*value); id && rec.SteuererID != -2) {
            rec.SteuererID = *id;
            return true;
        }
        return false;
    default:
        return false;
    }
}

TQRCodeRec ReadQRCode(const QString &text, bool isTimerModeActive)
{
    // The first prefix the text starts with decides. With no match, Art and Felder stay as
    // TQRCodeRec starts them.
    static const PrefixArt kinds[] = {
        {kQrPrefixAbmeldung, TQRTextArt::Abmeldung}, {kQrPrefixModell, TQRTextArt::Modell},
        {kQrPrefixTimer, TQRTextArt::Timer},         {kQrPrefixFtp, TQRTextArt::FtpZugang},
        {kQrPrefixGelaende, TQRTextArt::Gelaende},
    };
    TQRCodeRec result;
    result.ModellRec.Init();
    for (const PrefixArt &kind : kinds) {
        if (!text.startsWith(kind.prefix))
            continue;
        result.Art = kind.art;
        const QString body = text.mid(kind.prefix.length());
        result.Felder = SplitQRFelder(
            kind.art == TQRTextArt::FtpZugang ? ScrambleText(body, kFtpQrScrambleKey) : body);
        break;
    }

    TModellRec &rec = result.ModellRec;
    switch (result.Art) {
    case TQRTextArt::Abmeldung:
        rec.isAbmeldung = true;
        break;
    case TQRTextArt::Modell:
        rec.isTimer = isTimerModeActive;
        break;
    case TQRTextArt::Timer:
        rec.isTimer = true;
        break;
    default:
        // Server-access and site texts, and unknown ones, return here with only Art and Felder
        // filled.
        rec.isOk = false;
        return result;
    }

    // M, E, G and F must all be read; after the first that fails the rest
    // keep their defaults.
    rec.isOk = ReadQRFeld(result.Felder, u'M', rec) && ReadQRFeld(result.Felder, u'E', rec) &&
               ReadQRFeld(result.Felder, u'G', rec) && ReadQRFeld(result.Felder, u'F', rec);
    // Optional fields: a missing or unreadable one leaves isOk as it is.
    for (QChar letter : {u'K', u'S', u'B', u'N'})
        ReadQRFeld(result.Felder, letter, rec);
    const bool pilotId = ReadQRFeld(result.Felder, u'P', rec);
    if (rec.isAbmeldung)
        rec.isOk = pilotId;
    if (rec.isOk && rec.ModellBezeichnung.isEmpty())
        rec.SetModellbezeichnung();
    return result;
}

// --- building -------------------------------------------------------------------

QString QRKoordinate(double value)
{
    // Six decimals, with the dot replaced by the locale's separator: 48.1 becomes "48,100000"
    // where that separator is a comma.
    return QString::asprintf("%2.6f", value)
        .replace(u'.', FormatSettings::Current().DecimalSeparator);
}

QString GetGelaendeQRTeil(const TOrt *ort, bool withSite)
{
    if (!withSite || !ort)
        return QStringLiteral(";;;;;;");
    // The leading ";" joins the part onto the access text. Only the site's name is trimmed.
    return u';' + QStringList{ort->OrtsName().trimmed(),
                              ort->Strasse,
                              ort->Plz,
                              ort->Ort,
                              QRKoordinate(ort->Latitude),
                              QRKoordinate(ort->Longitude)}
                      .join(u';');
}

QString CreateFtpQrText(const TFTPRec &zugang, bool gastZugang, const QString &gelaendeTeil)
{
    const QStringList access{zugang.HostName, zugang.UserName, zugang.Password, zugang.Port,
                             zugang.Dir};
    for (const QString &feld : access)
        if (feld.isEmpty() || !QRFeldTragbar(feld))
            return QString();
    // The site part is ";" and its six fields: a seventh piece is a site
    // field holding the separator.
    if (gelaendeTeil.count(u';') != kGelaendeQrFelder ||
        !QRFeldTragbar(QString(gelaendeTeil).remove(u';')))
        return QString();
    // Positions 0 to 4 hold access, 5 the validity (today for a guest code, "0" otherwise), 6 "T"
    // or "F" for FTPS, and 7 to 12 the site: thirteen in all, as ReadFtpQR reads them.
    const QString clear =
        access.join(u';') + u';' +
        (gastZugang ? DateTimeToQDate(Date()).toString(QStringLiteral("dd.MM.yyyy"))
                    : QStringLiteral("0")) +
        u';' + (zugang.UseFTPS ? u'T' : u'F') + gelaendeTeil;
    return kQrPrefixFtp + ScrambleText(clear, kFtpQrScrambleKey);
}

QString CreateGelaendeQrText(const QStringList &felder)
{
    // Each trimmed field is followed by ";", the last one too, so the text splits into seven
    // pieces with an empty last one.
    QString text = kQrPrefixGelaende;
    for (qsizetype i = 0; i < kGelaendeQrFelder; ++i) {
        const QString feld = felder.value(i).trimmed();
        if (!QRFeldTragbar(feld))
            return QString();
        text += feld + u';';
    }
    return text;
}

// --- acting on the logbook --------------------------------------------------------

QString QRTextFehlerhaftText()
{
    return TranslateStr(QStringLiteral("Der QR-Code ist fehlerhaft, es wurde nichts übernommen!"));
}

TGelaendeQRResult ReadGelaendeQR(TVantorel &vantorel, const QStringList &felder, bool verbose,
                                 const TCoordinateFromText &coordinateFromText)
{
    TGelaendeQRResult result;
    const QStringList positions = felder.mid(0, kGelaendeQrFelder);
    // A text whose six positions are all empty stores nothing and shows no message.
    if (std::all_of(positions.begin(), positions.end(),
                    [](const QString &feld) { return feld.isEmpty(); }))
        return result;
    if (GelaendeFelderVerschoben(felder)) {
        ShowMessageToast(QRTextFehlerhaftText());
        return result;
    }

    auto ort = std::make_unique<TOrt>(OrtAusFeldern(positions, coordinateFromText));
    int storedId = -1;
    // A site already stored keeps its row; its id is returned and only valid coordinates are
    // written to it.
    if (vantorel.StammValueExists(*ort, storedId)) {
        result.OrtId = storedId;
        if (ort->HasValidCoord())
            vantorel.UpdateGeokoordinaten(storedId, ort->Latitude, ort->Longitude);
        if (verbose)
            ShowMessageToast(TranslateStr(QStringLiteral("Gelände bereits vorhanden!")));
        return result;
    }
    TOrt *listed = nullptr;
    // SaveOrt takes the record. If the save fails or no listed site comes back, the result carries
    // no id.
    if (!vantorel.SaveOrt(std::move(ort), &listed) || !listed)
        return result;
    result.OrtId = listed->ID();
    result.IstNeu = true;
    if (verbose)
        ShowMessageToast(TranslateStr(QStringLiteral("Neues Gelände wurde eingelesen!")));
    return result;
}

TFtpQRResult ReadFtpQR(TVantorel &vantorel, const QStringList &felder, int selectedFtpOrt,
                       const TCoordinateFromText &coordinateFromText)
{
    TFtpQRResult result;
    result.SelectedFtpOrt = selectedFtpOrt;
    // Every position after a field that held ";" is shifted: what they hold
    // (a piece of the password, perhaps) must go nowhere, not even into a
    // message.
    if (felder.size() > kFtpQrFelder) {
        ShowMessageToast(QRTextFehlerhaftText());
        result.Status = TFtpQRStatus::Fehlerhaft;
        return result;
    }
    TFTPRec rec;
    rec.Init();
    rec.HostName = felder.value(0);
    rec.UserName = felder.value(1);
    rec.Password = felder.value(2);
    rec.Port = felder.value(3);
    rec.Dir = felder.value(4);
    // Only "T" at position 6 turns FTPS on.
    rec.UseFTPS = felder.value(6).trimmed() == u'T';

    // A cut-off text must never replace stored access.
    if (!rec.isValid() || felder.size() < kFtpQrFelder) {
        ShowMessageToast(TranslateStr(QStringLiteral("FTP Daten unvollständig!")));
        result.Status = TFtpQRStatus::Unvollstaendig;
        return result;
    }
    const std::optional<TDateTime> gueltig = GueltigkeitAusFeld(felder.value(5));
    if (!gueltig) {
        ShowMessageToast(QRTextFehlerhaftText());
        result.Status = TFtpQRStatus::DatumUnlesbar;
        return result;
    }
    rec.Gueltigkeit = *gueltig;
    // 0 never expires; a code dated today is still valid.
    if (rec.Gueltigkeit != 0 && rec.Gueltigkeit < Date()) {
        AbgelaufenToast(DateToStr(rec.Gueltigkeit));
        result.Status = TFtpQRStatus::Abgelaufen;
        return result;
    }

    const TGelaendeQRResult gelaende =
        ReadGelaendeQR(vantorel, felder.mid(7), false, coordinateFromText);
    result.NeuesGelaende = gelaende.IstNeu;
    result.GelaendeId = gelaende.OrtId;
    // The site from the text wins; without one, the caller's selected site is used.
    rec.OrtId = gelaende.OrtId != -1 ? gelaende.OrtId : selectedFtpOrt;
    // Access already stored is not saved again, and the status is still Gespeichert.
    if (!vantorel.FTPValueExists(rec))
        vantorel.SaveFtpDaten(rec); // a guest code becomes the guest row (-2)
    result.SelectedFtpOrt = rec.OrtId;
    result.Status = TFtpQRStatus::Gespeichert;
    return result;
}

TVantorelEintrag *CreateEintragByQRCode(TVantorel &vantorel, const TModellRec &rec,
                                        const TPilot *selectedPilot, const TOrt *selectedOrt)
{
    auto eintrag = std::make_unique<TVantorelEintrag>(false);
    // An id of -2 or below takes the name from the text. -1 takes the selected pilot. Any other id
    // is looked up, and an unknown one also falls back to the text's name.
    const TPilot *pilot = rec.SteuererID <= -2   ? nullptr
                          : rec.SteuererID == -1 ? selectedPilot
                                                 : vantorel.GetPilotById(rec.SteuererID);
    if (pilot) {
        eintrag->Pilot = pilot->GetBezeichnung();
        eintrag->hatSchulungsnachweis = pilot->hatSchulungsnachweis;
        eintrag->SteuererID = pilot->SteuererID();
    } else {
        eintrag->Pilot = rec.PilotenName;
        eintrag->hatSchulungsnachweis = rec.HatSchulungsnachweis;
    }
    if (selectedOrt) {
        eintrag->OrtID = selectedOrt->ID();
        eintrag->Aufstiegsort = selectedOrt->Adresse();
    }
    eintrag->SetModellbezeichnung(rec.ModellBezeichnung);
    eintrag->ModellTypCodes = rec.ModellTypCodes;
    eintrag->MotorTypCodes = rec.MotorTypCodes;
    eintrag->GewichtsCodes = TGewichtsCodes{rec.GewichtsKlasse};
    eintrag->FrequenzCodes = TFrequenzCodes{rec.Frequenz};
    eintrag->Kanal = rec.Kanal;
    eintrag->SetStart();
    // An entry started in the last second the flight log can hold could
    // never be ended: none is made.
    if (const QString grund = StartNichtMoeglich(eintrag->Start); !grund.isEmpty()) {
        ShowMessageToast(grund);
        return nullptr;
    }
    return SaveNewEintrag(vantorel, std::move(eintrag));
}

TVantorelEintrag *SaveNewEintrag(TVantorel &vantorel, std::unique_ptr<TVantorelEintrag> eintrag)
{
    // The entry is listed before it is saved; a failed save or an exception removes it again, and
    // the exception is passed on.
    TVantorelEintrag *added = vantorel.AddEintrag(std::move(eintrag));
    bool saved = false;
    try {
        saved = vantorel.SaveEintrag(*added, false);
    } catch (...) {
        vantorel.Eintraege().Remove(added);
        throw;
    }
    if (!saved) {
        vantorel.Eintraege().Remove(added);
        return nullptr;
    }
    return added;
}

// --- text files of the QR page --------------------------------------------------

QString ReadQRTextFile(const QString &fileName)
{
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly))
        throw std::runtime_error(
            QStringLiteral("%1: %2").arg(fileName, file.errorString()).toStdString());
    QString text = QString::fromUtf8(file.readAll());
    // A leading byte-order mark is dropped.
    if (text.startsWith(QChar(0xFEFF)))
        text.remove(0, 1);
    // Joining the lines with nothing turns a text wrapped over several lines back into one.
    return SplitLines(text).join(QString());
}

QString ImportFtpQRTextFile(const QString &fileName)
{
    // A read error or a file of another kind ends in a toast and an empty result.
    try {
        const QString text = ReadQRTextFile(fileName);
        if (text.startsWith(kQrPrefixFtp))
            return text;
        // Site texts come in by the camera only.
        ShowMessageToast(TranslateStr(QStringLiteral("Unbekannte Datei, Vorgang abgebrochen!")));
    } catch (const std::exception &e) {
        ShowMessageToast(TranslateStr(QStringLiteral("Fehler:")) + u' ' +
                         QString::fromStdString(e.what()));
    }
    return QString();
}
