// The import page and its workers: a server download of new exchange files
// into the import folder, then the import of the folder's files, one after
// the other on the window's worker; and the ways an import is asked for.
#include "VantorelMain.h"

#include "Controls.h"
#include "DelayTimer.h"
#include "DialogService.h"
#include "ExceptionGuard.h"
#include "PageWidgets.h"
#include "PullRefresh.h"
#include "SFTPImporter.h"
#include "ShowFileLib.h"
#include "SprachenLib.h"
#include "Worker.h"

#include <QDateEdit>
#include <QFile>
#include <QGridLayout>
#include <QLabel>
#include <QListView>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

namespace {

constexpr int kImportStartDelayMs = 100;
constexpr int kZurUebersichtDelayMs = 1000;

// A count as a share of its maximum in whole percent, never beyond 0..100;
// 0 when the maximum is unknown.
int Prozent(qint32 count, qint32 max)
{
    if (max < 1)
        return 0;
    return qBound(0, int(double(count) / double(max) * 100.0), 100);
}

// What the page shows the moment a run starts, before its worker reports:
// counters and bars at nought and the protocol's first line, so that the
// last run's end is not taken for this one's while a server is slow to
// answer.
TImportRec ImportBeginn(TSftpMode mode)
{
    TImportRec rec;
    rec.Init();
    if (mode != ftp_None)
        rec.Protokoll = TVantorelImporter::LadeDateienZeile();
    return rec;
}

QLabel *ValueLabel(const QString &name, QWidget *parent)
{
    auto *label = new QLabel(parent); // owned by the parent
    label->setObjectName(name);
    label->setStyleSheet(QStringLiteral("font-weight: bold;"));
    return label;
}

QProgressBar *ImportBar(const QString &name, QWidget *parent)
{
    auto *bar = new QProgressBar(parent); // owned by the parent
    bar->setObjectName(name);
    bar->setRange(0, 100);
    bar->setValue(0);
    bar->setMinimumHeight(28);
    return bar;
}

} // namespace

// --- the page ---------------------------------------------------------------------------

void TVantorelMainDlg::BuildTabImport()
{
    tabImport = AddPage(QStringLiteral("tabImport"), QStringLiteral("Import"));
    auto *layout = new QVBoxLayout(tabImport); // owned by the page
    Label11 = PageTitle(QStringLiteral("Label11"), QStringLiteral("Vantorel Import"), tabImport);
    layout->addWidget(Label11);

    GridPanelLayoutImport = new QWidget(tabImport);
    GridPanelLayoutImport->setObjectName(QStringLiteral("GridPanelLayoutImport"));
    auto *grid = new QGridLayout(GridPanelLayoutImport); // owned by the grid panel
    grid->setContentsMargins(0, 0, 0, 0);
    lbImportVom = ValueLabel(QStringLiteral("lbImportVom"), GridPanelLayoutImport);
    lbImportBis = ValueLabel(QStringLiteral("lbImportBis"), GridPanelLayoutImport);
    lbImportAnzDateien = ValueLabel(QStringLiteral("lbImportAnzDateien"), GridPanelLayoutImport);
    lbImportAnzEintraege = ValueLabel(QStringLiteral("lbImportAnzEintraege"), GridPanelLayoutImport);
    const std::pair<const char *, QLabel *> rows[] = {
        {"Import vom:", lbImportVom},
        {"Import bis:", lbImportBis},
        {"Anzahl Dateien:", lbImportAnzDateien},
        {"Anzahl Einträge:", lbImportAnzEintraege},
    };
    int row = 0;
    for (const auto &[text, value] : rows) {
        auto *caption = new QLabel(QString::fromUtf8(text), GridPanelLayoutImport);
        caption->setObjectName(QStringLiteral("lbTxt") + value->objectName().mid(2));
        grid->addWidget(caption, row, 0);
        grid->addWidget(value, row, 1);
        ++row;
    }
    grid->setColumnStretch(1, 1);
    memImportProtokoll = new QPlainTextEdit(GridPanelLayoutImport);
    memImportProtokoll->setObjectName(QStringLiteral("memImportProtokoll"));
    memImportProtokoll->setReadOnly(true);
    memImportProtokoll->setMinimumHeight(220);
    grid->addWidget(memImportProtokoll, row, 0, 1, 2);
    layout->addWidget(GridPanelLayoutImport, 1);

    ProgressBarImportDateien = ImportBar(QStringLiteral("ProgressBarImportDateien"), tabImport);
    ProgressBarImportEintraege = ImportBar(QStringLiteral("ProgressBarImportEintraege"), tabImport);
    layout->addWidget(ProgressBarImportDateien);
    layout->addWidget(ProgressBarImportEintraege);

    // The list's pull-down; the list is built before the pages that follow it.
    fPullRefresh = new TPullRefresh(lvVantorel); // owned by the list's viewport
    connect(fPullRefresh, &TPullRefresh::pullRefresh, this, guarded([this] { lvVantorelPullRefresh(); }));
}

