// The importer object (folders, period, protocol) and the reading of a QLV
// exchange file into logbook entries.
#include "VantorelExImportLib.h"

#include "ExchangeFileScanner.h"
#include "FormatSettings.h"
#include "SprachenLib.h"
#include "TextUtils.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QXmlStreamReader>

#include <array>
#include <condition_variable>
#include <exception>
#include <functional>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <thread>
#include <utility>
#include <vector>

namespace {

// For each column the text of the first direct child element of that name
// below an entry element (all text and CDATA inside it, nested elements
// included); none when the entry has no such element.
using EntryTexts = std::array<std::optional<QString>, kExchangeColumnCount>;

// "True" as the writer spells it, "Wahr" from writers with German Boolean
// texts. Nothing is trimmed: " true" is not a truth.
bool ReadXmlBoolean(const std::optional<QString> &text)
{
    if (!text)
        return false;
    const QString lower = text->toLower();
    return lower == u"true" || lower == u"wahr";
}

// The writer uses the writing machine's settings, so a peer with the same
// settings reads the dates back at once. The US form catches files from
// machines with English settings; their AM/PM may be preceded by a no-break
// space of either width.
TDateTime ReadXmlDateTime(const QString &text)
{
    if (const auto value = TryStrToDateTime(text, FormatSettings::Current()))
        return *value;
    QString usText = text;
    usText.replace(QChar(0x202F), u' ').replace(QChar(0x00A0), u' ');
    if (const auto value = TryStrToDateTime(TrimControls(usText), FormatSettings::US()))
        return *value;
    return 0;
}

// Base64 with the strictness of Qt's decoder; the usual form (whole groups
// of four, padding only at the end) is decoded here by table, several times
// faster, any other form by Qt's decoder, which judges it. Empty for text
// that is not Base64.
QByteArray DecodeBase64(QByteArray ascii)
{
    static constexpr std::array<signed char, 256> kValues = [] {
        std::array<signed char, 256> values{};
        values.fill(-1);
        const char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
        for (int i = 0; i < 64; ++i)
            values[size_t(uchar(alphabet[i]))] = static_cast<signed char>(i);
        return values;
    }();
    const qsizetype size = ascii.size();
    const auto *in = reinterpret_cast<const uchar *>(ascii.constData());
    const qsizetype padding = size < 4 || in[size - 1] != '=' ? 0 : in[size - 2] == '=' ? 2 : 1;
    const qsizetype digits = size - padding;
    bool usual = size > 0 && size % 4 == 0;
    for (qsizetype i = 0; usual && i < digits; ++i)
        usual = kValues[in[i]] >= 0;
    if (!usual) {
        auto result = QByteArray::fromBase64Encoding(std::move(ascii),
                                                     QByteArray::AbortOnBase64DecodingErrors);
        if (result.decodingStatus != QByteArray::Base64DecodingStatus::Ok)
            return {};
        return std::move(result.decoded);
    }
    QByteArray decoded(digits * 3 / 4, Qt::Uninitialized);
    auto *out = reinterpret_cast<uchar *>(decoded.data());
    quint32 bits = 0;
    int count = 0;
    for (qsizetype i = 0; i < digits; ++i) {
        bits = (bits << 6) | quint32(kValues[in[i]]);
        if (++count == 4) {
            *out++ = uchar(bits >> 16);
            *out++ = uchar(bits >> 8);
            *out++ = uchar(bits);
            bits = 0;
            count = 0;
        }
    }
    if (count == 3) { // one padding character: two bytes
        *out++ = uchar(bits >> 10);
        *out++ = uchar(bits >> 2);
    } else if (count == 2) { // two padding characters: one byte
        *out++ = uchar(bits >> 4);
    }
    return decoded;
}

uint CodeOf(QChar c)
{
    return c.unicode();
}

uint CodeOf(char c)
{
    return uchar(c);
}

// MIME Base64 with its line breaks. A text that is not Base64 through and
// through gives no signature rather than a damaged picture. The characters
// are QChar (the token reader's text) or UTF-8 bytes (the quick scan's), in
// which any character beyond ASCII has bytes above 0x7F.
template <typename Text> QByteArray ReadXmlSignature(const Text &text)
{
    QByteArray ascii(text.size(), Qt::Uninitialized);
    char *out = ascii.data();
    for (const auto c : text) {
        const uint code = CodeOf(c);
        if (code <= 0x20)
            continue; // line breaks and blanks between the characters
        if (code > 0x7F)
            return {};
        *out++ = char(code);
    }
    ascii.truncate(out - ascii.data());
    return DecodeBase64(std::move(ascii));
}

// Only the fields that travel; ids, the imported flag and the validity flag
// never come from the file. A missing element leaves the field as created.
void FillEntry(TVantorelEintrag &entry, const EntryTexts &texts)
{
    const auto text = [&texts](ExchangeColumn column) -> const std::optional<QString> & {
        return texts[size_t(column)];
    };
    if (const auto &t = text(cPilotenName))
        entry.Pilot = *t;
    if (const auto &t = text(cStart))
        entry.Start = ReadXmlDateTime(*t);
    if (const auto &t = text(cEnde))
        entry.Ende = ReadXmlDateTime(*t);
    if (const auto &t = text(cModellbezeichnung))
        entry.SetModellbezeichnung(*t);
    if (const auto &t = text(cModellTypCodes))
        entry.ModellTypCodes = StrToModellTypCodes(*t);
    if (const auto &t = text(cMotorTypCodes))
        entry.MotorTypCodes = StrToMotorTypCodes(*t);
    if (const auto &t = text(cGewichtsklassen))
        entry.GewichtsCodes = StrToGewichtsCodes(*t);
    if (const auto &t = text(cAufstiegsort))
        entry.Aufstiegsort = *t;
    if (const auto &t = text(cFrequenzCodes))
        entry.FrequenzCodes = StrToFrequenzCodes(*t);
    if (const auto &t = text(cKanal))
        entry.Kanal = *t;
    if (const auto &t = text(cNotizen); t && !t->isEmpty())
        entry.Notizen = *t;
    entry.istFlugleiter = ReadXmlBoolean(text(cIstFlugleiter));
    entry.hatSchulungsnachweis = ReadXmlBoolean(text(cHatSchulungsnachweis));
    if (const auto &t = text(cUnterschrift); t && !t->isEmpty())
        entry.Unterschrift = ReadXmlSignature(QStringView(*t));
}

// The entry from the quick reading's texts: the signature straight from its
// bytes, the other texts as the full reader gives them (present ones never
// null, a leading U+FEFF kept).
void FillEntry(TVantorelEintrag &entry, const ScannedTexts &utf8)
{
    EntryTexts texts;
    for (size_t i = 0; i < texts.size(); ++i) {
        if (i != size_t(cUnterschrift) && utf8[i])
            texts[i] = utf8[i]->isEmpty() ? QStringLiteral("") : Utf8Text(*utf8[i]);
    }
    FillEntry(entry, texts);
    if (const auto &signature = utf8[cUnterschrift]; signature && !signature->isEmpty())
        entry.Unterschrift = ReadXmlSignature(QByteArrayView(*signature));
}

// Takes each entry as soon as it is complete; false stops the reading.
using EntrySink = std::function<bool(std::unique_ptr<TVantorelEintrag>)>;

// Reads an exchange file in one pass, token by token, and sees it as the XML
// layer's document tree would: text of blanks only is no node, every other
// node directly below the root (element, text, CDATA, comment, processing
// instruction, entity reference) is a child, and an element's text is all
// text and CDATA inside it. Only the entries' texts are kept, so a big file
// never lives in memory as a tree. A file that is not well-formed gives the
// tree builder's message and position.
class ExchangeFileReader {
  public:
    explicit ExchangeFileReader(QIODevice &file) : fReader(&file)
    {
        fReader.setNamespaceProcessing(false); // names are compared as written
    }

