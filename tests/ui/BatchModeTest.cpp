// The command line's batch runs, run as the built program in a working
// folder of its own, without a display: what they write, what they say on
// standard error and the exit status; and the reading of their arguments.
#include "BatchMode.h"

#include "DbQuery.h"
#include "ImportTestSupport.h"
#include "OpenTrap.h"
#include "RefusedServerFiles.h"
#include "ServerFixture.h"
#include "SmallDisk.h"
#include "SprachenLib.h"
#include "VantorelObjects.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <csignal>
#include <memory>
#include <ostream>
#include <vector>

namespace {

// Run kills a program still going after this long and reports it as not finished.
constexpr int kRunMs = 120000; // an upper bound for a loaded machine, not a speed goal

// --- the arguments -------------------------------------------------------------------------

TEST(BatchArguments, FirstArgumentNamesTheRun)
{
    // Only the first argument names the run, in any letter case and with its leading dash; a name
    // in second place, without dash or with extra letters gives None, as does an empty list.
    const std::pair<QStringList, TBatchArt> cases[] = {
        {{}, TBatchArt::None},
        {{"-pdf"}, TBatchArt::Pdf},
        {{"-CSV", "-MONAT"}, TBatchArt::Csv},
        {{"-Qlv"}, TBatchArt::Qlv},
        {{"-FtpImport"}, TBatchArt::FtpImport},
        {{"-monat", "-pdf"}, TBatchArt::None},
        {{"pdf"}, TBatchArt::None},
        {{"-pdfx"}, TBatchArt::None},
    };
    // Each failing case prints its argument list.
    for (const auto &[arguments, art] : cases)
        EXPECT_EQ(GetBatchArt(arguments), art) << arguments.join(' ').toStdString();
}

TEST(BatchArguments, PeriodFromTheArguments)
{
    const GermanFormats german;
    // "Today" at 23:59 on 14 Feb 2026: the period holds dates only, so the default period is 14
    // Feb with no time.
    const TDateTime heute = EncodeDateTime(2026, 2, 14, 23, 59, 0);
    struct Case {
        QStringList arguments;
        TDateTime von, bis;
    };
    const TDateTime d14 = EncodeDate(2026, 2, 14);
    // -monat takes the month of today, 1 to 28 Feb 2026, and ignores a date after it. Two dates in
    // either order are put in order. A second date that cannot be read leaves the first as a
    // single day; a first date that cannot be read falls back to today even when a readable second
    // one follows. An impossible date (31.02) and the US order fall back to today as well.
    const Case cases[] = {
        {{"-qlv"}, d14, d14},
        {{"-qlv", "-monat"}, EncodeDate(2026, 2, 1), EncodeDate(2026, 2, 28)},
        {{"-qlv", "-Monat", "01.01.2020"}, EncodeDate(2026, 2, 1), EncodeDate(2026, 2, 28)},
        {{"-qlv", "10.05.2026"}, EncodeDate(2026, 5, 10), EncodeDate(2026, 5, 10)},
        {{"-qlv", "10.05.2026", "20.05.2026"}, EncodeDate(2026, 5, 10), EncodeDate(2026, 5, 20)},
        {{"-qlv", "20.05.2026", "10.05.2026"}, EncodeDate(2026, 5, 10), EncodeDate(2026, 5, 20)},
        {{"-qlv", "15.05.2026", "15.05.2026"}, EncodeDate(2026, 5, 15), EncodeDate(2026, 5, 15)},
        {{"-qlv", "15.05.2026", "morgen"}, EncodeDate(2026, 5, 15), EncodeDate(2026, 5, 15)},
        {{"-qlv", "gestern"}, d14, d14},
        {{"-qlv", "gestern", "15.05.2026"}, d14, d14},
        {{"-qlv", "31.02.2026"}, d14, d14},
        {{"-qlv", "5/20/2026"}, d14, d14},
    };
    for (const Case &c : cases) {
        const TBatchZeitraum z = GetBatchZeitraum(c.arguments, heute);
        EXPECT_EQ(z.von, c.von) << c.arguments.join(' ').toStdString();
        EXPECT_EQ(z.bis, c.bis) << c.arguments.join(' ').toStdString();
    }
    // The dates are read as the format settings write them.
    const GermanFormats us(FormatSettings::US());
    // Under the US settings of `us` the month comes first: 5/20 and 5/10 are read and put in
    // order, 10 to 20 May.
    const TBatchZeitraum z = GetBatchZeitraum({"-csv", "5/20/2026", "5/10/2026"}, heute);
    EXPECT_EQ(z.von, EncodeDate(2026, 5, 10));
    EXPECT_EQ(z.bis, EncodeDate(2026, 5, 20));
}

TEST(BatchArguments, ErrorLinesOfAnImportProtocol)
{
    // Error lines are the import, move, unpack and read failures and a file that is not an
    // exchange file; the duplicates line is only a note and does not count.
    const std::pair<QString, bool> cases[] = {
        {"Datei Import startet...\r\nImportiere QLV Dateien...\r\nImport beendet.", false},
        {"Datei Import startet...\r\n2 Duplikate waren vorhanden und wurden nicht importiert!\r\nImport beendet.", false},
        {"Datei Import startet...\r\nFehler beim Import: kaputt.qlv: Zeile 3", true},
        {"Datei Import startet...\r\nFehler beim Datei verschieben: Zugriff verweigert\r\nImport beendet.", true},
        {"Datei Import startet...\r\nFehler beim Entpacken: a.zip\r\nImport beendet.", true},
        {"Datei Import startet...\r\nfremd.qlv ist keine Vantoreldatei\r\nImport beendet.", true},
        {"Datei Import startet...\r\nDatei konnte nicht gelesen werden, sie bleibt für den "
         "nächsten Import liegen: a.qlv: Operation not permitted\r\nImport beendet.",
         true},
    };
    for (const auto &[protokoll, fehler] : cases) {
        TImportRec rec;
        rec.Init();
        rec.Protokoll = protokoll;
        // Fertig is set so that only the lines decide.
        rec.Fertig = true;
        EXPECT_EQ(ImportProtokollHatFehler(rec), fehler) << protokoll.toStdString();
    }
    // A record that never finished counts as an error even without an error line.
    TImportRec unfinished;
    unfinished.Init();
    unfinished.Protokoll = QStringLiteral("Datei Import startet...");
    EXPECT_TRUE(ImportProtokollHatFehler(unfinished));

    // A run in another language wrote its lines in that language.
    const std::pair<QString, bool> english[] = {
        {"File import starts...\r\nImport finished.", false},
        {"File import starts...\r\nError during import: cut.QLV: Premature end of document. (line "
         "3, column 9)"
         "\r\nImport finished.",
         true},
        {"File import starts...\r\nError moving file: Permission denied\r\nImport finished.", true},
        {"File import starts...\r\nError unpacking: a.zip: Not a zip archive\r\nImport finished.",
         true},
        {"File import starts...\r\nThe file could not be read; it stays for the next import: "
         "a.qlv: Input/output error\r\nImport finished.",
         true},
    };
    // The English lines are recognised only with English set; German is set again afterwards so
    // later tests see the default language.
    Sprachmanager().SetLanguage(TAppLanguage::en);
    for (const auto &[protokoll, fehler] : english) {
        TImportRec rec;
        rec.Init();
        rec.Protokoll = protokoll;
        rec.Fertig = true;
        EXPECT_EQ(ImportProtokollHatFehler(rec), fehler) << protokoll.toStdString();
    }
    Sprachmanager().SetLanguage(TAppLanguage::de);
}

// --- the program ----------------------------------------------------------------------------

struct Outcome {
    // -1 when the program crashed, was killed or never ran.
    int exitCode = -1;
    // False when the program had to be killed after kRunMs.
    bool finished = false;
    QString err;
};

// An installation: a working folder with a logbook, and a runtime folder of
// its own for the single-instance lock.
class BatchRun : public ::testing::Test {
protected:
    // Owner-only permissions, as the XDG specification asks of a runtime folder.
    BatchRun()
    {
        QFile::setPermissions(fRuntime.path(),
                              QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    }

    QString Folder() const { return fWork.path(); }
    QString File(const QString &name) const { return QDir(fWork.path()).filePath(name); }

    // The facade on the working folder, for seeding and looking; closed
    // before the program runs.
    TVantorel &Facade()
    {
        // The facade is made with the working folder as the current one, as the program's process
        // has it, so both open the same logbook. The previous current folder is kept for
        // CloseFacade.
        if (!fFacade) {
            fOld = QDir::currentPath();
            QDir::setCurrent(fWork.path());
            fFacade = std::make_unique<TVantorel>();
        }
        return *fFacade;
    }
    void CloseFacade()
    {
        // Closing twice, or without a facade, does nothing.
        if (!fFacade)
            return;
        // The facade goes before the current folder is set back, so it ends in the folder it was
        // made in.
        fFacade.reset();
        QDir::setCurrent(fOld);
    }
    // Sets the current folder back for the next test even when the test never ran the program.
    ~BatchRun() override { CloseFacade(); }

    void Seed()
    {
        // One site is saved and chosen; the batch runs below work on that choice.
        auto ort = std::make_unique<TOrt>();
        ort->SetOrtsName(QStringLiteral("Nord"));
        TOrt *listed = nullptr;
        // An ASSERT in a helper only leaves the helper, and the test goes on after a failure;
        // `listed` then stays null.
        ASSERT_TRUE(Facade().SaveOrt(std::move(ort), &listed));
        Facade().SetAuswahlOrt(listed->ID());
    }
    void AddFlight(const QString &pilot, TDateTime start)
    {
        // Saved through the facade, so the entry lands in the working folder's logbook.
        TVantorelEintrag e = PeerFlight(pilot, start);
        ASSERT_TRUE(Facade().SaveEintrag(e, false));
    }
    // The facade's id without dashes, as it appears in the export file names, e.g. the name of a
    // PDF ends in _<id>.PDF.
    QString Guid() { return Facade().AppGuid().remove(u'-'); }

    QProcessEnvironment Environment() const
    {
        // Starts from the test's own environment and takes away only what would give the program a
        // display.
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // As from cron: no display, no platform chosen.
        env.remove(QStringLiteral("DISPLAY"));
        env.remove(QStringLiteral("WAYLAND_DISPLAY"));
        env.remove(QStringLiteral("QT_QPA_PLATFORM"));
        // A runtime folder of each test's own keeps the single-instance lock of one test away from
        // another.
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), fRuntime.path());
        env.insert(QStringLiteral("LC_ALL"), QStringLiteral("C.UTF-8")); // German formats
        return env;
    }

