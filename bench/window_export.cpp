// The PDF report of a month, started from the main window's export page as a
// user does ("Backup Einträge" with only "PDF Export" checked): the time from
// the tap to the end of the run (the overlay hidden) and the longest stall of
// the window's event loop meanwhile, measured as the largest gap between the
// ticks of a 1 ms timer. The window must stay responsive: the overlay's
// indicator keeps turning while the worker writes the report. The stall of
// the end handler's return to the overview (which draws the month's list) is
// printed apart.
//
//   window_export [--entries N] [--runs N] <scratch-folder>
//
// The scratch folder is made anew (it must not exist): a logbook with N
// entries (default 2000) in March 2025, each with a signature picture of
// about 3 KB, made through the facade. Targets: the report within 10 s and
// no stall of 100 ms or more; exits 1 when one is missed.
#include "PeerFileSupport.h"
#include "WindowBenchSupport.h"

#include "AppStyle.h"
#include "Controls.h"
#include "DbConnection.h"
#include "DialogService.h"
#include "ExceptionGuard.h"
#include "VantorelMain.h"
#include "VantorelObjects.h"
#include "Worker.h"

#include <QCheckBox>
#include <QDateEdit>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QImage>
#include <QPainter>
#include <QPushButton>
#include <QTabWidget>
#include <QTimer>

#include <functional>

#include <cmath>
#include <cstdio>
#include <exception>
#include <memory>

using namespace bench;

namespace {

constexpr double kMaxSeconds = 10.0;
constexpr double kMaxStallMs = 100.0;
const QDate kMonth(2025, 3, 1);

QByteArray Signature(int variant)
{
    QImage image(360, 120, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(Qt::black, 2));
    QPointF last(10, 60);
    for (int i = 1; i <= 80; ++i) {
        const double t = i / 80.0;
        const QPointF next(10 + t * 340, 60 + std::sin(t * (9 + variant) * 3.14159) * 40 * (1 - t / 2));
        p.drawLine(last, next);
        last = next;
    }
    p.end();
    return PngBytes(image);
}

void MakeLogbook(int entries)
{
    TVantorel facade;
    if (!facade.HasDBConnection())
        Fail(QStringLiteral("no logbook database"));
    auto ort = std::make_unique<TOrt>();
    ort->SetOrtsName(QStringLiteral("Vereinsgelände"));
    TOrt *site = nullptr;
    facade.SaveOrt(std::move(ort), &site);
    std::vector<QByteArray> signatures;
    for (int i = 0; i < 6; ++i)
        signatures.push_back(Signature(i));
    DbTransaction transaction(facade.DBManager().Connection());
    const int days = kMonth.daysInMonth();
    for (int i = 0; i < entries; ++i) {
        TVantorelEintrag e;
        e.Pilot = QStringLiteral("Pilot %1, Vorname").arg(i % 40, 2, 10, QLatin1Char('0'));
        e.OrtID = site->ID();
        e.Aufstiegsort = site->OrtsName();
        const QDate day = kMonth.addDays(i % days);
        e.Start = QDateToDateTime(day) + EncodeTime(8 + (i / days) % 10, (i * 7) % 60, 0);
        e.Ende = e.Start + EncodeTime(0, 20 + i % 30, 0);
        e.istFlugleiter = i % 25 == 0;
        e.SetModellbezeichnung(QStringLiteral("Modell %1").arg(i % 12));
        e.ModellTypCodes = {fmt_Segler};
        e.MotorTypCodes = {mt_Elektrisch};
        e.Unterschrift = signatures[size_t(i) % signatures.size()];
        if (!facade.SaveEintrag(e, false))
            Fail(QStringLiteral("entry %1 not saved").arg(i));
    }
    transaction.Commit();
}

struct RunResult {
    double workerSeconds = 0; // from the tap to the hidden overlay
    double seconds = 0;       // and on until the overview has been drawn
    double tapMs = 0;         // the tap's own handler on the main thread
    double stallMs = 0;       // the longest while the overlay showed
    double endStallMs = 0;    // the longest after it
    qint64 pdfBytes = 0;
};

// Calls back when the watched widget is hidden.
class HideWatch : public QObject {
public:
    explicit HideWatch(std::function<void()> onHide) : fOnHide(std::move(onHide)) {}

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::Hide)
            fOnHide();
        return false;
    }

private:
    std::function<void()> fOnHide;
};