    // Reads the whole file; the entries go to the sink, in document order,
    // only when the root is ours. False when the file is not well-formed (see
    // ErrorText) or the sink stopped the reading: entries handed over before
    // count only when it is true.
    //
    // A file in the writer's plain form is read by the quick scan. Where the
    // scan gives up the file is read again from its start, token by token,
    // and the entries the scan handed over already are not handed over again
    // (the two readings agree on them).
    bool Read(const EntrySink &sink)
    {
        fSink = &sink;
        QIODevice &device = *fReader.device();
        const ExchangeFileScanner::Outcome scanned =
            ExchangeFileScanner(device).Scan([this](const ScannedTexts &texts) {
                auto entry = std::make_unique<TVantorelEintrag>(true);
                FillEntry(*entry, texts);
                ++fAlreadyHandedOver;
                return (*fSink)(std::move(entry));
            });
        if (scanned == ExchangeFileScanner::Outcome::Read) {
            fVantorelRoot = true;
            return true;
        }
        if (scanned == ExchangeFileScanner::Outcome::Stopped)
            return false;
        if (!device.seek(0))
            throw EFileReadError(device.errorString().toStdString());
        return ReadProlog() && ReadBody();
    }

    bool HasVantorelRoot() const { return fVantorelRoot; }
    QString ErrorText() const
    {
        return TranslateStr(QStringLiteral("%1 (Zeile %2, Spalte %3)"))
            .arg(fError, QString::number(fErrorLine), QString::number(fErrorColumn));
    }

