// Start-up of the main window on a logbook folder: the time from creating
// the window to the first painted overview (its list drawn), the peak
// memory, and with --month the time to draw and scroll through a whole
// month. With --shot the window is saved as a picture once drawn.
//
//   window_start [--date YYYY-MM-DD] [--month] [--shot file.png] <folder>
#include "AppStyle.h"
#include "DateTimeUtils.h"
#include "ExceptionGuard.h"
#include "VantorelMain.h"

#include <QAbstractItemModel>
#include <QDateEdit>
#include <QDir>
#include <QElapsedTimer>
#include <QEvent>
#include <QListView>
#include <QTimer>

#include <sys/resource.h>

#include <cstdio>

namespace {

double PeakMegabytes()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss / 1024.0;
}

// Notes the first paint of a widget after `armed` is set.
class PaintWatch : public QObject {
public:
    explicit PaintWatch(QWidget *widget) { widget->installEventFilter(this); }
    bool painted = false;

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::Paint)
            painted = true;
        return false;
    }
};

bool WaitFor(const std::function<bool()> &cond, int ms = 60000)
{
    QElapsedTimer t;
    t.start();
    while (!cond() && t.elapsed() < ms)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    return cond();
}

int Usage()
{
    std::fprintf(stderr, "usage: window_start [--date YYYY-MM-DD] [--month] [--shot file.png] <folder>\n");
    return 2;
}

} // namespace

int main(int argc, char **argv)
{
    TVantorelApplication app(argc, argv);
    ApplyAppStyle(app);
    QStringList args = app.arguments().mid(1);
    QString shot;
    QDate date;
    bool month = false;
    while (args.size() > 1) {
        const QString option = args.takeFirst();
        if (option == QLatin1String("--date") && !args.isEmpty())
            date = QDate::fromString(args.takeFirst(), Qt::ISODate);
        else if (option == QLatin1String("--shot") && !args.isEmpty())
            shot = args.takeFirst();
        else if (option == QLatin1String("--month"))
            month = true;
        else
            return Usage();
    }
    if (args.size() != 1 || !QDir::setCurrent(args.first()))
        return Usage();
    if (date.isValid())
        Clock::Pin(QDateToDateTime(date) + EncodeTime(10, 0, 0));

    const double before = PeakMegabytes();
    QElapsedTimer timer;
    timer.start();
    auto window = std::make_unique<TVantorelMainDlg>();
    auto *list = window->findChild<QListView *>(QStringLiteral("lvVantorel"));
    PaintWatch watch(list->viewport());
    window->resize(480, 800);
    window->show();
    if (!WaitFor([&] { return watch.painted; })) {
        std::fprintf(stderr, "the overview was never drawn\n");
        return 1;
    }
    const double startMs = timer.nsecsElapsed() / 1e6;
    std::printf("start-up %.1f ms, %d list rows read, peak %.1f MB (+%.1f MB after the libraries)\n", startMs,
                window->ListItemCount(), PeakMegabytes(), PeakMegabytes() - before);

    if (month && date.isValid()) {
        QAbstractItemModel *model = list->model();
        auto *von = window->findChild<QDateEdit *>(QStringLiteral("deVonDatum"));
        auto *bis = window->findChild<QDateEdit *>(QStringLiteral("deBisDatum"));
        const QDate first(date.year(), date.month(), 1);
        timer.restart();
        watch.painted = false;
        bis->setDate(first.addMonths(1).addDays(-1));
        const double bisMs = timer.nsecsElapsed() / 1e6;
        von->setDate(first);
        const double vonMs = timer.nsecsElapsed() / 1e6;
        WaitFor([&] { return watch.painted; });
        const double drawMs = timer.nsecsElapsed() / 1e6;
        const int firstRead = window->ListItemCount();
        timer.restart();
        int steps = 0;
        while (model->canFetchMore({})) {
            list->scrollToBottom();
            QCoreApplication::processEvents();
            ++steps;
        }
        list->scrollToBottom();
        watch.painted = false;
        WaitFor([&] { return watch.painted; });
        // The switch sets the to-date first (the list shows the rest of the
        // month from today), then the from-date: two reloads, then drawing.
        std::printf("month %s: drawn in %.1f ms (to-date %.1f ms, from-date %.1f ms, "
                    "drawing %.1f ms) with %d rows read; scrolled to its end (%d rows) in %.1f ms, "
                    "%d reads; peak %.1f MB\n",
                    qPrintable(first.toString(QStringLiteral("MM.yyyy"))), drawMs, bisMs,
                    vonMs - bisMs, drawMs - vonMs, firstRead, window->ListItemCount(),
                    timer.nsecsElapsed() / 1e6, steps, PeakMegabytes());
    }
    if (!shot.isEmpty()) {
        QTimer::singleShot(300, &app, [] { QCoreApplication::quit(); });
        QCoreApplication::exec();
        window->grab().save(shot);
    }
    return 0;
}