RunResult RunOnce(QuietDialogs &dialogs)
{
    for (const QString &old : QDir(QStringLiteral("Pdf")).entryList(QDir::Files))
        QFile::remove(QDir(QStringLiteral("Pdf")).filePath(old));
    TVantorelMainDlg window;
    window.resize(480, 800);
    window.show();
    Pump(200);
    window.findChild<QDateEdit *>(QStringLiteral("deBisDatum"))->setDate(kMonth.addMonths(1).addDays(-1));
    window.findChild<QDateEdit *>(QStringLiteral("deVonDatum"))->setDate(kMonth);
    window.ShowTab(window.tabExport);
    window.TabControlExport->setCurrentWidget(window.tabExportEintraege);
    window.cbExportPDF->setChecked(true);
    for (QCheckBox *box : {window.cbExportCSV, window.cbExportXML, window.cbExportZip})
        box->setChecked(false);
    Pump(100);

    // The gaps between the ticks of a 1 ms timer. A gap that ends while the
    // overlay shows belongs to the run; one that ends after it was hidden
    // to the end handler's return to the overview (which draws the month).
    QElapsedTimer tick;
    QElapsedTimer since;
    double hiddenAt = -1;
    RunResult result;
    QTimer probe;
    probe.setTimerType(Qt::PreciseTimer);
    probe.setInterval(1);
    QObject::connect(&probe, &QTimer::timeout, [&] {
        const double gap = tick.nsecsElapsed() / 1e6;
        double &longest = hiddenAt >= 0 ? result.endStallMs : result.stallMs;
        longest = std::max(longest, gap);
        tick.restart();
    });
    HideWatch hideWatch([&] { hiddenAt = since.nsecsElapsed() / 1e6; });
    dialogs.messages.clear();
    const auto start = SteadyClock::now();
    tick.start();
    since.start();
    probe.start();
    window.btBackupEintraege->click();
    result.tapMs = since.nsecsElapsed() / 1e6;
    if (QWidget *overlay = window.findChild<QWidget *>(QStringLiteral("fSperrLayout")))
        overlay->installEventFilter(&hideWatch);
    while (window.Worker()->IsRunning() || hiddenAt < 0)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    result.workerSeconds = hiddenAt / 1000;
    Pump(300); // the overview drawn
    probe.stop();
    result.seconds = SecondsSince(start);
    const QStringList pdfs = QDir(QStringLiteral("Pdf")).entryList({QStringLiteral("*.pdf")}, QDir::Files);
    if (pdfs.size() != 1)
        Fail(QStringLiteral("expected one PDF, found %1").arg(pdfs.size()));
    result.pdfBytes = QFileInfo(QDir(QStringLiteral("Pdf")).filePath(pdfs.first())).size();
    if (!dialogs.messages.contains(QStringLiteral("Daten wurden exportiert.")))
        Fail(QStringLiteral("the run reported: ") + dialogs.messages.join(QStringLiteral(" | ")));
    return result;
}

} // namespace

int main(int argc, char **argv)
{
    TVantorelApplication app(argc, argv);
    ApplyAppStyle(app);
    ScratchArgs args;
    args.entries = 2000;
    if (!ParseScratchArgs(app.arguments(), args))
        return 2;
    const int entries = args.entries;
    const int runs = args.runs;
    try {
        const QString &folder = args.folder;
        MakeScratchFolder(folder);
        InFolder in(folder);
        Clock::Pin(QDateToDateTime(kMonth.addMonths(1).addDays(-1)) + EncodeTime(10, 0, 0));
        auto quiet = std::make_unique<QuietDialogs>();
        QuietDialogs &dialogs = *quiet;
        DialogService::Replace(std::move(quiet));

        const auto made = SteadyClock::now();
        MakeLogbook(entries);
        std::printf("logbook of %d signed entries in %s made in %.1f s\n", entries,
                    qPrintable(kMonth.toString(QStringLiteral("MM.yyyy"))), SecondsSince(made));
        std::vector<double> seconds, stalls;
        for (int i = 0; i < runs; ++i) {
            const RunResult r = RunOnce(dialogs);
            std::printf("run %d: PDF of %.1f MB written in %.2f s; longest event-loop stall %.1f ms during the run, "
                        "%.1f ms in the return to the overview; the tap itself %.1f ms\n",
                        i + 1, r.pdfBytes / 1048576.0, r.workerSeconds, r.stallMs, r.endStallMs, r.tapMs);
            seconds.push_back(r.workerSeconds);
            stalls.push_back(r.stallMs);
        }
        const double medianSeconds = Median(seconds);
        const double worstStall = *std::max_element(stalls.begin(), stalls.end());
        std::printf("median %.2f s (target < %.0f s), worst stall during a run %.1f ms (target < %.0f ms)\n",
                    medianSeconds, kMaxSeconds, worstStall, kMaxStallMs);
        return medianSeconds < kMaxSeconds && worstStall < kMaxStallMs ? 0 : 1;
    } catch (const std::exception &e) {
        std::fprintf(stderr, "window_export: %s\n", e.what());
        return 1;
    }
}