    // As cron starts a job: a bare environment, without a display and
    // without XDG_RUNTIME_DIR; the temporary folder (where the runtime
    // folder then lies) is the installation's own.
    QProcessEnvironment CronEnvironment() const
    {
        // Only the login names are taken over; PATH and SHELL get fixed values, and every other
        // variable is left out.
        const QProcessEnvironment system = QProcessEnvironment::systemEnvironment();
        QProcessEnvironment env;
        for (const char *name : {"HOME", "LOGNAME", "USER"})
            if (system.contains(QString::fromLatin1(name)))
                env.insert(QString::fromLatin1(name), system.value(QString::fromLatin1(name)));
        env.insert(QStringLiteral("PATH"), QStringLiteral("/usr/bin:/bin"));
        env.insert(QStringLiteral("SHELL"), QStringLiteral("/bin/sh"));
        // TMPDIR points into the fixture, so whatever the program puts under it is removed with
        // the test.
        env.insert(QStringLiteral("TMPDIR"), fTemp.path());
        // The sanitizer build's options belong to the test run, not to the
        // job: its program must report as the others do.
        for (const char *name : {"ASAN_OPTIONS", "LSAN_OPTIONS", "UBSAN_OPTIONS"})
            if (system.contains(QString::fromLatin1(name)))
                env.insert(QString::fromLatin1(name), system.value(QString::fromLatin1(name)));
        return env;
    }

    Outcome Run(const QStringList &arguments) { return Run(arguments, Environment()); }
    Outcome Run(const QStringList &arguments, const QProcessEnvironment &environment)
    {
        // The facade must be closed before the program opens the same logbook.
        CloseFacade();
        QProcess program;
        program.setWorkingDirectory(fWork.path());
        program.setProcessEnvironment(environment);
        program.start(QStringLiteral(VANTOREL_PROGRAM), arguments);
        Outcome outcome;
        outcome.finished = program.waitForFinished(kRunMs);
        if (!outcome.finished) {
            // A program that hangs is killed and reaped, so none outlives the test.
            program.kill();
            program.waitForFinished();
        }
        // A crash or a kill never passes as exit code 0.
        outcome.exitCode = program.exitStatus() == QProcess::NormalExit ? program.exitCode() : -1;
        // Standard error is read after the end, so it holds everything the run wrote.
        outcome.err = QString::fromUtf8(program.readAllStandardError());
        return outcome;
    }

    QStringList FilesIn(const QString &folder) const
    {
        // Files only, sorted by name: the Backup subfolder and other folders do not show.
        return QDir(File(folder)).entryList(QDir::Files, QDir::Name);
    }

    // Runs an export that succeeds without a word; the files it made in the
    // folder.
    QStringList RunExport(const QStringList &arguments, const QString &folder)
    {
        const QStringList before = FilesIn(folder);
        const Outcome outcome = Run(arguments);
        EXPECT_TRUE(outcome.finished) << "a batch run ends by itself";
        EXPECT_EQ(outcome.exitCode, 0) << outcome.err.toStdString();
        EXPECT_TRUE(outcome.err.isEmpty()) << outcome.err.toStdString();
        QStringList made = FilesIn(folder);
        // removeOne drops one occurrence per name already there, leaving only the files this run
        // made.
        for (const QString &name : before)
            made.removeOne(name);
        return made;
    }

