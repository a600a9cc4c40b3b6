// Measures a server import of many small files from one day folder against
// the plain download of the same files. The real SFTP (or FTPS) server of the
// test fixture on 127.0.0.1 holds N exchange files of one entry each in
// today's folder. The plain download fetches them by the transport alone
// (TFtpManager: one DownloadFile per file into an empty folder, no records);
// the server import downloads them as the import page does (StartSFTPImport,
// with the download's records) and imports them (DoImport) into a new
// logbook.
//
//   server_import [--runs N] [--files 800,1600,3200] [--ftps] <scratch-folder>
//
// Needs root (the fixture makes a local user and starts the server). Every
// run works in a new working folder below the scratch folder (removed
// afterwards). Prints per file count the medians of the plain download, the
// server download and the import run, and the medians of each run's ratios
// of the server download and of the whole server import (download and
// import) to its plain download. Costs that grow linearly with the files
// keep these ratios; exits 1 when either ratio at the largest count is more
// than 1.5 times that at the smallest, or when a run did not fetch or import
// every file.

#include "BenchSupport.h"

#include "DialogService.h"
#include "FtpLib.h"
#include "SFTPImporter.h"
#include "ServerFixture.h"
#include "VantorelBasisObjects.h"
#include "VantorelDB_Lib.h"
#include "VantorelExImportLib.h"
#include "VantorelObjects.h"

#include <QDir>
#include <QFile>
#include <QGuiApplication>

#include <unistd.h>

#include <cstdio>
#include <exception>
#include <vector>

using namespace bench;

namespace {

// A ratio to the plain download may grow that much from the smallest to the
// largest count.
constexpr double kMaxGrowth = 1.5;
const QString kPilotPattern = QStringLiteral("Bench, Pilot 000000");

struct Options {
    int runs = 3;
    std::vector<int> counts{800, 1600, 3200};
    bool ftps = false;
    QString scratch;
};

Options ParseOptions(const QStringList &args)
{
    Options options;
    for (int i = 1; i < args.size(); ++i) {
        const QString &arg = args[i];
        if (arg == QStringLiteral("--runs") && i + 1 < args.size()) {
            options.runs = std::max(1, args[++i].toInt());
        } else if (arg == QStringLiteral("--files") && i + 1 < args.size()) {
            options.counts.clear();
            for (const QString &count : args[++i].split(u','))
                if (count.toInt() > 0)
                    options.counts.push_back(count.toInt());
        } else if (arg == QStringLiteral("--ftps")) {
            options.ftps = true;
        } else if (options.scratch.isEmpty()) {
            options.scratch = arg;
        } else {
            Fail(QStringLiteral("unknown argument ") + arg);
        }
    }
    if (options.scratch.isEmpty() || options.counts.empty())
        Fail(QStringLiteral("usage: server_import [--runs N] [--files 800,1600,3200] [--ftps] "
                            "<scratch-folder>"));
    return options;
}

// One exchange file of one entry, written by the real exporter; each file
// of the day folder is this one with its own pilot.
QByteArray TemplateFile(const QString &scratch)
{
    const QString folder = QDir(scratch).filePath(QStringLiteral("template"));
    QDir(folder).removeRecursively();
    QDir().mkpath(folder);
    QByteArray bytes;
    {
        InFolder in(folder);
        TVantorelDBManager db;
        if (!db.HasConnection())
            Fail(QStringLiteral("cannot make the template's logbook"));
        TVantorelEintrag entry;
        entry.Pilot = kPilotPattern;
        entry.Start = Date() + EncodeTime(9, 0, 0);
        entry.Ende = entry.Start + 20 / 1440.0;
        entry.SetModellbezeichnung(QStringLiteral("Easy Glider"));
        entry.Aufstiegsort = QStringLiteral("Wiese");
        if (!entry.Save(db.tbVantorel()))
            Fail(QStringLiteral("cannot save the template's entry"));
        TFieldManager cursor(db.Connection(), QStringLiteral("tbVantorel"));
        const QString path = QDir(folder).filePath(QStringLiteral("template.QLV"));
        TVantorelExporter exporter(folder, folder);
        if (!exporter.ExportAsXML(cursor, path, false))
            Fail(QStringLiteral("cannot write the template"));
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly))
            Fail(QStringLiteral("cannot read the template"));
        bytes = file.readAll();
    }
    QDir(folder).removeRecursively();
    if (!bytes.contains(kPilotPattern.toUtf8()))
        Fail(QStringLiteral("the template does not name its pilot"));
    return bytes;
}

