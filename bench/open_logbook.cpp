// Measures what opening a logbook costs: creating TVantorelDBManager in the
// logbook's folder, locating one entry by id on tbVantorel and reading it into
// a TVantorelEintrag. Wall time and the growth of the peak resident memory,
// median over several runs, each with a fresh manager; an empty logbook is
// the yardstick for a big one.
//
//   open_logbook [--runs N] <empty-folder> <big-folder>
//
// Every run is a child process of its own, empty and big taking turns: its
// first opening is measured cold (as at program start, the peak reset through
// /proc/self/clear_refs), a few more warm. Neither sees the other's heap.
// Exits 1 when the big logbook misses the target (at most 1.5 times the time,
// at most 50 MB more peak memory than the empty one).

#include "DbConnection.h"
#include "DbQuery.h"
#include "DbTable.h"
#include "VantorelBasisObjects.h"
#include "VantorelDB_Lib.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <exception>
#include <vector>

namespace {

constexpr double kMaxTimeRatio = 1.5;
constexpr double kMaxExtraPeakMB = 50;
constexpr int kWarmRunsPerProcess = 4;

const QString kLogbookFile = QStringLiteral("Vantorel.db");

// --- the child: one process, one folder ----------------------------------------

qint64 StatusKB(const char *key)
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    const QByteArray prefix = QByteArray(key) + ':';
    for (const QByteArray &line : status.readAll().split('\n'))
        if (line.startsWith(prefix))
            return line.mid(prefix.size()).trimmed().split(' ').value(0).toLongLong();
    return -1;
}

// Sets VmHWM back to the current VmRSS, so the peak seen after the opening
// is the opening's own and not one of the start-up's.
bool ResetPeak()
{
    QFile clearRefs(QStringLiteral("/proc/self/clear_refs"));
    return clearRefs.open(QIODevice::WriteOnly) && clearRefs.write("5") == 1;
}

using Clock = std::chrono::steady_clock;

qint64 MicrosSince(Clock::time_point start)
{
    return std::chrono::duration_cast<std::chrono::microseconds>(Clock::now() - start).count();
}

// One opening: "<kind> <open us> <locate+assign us> <peak growth kB> <found>".
bool OpenOnce(const char *kind, const QString &folder, qint64 id)
{
    const qint64 peakBefore = StatusKB("VmHWM");
    const auto start = Clock::now();
    TVantorelDBManager db;
    const qint64 openUs = MicrosSince(start);
    if (!db.HasConnection()) {
        std::fprintf(stderr, "%s: the logbook does not open\n", qPrintable(folder));
        return false;
    }
    const auto locateStart = Clock::now();
    const bool found = db.tbVantorel().Locate(QStringLiteral("ID"), DbValue::Integer(id));
    TVantorelEintrag eintrag;
    eintrag.Assign(db.tbVantorel());
    const qint64 locateUs = MicrosSince(locateStart);
    const qint64 peakGrowth = StatusKB("VmHWM") - peakBefore;
    if (found && (eintrag.ID() != id || eintrag.Unterschrift.isEmpty())) {
        std::fprintf(stderr, "%s: entry %lld read wrongly\n", qPrintable(folder), id);
        return false;
    }
    std::printf("%s %lld %lld %lld %d\n", kind, openUs, locateUs, peakGrowth, found ? 1 : 0);
    return true;
}

// The first opening in a fresh process is what the program does at start
// and the only one whose peak says something (freed memory stays resident).
// The warm openings after it show the time without one-time costs.
int Measure(const QString &folder, qint64 id, int warmRuns)
{
    if (!QDir::setCurrent(folder)) {
        std::fprintf(stderr, "cannot enter %s\n", qPrintable(folder));
        return 2;
    }
    if (!ResetPeak())
        std::printf("note: the peak cannot be reset, start-up peaks may hide the opening's\n");
    if (!OpenOnce("cold", folder, id))
        return 2;
    for (int run = 0; run < warmRuns; ++run)
        if (!OpenOnce("warm", folder, id))
            return 2;
    return 0;
}

// --- the parent: both folders and the report -------------------------------------

struct Logbook {
    QString folder;
    qint64 entries = 0;
    qint64 maxId = 0;
    double fileMB = 0;
};

struct Samples {
    std::vector<double> coldMs, warmMs, openMs, locateMs, peakMB;
    bool found = false;
};

