// Measures the import run against the database shell, both as whole
// processes: one exchange file of N entries (each with a signature of about
// 3 KB, written by the real exporter) imported by TVantorel::DoImport into a
// copy of a big logbook, then the same file once more (all duplicates),
// against the sqlcipher shell (the same engine the program links) inserting
// the same N rows in one transaction into another copy of the same logbook.
//
//   import_benchmark [--runs N] [--entries N] [--without-signatures]
//                    <logbook-folder> <scratch-folder>
//   import_benchmark import <logbook-folder> <exchange-file>
//
// The second form is the program's side: it opens the facade in the folder,
// imports the file and prints the entries and duplicates it counted. Every
// run works on fresh copies of the logbook folder in the scratch folder
// (removed afterwards). Each run's import and re-import are paired with that
// run's shell; the medians of the pairs' ratios are the result. Exits 1 when
// the import takes more than twice as long as the shell or the re-import
// more than one and a half times.

#include "PeerFileSupport.h"

#include "DbConnection.h"
#include "DbQuery.h"
#include "VantorelObjects.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QStandardPaths>

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <exception>
#include <random>
#include <stdexcept>
#include <vector>

using namespace bench;

namespace {

// New entries within twice the shell's time, an all-duplicate re-import
// within one and a half times.
constexpr double kMaxImportRatio = 2.0;
constexpr double kMaxReimportRatio = 1.5;
const QString kLogbookFile = QStringLiteral("Vantorel.db");
const QString kExchangeFile = QStringLiteral("Vantorel_bench.QLV");

using Rng = std::mt19937;

int Uniform(Rng &rng, int low, int high)
{
    return std::uniform_int_distribution<int>(low, high)(rng);
}

void CopyFolderFiles(const QString &from, const QString &to)
{
    QDir(to).removeRecursively();
    if (!QDir().mkpath(to))
        Fail(QStringLiteral("cannot create ") + to);
    for (const QString &name : QDir(from).entryList(QDir::Files))
        if (!QFile::copy(QDir(from).filePath(name), QDir(to).filePath(name)))
            Fail(QStringLiteral("cannot copy ") + name);
    // The copy's dirty pages would otherwise be written back while the clock
    // runs and slow down whichever commit comes next.
    ::sync();
}

// --- the exchange file ---------------------------------------------------------

// A hand-written looking squiggle of about 3 KB as PNG, like the signatures of
// the big logbook.
QByteArray MakeSignature(Rng &rng)
{
    const QSize size(240, 72);
    std::vector<QPainterPath> strokes;
    QByteArray png;
    while (png.size() < 2900 && strokes.size() < 60) {
        QPainterPath path(QPointF(Uniform(rng, 5, 60), Uniform(rng, 30, 70)));
        path.cubicTo(Uniform(rng, 0, size.width()), Uniform(rng, 0, size.height()), Uniform(rng, 0, size.width()),
                     Uniform(rng, 0, size.height()), Uniform(rng, 20, size.width() - 5),
                     Uniform(rng, 15, size.height() - 15));
        strokes.push_back(path);
        QImage image(size, QImage::Format_Grayscale8);
        image.fill(Qt::white);
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(QPen(Qt::black, 2));
        for (const QPainterPath &stroke : strokes)
            painter.drawPath(stroke);
        painter.end();
        png = PngBytes(image);
    }
    return png;
}

// Another installation's logbook of `count` flights in autumn 2024 (inside
// the big logbook's years), exported as its exchange file.
void WriteExchangeFile(const QString &folder, int count, bool withSignatures, const QString &target)
{
    QDir(folder).removeRecursively();
    QDir().mkpath(folder);
    InFolder in(folder);
    TVantorelDBManager db;
    if (!db.HasConnection())
        Fail(QStringLiteral("cannot create the source logbook"));
    Rng rng(4711);
    std::vector<QByteArray> signatures;
    for (int i = 0; i < 6; ++i)
        signatures.push_back(MakeSignature(rng));
    const QStringList pilots = {"Huber, Anna", "Becker, Jonas", "Wolf, Sabine", "Koch, Günter", "Braun, Lukas"};
    const QStringList models = {"Easy Glider", "Extra 330", "Ka 8 1:3", "T-Rex 700", "Quad 5 Zoll"};
    const QStringList notes = {"", "", "Seitenwind, zwei Platzrunden", "Akku nach 8 Minuten gewechselt"};

    DbTransaction transaction(db.Connection());
    const TDateTime firstDay = EncodeDate(2024, 9, 1);
    for (int i = 0; i < count; ++i) {
        TVantorelEintrag e;
        const int day = i / 100; // a hundred flights a day
        const int second = 8 * 3600 + (i % 100) * 360 + Uniform(rng, 0, 300);
        e.Pilot = pilots[Uniform(rng, 0, int(pilots.size()) - 1)];
        e.Start = firstDay + day + EncodeTime(second / 3600, second / 60 % 60, second % 60);
        const int endSecond = second + Uniform(rng, 240, 1500);
        e.Ende = firstDay + day + EncodeTime(endSecond / 3600, endSecond / 60 % 60, endSecond % 60);
        e.SetModellbezeichnung(models[Uniform(rng, 0, int(models.size()) - 1)]);
        e.ModellTypCodes = {fmt_Motorflugzeug};
        e.MotorTypCodes = {mt_Elektrisch};
        e.GewichtsCodes = {kg_bis_12kg};
        e.FrequenzCodes = {f_2400MHz};
        e.Aufstiegsort = QStringLiteral("Modellflugplatz Am Lerchenfeld");
        e.Notizen = notes[Uniform(rng, 0, int(notes.size()) - 1)];
        e.hatSchulungsnachweis = true;
        const QByteArray &signature = signatures[size_t(Uniform(rng, 0, int(signatures.size()) - 1))];
        if (withSignatures)
            e.Unterschrift = signature;
        if (!e.Save(db.tbVantorel()))
            Fail(QStringLiteral("cannot save a source entry"));
    }
    transaction.Commit();
    WriteLogbookAsExchangeFile(db.Connection(), folder, target);
}

// --- the runs ------------------------------------------------------------------

qint64 QueryInteger(DbConnection &connection, const QString &sql)
{
    DbQuery q(connection);
    q.SetSQL(sql);
    q.Open();
    return q.Fields(0).AsInteger();
}

// The program's side, in a process of its own: open the facade in the
// folder, import the file, print what the import counted.
int ImportOnce(const QString &folder, const QString &exchangeFile)
{
    InFolder in(folder);
    TVantorel vantorel;
    if (!vantorel.HasDBConnection())
        Fail(QStringLiteral("the logbook in ") + folder + QStringLiteral(" does not open"));
    const QString target = QDir(vantorel.ImportPath()).filePath(kExchangeFile);
    if (!QFile::copy(exchangeFile, target))
        Fail(QStringLiteral("cannot copy the exchange file"));
    TImportRec last;
    vantorel.DoImport([&](const TImportRec &rec) { last = rec; }, QString());
    if (!last.Fertig)
        Fail(QStringLiteral("the import failed: ") + last.Protokoll);
    std::printf("%d %d\n", last.AnzahlEintraege, last.AnzahlDuplikate);
    return 0;
}

struct ImportCounts {
    int entries = -1;
    int duplicates = -1;
};

// The program's import as a whole process; what it counted.
ImportCounts TimedImport(const QString &self, const QString &folder, const QString &exchangeFile,
                         const QString &scratch, std::vector<double> &seconds)
{
    const QString output = QDir(scratch).filePath(QStringLiteral("import-counts.txt"));
    seconds.push_back(RunProcess(self, {QStringLiteral("import"), folder, exchangeFile}, output).seconds);
    QFile file(output);
    if (!file.open(QIODevice::ReadOnly))
        Fail(QStringLiteral("the import printed nothing"));
    const QList<QByteArray> numbers = file.readAll().trimmed().split(' ');
    return numbers.size() == 2 ? ImportCounts{numbers[0].toInt(), numbers[1].toInt()} : ImportCounts{};
}

// The rows the import added, as the statements that insert them again.
void WriteInsertScript(DbConnection &connection, qint64 afterId, const QString &path)
{
    const QString columns = QStringLiteral(
        "SteuererID, ModellID, OrtID, PilotenName, Start, Ende, Modellbezeichnung, ModellTypCodes, MotorTypCodes, "
        "Gewichtsklassen, Aufstiegsort, FrequenzCodes, Kanal, Notizen, istFlugleiter, hatSchulungsnachweis, "
        "wurdeImportiert, istGueltig, Unterschrift");
    QString values;
    for (const QString &column : columns.split(QStringLiteral(", ")))
        values += (values.isEmpty() ? QString() : QStringLiteral(" || ', ' || ")) + QStringLiteral("quote(") +
                  column + u')';
    DbQuery q(connection);
    q.SetSQL(QStringLiteral("select 'INSERT INTO tbVantorel (%1) VALUES (' || %2 || ');' from tbVantorel where ID > %3 "
                            "order by ID")
                 .arg(columns, values)
                 .arg(afterId));
    q.Open();
    QFile script(path);
    if (!script.open(QIODevice::WriteOnly | QIODevice::Truncate))
        Fail(QStringLiteral("cannot write ") + path);
    script.write("BEGIN;\n");
    for (q.First(); !q.Eof(); q.Next())
        script.write(q.Fields(0).AsString().toUtf8() + '\n');
    script.write("COMMIT;\n");
}

double TimedShellInsert(const QString &shell, const QString &database, const QString &script)
{
    // The shell reads the script through .read, so that both sides are
    // started the same way: a process with arguments.
    return RunProcess(shell, {QStringLiteral("-batch"), QStringLiteral("-bail"), database,
                              QStringLiteral(".read ") + script})
        .seconds;
}

int Usage()
{
    std::fprintf(stderr, "usage: import_benchmark [--runs N] [--entries N] [--without-signatures] <logbook-folder> "
                         "<scratch-folder>\n");
    return 2;
}

} // namespace