// The day's folder on the server holds `count` files, and nothing else.
QString FillDayFolder(ServerFixture &server, const QByteArray &templateFile, int count,
                      TDateTime day)
{
    const QString dayFolder = FormatDayText(day);
    const QString folder = server.DataPath(dayFolder);
    QDir(folder).removeRecursively();
    QDir().mkpath(folder);
    server.GiveToUser(folder);
    const QByteArray pattern = kPilotPattern.toUtf8();
    for (int i = 0; i < count; ++i) {
        QByteArray bytes = templateFile;
        bytes.replace(pattern,
                      QStringLiteral("Bench, Pilot %1").arg(i, 6, 10, QChar(u'0')).toUtf8());
        const QString path = QDir(folder).filePath(
            QStringLiteral("Vantorel_%1_Bench.QLV").arg(i, 6, 10, QChar(u'0')));
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
            Fail(QStringLiteral("cannot write ") + path);
        file.close();
        server.GiveToUser(path);
    }
    return dayFolder;
}

TFTPRec Access(const ServerFixture &server, bool ftps)
{
    TFTPRec rec;
    rec.Init();
    rec.HostName = QStringLiteral("127.0.0.1");
    rec.UserName = server.UserName();
    rec.Password = server.Password();
    rec.Port = QString::number(ftps ? server.FtpsPort() : server.SftpPort());
    rec.Dir = ftps ? QStringLiteral("/") : server.DataDir();
    rec.UseFTPS = ftps;
    return rec;
}

QString NewFolder(const QString &scratch, const QString &name)
{
    const QString folder = QDir(scratch).filePath(name);
    QDir(folder).removeRecursively();
    if (!QDir().mkpath(folder))
        Fail(QStringLiteral("cannot create ") + folder);
    return folder;
}

// The files fetched by the transport alone, each as DownloadFile writes it.
double PlainDownload(const TFTPRec &access, const QString &dayFolder, const QString &target,
                     int count)
{
    InFolder in(target); // the trust files of the session
    const auto start = SteadyClock::now();
    TFtpManager ftp(access.UseFTPS, access.HostName, access.UserName, access.Password, access.Port,
                    access.Dir);
    ftp.SetSilentMode(true);
    if (!ftp.Connect(true))
        Fail(QStringLiteral("plain download: ") + ftp.LastError());
    ftp.OpenDir(dayFolder);
    QStringList names;
    for (const auto &file : ftp.FileList())
        names << file->Filename;
    for (const QString &name : names)
        if (!ftp.DownloadFile(name, QDir(target).filePath(name), false))
            Fail(QStringLiteral("plain download: ") + ftp.LastError());
    ftp.Disconnect();
    const double seconds = SecondsSince(start);
    if (QDir(target).entryList({QStringLiteral("*.QLV")}, QDir::Files).size() != count)
        Fail(QStringLiteral("the plain download did not fetch every file"));
    return seconds;
}

struct ServerRun {
    double download = 0;
    double import = 0;
};

// Download and import as the import page runs them, in a new installation;
// the period is the day of the folder (a run may pass midnight).
ServerRun ServerImport(TFTPRec access, const QString &work, int count, TDateTime day)
{
    InFolder in(work);
    TVantorel vantorel;
    if (!vantorel.HasDBConnection())
        Fail(QStringLiteral("the logbook does not open"));
    vantorel.SaveFtpDaten(access);
    vantorel.SetZeitraumVon(day);
    vantorel.SetZeitraumBis(day);
    ::sync(); // the new logbook's pages are not written back while the clock runs

    ServerRun run;
    auto start = SteadyClock::now();
    TSftpMode mode = ftp_More;
    const QString protocol = StartSFTPImport(vantorel, mode, {}, 1);
    run.download = SecondsSince(start);
    if (!protocol.isEmpty())
        Fail(QStringLiteral("the download reported: ") + protocol);
    const int fetched =
        int(QDir(vantorel.ImportPath()).entryList({QStringLiteral("*.QLV")}, QDir::Files).size());
    if (fetched != count)
        Fail(QStringLiteral("the download fetched %1 of %2 files").arg(fetched).arg(count));

    TImportRec last;
    start = SteadyClock::now();
    vantorel.DoImport([&](const TImportRec &rec) { last = rec; }, QString());
    run.import = SecondsSince(start);
    if (!last.Fertig || last.AnzahlEintraege != count)
        Fail(QStringLiteral("the import took %1 of %2 entries: %3")
                 .arg(last.AnzahlEintraege)
                 .arg(count)
                 .arg(last.Protokoll));
    return run;
}