double Median(std::vector<double> values)
{
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    const size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

double Max(const std::vector<double> &values)
{
    return values.empty() ? 0 : *std::max_element(values.begin(), values.end());
}

bool Describe(Logbook &logbook)
{
    const QString file = QDir(logbook.folder).filePath(kLogbookFile);
    if (!QFileInfo::exists(file)) { // DbConnection would make an empty one
        std::fprintf(stderr, "no %s\n", qPrintable(file));
        return false;
    }
    logbook.fileMB = QFileInfo(file).size() / 1e6;
    DbConnection connection(file);
    connection.Open();
    DbQuery query(connection);
    query.SetSQL(QStringLiteral("SELECT count(*), max(ID) FROM tbVantorel"));
    query.Open();
    logbook.entries = query.Fields(0).AsInteger();
    logbook.maxId = query.Fields(1).AsInteger();
    return true;
}

// One child process: its cold opening and its warm ones.
bool RunChild(const Logbook &logbook, Samples &samples)
{
    // The entry in the middle of the logbook; none in an empty one.
    const qint64 id = std::max<qint64>(1, (logbook.maxId + 1) / 2);
    QProcess child;
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    child.start(QCoreApplication::applicationFilePath(),
                {QStringLiteral("--measure"), logbook.folder, QString::number(id),
                 QString::number(kWarmRunsPerProcess)});
    if (!child.waitForFinished(-1) || child.exitStatus() != QProcess::NormalExit ||
        child.exitCode() != 0) {
        std::fprintf(stderr, "measuring %s failed\n", qPrintable(logbook.folder));
        return false;
    }
    for (const QByteArray &line : child.readAllStandardOutput().split('\n')) {
        const QList<QByteArray> parts = line.split(' ');
        const bool cold = parts.value(0) == "cold";
        if (!cold && parts.value(0) != "warm") {
            if (!line.isEmpty())
                std::printf("%s\n", line.constData());
            continue;
        }
        const double openMs = parts.value(1).toDouble() / 1000;
        const double locateMs = parts.value(2).toDouble() / 1000;
        (cold ? samples.coldMs : samples.warmMs).push_back(openMs + locateMs);
        if (cold) {
            samples.openMs.push_back(openMs);
            samples.locateMs.push_back(locateMs);
            samples.peakMB.push_back(parts.value(3).toDouble() / 1024);
        }
        samples.found = parts.value(4) == "1";
    }
    return !samples.coldMs.empty();
}

// Alternating, so that a change in the machine's load (other builds, the
// clock speed) falls on both logbooks alike.
bool Sample(const Logbook &empty, const Logbook &big, int runs, Samples &emptySamples,
            Samples &bigSamples)
{
    for (int run = 0; run < runs; ++run)
        if (!RunChild(empty, emptySamples) || !RunChild(big, bigSamples))
            return false;
    return true;
}

void PrintRow(const char *label, const Logbook &logbook, const Samples &s)
{
    std::printf("%-6s %8lld %8.1f %9.2f %9.2f %9.3f %9.2f %9.2f %9.2f %s\n", label, logbook.entries,
                logbook.fileMB, Median(s.coldMs), Median(s.openMs), Median(s.locateMs),
                Median(s.warmMs), Median(s.peakMB), Max(s.peakMB), s.found ? "found" : "none");
}

int Usage()
{
    std::fprintf(stderr, "usage: open_logbook [--runs N] <empty-folder> <big-folder>\n");
    return 2;
}

int Compare(QStringList args)
{
    int runs = 20;
    if (args.size() >= 2 && args[0] == QStringLiteral("--runs")) {
        runs = args[1].toInt();
        args = args.mid(2);
    }
    if (args.size() != 2 || runs < 1)
        return Usage();
    Logbook empty{QFileInfo(args[0]).absoluteFilePath()};
    Logbook big{QFileInfo(args[1]).absoluteFilePath()};
    try {
        if (!Describe(empty) || !Describe(big))
            return 2;
    } catch (const std::exception &e) {
        std::fprintf(stderr, "cannot read a logbook: %s\n", e.what());
        return 2;
    }
    Samples emptySamples, bigSamples;
    if (!Sample(empty, big, runs, emptySamples, bigSamples))
        return 2;

    std::printf(
        "\nOpening a logbook: TVantorelDBManager, then Locate(\"ID\") and Assign.\n"
        "cold: the first opening in a fresh process, median of %d processes (open = the "
        "manager,\nlocate = Locate + Assign); warm: the %d openings after it in each process; "
        "peak: growth of\nVmHWM over the cold opening, median and largest.\n\n",
        runs, kWarmRunsPerProcess);
    std::printf("%-6s %8s %8s %9s %9s %9s %9s %9s %9s %s\n", "", "entries", "file MB", "cold ms",
                "open ms", "locate ms", "warm ms", "peak +MB", "max +MB", "entry");
    PrintRow("empty", empty, emptySamples);
    PrintRow("big", big, bigSamples);

    const double coldRatio = Median(bigSamples.coldMs) / Median(emptySamples.coldMs);
    const double warmRatio = Median(bigSamples.warmMs) / Median(emptySamples.warmMs);
    const double extraPeak = Median(bigSamples.peakMB) - Median(emptySamples.peakMB);
    const bool timeOk = coldRatio <= kMaxTimeRatio && warmRatio <= kMaxTimeRatio;
    const bool memoryOk = extraPeak <= kMaxExtraPeakMB;
    std::printf("\nbig / empty: time %.2fx cold, %.2fx warm (target <= %.1fx: %s); peak memory "
                "%+.2f MB (target <= +%.0f MB: %s)\n",
                coldRatio, warmRatio, kMaxTimeRatio, timeOk ? "met" : "MISSED", extraPeak,
                kMaxExtraPeakMB, memoryOk ? "met" : "MISSED");
    return timeOk && memoryOk ? 0 : 1;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QStringList args = app.arguments().mid(1);
    if (args.value(0) == QStringLiteral("--measure")) {
        if (args.size() != 4)
            return Usage();
        try {
            return Measure(QFileInfo(args[1]).absoluteFilePath(), args[2].toLongLong(),
                           args[3].toInt());
        } catch (const std::exception &e) {
            std::fprintf(stderr, "failed: %s\n", e.what());
            return 2;
        }
    }
    return Compare(args);
}
