// Measures the export run against the database shell, both as whole
// processes: the program's CSV and QLV export of a month and of the whole
// logbook, each paired with the sqlcipher shell (the engine the program
// links) selecting the same rows and columns in the same order into a file.
// The pairs alternate; the medians of each side and of the pairs' ratios are
// printed, with the peak memory of each side. A last pair of cases exports
// about the same rows from a small and from a big logbook, for the growth of
// the cost with the logbook's size.
//
//   export_benchmark [--runs N] <big-logbook-folder> <small-logbook-folder> <scratch-folder>
//   export_benchmark export <logbook-folder> <out-folder> <csv,qlv,pdf,qlw|none> <from> <to>
//
// The second form is the program's side: one export run (TVantorelExporter)
// of the days from..to (yyyy-mm-dd) into out-folder; "none" only opens the
// logbook, for the fixed cost of a process. Exits 1 when a target
// is missed: every ratio at most 3, the whole-logbook CSV and QLV (the
// backup, with every signature; the shell writes them as hex) each within
// 150 MiB, and the small-to-big growth at most 1.2.

#include "BenchSupport.h"

#include "DbConnection.h"
#include "DbQuery.h"
#include "VantorelDB_Lib.h"
#include "VantorelExImportLib.h"

#include <QDate>
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QStandardPaths>

#include <cstdio>
#include <exception>
#include <memory>

using namespace bench;

