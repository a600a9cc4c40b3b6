/*
 * Reads the command line for batch runs and judges their outcome. The first argument picks the run
 * and the following ones give a date period. An import counts as failed when it did not finish or
 * when its protocol holds a known error text. TMeldungsZaehler puts a counting service in place of
 * the current dialog service for as long as it lives. It passes every call on to the service it
 * replaced.
 */
#include "BatchMode.h"

#include "SprachenLib.h"

namespace {

const QString kMonat = QStringLiteral("-monat");

} // namespace

TBatchArt GetBatchArt(const QStringList &arguments)
{
    if (arguments.isEmpty())
        return TBatchArt::None;
    const QString first = arguments.first().toLower();
    if (first == QLatin1String("-pdf"))
        return TBatchArt::Pdf;
    if (first == QLatin1String("-csv"))
        return TBatchArt::Csv;
    if (first == QLatin1String("-qlv"))
        return TBatchArt::Qlv;
    if (first == QLatin1String("-ftpimport"))
        return TBatchArt::FtpImport;
    return TBatchArt::None;
}

TBatchArt GetBatchArt(int argc, char **argv)
{
    // argv[0] is the program name, so without argv[1] there is no run.
    if (argc < 2)
        return TBatchArt::None;
    return GetBatchArt(QStringList{QString::fromLocal8Bit(argv[1])});
}

TBatchZeitraum GetBatchZeitraum(const QStringList &arguments, TDateTime heute)
{
    TBatchZeitraum z{DateOf(heute), DateOf(heute)};
    if (arguments.size() < 2)
        return z;
    if (arguments.at(1).compare(kMonat, Qt::CaseInsensitive) == 0) {
        int year = 0, month = 0, day = 0;
        DecodeDate(heute, year, month, day);
        z.von = EncodeDate(year, month, 1);
        // The month's first day plus one month, minus one day, is the month's last day: for any
        // day in month m, the period runs from the 1st of m to the day before the 1st of m+1.
        z.bis = IncMonth(z.von) - 1;
        return z;
    }
    const std::optional<TDateTime> first = TryStrToDate(arguments.at(1).trimmed());
    if (!first)
        return z;
    z.von = z.bis = DateOf(*first);
    if (arguments.size() < 3)
        return z;
    const std::optional<TDateTime> second = TryStrToDate(arguments.at(2).trimmed());
    // A second argument that is not a date, or that is the same day as the first, leaves the
    // one-day period.
    if (!second || SameDay(*second, z.von))
        return z;
    // Only one end moves. If the first date is the 10th and the second is the 3rd, von becomes the
    // 3rd and bis stays the 10th.
    if (DateOf(*second) > z.von)
        z.bis = DateOf(*second);
    else
        z.von = DateOf(*second);
    return z;
}

bool ImportProtokollHatFehler(const TImportRec &rec)
{
    // An unfinished run is an error whatever its protocol says.
    if (!rec.Fertig)
        return true;
    // The run's own error lines, the importer's rejection of a file, and a
    // file left for the next run because it could not be read.
    const QString marks[] = {
        TranslateStr(QStringLiteral("Fehler beim Import:")),
        TranslateStr(QStringLiteral("Fehler beim Datei verschieben:")),
        TranslateStr(QStringLiteral("Fehler beim Entpacken:")),
        TranslateStr(QStringLiteral("ist keine Vantoreldatei")),
        TranslateStr(QStringLiteral(
            "Datei konnte nicht gelesen werden, sie bleibt für den nächsten Import liegen:")),
    };
    // A mark found anywhere inside any CRLF-separated line counts as an error. The marks are
    // translated so they match the protocol's language.
    for (const QString &line : rec.Protokoll.split(QStringLiteral("\r\n")))
        for (const QString &mark : marks)
            if (line.contains(mark))
                return true;
    return false;
}

// --- the counting service -------------------------------------------------------

class TMeldungsZaehler::TService : public DialogService {
public:
    std::unique_ptr<DialogService> fInner;
    int fAnzahl = 0;

    // With no earlier service, calls go to a message-box service owned by this object.
    DialogService &Inner() const { return fInner ? *fInner : *fallback; }
    void ShowMessage(const QString &text) override
    {
        ++fAnzahl;
        Inner().ShowMessage(text);
    }
    void ShowError(const QString &text) override
    {
        ++fAnzahl;
        Inner().ShowError(text);
    }
    void ShowToast(const QString &text) override
    {
        ++fAnzahl;
        Inner().ShowToast(text);
    }
    // Questions, text input and file choices are passed on but not counted.
    void AskQuestion(const QString &text, QMessageBox::Icon icon, QMessageBox::StandardButton defaultButton,
                     TCloseProc onClose) override
    {
        Inner().AskQuestion(text, icon, defaultButton, std::move(onClose));
    }
    void InputText(const QString &caption, const QString &prompt, const QString &value,
                   TInputCloseProc onClose) override
    {
        Inner().InputText(caption, prompt, value, std::move(onClose));
    }
    void ChooseOpenFile(const QString &title, const QString &startFolder, const QString &filter,
                        TChoiceProc closed) override
    {
        Inner().ChooseOpenFile(title, startFolder, filter, std::move(closed));
    }
    void ChooseFolder(const QString &title, const QString &startFolder, TChoiceProc closed) override
    {
        Inner().ChooseFolder(title, startFolder, std::move(closed));
    }
    std::unique_ptr<DialogService> fallback = std::make_unique<MessageBoxDialogService>();
};

TMeldungsZaehler::TMeldungsZaehler()
{
    auto service = std::make_unique<TService>();
    // The raw pointer is kept before ownership moves into the service slot. Replace hands back the
    // earlier service, and this object forwards to it.
    fService = service.get();
    fService->fInner = DialogService::Replace(std::move(service));
}

// The earlier service goes back into the slot. The counter, handed back from the slot, is dropped.
TMeldungsZaehler::~TMeldungsZaehler() { DialogService::Replace(std::move(fService->fInner)); }

int TMeldungsZaehler::Anzahl() const { return fService->fAnzahl; }