  private:
    static QString Tr(const char *text) { return QCoreApplication::translate("QDomParser", text); }

    bool Fail(const QString &message)
    {
        fError = message;
        fErrorLine = fReader.lineNumber();
        fErrorColumn = fReader.columnNumber();
        return false;
    }

    // Up to the first token of the root element.
    bool ReadProlog()
    {
        bool dtdSeen = false;
        while (!fReader.atEnd()) {
            fReader.readNext();
            if (fReader.hasError())
                return Fail(fReader.errorString());
            switch (fReader.tokenType()) {
            case QXmlStreamReader::StartDocument:
            case QXmlStreamReader::Comment:
            case QXmlStreamReader::ProcessingInstruction:
                break;
            case QXmlStreamReader::DTD:
                if (dtdSeen)
                    return Fail(Tr("Multiple DTD sections are not allowed"));
                dtdSeen = true;
                break;
            default:
                return true;
            }
        }
        return true;
    }

    bool ReadBody()
    {
        while (!fReader.atEnd() && !fReader.hasError() && !fStopped) {
            switch (fReader.tokenType()) {
            case QXmlStreamReader::StartElement:
                StartElement();
                break;
            case QXmlStreamReader::EndElement:
                if (fDepth == 0)
                    return Fail(Tr("Unexpected end element '%1'").arg(fReader.name()));
                EndElement();
                break;
            case QXmlStreamReader::Characters:
                if (IsSpacingOnly())
                    break;
                if (fDepth == 0) // text beside the root
                    return Fail(Tr("Error occurred while processing the element content"));
                if (fDepth == 1)
                    EntryWithoutElement();
                else if (fColumn >= 0)
                    fText.append(fReader.text());
                break;
            case QXmlStreamReader::Comment:
            case QXmlStreamReader::ProcessingInstruction:
            case QXmlStreamReader::EntityReference:
                if (fDepth == 1)
                    EntryWithoutElement();
                break;
            default:
                return Fail(Tr("Unexpected token"));
            }
            fReader.readNext();
        }
        if (fStopped)
            return false;
        if (fReader.hasError())
            return Fail(fReader.errorString());
        if (fDepth != 0)
            return Fail(Tr("Tag mismatch"));
        return true;
    }

    // Text of blanks only between the elements is no node; a CDATA section
    // always is, even an empty one.
    bool IsSpacingOnly() const
    {
        return !fReader.isCDATA() && (fReader.isWhitespace() || fReader.text().trimmed().isEmpty());
    }