namespace {

constexpr double kMaxRatio = 3.0;
constexpr double kMaxWholePeakMiB = 150.0;
constexpr double kMaxGrowth = 1.2;
const QString kLogbookFile = QStringLiteral("Vantorel.db");
const QString kAppGuid = QStringLiteral("0f1e2d3c-4b5a-6978-8796-a5b4c3d2e1f0");

TDateTime ParseDay(const QString &text)
{
    const QDate day = QDate::fromString(text, Qt::ISODate);
    if (!day.isValid())
        Fail(QStringLiteral("not a day: ") + text);
    return QDateToDateTime(day);
}

// --- the program's side ----------------------------------------------------------

int ExportOnce(const QStringList &args)
{
    if (args.size() != 5)
        return 2;
    const QString logbook = QFileInfo(args[0]).absoluteFilePath();
    const QString out = QFileInfo(args[1]).absoluteFilePath();
    const QStringList kinds = args[2].split(u',');
    QDir().mkpath(out);
    InFolder in(logbook);
    TVantorelDBManager db;
    if (!db.HasConnection())
        Fail(QStringLiteral("cannot open the logbook in ") + logbook);

    if (kinds == QStringList{QStringLiteral("none")})
        return 0; // the start-up alone: the process and the opened logbook

    TExportEinstRec rec;
    rec.Init();
    rec.vonDatum = ParseDay(args[3]);
    rec.bisDatum = ParseDay(args[4]);
    rec.ExCSV = kinds.contains(QStringLiteral("csv"));
    rec.ExXML = kinds.contains(QStringLiteral("qlv"));
    rec.ExPDF = kinds.contains(QStringLiteral("pdf"));
    rec.isBackUp = true; // every selected row, as the shell's side
    if (kinds.contains(QStringLiteral("qlw")))
        rec.ExStamm = TStammArten{sa_Ort, sa_Pilot, sa_Modell};
    TVantorelExporter exporter(out, out);
    const TExportResultRec result = exporter.DoExport(rec, db.Connection(), kAppGuid);
    for (const QString &file : result.CreatedFiles)
        std::printf("%s\n", qPrintable(file));
    return result.CreatedFiles.isEmpty() ? 1 : 0;
}

// --- the shell's side ------------------------------------------------------------

const QString kCsvColumns = QStringLiteral(
    "PilotenName, Start, Ende, Modellbezeichnung, ModellTypCodes, MotorTypCodes, Gewichtsklassen, "
    "Aufstiegsort, FrequenzCodes, Kanal, Notizen, istFlugleiter, hatSchulungsnachweis, "
    "wurdeImportiert, istGueltig");

QString ShellSql(const QString &kind, const QString &from, const QString &toNextDay)
{
    if (kind == u"none")
        return QStringLiteral("select count(*) from tbVantorel where ID = 1;");
    const bool withSignature = kind == u"qlv";
    return QStringLiteral("select %1%2 from tbVantorel where Start >= '%3' and Start < '%4' "
                          "order by Aufstiegsort, Start, PilotenName;")
        .arg(kCsvColumns, withSignature ? QStringLiteral(", hex(Unterschrift)") : QString(), from,
             toNextDay);
}

qint64 CountRows(const QString &logbook, const QString &from, const QString &toNextDay)
{
    DbConnection connection(QDir(logbook).filePath(kLogbookFile));
    connection.Open();
    DbQuery q(connection);
    q.SetSQL(QStringLiteral("select count(*) from tbVantorel where Start >= '%1' and Start < '%2'")
                 .arg(from, toNextDay));
    q.Open();
    return q.Fields(0).AsInteger();
}

// --- the pairs -----------------------------------------------------------------

struct Case {
    QString name;
    QString logbook;
    QString kind; // csv or qlv
    QString from, to;
};

struct Pairing {
    std::vector<double> program, shell, ratio;
    double programPeak = 0, shellPeak = 0;
    qint64 rows = 0;
};

Pairing RunPairs(const Case &c, int runs, const QString &self, const QString &shell,
                 const QString &scratch)
{
    Pairing p;
    const QString toNextDay = QDate::fromString(c.to, Qt::ISODate).addDays(1).toString(Qt::ISODate);
    p.rows = CountRows(c.logbook, c.from, toNextDay);
    const QString out = QDir(scratch).filePath(QStringLiteral("out"));
    const QString shellFile = QDir(scratch).filePath(QStringLiteral("shell.txt"));
    const QStringList shellArgs = {QStringLiteral("-batch"), QStringLiteral("-separator"),
                                   QStringLiteral(";"), QDir(c.logbook).filePath(kLogbookFile),
                                   ShellSql(c.kind, c.from, toNextDay)};
    for (int run = 0; run < runs; ++run) {
        QDir(out).removeRecursively();
        // Alternate which side goes first, so that neither always finds the
        // file in a warmer cache.
        ProcessRun mine, theirs;
        const auto runMine = [&] {
            mine = RunProcess(self, {QStringLiteral("export"), c.logbook, out, c.kind, c.from, c.to});
        };
        const auto runTheirs = [&] { theirs = RunProcess(shell, shellArgs, shellFile); };
        if (run % 2 == 0) {
            runMine();
            runTheirs();
        } else {
            runTheirs();
            runMine();
        }
        p.program.push_back(mine.seconds);
        p.shell.push_back(theirs.seconds);
        p.ratio.push_back(mine.seconds / theirs.seconds);
        p.programPeak = std::max(p.programPeak, mine.peakMiB);
        p.shellPeak = std::max(p.shellPeak, theirs.peakMiB);
    }
    QDir(out).removeRecursively();
    return p;
}

int Usage()
{
    std::fprintf(stderr,
                 "usage: export_benchmark [--runs N] <big-logbook> <small-logbook> <scratch>\n"
                 "       export_benchmark export <logbook> <out> <csv,qlv,pdf,qlw|none> <from> <to>\n");
    return 2;
}

} // namespace

// The program's side runs as the export needs it: a GUI application only
// for the PDF report, which measures its texts.
int ExportProcess(int argc, char **argv)
{
    const bool withPdf = argc > 4 && QByteArray(argv[4]).split(',').contains("pdf");
    std::unique_ptr<QCoreApplication> app;
    if (withPdf) {
        if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
            qputenv("QT_QPA_PLATFORM", "offscreen");
        app = std::make_unique<QGuiApplication>(argc, argv);
    } else {
        app = std::make_unique<QCoreApplication>(argc, argv);
    }
    const int rc = ExportOnce(app->arguments().mid(2));
    return rc == 2 ? Usage() : rc;
}

