// The facade's record of uploads that have not reached the club's server yet:
// noting an upload before it starts, and the background run that takes up
// every noted upload, each into the day folder of its own day, striking what
// arrived.
#include "VantorelObjects.h"

#include "FtpTransport.h"

#include <QSet>

bool TVantorel::NotePendingUpload(const TExportEinstRec &request, int zugangOrtId)
{
    TPendingUpload note = TPendingUpload::FromRequest(request, zugangOrtId, FormatDayText(Now()));
    return TPendingUploads(AppPath()).Note(note);
}

bool TVantorel::HasPendingUploads() const
{
    return !TPendingUploads(AppPath()).IsEmpty();
}

std::vector<TPendingRun> TVantorel::PlanPendingUploads(const QList<TPendingUpload> &unnoted)
{
    std::vector<TPendingRun> runs;
    for (const TPendingUpload &note : TPendingUploads(AppPath()).Notes() + unnoted) {
        TExportEinstRec ex = note.Request();
        TExportPlan plan;
        if (!note.gastServer.isEmpty()) {
            // A guest's entries belong to the server that hosted him that
            // day: only the same guest access, still valid, takes them.
            if (!GetFtpDaten(ex.FtpRec, note.zugangOrtId, false) || !ex.FtpRec.istGastZugang() ||
                ServerDigest(ex.FtpRec) != note.gastServer)
                continue;
            plan = PlanExport(ex);
        } else {
            // The club's entries go to the club's server, never to a guest
            // access that happens to be valid today.
            const bool found = GetVereinsFtpDaten(ex.FtpRec, note.zugangOrtId);
            plan = PlanExport(ex, true);
            if (!found && !plan.siteBySite)
                continue;
        }
        if (plan.siteBySite && plan.sites.empty())
            continue; // no site has access any more
        plan.dayFolder = note.dayFolder;
        runs.push_back({note, std::move(plan)});
    }
    return runs;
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
        // Every site of the note must have arrived, or had nothing to carry.
        bool delivered = true;
        for (const TExportEinstRec &ex : requests) {
            const QString server = ServerDigest(ex.FtpRec);
            if (failedServers.contains(server)) {
                delivered = false;
                continue;
            }
            switch (ExportAndUpload(exporter, ex, cancel, run.plan.dayFolder, failed)) {
            case TUploadStep::NothingToCarry:
                break;
            case TUploadStep::NotWritten:
                delivered = false;
                break;
            case TUploadStep::Uploaded:
                exported = true;
                break;
            case TUploadStep::UploadFailed:
                exported = true;
                failedServers.insert(server);
                delivered = false;
                break;
            }
        }
        if (delivered)
            record.Strike(run.note);
    }
    resultRec.resultStr = UploadOutcome(failed, exported);
}
