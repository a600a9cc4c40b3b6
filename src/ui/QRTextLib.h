// The short texts carried by QR codes: telling their kind, reading their
// fields into records, building the site and server-access texts, and the
// steps of a read text that need only the logbook facade (sites, server
// access, entries). The window dispatches; nothing here touches a widget.
#pragma once

#include "VantorelBasisObjects.h"
#include "VantorelRecords.h"

#include <QChar>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

class TVantorel;

// The key of the server-access text's scrambling, the same where the text is
// built and where it is read; codes made with another key are unreadable.
inline constexpr int kFtpQrScrambleKey = 23;

inline const QString kQrPrefixAbmeldung = QStringLiteral("Abmeldung#");
inline const QString kQrPrefixModell = QStringLiteral("Modell#");
inline const QString kQrPrefixTimer = QStringLiteral("Timer#");
inline const QString kQrPrefixFtp = QStringLiteral("QXV_FtpQR#");
inline const QString kQrPrefixGelaende = QStringLiteral("Gelaende#");

enum class TQRTextArt { Unbekannt, Abmeldung, Modell, Timer, FtpZugang, Gelaende };

// What a QR text asks for, as the dispatcher acts on it.
struct TQRCodeRec {
    TQRTextArt Art = TQRTextArt::Unbekannt;
    // Sign-off, model and timer texts: the read fields; act only when isOk.
    // isTimer is set for a timer text and for a model text read in timer mode.
    TModellRec ModellRec;
    // Site texts: the body's fields; server-access texts: the fields of the
    // unscrambled body.
    QStringList Felder;
};

// A body split at each ";": empty fields count, also one after a final ";";
// an empty body gives no fields.
QStringList SplitQRFelder(const QString &body);

// Reads the first field that begins with the letter and is longer than one
// character into the record; true when at least one value was taken.
bool ReadQRFeld(const QStringList &felder, QChar letter, TModellRec &rec);

// Tells the kind by its case-sensitive prefix and reads the fields. Sign-off,
// model and timer texts come back with isOk and, when ok and without a
// description, the description built from the model types.
TQRCodeRec ReadQRCode(const QString &text, bool isTimerModeActive);

// --- fields a QR text cannot carry ----------------------------------------------

// A field of a text about to be built: its label as its page shows it and
// its text.
struct TQRFeld {
    QString Bezeichnung;
    QString Text;
};

// False for a text holding the field separator ";" or a line break. The
// separator would split the field where the code is read, and a line break
// is dropped when the code's text file is read back. Codes already printed
// and other installations rely on the separator, so it cannot be escaped:
// such a field is refused instead.
bool QRFeldTragbar(const QString &text);

// The translated message that refuses a code for the first field it cannot
// carry, naming that field; empty when every field can be carried.
QString QRFelderPruefen(const QList<TQRFeld> &felder);

// The labelled fields of a server-access text: the five access fields and,
// when a site is given, the site's name, street, postcode and town.
QList<TQRFeld> FtpQrFelder(const TFTPRec &zugang, const TOrt *ort);

// The labelled fields of a site text from the six texts of the site page
// (name, street, postcode, town, latitude, longitude).
QList<TQRFeld> GelaendeQrFelder(const QStringList &texte);

// --- building -------------------------------------------------------------------

// A coordinate as "%2.6f" with the current decimal separator.
QString QRKoordinate(double value);

// The site part of a server-access text: ";" and name (trimmed), street,
// postcode, town, latitude and longitude separated by ";", or ";;;;;;" when
// there is no site or withSite is false.
QString GetGelaendeQRTeil(const TOrt *ort, bool withSite);

// The server-access text "QXV_FtpQR#" + scrambled clear text of the access
// fields (host, user, password, port, directory), today as "dd.mm.yyyy" for a
// guest code or "0", "T"/"F" for FTPS/SFTP, and the site part. Empty while
// any of the five access fields is empty, and when a field or the site part
// cannot be carried (see QRFeldTragbar).
QString CreateFtpQrText(const TFTPRec &zugang, bool gastZugang, const QString &gelaendeTeil);