    // A peer's exchange file in today's day folder of the server.
    static void PutOnServerToday(ServerFixture &server, const QString &name,
                                 std::vector<TVantorelEintrag> flights)
    {
        // The day folder is named day.month.year, e.g. 05.03.2024 for 5 March 2024.
        PutOnServer(server, FormatDateTime(QStringLiteral("dd.mm.yyyy"), Date()), name,
                    std::move(flights));
    }
    // The server as the standard access of every site, with its password
    // unless another is given.
    void SaveSftpAccess(const ServerFixture &server, const QString &password = QString())
    {
        TFTPRec access;
        access.HostName = QStringLiteral("127.0.0.1");
        access.UserName = server.UserName();
        // An empty password means the server's real one; the wrong-password test passes another.
        access.Password = password.isEmpty() ? server.Password() : password;
        access.Port = QString::number(server.SftpPort());
        access.Dir = server.DataDir();
        // OrtId -1 stores the access for every site, as the standard access.
        access.OrtId = -1;
        Facade().SaveFtpDaten(access);
    }
    void SaveFtpsAccess(const ServerFixture &server)
    {
        TFTPRec access;
        access.HostName = QStringLiteral("127.0.0.1");
        access.UserName = server.UserName();
        access.Password = server.Password();
        access.Port = QString::number(server.FtpsPort());
        // Unlike the SFTP access, the FTPS access starts at the server's root.
        access.Dir = QStringLiteral("/");
        access.UseFTPS = true;
        access.OrtId = -1;
        Facade().SaveFtpDaten(access);
    }
    // The pilots of the imported entries, by start.
    QStringList ImportedPilots()
    {
        QStringList pilots;
        // tmpQuery is shared, so it is closed and its SQL cleared before the new statement.
        DbQuery &query = Facade().DBManager().tmpQuery();
        query.Close();
        query.SQL().Clear();
        // Only entries flagged as imported, ordered by start, so entries added locally by the test
        // never appear and the order is fixed.
        query.SQL().Add(QStringLiteral("select PilotenName from tbVantorel where wurdeImportiert order by Start"));
        query.Open();
        for (; !query.Eof(); query.Next())
            pilots << query.FieldByName(QStringLiteral("PilotenName")).AsString();
        return pilots;
    }

    // The temporary folders are removed with the fixture.
    QTemporaryDir fRuntime;
    QTemporaryDir fWork;
    QTemporaryDir fTemp;
    // Declared after the folders, so it is destroyed before them; the destructor has already
    // closed it anyway.
    std::unique_ptr<TVantorel> fFacade;
    QString fOld;
};

// The Start values of the exchange file's entries, read by Python's parser.
QStringList QlvStarts(const QString &path)
{
    QProcess python;
    // Only Eintrag elements directly below the root are read, one Start per line.
    python.start(QStringLiteral("python3"),
                 {QStringLiteral("-c"),
                  QStringLiteral("import sys, xml.etree.ElementTree as E\n"
                                 "for e in E.parse(sys.argv[1]).getroot().findall('Eintrag'):\n"
                                 "    print(e.find('Start').text)\n"),
                  path});
    python.waitForFinished(20000);
    // Empty when python fails or the file cannot be parsed, since nothing then reaches standard
    // output.
    return QString::fromUtf8(python.readAllStandardOutput()).split(u'\n', Qt::SkipEmptyParts);
}

QString PdfText(const QString &path)
{
    QProcess pdftotext;
    pdftotext.start(QStringLiteral("pdftotext"), {path, QStringLiteral("-")});
    pdftotext.waitForFinished(20000);
    // Empty when pdftotext fails, so a contains check then fails too.
    return pdftotext.exitCode() == 0 ? QString::fromUtf8(pdftotext.readAllStandardOutput()) : QString();
}

// E.g. 5 March 2024 gives 050324.
QString Ddmmyy(TDateTime day) { return FormatDateTime(QStringLiteral("ddmmyy"), day); }

} // namespace

TEST_F(BatchRun, ExportsOfThePeriodTheArgumentsName)
{
    // The program's "today" is the real one.
    const TDateTime today = Date();
    int year = 0, month = 0, day = 0;
    DecodeDate(today, year, month, day);
    const TDateTime firstOfMonth = EncodeDate(year, month, 1);
    // Day before the first of next month: for February 2026 that is 28 Feb.
    const TDateTime lastOfMonth = IncMonth(firstOfMonth) - 1;
    // May of last year lies outside this month and today whatever the real date, so those four
    // flights test only the dated cases.
    auto may = [&](int d) { return EncodeDate(year - 1, 5, d); };
    Seed();
    AddFlight(QStringLiteral("Heute, Hans"), today + EncodeTime(0, 5, 0));
    // Another day of this month (the 1st, or the 2nd when that is today).
    const TDateTime otherDay = day == 1 ? firstOfMonth + 1 : firstOfMonth;
    AddFlight(QStringLiteral("Monat, Mia"), otherDay + EncodeTime(9, 0, 0));
    for (int d : {10, 15, 20, 25})
        AddFlight(QStringLiteral("Mai, Max"), may(d) + EncodeTime(11, 0, 0));
    const QString guid = Guid();
    const QString mayText = QString::number(year - 1);

    struct Case {
        QStringList arguments;
        QString folder, file;
        int entries; // in the exchange file; -1: not an exchange file
    };
    // Reversed dates give a file named from 10 to 20 May holding 3 flights (10, 15 and 20); the
    // same day twice gives a single-date name and 1 flight; an unreadable date falls back to
    // today's single flight.
    const Case cases[] = {
        {{"-pdf"}, "Pdf", QStringLiteral("Vantorel_%1_%2.PDF").arg(Ddmmyy(today), guid), -1},
        {{"-CSV", "-MONAT"},
         "Export",
         QStringLiteral("Vantorel_%1_%2_%3.CSV").arg(Ddmmyy(firstOfMonth), Ddmmyy(lastOfMonth), guid),
         -1},
        {{"-qlv", "20.05." + mayText, "10.05." + mayText},
         "Export",
         QStringLiteral("Vantorel_%1_%2_%3.QLV").arg(Ddmmyy(may(10)), Ddmmyy(may(20)), guid),
         3},
        {{"-Qlv", "15.05." + mayText, "15.05." + mayText},
         "Export",
         QStringLiteral("Vantorel_%1_%2.QLV").arg(Ddmmyy(may(15)), guid),
         1},
        {{"-qlv", "kein-datum"}, "Export", QStringLiteral("Vantorel_%1_%2.QLV").arg(Ddmmyy(today), guid), 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.arguments.join(' ').toStdString());
        // ASSERT stops at the first case that makes not exactly the expected file.
        ASSERT_EQ(RunExport(c.arguments, c.folder), QStringList{c.file});
        const QString path = File(c.folder + u'/' + c.file);
        // -1 marks the PDF and CSV cases, which are no exchange files.
        if (c.entries >= 0) {
            EXPECT_EQ(QlvStarts(path).size(), c.entries);
        }
        if (c.folder == QLatin1String("Pdf")) {
            EXPECT_TRUE(PdfText(path).contains(QStringLiteral("Heute, Hans"))) << "a readable PDF of today";
        }
        // The month file holds today's flight and the other day's, and none of the May flights.
        if (c.file.endsWith(QLatin1String(".CSV"))) {
            QFile csv(path);
            ASSERT_TRUE(csv.open(QIODevice::ReadOnly));
            const QString text = QString::fromUtf8(csv.readAll());
            EXPECT_TRUE(text.contains(QStringLiteral("Heute, Hans")));
            EXPECT_TRUE(text.contains(QStringLiteral("Monat, Mia")));
            EXPECT_FALSE(text.contains(QStringLiteral("Mai, Max")));
        }
    }
    // The exchange file of the two dates holds 10 to 20 May, not the 25th.
    const QStringList starts =
        QlvStarts(File(QStringLiteral("Export/") + cases[2].file));
    for (const QString &start : starts)
        EXPECT_FALSE(start.startsWith(QStringLiteral("25."))) << start.toStdString();
}

