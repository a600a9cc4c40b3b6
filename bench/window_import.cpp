// An import of one big exchange file started from the main window as a user
// does (side menu "Importiere Dateien"), measured from the tap to the end of
// the run: the longest stall of the window's event loop (the largest gap
// between the ticks of a 5 ms timer), how often the page was handed a
// progress record, and where both progress bars stood at the end. The window
// must stay responsive while the worker imports: the overlay's indicator
// keeps turning and the user may switch pages.
//
//   window_import [--entries N] [--runs N] <scratch-folder>
//
// The scratch folder is made anew (it must not exist). Another installation's
// logbook of N entries (default 10,000) in March 2025, each with a small
// signature picture, is written as its exchange file by the real exporter;
// every run imports it into a new empty logbook of its own. Target: no stall
// of 250 ms or more in any run, and both bars full at the end; exits 1 when
// missed.
#include "PeerFileSupport.h"
#include "WindowBenchSupport.h"

#include "AppStyle.h"
#include "DbConnection.h"
#include "DbQuery.h"
#include "DialogService.h"
#include "ExceptionGuard.h"
#include "VantorelMain.h"
#include "VantorelObjects.h"
#include "Worker.h"

#include <QElapsedTimer>
#include <QFileInfo>
#include <QImage>
#include <QPainter>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QTimer>

#include <cstdio>
#include <exception>
#include <memory>

using namespace bench;

namespace {

constexpr double kMaxStallMs = 250.0;
const QDate kMonth(2025, 3, 1);
const QString kExchangeName = QStringLiteral("Vantorel_010325_310325_PEER.QLV");

QByteArray SignaturePicture()
{
    QImage image(240, 72, QImage::Format_Grayscale8);
    image.fill(Qt::white);
    QPainter p(&image);
    p.setPen(QPen(Qt::black, 2));
    p.drawText(image.rect(), Qt::AlignCenter, QStringLiteral("A. Peer"));
    p.end();
    return PngBytes(image);
}

// The other installation's logbook in `folder`, exported as `target`.
void WriteExchangeFile(const QString &folder, int entries, const QString &target)
{
    QDir().mkpath(folder);
    InFolder in(folder);
    TVantorelDBManager db;
    if (!db.HasConnection())
        Fail(QStringLiteral("cannot create the peer's logbook"));
    const QByteArray signature = SignaturePicture();
    const int days = kMonth.daysInMonth();
    DbTransaction transaction(db.Connection());
    for (int i = 0; i < entries; ++i) {
        TVantorelEintrag e;
        e.Pilot = QStringLiteral("Pilot %1, Vorname").arg(i % 40, 2, 10, QLatin1Char('0'));
        e.Aufstiegsort = QStringLiteral("Vereinsgelände");
        const QDate day = kMonth.addDays(i % days);
        e.Start = QDateToDateTime(day) + EncodeTime(8 + (i / days) % 10, (i / days / 10) % 60, i % 60);
        e.Ende = e.Start + EncodeTime(0, 20 + i % 30, 0);
        e.SetModellbezeichnung(QStringLiteral("Modell %1").arg(i % 12));
        e.ModellTypCodes = {fmt_Segler};
        e.MotorTypCodes = {mt_Elektrisch};
        e.Unterschrift = signature;
        if (!e.Save(db.tbVantorel()))
            Fail(QStringLiteral("entry %1 not saved").arg(i));
    }
    transaction.Commit();
    WriteLogbookAsExchangeFile(db.Connection(), folder, target);
}

struct RunResult {
    double seconds = 0;    // from the tap to the end handler's return
    double stallMs = 0;    // the longest gap between two ticks meanwhile
    int handOvers = 0;     // progress records the page was given
    int filesBar = 0;      // the bars at the end
    int entriesBar = 0;
    QString lastLine;      // of the protocol
};

RunResult RunOnce(const QString &folder, const QString &exchangeFile, int entries)
{
    QDir().mkpath(folder);
    InFolder in(folder);
    {
        TVantorel facade; // the logbook and its folders
        if (!facade.HasDBConnection())
            Fail(QStringLiteral("no logbook database"));
        if (!QFile::copy(exchangeFile, QDir(facade.ImportPath()).filePath(kExchangeName)))
            Fail(QStringLiteral("cannot copy the exchange file"));
    }
    TVantorelMainDlg window;
    window.resize(480, 800);
    window.show();
    Pump(300);
    // A window of another instance keeps this one from opening its logbook.
    if (!window.Vantorel() || !window.Vantorel()->HasDBConnection())
        Fail(QStringLiteral("the window has no logbook"));

    RunResult result;
    auto *protokoll = window.findChild<QPlainTextEdit *>(QStringLiteral("memImportProtokoll"));
    // Every record handed to the page sets the protocol text.
    QObject::connect(protokoll, &QPlainTextEdit::textChanged, [&result] { ++result.handOvers; });
    QElapsedTimer tick;
    QTimer probe;
    probe.setTimerType(Qt::PreciseTimer);
    probe.setInterval(5);
    QObject::connect(&probe, &QTimer::timeout, [&] {
        result.stallMs = std::max(result.stallMs, tick.nsecsElapsed() / 1e6);
        tick.restart();
    });
    const auto start = SteadyClock::now();
    tick.start();
    probe.start();
    window.lbMenuImportXMLClick();
    // The worker ends, then its end handler hides the overlay.
    while (!window.Worker()->IsRunning() && window.IsSperrLayoutVisible())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    while (window.Worker()->IsRunning() || window.IsSperrLayoutVisible())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    result.seconds = SecondsSince(start);
    Pump(300); // what the end handler left to draw
    probe.stop();

    result.filesBar = window.findChild<QProgressBar *>(QStringLiteral("ProgressBarImportDateien"))->value();
    result.entriesBar = window.findChild<QProgressBar *>(QStringLiteral("ProgressBarImportEintraege"))->value();
    result.lastLine = protokoll->toPlainText().split(u'\n').last();
    DbQuery count(window.Vantorel()->DBManager().Connection());
    count.SetSQL(QStringLiteral("select count(*) from tbVantorel"));
    count.Open();
    const qint64 imported = count.Fields(0).AsInteger();
    if (imported != entries)
        Fail(QStringLiteral("%1 of %2 entries imported; protocol: %3")
                 .arg(imported)
                 .arg(entries)
                 .arg(protokoll->toPlainText()));
    return result;
}

} // namespace

