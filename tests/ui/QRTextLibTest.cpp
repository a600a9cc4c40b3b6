/*
 * Tests the QR text library apart from the window. They cover reading lettered model, timer and
 * sign-off texts, splitting fields, the reversible scrambling, and building site and server-access
 * texts, which are refused when a field holds ";" or a line break. The QRTextFacade fixture then
 * feeds read fields into a real TVantorel logbook in a temporary work directory, with recorded
 * dialogs, fixed formats and a pinned clock. Its members are built in declaration order, so the
 * logbook comes last, after the directory, dialogs, formats and clock are in place.
 */
#include "QRTextLib.h"
#include "VantorelHelper.h"
#include "BarcodeManager.h"
#include "TestSupport.h"
#include "VantorelObjects.h"

#include <QFile>
#include <QImage>

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace {

// kNow is the day that guest codes carry, shown as 15.06.2025 in the expected texts. kTomorrow is
// the next morning, used to read such a code after its day has passed.
const TDateTime kNow = EncodeDateTime(2025, 6, 15, 10, 30, 0);
const TDateTime kTomorrow = EncodeDateTime(2025, 6, 16, 9, 0, 0);

// ---------------------------------------------------------------------------
// Reading the lettered texts

struct ModellCase {
    // One row of the reading table: the input, the timer-mode flag, and the expected kind and
    // model record after ReadQRCode.
    const char *name;
    QString text;
    bool timerMode;
    TQRTextArt art;
    // isOk false still leaves the fields read before the failure in the record, as the "no F
    // field" row shows with G3 and K7 read.
    bool isOk;
    TFlugModellTypes typen;
    TModellMotorTypes motoren;
    TGewichtsKlasse gewicht;
    TFrequenz frequenz;
    QString kanal;
    QString bezeichnung;
    // -1 means no pilot id. -2 appears whenever an S name is present, even next to a P id, and for
    // a sign-off with S.
    int steuererId;
    // True for Timer texts and for Modell texts read in timer mode.
    bool isTimer;
};

// Reads each lettered text and compares every field of the resulting model record.
TEST(QRTextRead, LetteredTextsTable)
{
    GermanFormats german;
    const TGewichtsKlasse g2 = kg_bis_12kg; // the default weight class
    // clang-format off
    const std::vector<ModellCase> cases = {
        {"full model text", "Modell#M0,2;E1;G3;F5;K7;BGlider", false, TQRTextArt::Modell, true,
         {fmt_Motorflugzeug, fmt_Hubschrauber}, {mt_Elektrisch}, kg_bis_25kg, TFrequenz(5), "7",
         "Glider", -1, false},
        {"without B the description comes from the types", "Modell#M0,2;E1;G3;F5;K7", false,
         TQRTextArt::Modell, true, {fmt_Motorflugzeug, fmt_Hubschrauber}, {mt_Elektrisch}, kg_bis_25kg,
         TFrequenz(5), "7", "Motorflugzeug, Hubschrauber", -1, false},
        {"no F field", "Modell#M0;E1;G3;K7", false, TQRTextArt::Modell, false, {fmt_Motorflugzeug},
         {mt_Elektrisch}, kg_bis_25kg, f_2400MHz, "7", "", -1, false},
        {"F9 only", "Modell#M0;E1;G3;F9", false, TQRTextArt::Modell, false, {fmt_Motorflugzeug},
         {mt_Elektrisch}, kg_bis_25kg, f_2400MHz, "", "", -1, false},
        {"G1,3: the last one wins", "Modell#M1;E0;G1,3;F0", false, TQRTextArt::Modell, true,
         {fmt_Segler}, {mt_Ohne}, kg_bis_25kg, f_2400MHz, "", "Segler", -1, false},
        {"K007 gives channel 7", "Modell#M1;E0;G0;F0;K007;BX", false, TQRTextArt::Modell, true,
         {fmt_Segler}, {mt_Ohne}, gk_bis_250g, f_2400MHz, "7", "X", -1, false},
        {"K7,8 gives no channel", "Modell#M1;E0;G0;F0;K7,8;BX", false, TQRTextArt::Modell, true,
         {fmt_Segler}, {mt_Ohne}, gk_bis_250g, f_2400MHz, "", "X", -1, false},
        {"two M fields: the first counts", "Modell#M1;M2;E0;G0;F0;BX", false, TQRTextArt::Modell,
         true, {fmt_Segler}, {mt_Ohne}, gk_bis_250g, f_2400MHz, "", "X", -1, false},
        {"a bare letter is skipped", "Modell#M;M3;E1;G2;F0;BX", false, TQRTextArt::Modell, true,
         {TFlugModellTyp(3)}, {mt_Elektrisch}, g2, f_2400MHz, "", "X", -1, false},
        {"items out of range or no number are skipped", "Modell#M0,8,x 7;E1;G2;F0;BX", false,
         TQRTextArt::Modell, true, {fmt_Motorflugzeug, TFlugModellTyp(7)}, {mt_Elektrisch}, g2,
         f_2400MHz, "", "X", -1, false},
        {"after a failing E, G and F keep their defaults", "Modell#M0;E9;G3;F5", false,
         TQRTextArt::Modell, false, {fmt_Motorflugzeug}, {}, g2, f_2400MHz, "", "", -1, false},
        {"model text in timer mode is timed", "Modell#M0;E1;G2;F0;BX", true, TQRTextArt::Modell,
         true, {fmt_Motorflugzeug}, {mt_Elektrisch}, g2, f_2400MHz, "", "X", -1, true},
        {"timer text", "Timer#M0;E1;G2;F0;BX;P4", false, TQRTextArt::Timer, true,
         {fmt_Motorflugzeug}, {mt_Elektrisch}, g2, f_2400MHz, "", "X", 4, true},
        {"S wins over P", "Modell#M0;E1;G2;F0;BX;SMeier;P4", false, TQRTextArt::Modell, true,
         {fmt_Motorflugzeug}, {mt_Elektrisch}, g2, f_2400MHz, "", "X", -2, false},
        {"sign-off P12", "Abmeldung#P12", false, TQRTextArt::Abmeldung, true, {}, {}, g2,
         f_2400MHz, "", "", 12, false},
        {"sign-off with S does nothing", "Abmeldung#SMeier;P12", false, TQRTextArt::Abmeldung,
         false, {}, {}, g2, f_2400MHz, "", "", -2, false},
        {"sign-off without a number", "Abmeldung#Px", false, TQRTextArt::Abmeldung, false, {}, {},
         g2, f_2400MHz, "", "", -1, false},
        {"prefix is case-sensitive", "modell#M0;E1;G2;F0", false, TQRTextArt::Unbekannt, false, {},
         {}, g2, f_2400MHz, "", "", -1, false},
        {"empty text", "", false, TQRTextArt::Unbekannt, false, {}, {}, g2, f_2400MHz, "", "", -1,
         false},
    };
    // clang-format on
    for (const ModellCase &c : cases) {
        SCOPED_TRACE(c.name);
        // The second argument is the timer mode, which turns a Modell text into a timed one; it
        // does not change Art.
        const TQRCodeRec qr = ReadQRCode(c.text, c.timerMode);
        const TModellRec &r = qr.ModellRec;
        EXPECT_EQ(qr.Art, c.art);
        EXPECT_EQ(r.isOk, c.isOk);
        EXPECT_EQ(r.ModellTypCodes, c.typen);
        EXPECT_EQ(r.MotorTypCodes, c.motoren);
        EXPECT_EQ(r.GewichtsKlasse, c.gewicht);
        EXPECT_EQ(r.Frequenz, c.frequenz);
        EXPECT_EQ(r.Kanal, c.kanal);
        EXPECT_EQ(r.ModellBezeichnung, c.bezeichnung);
        EXPECT_EQ(r.SteuererID, c.steuererId);
        EXPECT_EQ(r.isTimer, c.isTimer);
        // isAbmeldung must be set exactly for the sign-off kind, and never for unknown or model
        // texts.
        EXPECT_EQ(r.isAbmeldung, c.art == TQRTextArt::Abmeldung);
    }
}

// ReadQRFeld looks for the field that starts with the given letter (case-sensitive). It reports
// whether a usable value was found and writes that value into the record.
TEST(QRTextRead, SingleFields)
{
    struct Case {
        const char *name;
        QStringList felder;
        char letter;
        bool read;
    };
    const std::vector<Case> cases = {
        {"N2 counts as read", {"N2"}, 'N', true},
        {"N without number", {"Nx"}, 'N', false},
        {"S with blanks is taken unchanged", {"S Meier "}, 'S', true},
        {"letter is case-sensitive", {"m1"}, 'M', false},
        {"no field of the letter", {"E1", ""}, 'M', false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        TModellRec rec;
        EXPECT_EQ(ReadQRFeld(c.felder, QChar::fromLatin1(c.letter), rec), c.read);
    }
    // One record through several calls: N1 sets the training flag, N2 clears it. S keeps the name
    // exactly, with its blanks, and marks the pilot id as -2.
    TModellRec rec;
    ReadQRFeld({"N2"}, u'N', rec);
    EXPECT_FALSE(rec.HatSchulungsnachweis);
    ReadQRFeld({"N1"}, u'N', rec);
    EXPECT_TRUE(rec.HatSchulungsnachweis);
    ReadQRFeld({"S Meier "}, u'S', rec);
    EXPECT_EQ(rec.PilotenName, " Meier ");
    EXPECT_EQ(rec.SteuererID, -2);
}

// An empty text has no fields, but each ";" separates two fields: "a;" gives "a" and an empty last
// field, and ";;" gives three empty fields.
TEST(QRTextRead, FieldSplitting)
{
    EXPECT_EQ(SplitQRFelder(""), QStringList());
    EXPECT_EQ(SplitQRFelder("a;"), QStringList({"a", ""}));
    EXPECT_EQ(SplitQRFelder(";;"), QStringList({"", "", ""}));
}

// ---------------------------------------------------------------------------
// Scrambling

TEST(QRTextScramble, RoundTripKeepsControlUnitsAndSurrogates)
{
    // The inputs are an empty text, a clear access body, text with control units, and text with
    // non-ASCII and surrogate-pair characters. The last is a string of edge units around the
    // control range.
    const std::vector<QString> texts = {
        "",
        "ftp.verein.de;pilot;Geheim!;21;/;0;T;Wiese;;;;52,500000;9,750000",
        "Zeile 1\r\nZeile 2\tEnde\x1f",
        QString::fromUtf8(
            "Flugplatz \xC3\xA4\xC3\xB6\xC3\xBC \xE2\x82\xAC \xF0\x9F\x98\x80 \xF0\x9F\x9B\xA9"),
        QString(QChar(0xFFFF)) + QChar(0x20) + QChar(0x7F) + QChar(0x1F),
    };
    for (const QString &text : texts) {
        SCOPED_TRACE(text.toStdString());
        const QString scrambled = ScrambleText(text, kFtpQrScrambleKey);
        // The output keeps the length in UTF-16 units, so each position can be compared with the
        // input.
        ASSERT_EQ(scrambled.size(), text.size());
        for (qsizetype i = 0; i < text.size(); ++i) {
            // Units below 32 pass through unchanged, and all other units must land above 31, so
            // scrambling never makes a control character.
            if (text.at(i).unicode() < 32)
                EXPECT_EQ(scrambled.at(i), text.at(i)) << "unit " << i;
            else
                EXPECT_GT(scrambled.at(i).unicode(), 31) << "unit " << i;
        }
        // Scrambling with the same key a second time must restore the input.
        EXPECT_EQ(ScrambleText(scrambled, kFtpQrScrambleKey), text);
        // Surrogate pairs stay pairs: the text survives UTF-8 (the QR code's
        // encoding) unchanged.
        EXPECT_EQ(QString::fromUtf8(scrambled.toUtf8()), scrambled);
    }
    // A nonzero key must change ordinary text, while key 0 leaves it as it was.
    EXPECT_NE(ScrambleText("Geheim", kFtpQrScrambleKey), "Geheim");
    EXPECT_EQ(ScrambleText("Geheim", 0), "Geheim");
}

// ---------------------------------------------------------------------------
// Building

TEST(QRTextBuild, SitePartAndSiteText)
{
    GermanFormats german;
    TOrt ort;
    // The blanks around the name are expected to be trimmed in the built part.
    ort.SetOrtsName("  Wiese am Bach ");
    ort.Strasse = "Weg 1";
    ort.Plz = "12345";
    ort.Ort = "Dorf";
    ort.Latitude = 52.5;
    ort.Longitude = 9.75;
    // The part begins with ";" so it can be appended to the access fields. Its coordinates have
    // six decimals and use the current decimal separator.
    EXPECT_EQ(GetGelaendeQRTeil(&ort, true), ";Wiese am Bach;Weg 1;12345;Dorf;52,500000;9,750000");
    // An unused site or a null site gives six empty fields, still with the leading separator.
    EXPECT_EQ(GetGelaendeQRTeil(&ort, false), ";;;;;;");
    EXPECT_EQ(GetGelaendeQRTeil(nullptr, true), ";;;;;;");
    {
        // Under US settings the same coordinates are written with points.
        GermanFormats us(FormatSettings::US());
        EXPECT_EQ(GetGelaendeQRTeil(&ort, true),
                  ";Wiese am Bach;Weg 1;12345;Dorf;52.500000;9.750000");
    }
    // The site text trims the name and takes the coordinates as given, an empty longitude staying
    // empty. It ends with ";".
    EXPECT_EQ(CreateGelaendeQrText({" Wiese ", "Weg 1", "12345", "Dorf", "52.500000", ""}),
              "Gelaende#Wiese;Weg 1;12345;Dorf;52.500000;;");
}

// A complete access record; all five text fields are filled, which CreateFtpQrText needs before it
// builds anything.
TFTPRec Zugang()
{
    TFTPRec rec;
    rec.HostName = "ftp.verein.de";
    rec.UserName = "pilot";
    rec.Password = "Geheim!";
    rec.Port = "21";
    rec.Dir = "/upload";
    rec.UseFTPS = true;
    return rec;
}

// Checks that the access text is scrambled and carries all fields in order, and that it is not
// built when a required field is empty.
TEST(QRTextBuild, ServerAccessTextIsScrambledAndComplete)
{
    GermanFormats german;
    // The pinned clock sets the date that a guest code carries.
    PinnedClock clock(kNow);
    const QString text = CreateFtpQrText(Zugang(), true, ";;;;;;");
    ASSERT_TRUE(text.startsWith("QXV_FtpQR#"));
    EXPECT_FALSE(text.contains("pilot")) << "the access data are not readable in the code";
    // mid(10) skips the ten-character "QXV_FtpQR#" prefix. The body is host, user, password, port
    // and directory, then the guest day, then T for UseFTPS, then the six site fields.
    EXPECT_EQ(ScrambleText(text.mid(10), kFtpQrScrambleKey),
              "ftp.verein.de;pilot;Geheim!;21;/upload;15.06.2025;T;;;;;;");
    // Without the guest flag, field 5 holds "0" where a guest code holds the date; section(5, 6)
    // yields "0;T".
    EXPECT_EQ(ScrambleText(CreateFtpQrText(Zugang(), false, ";;;;;;").mid(10), kFtpQrScrambleKey)
                  .section(u';', 5, 6),
              "0;T");

    // Each required field is emptied in turn, and every time no code may be built.
    for (QString TFTPRec::*feld : {&TFTPRec::HostName, &TFTPRec::UserName, &TFTPRec::Password,
                                   &TFTPRec::Port, &TFTPRec::Dir}) {
        TFTPRec rec = Zugang();
        rec.*feld = QString();
        EXPECT_EQ(CreateFtpQrText(rec, false, ";;;;;;"), QString());
    }
}

// The expected refusal text, naming the label of the field that cannot be carried.
QString Refusal(const QString &feld)
{
    return QStringLiteral("Der QR-Code kann nicht erstellt werden: Das Feld \"%1\" enthält \";\" "
                          "oder einen Zeilenumbruch.")
        .arg(feld);
}

// Each field of each code kind with the separator or a line break in it:
// no code, and the message names the field.
TEST(QRTextBuild, FieldsTheCodeCannotCarryAreNamed)
{
    GermanFormats german;
    PinnedClock clock(kNow);
    // The bad values are ";" inside a value, ";" alone, a LF and a CR LF.
    const QStringList bad{"ab;cd", ";", "ab\ncd", "ab\r\ncd"};
    TOrt wiese;
    wiese.SetOrtsName("Wiese");
    wiese.Strasse = "Weg 1";
    wiese.Plz = "12345";
    wiese.Ort = "Dorf";

    struct FtpCase {
        QString feld;
        // The setter writes a bad value into either the access record or the site, so one loop
        // covers both.
        std::function<void(TFTPRec &, TOrt &, const QString &)> set;
    };
    const std::vector<FtpCase> ftpCases = {
        {"FTP Server", [](TFTPRec &r, TOrt &, const QString &v) { r.HostName = v; }},
        {"FTP Benutzer", [](TFTPRec &r, TOrt &, const QString &v) { r.UserName = v; }},
        {"FTP Passwort", [](TFTPRec &r, TOrt &, const QString &v) { r.Password = v; }},
        {"FTP Port", [](TFTPRec &r, TOrt &, const QString &v) { r.Port = v; }},
        {"FTP Verzeichnis", [](TFTPRec &r, TOrt &, const QString &v) { r.Dir = v; }},
        {"Gelände: Bezeichnung", [](TFTPRec &, TOrt &o, const QString &v) { o.SetOrtsName(v); }},
        {"Gelände: Straße", [](TFTPRec &, TOrt &o, const QString &v) { o.Strasse = v; }},
        {"Gelände: Plz", [](TFTPRec &, TOrt &o, const QString &v) { o.Plz = v; }},
        {"Gelände: Ort", [](TFTPRec &, TOrt &o, const QString &v) { o.Ort = v; }},
    };
    // Baseline: the untouched values must pass the check and build a code, so each refusal below
    // comes from the one changed field.
    ASSERT_TRUE(QRFelderPruefen(FtpQrFelder(Zugang(), &wiese)).isEmpty());
    ASSERT_FALSE(CreateFtpQrText(Zugang(), false, GetGelaendeQRTeil(&wiese, true)).isEmpty());
    for (const FtpCase &c : ftpCases) {
        for (const QString &value : bad) {
            SCOPED_TRACE((c.feld + " = " + value).toStdString());
            TFTPRec rec = Zugang();
            TOrt ort = wiese;
            c.set(rec, ort, value);
            // The check names just the changed field, and both the guest and the non-guest variant
            // must then return an empty text.
            EXPECT_EQ(QRFelderPruefen(FtpQrFelder(rec, &ort)), Refusal(c.feld));
            EXPECT_EQ(CreateFtpQrText(rec, false, GetGelaendeQRTeil(&ort, true)), QString());
            EXPECT_EQ(CreateFtpQrText(rec, true, GetGelaendeQRTeil(&ort, true)), QString());
        }
    }

    // Site texts check all six fields, including both coordinates.
    const QStringList site{"Wiese", "Weg 1", "12345", "Dorf", "52,5", "9,75"};
    const QStringList siteLabels{"Bezeichnung", "Straße", "Plz", "Ort", "Latitude", "Longitude"};
    ASSERT_TRUE(QRFelderPruefen(GelaendeQrFelder(site)).isEmpty());
    for (int i = 0; i < site.size(); ++i) {
        for (const QString &value : bad) {
            SCOPED_TRACE((siteLabels.at(i) + " = " + value).toStdString());
            QStringList felder = site;
            felder[i] = value;
            EXPECT_EQ(QRFelderPruefen(GelaendeQrFelder(felder)), Refusal(siteLabels.at(i)));
            EXPECT_EQ(CreateGelaendeQrText(felder), QString());
        }
    }
}

// The prefix's "#" is no separator inside a body: such fields read back as
// they were written.
TEST(QRTextBuild, HashInAFieldReadsBack)
{
    GermanFormats german;
    PinnedClock clock(kNow);
    TFTPRec rec = Zugang();
    rec.Password = "pw#1";
    rec.UserName = "Gelaende#";
    TOrt ort;
    ort.SetOrtsName("Platz #2");
    ort.Ort = "Dorf";
    // The site name sits at index 7 because the access part has seven fields before it (13 in
    // all).
    const TQRCodeRec ftp =
        ReadQRCode(CreateFtpQrText(rec, false, GetGelaendeQRTeil(&ort, true)), false);
    ASSERT_EQ(ftp.Art, TQRTextArt::FtpZugang);
    ASSERT_EQ(ftp.Felder.size(), 13);
    EXPECT_EQ(ftp.Felder.at(1), "Gelaende#");
    EXPECT_EQ(ftp.Felder.at(2), "pw#1");
    EXPECT_EQ(ftp.Felder.at(7), "Platz #2");

    // A field that looks like another prefix must also survive in a site text.
    const QStringList felder{"Platz #2", "Modell#", "", "Dorf", "", ""};
    const TQRCodeRec gelaende = ReadQRCode(CreateGelaendeQrText(felder), false);
    ASSERT_EQ(gelaende.Art, TQRTextArt::Gelaende);
    EXPECT_EQ(gelaende.Felder.mid(0, 6), felder);
}

// ---------------------------------------------------------------------------
// Acting on a real logbook

class QRTextFacade : public ::testing::Test {
  protected:
    TempWorkDir dir;
    RecordingDialogs dialogs;
    GermanFormats german;
    PinnedClock clock{kNow};
    TVantorel v;

    // SaveOrt takes ownership of the new site. The pointer returned is the logbook's listed copy;
    // it is null, with a failed expectation, if saving fails.
    TOrt *AddOrt(const QString &name)
    {
        auto ort = std::make_unique<TOrt>();
        ort->SetOrtsName(name);
        ort->Ort = "Dorf";
        TOrt *listed = nullptr;
        EXPECT_TRUE(v.SaveOrt(std::move(ort), &listed));
        return listed;
    }
    // Like AddOrt, for a pilot with a fixed first name; the training flag is given by the caller.
    TPilot *AddPilot(const QString &name, bool schulung)
    {
        auto pilot = std::make_unique<TPilot>();
        pilot->Name = name;
        pilot->VorName = "Hans";
        pilot->hatSchulungsnachweis = schulung;
        pilot->Unterschrift = "PNG";
        TPilot *listed = nullptr;
        EXPECT_TRUE(v.SavePilot(std::move(pilot), &listed));
        return listed;
    }
    // Reads the text, expects the access kind, and hands its fields to ReadFtpQR. `selected` is
    // the chosen site id, -1 meaning none.
    TFtpQRResult ReadFtp(const QString &text, int selected = -1)
    {
        const TQRCodeRec qr = ReadQRCode(text, false);
        EXPECT_EQ(qr.Art, TQRTextArt::FtpZugang);
        return ReadFtpQR(v, qr.Felder, selected, CoordinateFromText);
    }
    void ExpectNoSecretInMessages(const QString &secret)
    {
        for (const QString &message : dialogs.Messages())
            EXPECT_FALSE(message.contains(secret)) << message.toStdString();
    }
};

// The cases run in order on one logbook. The first creates the site; the rest must match it even
// with a trailing blank, other letter case, or the other decimal form under either setting.
TEST_F(QRTextFacade, SiteTextsInBothDecimalForms)
{
    struct Case {
        const char *name;
        FormatSettings formats;
        QString text;
        bool neu;
        QString toast;
    };
    const std::vector<Case> cases = {
        {"German decimals under German settings", FormatSettings::German(),
         "Gelaende#Wiese;Weg 1;12345;Dorf;52,5;9,75;", true, "Neues Gelände wurde eingelesen!"},
        {"points under German settings", FormatSettings::German(),
         "Gelaende#wiese ;WEG 1;12345;Dorf;52.5;9.75;", false, "Gelände bereits vorhanden!"},
        {"German decimals under US settings", FormatSettings::US(),
         "Gelaende#Wiese;Weg 1;12345;Dorf;52,5;9,75;", false, "Gelände bereits vorhanden!"},
        {"points under US settings", FormatSettings::US(),
         "Gelaende#Wiese;Weg 1;12345;Dorf;52.5;9.75;", false, "Gelände bereits vorhanden!"},
    };
    // The id from the first case is the one every later case must return.
    int firstId = -1;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        GermanFormats formats(c.formats);
        dialogs.Clear();
        const TQRCodeRec qr = ReadQRCode(c.text, false);
        ASSERT_EQ(qr.Art, TQRTextArt::Gelaende);
        // true asks for verbose reading, so each call is expected to show exactly one message.
        const TGelaendeQRResult r = ReadGelaendeQR(v, qr.Felder, true, CoordinateFromText);
        EXPECT_EQ(r.IstNeu, c.neu);
        EXPECT_EQ(dialogs.Messages(), QStringList{c.toast});
        if (firstId == -1)
            firstId = r.OrtId;
        EXPECT_EQ(r.OrtId, firstId);
        const TOrt *ort = v.ListOrte().GetById(firstId);
        ASSERT_TRUE(ort);
        EXPECT_DOUBLE_EQ(ort->Latitude, 52.5);
        EXPECT_DOUBLE_EQ(ort->Longitude, 9.75);
    }
    EXPECT_EQ(v.ListOrte().Count(), 1);
}

// Quiet reading of an existing site updates only valid coordinates. An empty latitude reads as 0,
// so the stored 52.5 must stay, while 48 must replace it.
TEST_F(QRTextFacade, StoredSiteTakesOnlyValidCoordinates)
{
    ReadGelaendeQR(v, {"Wiese", "", "", "Dorf", "52,5", "9,75"}, false, CoordinateFromText);
    const TGelaendeQRResult r =
        ReadGelaendeQR(v, {"Wiese", "", "", "Dorf", "", "9,5"}, false, CoordinateFromText);
    // LoadStammdaten re-reads from storage, so the check sees what was saved, not what is only in
    // memory.
    v.LoadStammdaten();
    EXPECT_DOUBLE_EQ(v.ListOrte().GetById(r.OrtId)->Latitude, 52.5) << "0 is no valid coordinate";
    ReadGelaendeQR(v, {"Wiese", "", "", "Dorf", "48", "11"}, false, CoordinateFromText);
    v.LoadStammdaten();
    EXPECT_DOUBLE_EQ(v.ListOrte().GetById(r.OrtId)->Latitude, 48);
    EXPECT_TRUE(dialogs.Messages().isEmpty()) << "not verbose";
}

// A site text with no content, with only separators, or with text after the six fields adds
// nothing and shows nothing; the id is -1.
TEST_F(QRTextFacade, EmptySiteTextsChangeNothing)
{
    for (const QString text : {"Gelaende#", "Gelaende#;;;;;;", "Gelaende#;;;;;;Rest"}) {
        SCOPED_TRACE(text.toStdString());
        const TQRCodeRec qr = ReadQRCode(text, false);
        EXPECT_EQ(ReadGelaendeQR(v, qr.Felder, true, CoordinateFromText).OrtId, -1);
    }
    EXPECT_EQ(v.ListOrte().Count(), 0);
    EXPECT_TRUE(dialogs.Messages().isEmpty());
}

TEST_F(QRTextFacade, ServerAccessWithSiteIsStoredForThatSite)
{
    TOrt ort;
    ort.SetOrtsName("Wiese");
    ort.Ort = "Dorf";
    ort.Latitude = 52.5;
    ort.Longitude = 9.75;
    const QString text = CreateFtpQrText(Zugang(), false, GetGelaendeQRTeil(&ort, true));

    // An access text that carries a site adds that site without a message, stores the access for
    // it, and selects it.
    const TFtpQRResult r = ReadFtp(text);
    EXPECT_TRUE(r.Ok());
    EXPECT_TRUE(r.NeuesGelaende);
    ASSERT_EQ(v.ListOrte().Count(), 1);
    const int ortId = v.ListOrte().Items(0)->ID();
    EXPECT_EQ(r.SelectedFtpOrt, ortId);
    TFTPRec stored;
    ASSERT_TRUE(v.GetFtpDaten(stored, ortId, true));
    EXPECT_EQ(stored.HostName, "ftp.verein.de");
    EXPECT_EQ(stored.Password, "Geheim!");
    EXPECT_TRUE(stored.UseFTPS);
    EXPECT_TRUE(dialogs.Messages().isEmpty()) << "the site of an access text is added silently";

    // A second read finds the site it added before, so no new site is reported or listed.
    const TFtpQRResult again = ReadFtp(text);
    EXPECT_TRUE(again.Ok());
    EXPECT_FALSE(again.NeuesGelaende);
    EXPECT_EQ(v.ListOrte().Count(), 1);
}

// With an empty site part, the access is stored for the site chosen by the caller, and no site is
// added.
TEST_F(QRTextFacade, ServerAccessWithoutSiteGoesToTheSelection)
{
    const TOrt *ort = AddOrt("Hangwiese");
    const TFtpQRResult r = ReadFtp(CreateFtpQrText(Zugang(), false, ";;;;;;"), ort->ID());
    EXPECT_TRUE(r.Ok());
    EXPECT_EQ(r.SelectedFtpOrt, ort->ID());
    EXPECT_TRUE(v.HatGelaendeFTPDaten(ort->ID()));
    EXPECT_EQ(v.ListOrte().Count(), 1);
}

TEST_F(QRTextFacade, IncompleteServerAccessNeverOverwritesStoredAccess)
{
    // The complete access is stored first, so each incomplete text can be checked against it and
    // must not replace it.
    ASSERT_TRUE(ReadFtp(CreateFtpQrText(Zugang(), false, ";;;;;;")).Ok());
    // The clear body of a complete text. Cutting it before ";21" keeps only host, user and
    // password.
    const QString full =
        ScrambleText(CreateFtpQrText(Zugang(), false, ";;;;;;").mid(10), kFtpQrScrambleKey);
    const std::vector<QString> clearTexts = {
        "neu.host;pilot;;21;/;0;T;;;;;;",  // no password
        "neu.host;pilot;Neu;;/;0;T;;;;;;", // no port
        full.left(full.indexOf(";21")),    // cut off inside
        "",
    };
    for (const QString &clear : clearTexts) {
        SCOPED_TRACE(clear.toStdString());
        dialogs.Clear();
        const TFtpQRResult r = ReadFtp("QXV_FtpQR#" + ScrambleText(clear, kFtpQrScrambleKey));
        // Every incomplete body gives the same status and the same single message, and the stored
        // host and password stay unchanged.
        EXPECT_EQ(r.Status, TFtpQRStatus::Unvollstaendig);
        EXPECT_EQ(dialogs.Messages(), QStringList{"FTP Daten unvollständig!"});
        TFTPRec stored;
        ASSERT_TRUE(v.GetFtpDaten(stored, -1, true));
        EXPECT_EQ(stored.HostName, "ftp.verein.de");
        EXPECT_EQ(stored.Password, "Geheim!");
    }
    ExpectNoSecretInMessages("Geheim!");
}

// Texts written without the check above, with ";" inside one field: every
// later position is shifted. Nothing is taken from them, no site either, and
// no message shows what a field held.
TEST_F(QRTextFacade, TextsWithTheSeparatorInAFieldChangeNothing)
{
    const QString fehlerhaft = "Der QR-Code ist fehlerhaft, es wurde nichts übernommen!";
    const QStringList ftp{"ftp.verein.de", "pilot", "Geheim!", "21",   "/upload",   "0",       "T",
                          "Wiese",         "Weg 1", "12345",   "Dorf", "52,500000", "9,750000"};
    ASSERT_EQ(ftp.size(), 13);
    for (int i = 0; i < ftp.size(); ++i) {
        SCOPED_TRACE("server access, position " + std::to_string(i));
        dialogs.Clear();
        QStringList felder = ftp;
        felder[i] += ";Geheim7";
        const TFtpQRResult r =
            ReadFtp("QXV_FtpQR#" + ScrambleText(felder.join(u';'), kFtpQrScrambleKey));
        EXPECT_EQ(r.Status, TFtpQRStatus::Fehlerhaft);
        EXPECT_EQ(dialogs.Messages(), QStringList{fehlerhaft});
        ExpectNoSecretInMessages("Geheim");
        TFTPRec stored;
        EXPECT_FALSE(v.GetFtpDaten(stored, -1, false));
        EXPECT_FALSE(v.HatGelaendeAbhaengigeFTPDaten());
        EXPECT_EQ(v.ListOrte().Count(), 0);
    }

    // Each site field in turn gets "; Nord", both with and without the final ";". Every time no
    // site may be made and the same message must appear.
    const QStringList site{"Wiese", "Weg 1", "12345", "Dorf", "52,5", "9,75"};
    for (int i = 0; i < site.size(); ++i) {
        for (const char *ende : {";", ""}) { // with and without the final ";"
            SCOPED_TRACE("site, position " + std::to_string(i) + ", end '" + ende + "'");
            dialogs.Clear();
            QStringList felder = site;
            felder[i] += "; Nord";
            const TQRCodeRec qr = ReadQRCode("Gelaende#" + felder.join(u';') + ende, false);
            ASSERT_EQ(qr.Art, TQRTextArt::Gelaende);
            const TGelaendeQRResult r = ReadGelaendeQR(v, qr.Felder, true, CoordinateFromText);
            EXPECT_EQ(r.OrtId, -1);
            EXPECT_FALSE(r.IstNeu);
            EXPECT_EQ(dialogs.Messages(), QStringList{fehlerhaft});
            EXPECT_EQ(v.ListOrte().Count(), 0);
        }
    }
}

// A guest code built on kNow carries that day. Read the next morning, it is refused with the day
// named and stores no guest access or site; read on its day, it is accepted.
TEST_F(QRTextFacade, GuestCodeValidOnlyOnItsDay)
{
    const QString text = CreateFtpQrText(Zugang(), true, ";Gastwiese;;;Dorf;;");
    {
        PinnedClock tomorrow(kTomorrow);
        const TFtpQRResult r = ReadFtp(text);
        EXPECT_EQ(r.Status, TFtpQRStatus::Abgelaufen);
        EXPECT_EQ(dialogs.Messages(),
                  QStringList{"FTP Gastcode ist bereits abgelaufen! (15.06.2025)"});
        EXPECT_FALSE(v.HatAktivenGastzugang());
        EXPECT_EQ(v.ListOrte().Count(), 0) << "a refused code adds no site";
    }
    dialogs.Clear();
    PinnedClock today(kNow); // the inner clock unpinned on leaving
    const TFtpQRResult r = ReadFtp(text);
    EXPECT_TRUE(r.Ok());
    // -2 is the site id under which guest access is selected, and that id is also deleted between
    // the cases of the next test.
    EXPECT_EQ(r.SelectedFtpOrt, -2);
    EXPECT_TRUE(v.HatAktivenGastzugang());
    EXPECT_TRUE(dialogs.Messages().isEmpty());
}

// The written day form is read under both settings, but the US short date only under US settings.
// Text that is not a date is unreadable, and a past day is out of date.
TEST_F(QRTextFacade, GuestDayInOtherLocales)
{
    struct Case {
        const char *name;
        FormatSettings formats;
        QString tag;
        TFtpQRStatus status;
    };
    const std::vector<Case> cases = {
        {"written form under en_US", FormatSettings::US(), "15.06.2025", TFtpQRStatus::Gespeichert},
        {"US short date under en_US", FormatSettings::US(), "6/15/2025", TFtpQRStatus::Gespeichert},
        {"US short date under German settings", FormatSettings::German(), "6/15/2025",
         TFtpQRStatus::DatumUnlesbar},
        {"no date at all", FormatSettings::German(), "morgen", TFtpQRStatus::DatumUnlesbar},
        {"past day under en_US", FormatSettings::US(), "14.06.2025", TFtpQRStatus::Abgelaufen},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        GermanFormats formats(c.formats);
        // The guest access from the previous case is deleted, so HatAktivenGastzugang reflects
        // only this case.
        v.DeleteFTPdatenByOrtId(-2);
        dialogs.Clear();
        // A guest body with the day field taken from the case; F is the last flag.
        const QString clear = "gast.host;gast;Pw;22;/;" + c.tag + ";F;;;;;;";
        const TFtpQRResult r = ReadFtp("QXV_FtpQR#" + ScrambleText(clear, kFtpQrScrambleKey));
        EXPECT_EQ(r.Status, c.status);
        EXPECT_EQ(v.HatAktivenGastzugang(), c.status == TFtpQRStatus::Gespeichert);
        if (c.status == TFtpQRStatus::DatumUnlesbar) {
            // What the field held stays out of the message.
            EXPECT_EQ(dialogs.Messages(),
                      QStringList{"Der QR-Code ist fehlerhaft, es wurde nichts übernommen!"});
        }
    }
}

// Meier (with training) is the chosen pilot. A P id selects Schulz instead, an unknown id gives no
// pilot at all, and an S name with N1 gives a named guest pilot with training.
TEST_F(QRTextFacade, EntryFromModelText)
{
    TPilot *selected = AddPilot("Meier", true);
    TPilot *other = AddPilot("Schulz", false);
    const TOrt *ort = AddOrt("Wiese");
    struct Case {
        const char *name;
        QString text;
        QString pilot;
        int steuererId;
        bool schulung;
    };
    const std::vector<Case> cases = {
        {"selected pilot", "Modell#M0,2;E1;G3;F5;K7;BGlider", "Meier, Hans", selected->SteuererID(),
         true},
        {"pilot by id", "Modell#M0,2;E1;G3;F5;K7;BGlider;P" + QString::number(other->SteuererID()),
         "Schulz, Hans", other->SteuererID(), false},
        {"unknown pilot id", "Modell#M0,2;E1;G3;F5;K7;BGlider;P999", "", -1, false},
        {"pilot by name", "Modell#M0,2;E1;G3;F5;K7;BGlider;SGast;N1", "Gast", -1, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const TQRCodeRec qr = ReadQRCode(c.text, false);
        ASSERT_TRUE(qr.ModellRec.isOk);
        // Saves an entry from the read record at the chosen site and returns the stored entry; its
        // id must be positive.
        const TVantorelEintrag *saved = CreateEintragByQRCode(v, qr.ModellRec, selected, ort);
        ASSERT_TRUE(saved);
        const int id = saved->ID();
        ASSERT_GT(id, 0);
        v.Eintraege().Clear(); // read the row back from the database
        const TVantorelEintrag *e = v.GetEintrag(id);
        ASSERT_TRUE(e);
        EXPECT_EQ(e->Pilot, c.pilot);
        EXPECT_EQ(e->SteuererID, c.steuererId);
        EXPECT_EQ(e->hatSchulungsnachweis, c.schulung);
        EXPECT_EQ(e->OrtID, ort->ID());
        // The site of take-off is expected as the site name and place, joined by ", ".
        EXPECT_EQ(e->Aufstiegsort, "Wiese, Dorf");
        EXPECT_EQ(e->Modellbezeichnung(), "Glider");
        EXPECT_EQ(e->ModellTypCodes, TFlugModellTypes({fmt_Motorflugzeug, fmt_Hubschrauber}));
        EXPECT_EQ(e->MotorTypCodes, TModellMotorTypes({mt_Elektrisch}));
        EXPECT_EQ(e->GewichtsCodes, TGewichtsCodes({kg_bis_25kg}));
        EXPECT_EQ(e->FrequenzCodes, TFrequenzCodes({TFrequenz(5)}));
        EXPECT_EQ(e->Kanal, "7");
        EXPECT_EQ(e->Start, kNow);
        EXPECT_EQ(e->Ende, 0);
        EXPECT_EQ(e->ModellID, -1);
        EXPECT_TRUE(e->Unterschrift.isEmpty());
        EXPECT_FALSE(e->wurdeImportiert());
    }
}

// With no chosen pilot and no site, the entry is still saved, with -1 for both ids. Its
// description comes from the model type.
TEST_F(QRTextFacade, EntryWithoutPilotOrSiteChoice)
{
    const TQRCodeRec qr = ReadQRCode("Timer#M1;E0;G0;F0", false);
    const TVantorelEintrag *saved = CreateEintragByQRCode(v, qr.ModellRec, nullptr, nullptr);
    ASSERT_TRUE(saved);
    EXPECT_EQ(saved->SteuererID, -1);
    EXPECT_EQ(saved->OrtID, -1);
    EXPECT_EQ(saved->Modellbezeichnung(), "Segler");
    EXPECT_EQ(v.Eintraege().Count(), 1);
}

TEST_F(QRTextFacade, ExportedCodeFilesAreOwnerOnlyAndImportBack)
{
    QImage picture(29, 29, QImage::Format_ARGB32);
    QRCodeToBitmap("x", picture);
    const QString text = CreateFtpQrText(Zugang(), false, ";;;;;;");
    // An empty file name gives the default QLV_FTP_Qr_Code pair. Each call writes a picture and a
    // text file under Export.
    v.ExportFtpQrCode(picture, text, false, "");
    v.ExportFtpQrCode(picture, "Gelaende#Wiese;;;Dorf;;;", false, "Gelaende_QRCode.png");
    for (const char *name : {"QLV_FTP_Qr_Code.png", "QLV_FTP_Qr_Code.txt", "Gelaende_QRCode.png",
                             "Gelaende_QRCode.txt"}) {
        SCOPED_TRACE(name);
        // Every exported file must be readable and writable by its owner only.
        EXPECT_EQ(QFile::permissions(dir.File(QString("Export/") + name)),
                  QFile::ReadOwner | QFile::WriteOwner | QFile::ReadUser | QFile::WriteUser);
    }
    EXPECT_EQ(ReadQRTextFile(dir.File("Export/QLV_FTP_Qr_Code.txt")), text);
    EXPECT_EQ(ReadQRTextFile(dir.File("Export/Gelaende_QRCode.txt")), "Gelaende#Wiese;;;Dorf;;;");

    // A text file split over lines (LF or CR LF) reads as one text.
    ASSERT_TRUE(WriteTestFile(dir.File("zeilen.txt"), "\xEF\xBB\xBFQXV_FtpQR#ab\r\ncd\nef\r\n"));
    EXPECT_EQ(ReadQRTextFile(dir.File("zeilen.txt")), "QXV_FtpQR#abcdef");
    // A missing file makes ReadQRTextFile throw, unlike the import below.
    EXPECT_THROW(ReadQRTextFile(dir.File("fehlt.txt")), std::runtime_error);
}

// The import takes only server-access text files. A site text file is refused with a message, and
// a missing file gives one message starting with "Fehler: " instead of throwing; both return an
// empty text.
TEST_F(QRTextFacade, OnlyServerAccessTextFilesAreImported)
{
    const QString text = CreateFtpQrText(Zugang(), false, ";;;;;;");
    v.ExportFtpQrCode(QImage(5, 5, QImage::Format_ARGB32), text, false, "");
    v.ExportFtpQrCode(QImage(5, 5, QImage::Format_ARGB32), "Gelaende#Wiese;;;Dorf;;;", false,
                      "Gelaende_QRCode.png");
    EXPECT_EQ(ImportFtpQRTextFile(dir.File("Export/QLV_FTP_Qr_Code.txt")), text);
    EXPECT_TRUE(dialogs.Messages().isEmpty());

    EXPECT_EQ(ImportFtpQRTextFile(dir.File("Export/Gelaende_QRCode.txt")), QString());
    EXPECT_EQ(dialogs.Messages(), QStringList{"Unbekannte Datei, Vorgang abgebrochen!"});

    dialogs.Clear();
    EXPECT_EQ(ImportFtpQRTextFile(dir.File("fehlt.txt")), QString());
    ASSERT_EQ(dialogs.Messages().size(), 1);
    EXPECT_TRUE(dialogs.Messages().at(0).startsWith("Fehler: "))
        << dialogs.Messages().at(0).toStdString();
}

} // namespace