// The program's side runs as the import needs it: no GUI application, since
// the import stores signatures as the bytes the file brings and draws
// nothing (the shell it is compared with starts no GUI either).
int ImportProcess(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments().mid(1);
    try {
        return args.size() == 3 ? ImportOnce(args[1], args[2]) : Usage();
    } catch (const std::exception &e) {
        std::fprintf(stderr, "failed: %s\n", e.what());
        return 1;
    }
}

int main(int argc, char **argv)
{
    if (argc > 1 && QByteArray(argv[1]) == "import")
        return ImportProcess(argc, argv);
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv); // QImage and QPainter want one
    QStringList args = app.arguments().mid(1);
    int runs = 5;
    int entries = 10000;
    const bool withSignatures = !args.removeAll(QStringLiteral("--without-signatures"));
    while (args.size() > 2 && args[0].startsWith(QStringLiteral("--"))) {
        bool ok = false;
        const int value = args[1].toInt(&ok);
        if (!ok || value < 1)
            return Usage();
        if (args[0] == QStringLiteral("--runs"))
            runs = value;
        else if (args[0] == QStringLiteral("--entries"))
            entries = value;
        else
            return Usage();
        args = args.mid(2);
    }
    if (args.size() != 2)
        return Usage();
    const QString logbook = QFileInfo(args[0]).absoluteFilePath();
    const QString scratch = QFileInfo(args[1]).absoluteFilePath();
    const QString shell = QStandardPaths::findExecutable(QStringLiteral("sqlcipher"));
    if (shell.isEmpty()) {
        std::fprintf(stderr, "the sqlcipher shell is not installed\n");
        return 2;
    }
    if (!QFileInfo(QDir(logbook).filePath(kLogbookFile)).isFile()) {
        std::fprintf(stderr, "%s holds no %s\n", qPrintable(logbook), qPrintable(kLogbookFile));
        return 2;
    }

    try {
        QDir().mkpath(scratch);
        const QString exchangeFile = QDir(scratch).filePath(kExchangeFile);
        const QString script = QDir(scratch).filePath(QStringLiteral("inserts.sql"));
        auto start = SteadyClock::now();
        WriteExchangeFile(QDir(scratch).filePath(QStringLiteral("source")), entries, withSignatures, exchangeFile);
        std::printf("exchange file: %d entries %s signatures, %.1f MB, written in %.1f s\n", entries,
                    withSignatures ? "with" : "without", QFileInfo(exchangeFile).size() / 1e6, SecondsSince(start));

        // What reading the file alone costs, for the breakdown.
        std::vector<double> readS;
        for (int run = 0; run < runs; ++run) {
            start = SteadyClock::now();
            TVantorelImporter importer;
            const std::unique_ptr<TListOfEintraege> read = importer.DoXMLImport(exchangeFile);
            readS.push_back(SecondsSince(start));
            if (read->Count() != entries)
                Fail(QStringLiteral("the exchange file does not read back"));
        }

        const QString self = QCoreApplication::applicationFilePath();
        std::vector<double> importS, reimportS, shellS, importRatios, reimportRatios;
        qint64 baseRows = 0;
        for (int run = 0; run < runs; ++run) {
            const QString appFolder = QDir(scratch).filePath(QStringLiteral("app"));
            const QString shellFolder = QDir(scratch).filePath(QStringLiteral("shell"));
            CopyFolderFiles(logbook, appFolder);
            qint64 maxId = 0;
            {
                DbConnection connection(QDir(appFolder).filePath(kLogbookFile));
                connection.Open();
                baseRows = QueryInteger(connection, QStringLiteral("select count(*) from tbVantorel"));
                maxId = QueryInteger(connection, QStringLiteral("select max(ID) from tbVantorel"));
            }
            const ImportCounts first = TimedImport(self, appFolder, exchangeFile, scratch, importS);
            if (first.entries != entries || first.duplicates != 0)
                Fail(QStringLiteral("the import did not add every entry"));
            const ImportCounts again = TimedImport(self, appFolder, exchangeFile, scratch, reimportS);
            if (again.duplicates != entries)
                Fail(QStringLiteral("the re-import found other than duplicates"));
            if (run == 0) {
                DbConnection connection(QDir(appFolder).filePath(kLogbookFile));
                connection.Open();
                if (QueryInteger(connection, QStringLiteral("select count(*) from tbVantorel")) != baseRows + entries)
                    Fail(QStringLiteral("the logbook does not hold every imported entry"));
                WriteInsertScript(connection, maxId, script);
            }
            QDir(appFolder).removeRecursively();

            CopyFolderFiles(logbook, shellFolder);
            const QString database = QDir(shellFolder).filePath(kLogbookFile);
            shellS.push_back(TimedShellInsert(shell, database, script));
            {
                DbConnection check(database);
                check.Open();
                if (QueryInteger(check, QStringLiteral("select count(*) from tbVantorel")) != baseRows + entries)
                    Fail(QStringLiteral("the shell did not insert every row"));
            }
            QDir(shellFolder).removeRecursively();
            importRatios.push_back(importS.back() / shellS.back());
            reimportRatios.push_back(reimportS.back() / shellS.back());
            std::printf("run %d: import %.2f s, re-import %.2f s, shell %.2f s\n", run + 1, importS.back(),
                        reimportS.back(), shellS.back());
            std::fflush(stdout);
        }

        const double importRatio = Median(importRatios);
        const double reimportRatio = Median(reimportRatios);
        std::printf("\nlogbook: %lld entries, %.0f MB; exchange file: %d entries; %d runs, whole processes\n",
                    static_cast<long long>(baseRows), QFileInfo(QDir(logbook).filePath(kLogbookFile)).size() / 1e6,
                    entries, runs);
        std::printf("  import (DoImport):                median %.2f s, median ratio %.2f x shell\n",
                    Median(importS), importRatio);
        std::printf("  re-import (all duplicates):       median %.2f s, median ratio %.2f x shell\n",
                    Median(reimportS), reimportRatio);
        std::printf("  sqlcipher shell, one transaction: median %.2f s\n", Median(shellS));
        std::printf("  (reading the exchange file alone: %.2f s)\n", Median(readS));
        const bool met = importRatio <= kMaxImportRatio && reimportRatio <= kMaxReimportRatio;
        std::printf("target (import at most %.1f x, re-import at most %.1f x the shell): %s\n",
                    kMaxImportRatio, kMaxReimportRatio, met ? "met" : "MISSED");
        return met ? 0 : 1;
    } catch (const std::exception &e) {
        std::fprintf(stderr, "failed: %s\n", e.what());
        return 1;
    }
}