// Every date the command line accepts makes a range that is exported: up to
// the last day of the year 9999 and from the first day of the year 1, in
// every format.
TEST_F(BatchRun, ExportsRangesToTheEdgesOfTheCalendar)
{
    Seed();
    const struct {
        const char *pilot;
        TDateTime start;
    } flights[] = {
        {"Erster, Emil", EncodeDateTime(1, 1, 1, 10, 0, 0)},
        {"Frueh, Frieda", EncodeDateTime(1850, 5, 5, 10, 0, 0)},
        {"Vorher, Vera", EncodeDateTime(2021, 12, 31, 23, 0, 0)},
        {"Neujahr, Nils", EncodeDateTime(2022, 1, 1, 0, 0, 0)},
        {"Letzter, Lars", EncodeDateTime(9999, 12, 31, 23, 0, 0)},
    };
    for (const auto &flight : flights)
        AddFlight(QString::fromLatin1(flight.pilot), flight.start);
    const QString guid = Guid();

    struct Case {
        QStringList arguments;
        QString folder, file;
        QStringList pilots; // the entries exported, of all flights
    };
    // Names use two-digit years, so 31.12.9999 shows as 311299. The first case takes 00:00 on 1
    // Jan 2022 but not 23:00 the evening before, and includes the last day up to its end. Reversed
    // dates reaching year 1 are put in order.
    const Case cases[] = {
        {{"-CSV", "01.01.2022", "31.12.9999"},
         "Export",
         QStringLiteral("Vantorel_010122_311299_%1.CSV").arg(guid),
         {"Neujahr, Nils", "Letzter, Lars"}},
        {{"-qlv", "31.12.9999"},
         "Export",
         QStringLiteral("Vantorel_311299_%1.QLV").arg(guid),
         {"Letzter, Lars"}},
        {{"-csv", "31.12.1899", "01.01.0001"},
         "Export",
         QStringLiteral("Vantorel_010101_311299_%1.CSV").arg(guid),
         {"Erster, Emil", "Frueh, Frieda"}},
        {{"-pdf", "01.01.0001", "31.12.9999"},
         "Pdf",
         QStringLiteral("Vantorel_010101_311299_%1.PDF").arg(guid),
         {"Erster, Emil", "Frueh, Frieda", "Vorher, Vera", "Neujahr, Nils", "Letzter, Lars"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.arguments.join(' ').toStdString());
        ASSERT_EQ(RunExport(c.arguments, c.folder), QStringList{c.file});
        const QString path = File(c.folder + u'/' + c.file);
        QString text;
        if (c.folder == QLatin1String("Pdf")) {
            text = PdfText(path);
        } else {
            QFile file(path);
            ASSERT_TRUE(file.open(QIODevice::ReadOnly));
            text = QString::fromUtf8(file.readAll());
        }
        if (c.file.endsWith(QLatin1String(".QLV"))) {
            // Only for the exchange files is the number of entries counted by the independent
            // parser.
            EXPECT_EQ(QlvStarts(path).size(), c.pilots.size());
        }
        // Each flight must be present exactly when expected, which catches missing and extra
        // entries alike.
        for (const auto &flight : flights) {
            const QString pilot = QString::fromLatin1(flight.pilot);
            EXPECT_EQ(text.contains(pilot), c.pilots.contains(pilot)) << flight.pilot;
        }
    }
}

TEST_F(BatchRun, ExportWithoutEntriesSaysSoAndFails)
{
    Seed();
    // A date with no flight: exit status 1, a message, and no file in Export.
    const Outcome outcome = Run({QStringLiteral("-csv"), QStringLiteral("01.01.2001")});
    ASSERT_TRUE(outcome.finished);
    EXPECT_EQ(outcome.exitCode, 1);
    EXPECT_TRUE(outcome.err.contains(QStringLiteral("Keine Daten zum exportieren vorhanden!"))) << outcome.err.toStdString();
    EXPECT_TRUE(FilesIn(QStringLiteral("Export")).isEmpty());
}

// A file written without one of the entries is no success: the entry is
// named on standard error and the exit status says the run failed; the file
// with the other entries stays.
TEST_F(BatchRun, ExportWithAnEntryLeftOutSaysSoAndFails)
{
    Seed();
    AddFlight(QStringLiteral("Gut, Gerda"), EncodeDate(2024, 3, 5) + EncodeTime(10, 0, 0));
    AddFlight(QStringLiteral("Kaputt, Karl"), EncodeDate(2024, 3, 5) + EncodeTime(11, 0, 0));
    // Written past the facade: an end time that cannot be read makes exactly this entry fail in
    // the export.
    Facade().DBManager().Connection().ExecSQL(
        QStringLiteral("update tbVantorel set Ende = 'morgen' where PilotenName = 'Kaputt, Karl'"));
    const QString file = QStringLiteral("Vantorel_050324_%1.CSV").arg(Guid());

    const Outcome outcome = Run({QStringLiteral("-csv"), QStringLiteral("05.03.2024")});
    ASSERT_TRUE(outcome.finished);
    EXPECT_EQ(outcome.exitCode, 1);
    // Standard error names the file and the pilot of the entry left out.
    EXPECT_TRUE(
        outcome.err.contains(QStringLiteral("Fehler beim Export: %1: Kaputt, Karl: ").arg(file)))
        << outcome.err.toStdString();
    // The file stays, holding the good entry only.
    ASSERT_EQ(FilesIn(QStringLiteral("Export")), QStringList{file});
    QFile csv(File(QStringLiteral("Export/") + file));
    ASSERT_TRUE(csv.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(csv.readAll());
    EXPECT_TRUE(text.contains(QStringLiteral("Gut, Gerda")));
    EXPECT_FALSE(text.contains(QStringLiteral("Kaputt, Karl")));
}

// An export on a full disk (an SD card that filled up) fails: the exit
// status says so, standard error names the file that could not be written
// and says that nothing was exported, and no file is left under its name,
// not even an empty one.
TEST_F(BatchRun, ExportOnAFullDiskFailsAndLeavesNoFile)
{
    TSmallDisk disk(Folder());
    // The working folder lies on a small mounted disk that can be filled on purpose.
    ASSERT_TRUE(disk.IsMounted()) << disk.Error().toStdString();
    Seed();
    AddFlight(QStringLiteral("Gut, Gerda"), EncodeDate(2024, 3, 5) + EncodeTime(10, 0, 0));
    const QString name = QStringLiteral("Vantorel_050324_%1.").arg(Guid());
    // Closed before the first fill; Run would close it too, but only after the disk is already
    // full.
    CloseFacade();
    const struct {
        const char *argument;
        QString file;
        QString writer;
    } cases[] = {
        {"-qlv", QStringLiteral("Export/") + name + QStringLiteral("QLV"),
         QStringLiteral("Fehler beim Schreiben einer XML: ")},
        {"-csv", QStringLiteral("Export/") + name + QStringLiteral("CSV"),
         QStringLiteral("Fehler beim Schreiben einer CSV: ")},
        {"-pdf", QStringLiteral("Pdf/") + name + QStringLiteral("PDF"),
         QStringLiteral("Fehler beim Schreiben der PDF: ")},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.argument);
        // Filled anew for each format and emptied after it, so each run meets a full disk.
        ASSERT_TRUE(disk.Fill()) << disk.Error().toStdString();
        const auto before = disk.Snapshot();
        const Outcome outcome =
            Run({QString::fromLatin1(c.argument), QStringLiteral("05.03.2024")});
        ASSERT_TRUE(outcome.finished);
        EXPECT_EQ(outcome.exitCode, 1);
        // The message names the full path of the file under the working folder.
        EXPECT_TRUE(outcome.err.contains(c.writer + File(c.file) + QStringLiteral(": ")))
            << outcome.err.toStdString();
        EXPECT_TRUE(outcome.err.contains(
            QStringLiteral("Kein Export durchgeführt, prüfen Sie die Berechtigungen!")))
            << outcome.err.toStdString();
        // The snapshots match only if the run left no file, empty or partial.
        EXPECT_EQ(disk.Snapshot(), before) << "no file under its name, nothing left behind";
        disk.Empty();
    }
}

TEST_F(BatchRun, ServerImportWithoutAccessEndsAtOnce)
{
    Seed();
    const Outcome outcome = Run({QStringLiteral("-ftpimport")});
    // Without stored access the run ends by itself with status 1 instead of waiting.
    ASSERT_TRUE(outcome.finished) << "no window waits";
    EXPECT_EQ(outcome.exitCode, 1);
    EXPECT_TRUE(outcome.err.contains(QStringLiteral("Keine FTP-Zugangsdaten hinterlegt!"))) << outcome.err.toStdString();
}

// A guest access valid today is taken before the standard access and
// serves uploads only: the server import has no access to download with,
// and says so.
TEST_F(BatchRun, ServerImportWhileAGuestAccessIsValidSaysSo)
{
    Seed();
    TFTPRec access;
    access.Init();
    access.HostName = QStringLiteral("127.0.0.1");
    access.UserName = QStringLiteral("verein");
    access.Password = QStringLiteral("x");
    access.Port = QStringLiteral("22");
    access.Dir = QStringLiteral("/");
    // The guest copy is taken before the standard access is saved and then gets another user and a
    // validity of now.
    TFTPRec guest = access;
    Facade().SaveFtpDaten(access);
    guest.UserName = QStringLiteral("gast");
    guest.Gueltigkeit = Now();
    Facade().SaveFtpDaten(guest);
    // Stored access exists, yet the import reports none: the valid guest access is taken first and
    // serves no download.
    ASSERT_TRUE(Facade().HatFTPDaten(-1));
    ASSERT_TRUE(Facade().HatAktivenGastzugang());
    const Outcome outcome = Run({QStringLiteral("-ftpimport")});
    ASSERT_TRUE(outcome.finished);
    EXPECT_EQ(outcome.exitCode, 1);
    EXPECT_TRUE(outcome.err.contains(QStringLiteral("Keine FTP-Zugangsdaten hinterlegt!")))
        << outcome.err.toStdString();
}

TEST_F(BatchRun, AnotherInstanceRunning)
{
    Seed();
    AddFlight(QStringLiteral("Heute, Hans"), Date() + EncodeTime(0, 5, 0));
    CloseFacade();
    QProcess first;
    // The probe takes the guard in the same runtime folder the program will use.
    first.setProcessEnvironment(Environment());
    first.start(QStringLiteral(MUTEX_PROBE), {QStringLiteral("{3AA7D430-A778-4D7D-A653-802D9A4694B6}")});
    // Waiting for the probe's line makes sure the guard is held before the program starts.
    ASSERT_TRUE(first.waitForReadyRead(5000));
    ASSERT_EQ(first.readLine().trimmed(), QByteArray("first"));

    const Outcome outcome = Run({QStringLiteral("-pdf")});
    // Closing its input ends the probe's wait, so it frees the guard and exits.
    first.closeWriteChannel();
    first.waitForFinished(5000);
    ASSERT_TRUE(outcome.finished);
    // Status 3 means another instance runs; no PDF is made.
    EXPECT_EQ(outcome.exitCode, 3);
    EXPECT_TRUE(outcome.err.contains(QStringLiteral("Das Programm ist bereits gestartet."))) << outcome.err.toStdString();
    EXPECT_TRUE(FilesIn(QStringLiteral("Pdf")).isEmpty());
}

// A successful run from cron writes nothing to standard error (cron would
// mail it), and the single-instance guard holds there too.
TEST_F(BatchRun, FromCronASuccessfulRunIsQuiet)
{
    Seed();
    AddFlight(QStringLiteral("Heute, Hans"), Date() + EncodeTime(0, 5, 0));
    const QProcessEnvironment cron = CronEnvironment();
    // Each run from the bare cron environment must succeed and leave standard error empty.
    for (const char *art : {"-qlv", "-pdf"}) {
        SCOPED_TRACE(art);
        const Outcome outcome = Run({QString::fromLatin1(art)}, cron);
        ASSERT_TRUE(outcome.finished);
        EXPECT_EQ(outcome.exitCode, 0) << outcome.err.toStdString();
        EXPECT_EQ(outcome.err, QString());
    }
    // One file for each of the two runs.
    EXPECT_EQ(FilesIn(QStringLiteral("Export")).size(), 1);
    EXPECT_EQ(FilesIn(QStringLiteral("Pdf")).size(), 1);

    QProcess first;
    // Same cron environment as the program, so the guard lies where the program looks for it.
    first.setProcessEnvironment(cron);
    first.start(QStringLiteral(MUTEX_PROBE),
                {QStringLiteral("{3AA7D430-A778-4D7D-A653-802D9A4694B6}")});
    ASSERT_TRUE(first.waitForReadyRead(5000));
    ASSERT_EQ(first.readLine().trimmed(), QByteArray("first"));
    const Outcome second = Run({QStringLiteral("-csv")}, cron);
    first.closeWriteChannel();
    first.waitForFinished(5000);
    ASSERT_TRUE(second.finished);
    EXPECT_EQ(second.exitCode, 3);
    EXPECT_TRUE(second.err.contains(QStringLiteral("Das Programm ist bereits gestartet.")))
        << second.err.toStdString();
}

TEST_F(BatchRun, NoDatabase)
{
    // A folder where the logbook file should be: it cannot be opened.
    ASSERT_TRUE(QDir(Folder()).mkdir(QStringLiteral("Vantorel.db")));
    const Outcome outcome = Run({QStringLiteral("-csv"), QStringLiteral("-monat")});
    ASSERT_TRUE(outcome.finished) << "the no-database screen does not wait in a batch run";
    // Status 2 means no database; no export is made.
    EXPECT_EQ(outcome.exitCode, 2);
    EXPECT_TRUE(outcome.err.contains(QStringLiteral("Die App kann nicht auf die Datenbank zugreifen oder sie erstellen!")))
        << outcome.err.toStdString();
    EXPECT_TRUE(FilesIn(QStringLiteral("Export")).isEmpty());
}

TEST_F(BatchRun, ServerImportThatFailsSaysSo)
{
    Seed();
    // Access to a port nothing listens on, and a broken file waiting locally.
    TFTPRec access;
    access.HostName = QStringLiteral("127.0.0.1");
    access.UserName = QStringLiteral("niemand");
    access.Password = QStringLiteral("x");
    // A free port that nothing listens on, so the download fails.
    access.Port = QString::number(ServerFixture::FreePort());
    access.Dir = QStringLiteral("/");
    access.OrtId = -1;
    Facade().SaveFtpDaten(access);
    ASSERT_TRUE(QFile::copy(QStringLiteral(VANTOREL_FIXTURES "/import/Export_truncated.qlv"),
                            QDir(Facade().ImportPath()).filePath(QStringLiteral("kaputt.qlv"))));
    const Outcome outcome = Run({QStringLiteral("-ftpimport")});
    ASSERT_TRUE(outcome.finished);
    EXPECT_EQ(outcome.exitCode, 1);
    // Either the fetch or the import error is accepted, since the broken file and the closed port
    // both fail the run.
    EXPECT_TRUE(outcome.err.contains(QStringLiteral("Fehler beim FTP-Abruf")) ||
                outcome.err.contains(QStringLiteral("Fehler beim Import:")))
        << outcome.err.toStdString();
    EXPECT_TRUE(outcome.err.contains(QStringLiteral("kaputt.qlv"))) << "the protocol's error line";
}

// Damaged files in the import folder do not keep the server's file or the
// folder's good files out; the run says what it refused and fails.
TEST_F(BatchRun, ServerImportGoesOnAfterDamagedFilesAndFails)
{
    ServerFixture server;
    ASSERT_TRUE(server.StartSftp()) << server.Error().toStdString();
    const TDateTime today = Date();
    PutOnServerToday(server, QStringLiteral("Vantorel_PEER.QLV"),
                     {PeerFlight(QStringLiteral("Server, Sven"), today + EncodeTime(0, 10, 0))});
    Seed();
    SaveSftpAccess(server);
    const QString import = Facade().ImportPath();
    // Three damaged files (cut off, empty, no XML), a good local file and a master-data file wait
    // beside the server's file.
    ASSERT_TRUE(QFile::copy(QStringLiteral(VANTOREL_FIXTURES "/import/Export_truncated.qlv"),
                            QDir(import).filePath(QStringLiteral("cut.QLV"))));
    ASSERT_TRUE(WriteTestFile(QDir(import).filePath(QStringLiteral("empty.QLV")), QByteArray()));
    ASSERT_TRUE(WriteTestFile(QDir(import).filePath(QStringLiteral("junk.QLV")), "kein XML\n"));
    WritePeerQlv(QDir(import).filePath(QStringLiteral("z_lokal.QLV")),
                 {PeerFlight(QStringLiteral("Lokal, Lars"), today + EncodeTime(0, 30, 0))});
    ASSERT_TRUE(WriteTestFile(QDir(import).filePath(QStringLiteral("Vantorel_Piloten.qlw")),
                              "Name;Vorname;Schulung;\r\nStamm;Stefan;0;\r\n"));

    const Outcome outcome = Run({QStringLiteral("-ftpimport")});
    ASSERT_TRUE(outcome.finished);
    EXPECT_EQ(outcome.exitCode, 1) << outcome.err.toStdString();
    // Each damaged file gets its own error line, yet the import runs to its end.
    for (const char *name : {"cut.QLV", "empty.QLV", "junk.QLV"})
        EXPECT_TRUE(outcome.err.contains(QStringLiteral("Fehler beim Import: ") +
                                         QString::fromLatin1(name) + ": "))
            << name << "\n"
            << outcome.err.toStdString();
    EXPECT_TRUE(outcome.err.contains(QStringLiteral("Import beendet.")))
        << outcome.err.toStdString();
    // Every file, damaged or not, is moved to Backup and Import is left empty.
    EXPECT_TRUE(FilesIn(QStringLiteral("Import")).isEmpty());
    EXPECT_EQ(FilesIn(QStringLiteral("Import/Backup")),
              (QStringList{"Vantorel_PEER.QLV", "Vantorel_Piloten.qlw", "cut.QLV", "empty.QLV",
                           "junk.QLV", "z_lokal.QLV"}));
    // By start: the server's flight at 00:10 before the local one at 00:30.
    EXPECT_EQ(ImportedPilots(),
              (QStringList{QStringLiteral("Server, Sven"), QStringLiteral("Lokal, Lars")}));
    bool stamm = false;
    for (const auto &pilot : Facade().ListPiloten())
        stamm = stamm || pilot->Name == QStringLiteral("Stamm");
    EXPECT_TRUE(stamm) << "the master data were imported too";
}

// The table whose rows the logbook refuses, and what the run still takes.
struct RefusedRows {
    // The table the trigger refuses inserts into.
    const char *table;
    QStringList imported; // the pilots of the imported entries
    bool stammdaten;      // the master-data file's pilot was saved
};

// gtest prints a parameter with this, so a failure names the table.
void PrintTo(const RefusedRows &rows, std::ostream *out) { *out << rows.table; }

// The batch fixture, given one RefusedRows per instance.
class BatchRunRefusingRows : public BatchRun, public ::testing::WithParamInterface<RefusedRows> {};

// A row the logbook refuses to save is told, and the run fails: a message
// of the import never goes with the exit status of a success. The other
// files come all the same.
TEST_P(BatchRunRefusingRows, ServerImportFails)
{
    ServerFixture server;
    ASSERT_TRUE(server.StartSftp()) << server.Error().toStdString();
    PutOnServerToday(server, QStringLiteral("Vantorel_PEER.QLV"),
                     {PeerFlight(QStringLiteral("Server, Sven"), Date() + EncodeTime(0, 10, 0))});
    Seed();
    SaveSftpAccess(server);
    ASSERT_TRUE(WriteTestFile(QDir(Facade().ImportPath()).filePath(QStringLiteral("Vantorel_Piloten.qlw")),
                              "Name;Vorname;Schulung;\r\nStamm;Stefan;0;\r\n"));
    // An SQLite trigger aborts every insert into the table with a message that must reach standard
    // error.
    Facade().DBManager().Connection().ExecSQL(
        QStringLiteral("create trigger Verweigert before insert on %1 "
                       "begin select raise(abort, 'vom Logbuch verweigert'); end")
            .arg(QString::fromLatin1(GetParam().table)));

    const Outcome outcome = Run({QStringLiteral("-ftpimport")});
    ASSERT_TRUE(outcome.finished);
    EXPECT_EQ(outcome.exitCode, 1) << outcome.err.toStdString();
    EXPECT_TRUE(outcome.err.contains(QStringLiteral("vom Logbuch verweigert")))
        << outcome.err.toStdString();
    // With pilots refused the entries still come in; with entries refused the master data still
    // do.
    EXPECT_EQ(ImportedPilots(), GetParam().imported);
    bool stamm = false;
    for (const auto &pilot : Facade().ListPiloten())
        stamm = stamm || pilot->Name == QStringLiteral("Stamm");
    EXPECT_EQ(stamm, GetParam().stammdaten);
}

INSTANTIATE_TEST_SUITE_P(Tables, BatchRunRefusingRows,
                         ::testing::Values(RefusedRows{"tbSteuerer", {"Server, Sven"}, false},
                                           RefusedRows{"tbVantorel", {}, true}),
                         [](const ::testing::TestParamInfo<RefusedRows> &info) {
                             // The table name becomes the test's name suffix, which gtest accepts
                             // as it holds only letters.
                             return std::string(info.param.table);
                         });

TEST_F(BatchRun, ServerImportFromTheSshServer)
{
    ServerFixture server;
    ASSERT_TRUE(server.StartSftp()) << server.Error().toStdString();
    const TDateTime today = Date();
    PutOnServerToday(server, QStringLiteral("Vantorel_PEER.QLV"),
                     {PeerFlight(QStringLiteral("Meier, Max"), today + EncodeTime(0, 10, 0)),
                      PeerFlight(QStringLiteral("Schulz, Eva"), today + EncodeTime(0, 20, 0))});
    Seed();
    SaveSftpAccess(server);

    const Outcome outcome = Run({QStringLiteral("-ftpimport")});
    ASSERT_TRUE(outcome.finished);
    // A clean import: status 0, silent standard error, the file moved to Backup.
    EXPECT_EQ(outcome.exitCode, 0) << outcome.err.toStdString();
    EXPECT_TRUE(outcome.err.isEmpty()) << outcome.err.toStdString();
    EXPECT_EQ(FilesIn(QStringLiteral("Import/Backup")), QStringList{QStringLiteral("Vantorel_PEER.QLV")});
    EXPECT_EQ(ImportedPilots(), (QStringList{QStringLiteral("Meier, Max"), QStringLiteral("Schulz, Eva")}));
}

// A server file that is no exchange file is refused in the run that fetched
// it, and that run fails. The server keeps it; the next runs do not fetch it
// again and, finding nothing else, succeed without a word, as a daily job
// must - also from a server that gives times only in its listings.
TEST_F(BatchRun, ServerImportTellsARefusedFileOnce)
{
    Seed();
    // Three server kinds: FTPS, FTPS giving times only in its listings, and SFTP.
    const struct {
        const char *what;
        bool ftps;
        bool exactTimes;
    } servers[] = {
        {"FTPS", true, true},
        {"FTPS without MDTM", true, false},
        {"SFTP", false, true},
    };
    for (const auto &s : servers) {
        SCOPED_TRACE(s.what);
        const bool ftps = s.ftps;
        const QString name =
            QStringLiteral("Rauschen_%1.QLV").arg(QString::fromLatin1(s.what).remove(u' '));
        ServerFixture server;
        server.SetFtpsWithoutExactTimes(!s.exactTimes);
        ASSERT_TRUE(ftps ? server.StartFtps() : server.StartSftp()) << server.Error().toStdString();
        const QString dayFolder =
            server.DataPath(FormatDateTime(QStringLiteral("dd.mm.yyyy"), Date()));
        QDir().mkpath(dayFolder);
        server.GiveToUser(dayFolder);
        // 64 << 10 = 65536 bytes of one value, no exchange file.
        ASSERT_TRUE(WriteTestFile(dayFolder + u'/' + name, QByteArray(64 << 10, '\x9c')));
        // The day folder and the file are given to the server's user so the server can serve them.
        server.GiveToUser(dayFolder + u'/' + name);
        ftps ? SaveFtpsAccess(server) : SaveSftpAccess(server);

        const Outcome first = Run({QStringLiteral("-ftpimport")});
        ASSERT_TRUE(first.finished);
        EXPECT_EQ(first.exitCode, 1) << first.err.toStdString();
        EXPECT_TRUE(first.err.contains(QStringLiteral("Fehler beim Import: ") + name))
            << first.err.toStdString();
        // Runs 2 and 3 do not fetch the file again and, with nothing else, succeed silently.
        for (int run = 2; run <= 3; ++run) {
            const Outcome later = Run({QStringLiteral("-ftpimport")});
            ASSERT_TRUE(later.finished);
            EXPECT_EQ(later.exitCode, 0) << run << ": " << later.err.toStdString();
            EXPECT_TRUE(later.err.isEmpty()) << run << ": " << later.err.toStdString();
        }
        // The refused file lands neither in Import nor in Backup, only on the server.
        EXPECT_TRUE(FilesIn(QStringLiteral("Import")).isEmpty());
        EXPECT_TRUE(FilesIn(QStringLiteral("Import/Backup")).isEmpty());
        EXPECT_TRUE(QFile::exists(dayFolder + u'/' + name)) << "the server keeps it";
    }
}

// A file that cannot be read (a failing memory card or stick: every read
// fails) is not refused: the run names it, keeps it and fails. The next run
// imports it and succeeds. A downloaded file and the user's own alike.
TEST_F(BatchRun, ServerImportThatCannotReadAFileKeepsItAndFails)
{
    ServerFixture server;
    ASSERT_TRUE(server.StartSftp()) << server.Error().toStdString();
    const TDateTime today = Date();
    const QString download = QStringLiteral("Vantorel_PEER.QLV");
    const QString own = QStringLiteral("z_lokal.QLV");
    PutOnServerToday(server, download,
                     {PeerFlight(QStringLiteral("Server, Sven"), today + EncodeTime(0, 10, 0))});
    Seed();
    SaveSftpAccess(server);
    const QString import = Facade().ImportPath();
    WritePeerQlv(QDir(import).filePath(own),
                 {PeerFlight(QStringLiteral("Lokal, Lars"), today + EncodeTime(0, 30, 0))});

    Outcome outcome;
    {
        // Every read of the two files in the import folder fails while the trap is set; the block
        // ends it before the second run.
        OpenTrap trap(
            import, [&](const QString &name) { return name == download || name == own; },
            OpenTrap::Refusal::Read);
        ASSERT_TRUE(trap.IsSet()) << trap.Error().toStdString();
        outcome = Run({QStringLiteral("-ftpimport")});
        // The trap must have been sprung at least once, or the run never tried to read the files.
        EXPECT_GT(trap.Sprung(), 0);
    }
    ASSERT_TRUE(outcome.finished);
    EXPECT_EQ(outcome.exitCode, 1) << outcome.err.toStdString();
    for (const QString &name : {download, own})
        EXPECT_TRUE(outcome.err.contains(
            QStringLiteral("Datei konnte nicht gelesen werden, sie bleibt für den nächsten Import "
                           "liegen: ") +
            name + QStringLiteral(": ")))
            << name.toStdString() << "\n"
            << outcome.err.toStdString();
    // Both files stay in Import, none goes to Backup, and no record of refused files is written.
    EXPECT_EQ(FilesIn(QStringLiteral("Import")), (QStringList{download, own}));
    EXPECT_TRUE(FilesIn(QStringLiteral("Import/Backup")).isEmpty());
    EXPECT_FALSE(QFile::exists(TRefusedServerFiles::RecordFile(import)));
    EXPECT_TRUE(ImportedPilots().isEmpty());

    // With the trap gone the next run reads and imports both and succeeds.
    const Outcome next = Run({QStringLiteral("-ftpimport")});
    ASSERT_TRUE(next.finished);
    EXPECT_EQ(next.exitCode, 0) << next.err.toStdString();
    EXPECT_TRUE(FilesIn(QStringLiteral("Import")).isEmpty());
    EXPECT_EQ(ImportedPilots(),
              (QStringList{QStringLiteral("Server, Sven"), QStringLiteral("Lokal, Lars")}));
}

// The server refuses the login while a local file waits: the file is
// imported, and the run fails with its protocol, the refusal at its head.
TEST_F(BatchRun, ServerImportWithAWrongPasswordWritesTheRefusalIntoTheProtocol)
{
    ServerFixture server;
    ASSERT_TRUE(server.StartSftp()) << server.Error().toStdString();
    Seed();
    // A wrong password made from the real one; the check below makes sure the real one never
    // reaches standard error.
    SaveSftpAccess(server, QStringLiteral("falsch-") + server.Password());
    WritePeerQlv(QDir(Facade().ImportPath()).filePath(QStringLiteral("Vantorel_PEER.QLV")),
                 {PeerFlight(QStringLiteral("Meier, Max"), Date() + EncodeTime(0, 10, 0))});

    const Outcome outcome = Run({QStringLiteral("-ftpimport")});
    ASSERT_TRUE(outcome.finished);
    EXPECT_EQ(outcome.exitCode, 1) << outcome.err.toStdString();
    EXPECT_FALSE(outcome.err.contains(server.Password())) << outcome.err.toStdString();
    const QString refusal = QStringLiteral("Der Server hat die Anmeldung abgelehnt.");
    const qsizetype protocol = outcome.err.indexOf(QStringLiteral("Datei Import startet..."));
    ASSERT_GE(protocol, 0) << outcome.err.toStdString();
    // Searches back from the protocol's first line for the refusal.
    const qsizetype head = outcome.err.lastIndexOf(refusal, protocol);
    ASSERT_GE(head, 0) << outcome.err.toStdString();
    // Exactly one newline between them: the refusal is the line right before the protocol.
    EXPECT_EQ(outcome.err.mid(head, protocol - head).count(QStringLiteral("\n")), 1)
        << "the line just before the file import's: " << outcome.err.toStdString();
    // The local file is imported despite the refused login.
    EXPECT_EQ(FilesIn(QStringLiteral("Import/Backup")), QStringList{QStringLiteral("Vantorel_PEER.QLV")});
}

// The server breaks the connection at one file: the others are imported,
// and the run says which file failed and ends with the status of an error.
TEST_F(BatchRun, ServerImportWithAFileThatBreaksTheConnectionFails)
{
    ServerFixture server;
    ASSERT_TRUE(server.StartSftp()) << server.Error().toStdString();
    const TDateTime today = Date();
    const QStringList pilots{QStringLiteral("Meier, Max"), QStringLiteral("Schulz, Eva"),
                             QStringLiteral("Weber, Uwe")};
    // Three peer files with flights 10 minutes apart.
    for (int i = 0; i < pilots.size(); ++i)
        PutOnServerToday(server, QStringLiteral("Vantorel_PEER%1.QLV").arg(i),
                         {PeerFlight(pilots[i], today + EncodeTime(0, 10 * (i + 1), 0))});
    Seed();
    SaveSftpAccess(server);

    QString broken;
    Outcome outcome;
    {
        // The trap trips at the first file the server opens in the day folder, records its name
        // and kills the SFTP server.
        OpenTrap trap(server.DataPath(FormatDateTime(QStringLiteral("dd.mm.yyyy"), today)),
                      [](const QString &) { return true; },
                      [&](int, const QString &name) {
                          broken = name;
                          server.SignalSftp(SIGKILL);
                      });
        ASSERT_TRUE(trap.IsSet()) << trap.Error().toStdString();
        outcome = Run({QStringLiteral("-ftpimport")});
        // Exactly one trip: only one file breaks the connection.
        ASSERT_EQ(trap.Sprung(), 1);
    }
    ASSERT_TRUE(outcome.finished);
    EXPECT_EQ(outcome.exitCode, 1) << outcome.err.toStdString();
    EXPECT_TRUE(outcome.err.contains(QStringLiteral("Fehler beim Download: ") + broken + QStringLiteral(": ")))
        << outcome.err.toStdString();
    // Two of the three files arrive in Backup, and the broken one is not among them.
    EXPECT_EQ(FilesIn(QStringLiteral("Import/Backup")).size(), 2) << "the files after it came";
    EXPECT_FALSE(FilesIn(QStringLiteral("Import/Backup")).contains(broken));
}