// The page has no button: showing it starts the run. A run already on its
// way (its start is delayed, or its workers run) is the page's run: it
// takes the latest request and keeps its overlay.
void TVantorelMainDlg::TabImportShown()
{
    fSelectedFtpOrt = -1;
    LayoutNeueImportDaten->hide();
    if (fImportLaeuft)
        return;
    fImportLaeuft = true;
    fImportSperre = ShowSperrLayout();
    const QPointer<TVantorelMainDlg> self(this);
    GetDelayTimerList().CreateTimer(kImportStartDelayMs, this, guarded([self] {
                                        if (self)
                                            self->DoImport(self->fImportParams);
                                    }));
}

// A run that does not start hides the overlay it showed and leaves the
// page to the next one.
void TVantorelMainDlg::ImportRefused()
{
    fImportLaeuft = false;
    HideSperrLayout(fImportSperre);
    fPullRefresh->EndRefresh();
}

// --- the starters ---------------------------------------------------------------------------

// Every starter asks for the whole import folder after the download.
void TVantorelMainDlg::StartImport(TSftpMode mode)
{
    if (Worker()->IsRunning()) {
        TWindowWorker::ShowBusy();
        fPullRefresh->EndRefresh();
        return;
    }
    fImportParams.Init();
    fImportParams.UseFtp = mode;
    lbMenu->hide();
    if (ActiveTab() == tabImport)
        TabImportShown();
    else
        ShowTab(tabImport);
}

void TVantorelMainDlg::btImportClick() { StartImport(ftp_More); }

void TVantorelMainDlg::lbMenuImportXMLClick() { StartImport(ftp_More); }

void TVantorelMainDlg::lvVantorelPullRefresh()
{
    if (!fVantorel->HatFTPDaten(GetSelectedOrtId())) {
        fPullRefresh->EndRefresh();
        return;
    }
    StartImport(ftp_Today);
}

void TVantorelMainDlg::mnuFtpDownloadClick()
{
    if (!fVantorel->HatFTPDaten(GetSelectedOrtId())) {
        DialogService::Instance().ShowMessage(TranslateStr(QStringLiteral("Keine FTP-Zugangsdaten hinterlegt!")));
        return;
    }
    StartImport(ftp_Today);
}

// --- the two workers ---------------------------------------------------------------------

TOnChangeImportRec TVantorelMainDlg::ImportReceiver(const QString &protokollVorspann)
{
    const QPointer<TVantorelMainDlg> self(this);
    return [self, protokollVorspann](const TImportRec &rec) {
        if (!self)
            return;
        if (protokollVorspann.isEmpty()) {
            self->ImportRecChanged(rec);
            return;
        }
        TImportRec shown = rec;
        shown.Protokoll = protokollVorspann + QStringLiteral("\r\n") + rec.Protokoll;
        self->ImportRecChanged(shown);
    };
}

void TVantorelMainDlg::DoImport(const TImportParams &params)
{
    const QPointer<TVantorelMainDlg> self(this);
    fVantorel->HasPermission(
        guarded([self, params] {
            if (!self)
                return;
            // One worker at a time: the run going on keeps what it shows.
            if (self->Worker()->IsRunning()) {
                self->ImportRefused();
                TWindowWorker::ShowBusy();
                return;
            }
            TVantorel &vantorel = *self->fVantorel;
            // The days the user chose, also when an import's period is shown.
            self->TagesWechselPruefen();
            const auto [von, bis] = self->GewaehlterZeitraum();
            vantorel.SetZeitraumVon(DateOf(von));
            vantorel.SetZeitraumBis(DateOf(bis));
            self->ImportToDo.ReadSingleFile = params.aFile;
            self->ImportToDo.DoDeleteAfterImport = params.DoDeleteAfterImport;
            self->ImportToDo.GoUebersicht = params.UseFtp == ftp_Today;
            self->ImportToDo.DownloadProtokoll.clear();
            // Read on this thread: the worker touches no control.
            const int ortId = self->GetSelectedOrtId();
            auto downloadProtokoll = std::make_shared<QString>();
            // When it talks to a server, a close asks whether the transfer
            // is to end; the download then ends at once. Looked up before
            // the worker reads the access rows itself.
            TFTPRec zugang;
            const bool download =
                params.UseFtp != ftp_None && GetDownloadZugang(vantorel, ortId, zugang);
            const TFtpCancelToken cancel = std::make_shared<TFtpCancel>();
            cancel->SetOnEnded(self->Worker()->TransferEndedCall());
            const bool started = self->Worker()->Start(
                [vantorel = &vantorel, mode = params.UseFtp, onChange = self->ImportReceiver(),
                 ortId, downloadProtokoll, cancel]() mutable {
                    *downloadProtokoll = StartSFTPImport(*vantorel, mode, onChange, ortId, cancel);
                },
                [self, downloadProtokoll, cancel] {
                    // Ended by a close, which goes now: what was downloaded
                    // waits in the import folder for the next run.
                    if (!self || IsCancelled(cancel))
                        return;
                    self->ImportToDo.DownloadProtokoll = *downloadProtokoll;
                    self->ImportThreadTerminate();
                });
            if (!started) {
                self->ImportRefused();
                return;
            }
            if (download)
                self->Worker()->SetCancel([cancel] { cancel->Cancel(); }, true);
            self->ImportRecChanged(ImportBeginn(params.UseFtp));
        }),
        guarded([self] {
            if (!self)
                return;
            self->ImportRefused();
            self->ShowTab(self->tabUebersicht);
            DialogService::Instance().ShowToast(
                TranslateStr(QStringLiteral("Berechtigungen für externen Speicherzugriff fehlen!")));
        }));
}