// The medians of one file count; each ratio is the median of the runs'
// ratios, each run paired with its own plain download.
struct Result {
    int count = 0;
    double plain = 0;
    double download = 0;
    double import = 0;
    double downloadRatio = 0;
    double wholeRatio = 0;
};

int Run(const Options &options)
{
    DialogService::Replace(std::make_unique<StderrDialogService>());
    QDir().mkpath(options.scratch);
    ServerFixture server;
    if (!(options.ftps ? server.StartFtps() : server.StartSftp()))
        Fail(QStringLiteral("the server does not start: ") + server.Error());
    const TFTPRec access = Access(server, options.ftps);
    const QByteArray templateFile = TemplateFile(options.scratch);
    const TDateTime day = Date();

    std::vector<Result> results;
    for (const int count : options.counts) {
        const QString dayFolder = FillDayFolder(server, templateFile, count, day);
        std::vector<double> plain, download, import, downloadRatio, wholeRatio;
        for (int run = 0; run < options.runs; ++run) {
            // Alternating which goes first, so that neither always meets a
            // warmer cache.
            const auto plainRun = [&] {
                const QString target = NewFolder(options.scratch, QStringLiteral("plain"));
                ::sync();
                plain.push_back(PlainDownload(access, dayFolder, target, count));
                QDir(target).removeRecursively();
            };
            const auto serverRun = [&] {
                const QString work = NewFolder(options.scratch, QStringLiteral("work"));
                const ServerRun timed = ServerImport(access, work, count, day);
                download.push_back(timed.download);
                import.push_back(timed.import);
                QDir(work).removeRecursively();
            };
            if (run % 2 == 0) {
                plainRun();
                serverRun();
            } else {
                serverRun();
                plainRun();
            }
            downloadRatio.push_back(download.back() / plain.back());
            wholeRatio.push_back((download.back() + import.back()) / plain.back());
            std::printf("%5d files, run %d: plain %.2f s, download %.2f s, import %.2f s\n", count,
                        run + 1, plain.back(), download.back(), import.back());
            std::fflush(stdout);
        }
        results.push_back({count, Median(plain), Median(download), Median(import),
                           Median(downloadRatio), Median(wholeRatio)});
    }

    std::printf("\n%s, medians of %d runs\n", options.ftps ? "FTPS" : "SFTP", options.runs);
    std::printf("%6s %10s %10s %10s %15s %15s\n", "files", "plain", "download", "import",
                "download/plain", "whole/plain");
    for (const Result &r : results)
        std::printf("%6d %9.2fs %9.2fs %9.2fs %14.2fx %14.2fx\n", r.count, r.plain, r.download,
                    r.import, r.downloadRatio, r.wholeRatio);
    // Linear costs keep the ratios to the plain download as they are.
    const Result &first = results.front();
    const Result &last = results.back();
    const double downloadGrowth = last.downloadRatio / first.downloadRatio;
    const double wholeGrowth = last.wholeRatio / first.wholeRatio;
    std::printf("ratios at %d against %d files: download/plain %.2fx, whole/plain %.2fx (target "
                "at most %.1fx)\n",
                last.count, first.count, downloadGrowth, wholeGrowth, kMaxGrowth);
    return downloadGrowth <= kMaxGrowth && wholeGrowth <= kMaxGrowth ? 0 : 1;
}

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    try {
        return Run(ParseOptions(app.arguments()));
    } catch (const std::exception &e) {
        std::fprintf(stderr, "server_import: %s\n", e.what());
        return 2;
    }
}
