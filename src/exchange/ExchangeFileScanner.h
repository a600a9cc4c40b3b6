// A quick reading of exchange files in the plain form the writer gives them:
// the UTF-8 bytes are scanned as they are, without a general XML reader, and
// the entries' column texts come out as UTF-8. Whatever lies outside that
// form (another encoding, a document type, comments, processing
// instructions, namespace prefixes, names beyond ASCII, text beside the
// entries, an entry of some megabytes, anything not well-formed) is left to
// the full reader: the scan gives up there, and the entries it handed over
// before are the ones the full reader gives first.
#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QStringView>

#include <array>
#include <functional>
#include <optional>

class QIODevice;

// The elements an entry is filled from, in the order the fields are set.
enum ExchangeColumn {
    cPilotenName,
    cStart,
    cEnde,
    cModellbezeichnung,
    cModellTypCodes,
    cMotorTypCodes,
    cGewichtsklassen,
    cAufstiegsort,
    cFrequenzCodes,
    cKanal,
    cNotizen,
    cIstFlugleiter,
    cHatSchulungsnachweis,
    cUnterschrift,
    kExchangeColumnCount
};

// The exact name, as element names are compared; -1 for one not read.
int ExchangeColumnOf(QStringView name);
int ExchangeColumnOf(QByteArrayView name);

// For each column the UTF-8 text of the first direct child element of that
// name below an entry element, as the full reader takes it (all text and
// CDATA inside, references resolved, line ends as LF, text of blanks only
// between the markup left out); none when the entry has no such element.
using ScannedTexts = std::array<std::optional<QByteArray>, kExchangeColumnCount>;

class ExchangeFileScanner {
  public:
    enum class Outcome {
        Read,    // the whole file, well-formed, with our root
        Stopped, // the sink asked to stop
        GaveUp,  // outside the plain form: for the full reader
    };
    // Takes each entry's texts as soon as the entry is complete; false stops.
    using Sink = std::function<bool(const ScannedTexts &)>;

    // Reads the device from where it stands.
    explicit ExchangeFileScanner(QIODevice &device) : fDevice(device) {}

    Outcome Scan(const Sink &sink);

  private:
    // Drops the bytes before keepFrom and appends what the device gives;
    // the bytes read, 0 at the end, -1 for an error.
    qint64 ReadMore(qsizetype keepFrom);

    QIODevice &fDevice;
    QByteArray fBuffer;
};