void TVantorelMainDlg::ImportThreadTerminate()
{
    StartDateiImportThread(ImportToDo.ReadSingleFile, ImportToDo.DoDeleteAfterImport);
}

void TVantorelMainDlg::StartDateiImportThread(const QString &file, bool deleteAfterImport)
{
    const QPointer<TVantorelMainDlg> self(this);
    const bool started = Worker()->Start(
        [vantorel = fVantorel.get(), onChange = ImportReceiver(ImportToDo.DownloadProtokoll), file,
         deleteAfterImport] {
            vantorel->DoImport(onChange, file);
            if (file.isEmpty() || !deleteAfterImport || !QFile::exists(file))
                return;
            QFile imported(file);
            if (!imported.remove())
                ShowMessageToast(TranslateStr(QStringLiteral("Fehler beim Löschen einer Datei:")) + u' ' +
                                 imported.errorString());
        },
        [self] {
            if (self)
                self->AfterImport();
        });
    if (!started)
        AfterImport();
}

void TVantorelMainDlg::AfterImport()
{
    fImportLaeuft = false;
    const int sperre = fImportSperre;
    HideSperrLayout(sperre);
    fPullRefresh->EndRefresh();
    VertScrollBox1->setEnabled(true);
    ToolBar1->setEnabled(true);
    RefreshEintraege();
    EmptyEintragCache();
    if (!ImportToDo.GoUebersicht)
        return;
    // Only from the import page, and only while no later run has started
    // there: a page the user went on to keeps what is typed there, and a
    // new run keeps its page and overlay.
    const QPointer<TVantorelMainDlg> self(this);
    GetDelayTimerList().CreateTimer(kZurUebersichtDelayMs, this, guarded([self, sperre] {
                                        if (self && self->fImportSperre == sperre &&
                                            !self->fImportLaeuft &&
                                            self->ActiveTab() == self->tabImport)
                                            self->ShowTab(self->tabUebersicht);
                                    }));
}

// Entries the import completed or added are read afresh from the database.
// The window holds its entries by id (the entry page's, the running
// timer's), so the next GetEintrag reads them again; an entry not yet saved
// exists only here and stays.
void TVantorelMainDlg::EmptyEintragCache()
{
    TListOfEintraege &cache = fVantorel->Eintraege();
    std::vector<const TVantorelEintrag *> saved;
    for (const auto &eintrag : cache)
        if (eintrag->ID() != -1)
            saved.push_back(eintrag.get());
    for (const TVantorelEintrag *eintrag : saved)
        cache.Remove(eintrag);
}

// --- progress -----------------------------------------------------------------------------

void TVantorelMainDlg::ImportRecChanged(const TImportRec &rec)
{
    ShowImportInfo(rec);
    // The files of the run, and the entries of the exchange file in hand.
    ProgressBarImportDateien->setValue(Prozent(rec.AnzahlDateien, rec.maxDateien));
    ProgressBarImportEintraege->setValue(Prozent(rec.EintraegeBearbeitet, rec.maxEintraege));
    if (rec.Fertig) {
        if (rec.vonDatum > 0 && rec.bisDatum > 0) {
            // The import's period is shown; the range the user chose is kept
            // for what is made or ended at the field next.
            if (!fGewaehlterZeitraum &&
                !(SameDay(rec.vonDatum, VonDatum()) && SameDay(rec.bisDatum, BisDatum())))
                fGewaehlterZeitraum = std::pair{VonDatum(), BisDatum()};
            SetZeitraum(rec.vonDatum, rec.bisDatum);
        }
        if (rec.AnzahlOrte > 0 || rec.AnzahlPiloten > 0 || rec.AnzahlModelle > 0)
            FillAuswahlCombos();
    }
    // Painted now, while the worker waits; no event processing here, which
    // could start something else in the middle of a report.
    if (tabImport->isVisible())
        tabImport->repaint();
}

void TVantorelMainDlg::ShowImportInfo(const TImportRec &rec)
{
    GridPanelLayoutImport->setUpdatesEnabled(false);
    lbImportVom->setText(rec.vonDatum > 0 ? DateToStr(rec.vonDatum) : QString());
    lbImportBis->setText(rec.bisDatum > 0 ? DateToStr(rec.bisDatum) : QString());
    lbImportAnzDateien->setText(QString::number(rec.AnzahlDateien));
    lbImportAnzEintraege->setText(QString::number(rec.AnzahlEintraege));
    memImportProtokoll->setPlainText(rec.Protokoll);
    memImportProtokoll->verticalScrollBar()->setValue(memImportProtokoll->verticalScrollBar()->maximum());
    GridPanelLayoutImport->setUpdatesEnabled(true);
}