int main(int argc, char **argv)
{
    try {
        if (argc > 1 && QByteArray(argv[1]) == "export")
            return ExportProcess(argc, argv);
    } catch (const std::exception &e) {
        std::fprintf(stderr, "failed: %s\n", e.what());
        return 1;
    }
    QCoreApplication app(argc, argv);
    QStringList args = app.arguments().mid(1);
    try {
        int runs = 5;
        if (args.size() > 2 && args[0] == u"--runs") {
            runs = args[1].toInt();
            args = args.mid(2);
        }
        if (args.size() != 3 || runs < 1)
            return Usage();
        const QString big = QFileInfo(args[0]).absoluteFilePath();
        const QString small = QFileInfo(args[1]).absoluteFilePath();
        const QString scratch = QFileInfo(args[2]).absoluteFilePath();
        const QString shell = QStandardPaths::findExecutable(QStringLiteral("sqlcipher"));
        if (shell.isEmpty())
            Fail(QStringLiteral("the sqlcipher shell is not installed"));
        QDir().mkpath(scratch);
        const QString self = QCoreApplication::applicationFilePath();

        const std::vector<Case> cases = {
            {QStringLiteral("start-up: open, export nothing"), big, QStringLiteral("none"),
             QStringLiteral("2024-03-01"), QStringLiteral("2024-03-01")},
            {QStringLiteral("CSV, one month"), big, QStringLiteral("csv"), QStringLiteral("2024-03-01"),
             QStringLiteral("2024-03-31")},
            {QStringLiteral("QLV, one month"), big, QStringLiteral("qlv"), QStringLiteral("2024-03-01"),
             QStringLiteral("2024-03-31")},
            {QStringLiteral("CSV, whole logbook"), big, QStringLiteral("csv"), QStringLiteral("2022-01-01"),
             QStringLiteral("2024-12-31")},
            {QStringLiteral("QLV, whole logbook"), big, QStringLiteral("qlv"), QStringLiteral("2022-01-01"),
             QStringLiteral("2024-12-31")},
            {QStringLiteral("CSV, 100 days of the small logbook"), small, QStringLiteral("csv"),
             QStringLiteral("2024-03-01"), QStringLiteral("2024-06-08")},
            {QStringLiteral("CSV, 10 days of the big logbook"), big, QStringLiteral("csv"),
             QStringLiteral("2024-03-01"), QStringLiteral("2024-03-10")},
        };
        std::printf("median of %d alternating runs, whole processes\n", runs);
        std::printf("%-36s %8s %9s %9s %9s %7s %11s %11s\n", "export", "rows", "program", "shell",
                    "ratio", "", "peak prog.", "peak shell");
        bool met = true;
        std::vector<double> growthTimes;
        for (const Case &c : cases) {
            const Pairing p = RunPairs(c, runs, self, shell, scratch);
            const double ratio = Median(p.ratio);
            const bool whole = c.from == u"2022-01-01";
            const bool startUp = c.kind == u"none"; // shown for reference, no target
            const bool ok =
                startUp || (ratio <= kMaxRatio && (!whole || p.programPeak <= kMaxWholePeakMiB));
            met = met && ok;
            std::printf("%-36s %8lld %8.3fs %8.3fs %8.2fx %7s %7.0f MiB %7.0f MiB\n", qPrintable(c.name),
                        static_cast<long long>(p.rows), Median(p.program), Median(p.shell), ratio,
                        ok ? "" : "MISSED", p.programPeak, p.shellPeak);
            std::fflush(stdout);
            if (c.name.contains(QStringLiteral(" days of the ")))
                growthTimes.push_back(Median(p.program));
        }
        const double growth = growthTimes[1] / growthTimes[0];
        met = met && growth <= kMaxGrowth;
        std::printf("growth, big vs small logbook for about the same rows: %.2fx (target <= %.1fx)\n",
                    growth, kMaxGrowth);
        std::printf("targets: %s\n", met ? "met" : "MISSED");
        return met ? 0 : 1;
    } catch (const std::exception &e) {
        std::fprintf(stderr, "failed: %s\n", e.what());
        return 1;
    }
}