    void StartElement()
    {
        if (fDepth == 0 && !fRootSeen) {
            // The name without a namespace prefix; writers of other kinds
            // may spell our root in any case.
            fRootSeen = true;
            const QStringView name = fReader.qualifiedName();
            fVantorelRoot = name.mid(name.lastIndexOf(u':') + 1)
                                .compare(QLatin1String("Vantorel"), Qt::CaseInsensitive) == 0;
        } else if (fDepth == 1) {
            ChildOfRoot();
            fInEntry = fVantorelRoot;
            fTexts = {};
        } else if (fDepth == 2 && fInEntry) {
            const int column = ExchangeColumnOf(fReader.qualifiedName());
            if (column >= 0 && !fTexts[size_t(column)]) {
                fColumn = column;
                fText = QStringLiteral("");
            }
        }
        ++fDepth;
    }

    void EndElement()
    {
        --fDepth;
        if (fDepth == 2 && fColumn >= 0) {
            fTexts[size_t(fColumn)] = std::exchange(fText, QString());
            fColumn = -1;
        } else if (fDepth == 1 && fInEntry) {
            FillEntry(*fEntry, fTexts);
            fInEntry = false;
            HandOver();
        }
    }

    // Every child of the root yields an entry, whatever its name or kind:
    // the writer puts only Eintrag elements below the root.
    void ChildOfRoot()
    {
        if (fVantorelRoot)
            fEntry = std::make_unique<TVantorelEintrag>(true);
    }

    // A child that is no element: an entry as created.
    void EntryWithoutElement()
    {
        ChildOfRoot();
        HandOver();
    }

    void HandOver()
    {
        if (fEntry && fAlreadyHandedOver > 0) {
            fEntry.reset();
            --fAlreadyHandedOver;
        } else if (fEntry && !(*fSink)(std::move(fEntry))) {
            fStopped = true;
        }
    }