// The site text "Gelaende#" + the six field texts (name, street, postcode,
// town, latitude, longitude), each trimmed and followed by ";". Empty when a
// field cannot be carried (see QRFeldTragbar).
QString CreateGelaendeQrText(const QStringList &felder);

// --- acting on the logbook --------------------------------------------------------

// Reads a coordinate text ("," or "." as decimal separator; 0 when no number).
using TCoordinateFromText = std::function<double(const QString &)>;

struct TGelaendeQRResult {
    int OrtId = -1;      // -1 when the fields name no site
    bool IstNeu = false; // a new site was saved: the site choices need a refill
};

// The message for a read text whose fields do not fit its kind (a field held
// the separator): nothing of it is taken.
QString QRTextFehlerhaftText();

// Adds the site of the six fields or finds the stored one (and takes its
// valid coordinates); with verbose the toast tells which of the two happened.
// Fields past the six that are not the empty one after the final ";" show
// that a field held the separator: the text is refused with a message and
// no site is made.
TGelaendeQRResult ReadGelaendeQR(TVantorel &vantorel, const QStringList &felder, bool verbose,
                                 const TCoordinateFromText &coordinateFromText);

enum class TFtpQRStatus {
    Gespeichert,    // access stored (or an equal row already was)
    Abgelaufen,     // guest code of a past day: nothing stored
    Unvollstaendig, // host, user, password or port missing: nothing stored
    DatumUnlesbar,  // validity day in no known form: nothing stored
    Fehlerhaft,     // more fields than the form has (a field held ";"): nothing stored
};

struct TFtpQRResult {
    TFtpQRStatus Status = TFtpQRStatus::Unvollstaendig;
    int SelectedFtpOrt = -1; // the server-access selection after storing
    bool NeuesGelaende = false;
    int GelaendeId = -1; // the site the code names, -1 when none
    bool Ok() const { return Status == TFtpQRStatus::Gespeichert; }
};

// Stores the access data of the unscrambled fields; a refusal shows its
// toast and stores nothing (no site either). The site part names the row's
// site; without one the row belongs to selectedFtpOrt. A text of fewer
// fields than the form's thirteen is incomplete, one of more is refused as
// faulty. Never puts a field's content into a message. Database errors are
// raised.
TFtpQRResult ReadFtpQR(TVantorel &vantorel, const QStringList &felder, int selectedFtpOrt,
                       const TCoordinateFromText &coordinateFromText);

// Adds a new entry to the facade's cache and saves it without the duplicate
// check. Returns the saved entry (owned by the cache), or nullptr when the
// save failed; the entry is then taken out of the cache again.
TVantorelEintrag *SaveNewEintrag(TVantorel &vantorel, std::unique_ptr<TVantorelEintrag> eintrag);

// The entry of a model or timer text with the given pilot and site choices
// (either may be none): added to the facade's cache and saved without the
// duplicate check. Returns the saved entry (owned by the cache), or nullptr
// when the save failed (the entry is then taken out of the cache again) or
// no entry may start now (StartNichtMoeglich; told by a toast).
TVantorelEintrag *CreateEintragByQRCode(TVantorel &vantorel, const TModellRec &rec,
                                        const TPilot *selectedPilot, const TOrt *selectedOrt);

// --- text files of the QR page --------------------------------------------------

// The text of a QR text file: UTF-8 lines (a byte-order mark dropped) joined
// with every CR LF removed. Raises std::runtime_error when it cannot be read.
QString ReadQRTextFile(const QString &fileName);

// The server-access text of a QR text file for the dispatcher; empty after
// the toast "Unbekannte Datei, Vorgang abgebrochen!" for any other text, or
// "Fehler:" and the reason when the file cannot be read.
QString ImportFtpQRTextFile(const QString &fileName);
