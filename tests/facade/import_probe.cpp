// A program that imports the import folder of an installation and reports
// when it is in the middle of a file, so that a test can kill it there and
// look at what the killed import left behind.
//
//   import_probe <folder> [--after N] [--hold] [--small-cache] [--slow MS] [--protocol]
//   import_probe <folder> --download <first day> <last day>
//
// Prints "MIDWAY <file> <saved>" at the first progress report that shows at
// least N entries of a file with more than N entries saved, before its last;
// with --hold it then waits in that progress report until it is killed.
// --small-cache makes the database write changed pages into the file long
// before the commit. --slow makes every save take MS milliseconds more, so
// that the reports, a few a second, come in the middle of a file.
// --protocol prints the run's last protocol after "DONE".
//
// With --download it instead downloads the server's day folders of the
// period (days as yyyy-mm-dd) as the import page does, with the server
// access of the folder's installation, prints "DOWNLOADED" and ends without
// importing: a test can kill it in the middle of the download.
#include "DialogService.h"
#include "SFTPImporter.h"
#include "SlowSaves.h"
#include "VantorelObjects.h"

#include <QApplication>
#include <QDir>

#include <chrono>
#include <cstdio>
#include <memory>
#include <thread>

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    DialogService::Replace(std::make_unique<StderrDialogService>());

    const QStringList args = app.arguments();
    if (args.size() < 2) {
        std::fprintf(
            stderr, "usage: import_probe <folder> [--after N] [--hold] [--small-cache] [--slow MS] "
                    "[--protocol]\n");
        return 2;
    }
    const qsizetype afterAt = args.indexOf(QStringLiteral("--after"));
    const int after = afterAt > 0 && afterAt + 1 < args.size() ? args[afterAt + 1].toInt() : 100;
    const bool hold = args.contains(QStringLiteral("--hold"));
    const qsizetype slowAt = args.indexOf(QStringLiteral("--slow"));
    if (!QDir::setCurrent(args[1])) {
        std::fprintf(stderr, "cannot enter %s\n", qPrintable(args[1]));
        return 2;
    }

    TVantorel vantorel;
    if (!vantorel.HasDBConnection())
        return 1;
    if (const qsizetype download = args.indexOf(QStringLiteral("--download"));
        download > 0 && download + 2 < args.size()) {
        vantorel.SetZeitraumVon(
            QDateToDateTime(QDate::fromString(args[download + 1], Qt::ISODate)));
        vantorel.SetZeitraumBis(
            QDateToDateTime(QDate::fromString(args[download + 2], Qt::ISODate)));
        TSftpMode mode = ftp_More;
        const QString protocol = StartSFTPImport(vantorel, mode, {}, 1);
        std::printf("DOWNLOADED\n%s\n", protocol.toUtf8().constData());
        return 0;
    }
    if (args.contains(QStringLiteral("--small-cache")))
        vantorel.DBManager().Connection().ExecSQL(QStringLiteral("PRAGMA cache_size = 2"));
    if (slowAt > 0 && slowAt + 1 < args.size() &&
        !SlowDownSaves(vantorel.DBManager().Connection(), args[slowAt + 1].toInt()))
        return 1;

    bool midway = false;
    QString protocol;
    vantorel.DoImport(
        [&](const TImportRec &rec) {
            if (!midway && rec.maxEintraege > after && rec.EintraegeBearbeitet >= after &&
                rec.EintraegeBearbeitet < rec.maxEintraege) {
                midway = true;
                std::printf("MIDWAY %d %d\n", rec.AnzahlDateien, rec.EintraegeBearbeitet);
                std::fflush(stdout);
                while (hold)
                    std::this_thread::sleep_for(std::chrono::seconds(1));
            }
            if (rec.Fertig)
                std::printf("DONE\n");
            protocol = rec.Protokoll;
        },
        QString());
    if (args.contains(QStringLiteral("--protocol")))
        std::printf("%s\n", protocol.toUtf8().constData());
    std::fflush(stdout);
    return 0;
}