    QXmlStreamReader fReader;
    const EntrySink *fSink = nullptr;
    qsizetype fAlreadyHandedOver = 0; // by the quick scan
    bool fStopped = false;
    int fDepth = 0; // open elements
    bool fRootSeen = false;
    bool fVantorelRoot = false;
    bool fInEntry = false; // inside an element child of our root
    std::unique_ptr<TVantorelEintrag> fEntry; // the child of the root being read
    EntryTexts fTexts;
    int fColumn = -1; // the column element being read, -1 none
    QString fText;
    QString fError;
    qint64 fErrorLine = 0;
    qint64 fErrorColumn = 0;
};

// Raises for a file that could not be read whole (an EFileReadError: its
// content is not judged) or is not well-formed; false for a file whose root
// is not ours.
bool CheckRead(const QString &fileName, const QFile &file, bool wellFormed,
               const ExchangeFileReader &reader)
{
    if (file.error() != QFileDevice::NoError)
        RaiseReadError(fileName, file.errorString());
    if (!wellFormed)
        RaiseFileError(fileName, reader.ErrorText());
    return reader.HasVantorelRoot();
}

void OpenForReading(QFile &file)
{
    if (!file.open(QIODevice::ReadOnly))
        RaiseReadError(file.fileName(), file.errorString());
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

void TVantorelImporter::NoVantorelFile(const QString &fileName)
{
    AddProtokoll(QStringLiteral("%1 ").arg(QFileInfo(fileName).fileName()) +
                 TranslateStr(QStringLiteral("ist keine Vantoreldatei")));
}

std::unique_ptr<TListOfEintraege> TVantorelImporter::DoXMLImport(const QString &fileName)
{
    // The whole file is read before any entry is handed out: a file that
    // breaks off at its end gives no entries at all.
    auto entries = std::make_unique<TListOfEintraege>();
    QFile file(fileName);
    OpenForReading(file);
    ExchangeFileReader reader(file);
    const bool wellFormed = reader.Read([&entries](std::unique_ptr<TVantorelEintrag> entry) {
        entries->Add(std::move(entry));
        return true;
    });
    if (!CheckRead(fileName, file, wellFormed, reader))
        NoVantorelFile(fileName); // and no entries
    return entries;
}

std::unique_ptr<TXmlImportStream> TVantorelImporter::StartXMLImport(const QString &fileName)
{
    return std::unique_ptr<TXmlImportStream>(new TXmlImportStream(*this, fileName));
}

// --- TXmlImportStream -------------------------------------------------------------

// What the reading thread shares with the taker; all but the file and the
// reader under the mutex. The file and the reader belong to the thread until
// it ends.
struct TXmlImportStream::Reading {
    explicit Reading(const QString &fileName) : file(fileName)
    {
        OpenForReading(file);
        reader.emplace(file);
    }

    // Entries go over in batches: one lock and one wake-up per entry cost
    // the reading a good part of its time.
    static constexpr size_t kBatch = 64;

    void Run()
    {
        bool result = false;
        std::exception_ptr error;
        std::vector<std::unique_ptr<TVantorelEintrag>> batch;
        try {
            result = reader->Read([this, &batch](std::unique_ptr<TVantorelEintrag> entry) {
                batch.push_back(std::move(entry));
                return batch.size() < kBatch || HandOver(batch);
            });
        } catch (...) {
            error = std::current_exception();
        }
        HandOver(batch);
        const std::lock_guard<std::mutex> lock(mutex);
        wellFormed = result;
        failure = error;
        done = true;
        ready.notify_one();
    }

    // False when the taker has stopped the reading.
    bool HandOver(std::vector<std::unique_ptr<TVantorelEintrag>> &batch)
    {
        const std::lock_guard<std::mutex> lock(mutex);
        for (auto &entry : batch)
            handedOver.push_back(std::move(entry));
        count += qsizetype(batch.size());
        batch.clear();
        ready.notify_one();
        return !stop;
    }

    QFile file;
    std::optional<ExchangeFileReader> reader;
    std::thread thread;
    mutable std::mutex mutex;
    std::condition_variable ready;
    std::deque<std::unique_ptr<TVantorelEintrag>> handedOver;
    qsizetype count = 0;
    bool stop = false;
    bool done = false;
    bool wellFormed = false;
    std::exception_ptr failure;
};

TXmlImportStream::TXmlImportStream(TVantorelImporter &importer, const QString &fileName)
    : fImporter(importer), fFileName(fileName), fReading(std::make_unique<Reading>(fileName))
{
    fReading->thread = std::thread([reading = fReading.get()] { reading->Run(); });
}

TXmlImportStream::~TXmlImportStream()
{
    {
        const std::lock_guard<std::mutex> lock(fReading->mutex);
        fReading->stop = true;
    }
    if (fReading->thread.joinable())
        fReading->thread.join();
}

std::unique_ptr<TVantorelEintrag> TXmlImportStream::Next()
{
    if (fTaken.empty()) {
        // All that is there at once: the reading is not held up entry by entry.
        std::unique_lock<std::mutex> lock(fReading->mutex);
        fReading->ready.wait(lock, [this] { return !fReading->handedOver.empty() || fReading->done; });
        fTaken.swap(fReading->handedOver);
    }
    if (fTaken.empty())
        return nullptr;
    std::unique_ptr<TVantorelEintrag> entry = std::move(fTaken.front());
    fTaken.pop_front();
    return entry;
}

bool TXmlImportStream::IsRead() const
{
    const std::lock_guard<std::mutex> lock(fReading->mutex);
    return fReading->done;
}

qsizetype TXmlImportStream::Finish()
{
    if (fReading->thread.joinable())
        fReading->thread.join();
    if (fReading->failure)
        std::rethrow_exception(fReading->failure);
    if (!CheckRead(fFileName, fReading->file, fReading->wellFormed, *fReading->reader))
        fImporter.NoVantorelFile(fFileName); // and no entries
    return fReading->count;
}
