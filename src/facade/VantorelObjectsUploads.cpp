// The facade's record of uploads that have not reached the club's server yet:
// noting an upload before it starts, and the background run that takes up
// every noted upload, each into the day folder of its own day, striking what
// arrived.
#include "VantorelObjects.h"

#include "FtpTransport.h"

#include <QSet>

bool TVantorel::NotePendingUpload(const TExportEinstRec &request, int zugangOrtId,
                                  const QString &dayFolder)
{
    TPendingUpload note = TPendingUpload::FromRequest(
        request, zugangOrtId, dayFolder.isEmpty() ? FormatDayText(Now()) : dayFolder);
    return TPendingUploads(AppPath()).Note(note);
}

bool TVantorel::HasPendingUploads() const
{
    return !TPendingUploads(AppPath()).IsEmpty();
}

namespace {

// How long a note waits for an access that could take it (the access deleted,
// a guest code expired) before it goes: long enough for access entered
// again after a server's move or a reinstallation.
constexpr qint64 kDaysWithoutAccess = 30;

bool WithoutAccessTooLong(const TPendingUpload &note)
{
    const QDate asked = note.AskedOn();
    return !asked.isValid() || asked.daysTo(DateTimeToQDate(Now())) > kDaysWithoutAccess;
}

} // namespace

std::vector<TPendingRun> TVantorel::PlanPendingUploads(const QList<TPendingUpload> &unnoted)
{
    TPendingUploads record(AppPath());
    std::vector<TPendingRun> runs;
    for (const TPendingUpload &note : record.Notes() + unnoted) {
        std::optional<TExportPlan> plan = PlanPendingUpload(note);
        if (!plan) {
            if (note.seq > 0 && WithoutAccessTooLong(note))
                record.Strike(note);
            continue;
        }
        plan->dayFolder = note.dayFolder;
        // A site that received this request already is not sent it again.
        std::erase_if(plan->sites, [&note](const TExportEinstRec &site) {
            return note.deliveredSites.contains(site.FilterOrtId);
        });
        runs.push_back({note, std::move(*plan)});
    }
    return runs;
}

std::optional<TExportPlan> TVantorel::PlanPendingUpload(const TPendingUpload &note)
{
    TExportEinstRec ex = note.Request();
    if (!note.gastServer.isEmpty()) {
        // A guest's entries belong to the server that hosted him that day:
        // only the same guest access, still valid, takes them.
        if (!GetFtpDaten(ex.FtpRec, note.zugangOrtId, false) || !ex.FtpRec.istGastZugang() ||
            ServerDigest(ex.FtpRec) != note.gastServer)
            return std::nullopt;
        return PlanExport(ex);
    }
    // The club's entries go to the club's server, never to a guest access
    // that happens to be valid today.
    const bool found = GetVereinsFtpDaten(ex.FtpRec, note.zugangOrtId);
    TExportPlan plan = PlanExport(ex, true);
    if (!found && !plan.siteBySite)
        return std::nullopt;
    if (plan.siteBySite && plan.sites.empty())
        return std::nullopt; // no site has access any more
    return plan;
}

void TVantorel::RunPendingUploads(const std::vector<TPendingRun> &runs, TExportResultRec &resultRec,
                                  const TFtpCancelToken &cancel)
{
    resultRec.Init();
    TVantorelExporter exporter(PdfPath(), ExportPath());
    TPendingUploads record(AppPath());
    QStringList &failed = resultRec.Fehler;
    // A server that failed once in this run costs its time limit once: the
    // notes for it wait for the next run.
    QSet<QString> failedServers;
    bool exported = false;
    for (const TPendingRun &run : runs) {
        if (IsCancelled(cancel)) {
            AddFailureOnce(failed, TransferCancelled().Message());
            break;
        }
        const std::vector<TExportEinstRec> requests =
            run.plan.siteBySite ? run.plan.sites : std::vector<TExportEinstRec>{run.plan.request};
        // Every site of the note must have arrived, or had nothing to carry;
        // one site by one, what arrived is struck at once.
        bool delivered = true;
        for (const TExportEinstRec &ex : requests) {
            const QString server = ServerDigest(ex.FtpRec);
            if (failedServers.contains(server)) {
                delivered = false;
                continue;
            }
            bool arrived = false;
            switch (ExportAndUpload(exporter, ex, cancel, run.plan.dayFolder, failed)) {
            case TUploadStep::NothingToCarry:
                arrived = true;
                break;
            case TUploadStep::NotWritten:
                break;
            case TUploadStep::Uploaded:
                exported = true;
                arrived = true;
                break;
            case TUploadStep::UploadFailed:
                exported = true;
                failedServers.insert(server);
                break;
            }
            if (arrived && run.plan.siteBySite)
                record.StrikeSite(run.note, ex.FilterOrtId);
            delivered = delivered && arrived;
        }
        if (delivered)
            record.Strike(run.note);
    }
    resultRec.resultStr = UploadOutcome(failed, exported);
}