int main(int argc, char **argv)
{
    TVantorelApplication app(argc, argv);
    ApplyAppStyle(app);
    ScratchArgs args;
    args.entries = 10000;
    if (!ParseScratchArgs(app.arguments(), args))
        return 2;
    try {
        const QString &folder = args.folder;
        MakeScratchFolder(folder);
        Clock::Pin(QDateToDateTime(kMonth.addMonths(1).addDays(-1)) + EncodeTime(10, 0, 0));
        DialogService::Replace(std::make_unique<QuietDialogs>());
        const int entries = args.entries;

        const auto made = SteadyClock::now();
        const QString exchangeFile = QDir(folder).filePath(kExchangeName);
        WriteExchangeFile(QDir(folder).filePath(QStringLiteral("peer")), entries, exchangeFile);
        std::printf("exchange file of %d signed entries (%.1f MB) written in %.1f s\n", entries,
                    QFileInfo(exchangeFile).size() / 1048576.0, SecondsSince(made));
        bool met = true;
        for (int i = 1; i <= args.runs; ++i) {
            const RunResult r =
                RunOnce(QDir(folder).filePath(QStringLiteral("run-%1").arg(i)), exchangeFile, entries);
            std::printf("run %d: imported in %.2f s; longest event-loop stall %.1f ms; %d progress records "
                        "shown; bars at the end: files %d %%, entries %d %%; last line \"%s\"\n",
                        i, r.seconds, r.stallMs, r.handOvers, r.filesBar, r.entriesBar, qPrintable(r.lastLine));
            met = met && r.stallMs < kMaxStallMs && r.filesBar == 100 && r.entriesBar == 100;
        }
        std::printf("target: every stall under %.0f ms and both bars at 100 %% at the end: %s\n", kMaxStallMs,
                    met ? "met" : "missed");
        return met ? 0 : 1;
    } catch (const std::exception &e) {
        std::fprintf(stderr, "window_import: %s\n", e.what());
        return 1;
    }
}
