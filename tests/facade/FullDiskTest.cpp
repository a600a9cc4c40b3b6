// The files the facade writes whole, on a full disk (an SD card at the field
// that filled up): the settings file with the installation id, the remark
// texts, the QR picture with its text, the exports of an export run and the
// record of uploads that have not reached the server. A write that cannot
// complete leaves the old file byte for byte (or no file where there was
// none), leaves nothing behind, and the caller hears of it.
#include "PendingUploads.h"
#include "SmallDisk.h"
#include "TestSupport.h"
#include "VantorelObjects.h"

#include "DbConnection.h"

#include <QFile>
#include <QImage>
#include <QRandomGenerator>

#include <gtest/gtest.h>

#include <cerrno>

namespace {

// The system's reason when a disk is full.
QString NoSpace()
{
    return qt_error_string(ENOSPC);
}
constexpr qint64 kPage = 4096;

// Nothing fits, so that even a file that waits in the write buffer fails
// only when it is flushed; or some pages fit and the write stops part-way.
struct Fullness {
    const char *what;
    qint64 leaveFree;
    int items; // entries, lines, notes: enough to pass the free room
};

class FullDisk : public ::testing::Test {
  protected:
    void SetUp() override { ASSERT_TRUE(disk.IsMounted()) << disk.Error().toStdString(); }

    void Fill(qint64 leaveFree = 0)
    {
        disk.Empty();
        ASSERT_TRUE(disk.Fill(leaveFree)) << disk.Error().toStdString();
    }

    TempWorkDir work;
    TSmallDisk disk{work.Path()}; // the working folder is the small disk
    GermanFormats german;
    RecordingDialogs dialogs;
};

// --- the settings file ----------------------------------------------------------------------

TEST_F(FullDisk, TheSettingsFileKeepsTheInstallationId)
{
    QString guid;
    {
        TVantorel first;
        ASSERT_TRUE(first.HasDBConnection());
        guid = first.AppGuid();
    }
    {
        TVantorel v;
        Fill();
        const auto before = disk.Snapshot();
        v.SetAuswahlOrt(5);
        v.SetShowModeTimer(true);
        TExportEinstRec ex = v.LoadIniDatenExport();
        ex.ExEmailAn = QStringLiteral("verein@example.org");
        EXPECT_FALSE(v.SaveIniDatenExport(ex)) << "the failure reaches the caller";
        EXPECT_EQ(disk.Snapshot(), before) << "Vantorel.ini as it was, nothing left behind";
        EXPECT_EQ(v.AuswahlOrt(), 5) << "the run goes on with the value";
    }
    disk.Empty();
    EXPECT_EQ(TVantorel().AppGuid(), guid) << "the next start knows the installation";
}

// --- the remark texts --------------------------------------------------------------------------

TEST_F(FullDisk, TheRemarkTextsStayAsTheyWere)
{
    TVantorel v;
    const Fullness cases[] = {{"a full disk", 0, 3}, {"room for part of them", 2 * kPage, 3000}};
    for (const Fullness &c : cases) {
        SCOPED_TRACE(c.what);
        disk.Empty();
        v.BemerkungsTexte() = {QStringLiteral("Flugleiter im Wechsel"),
                               QStringLiteral("Gastpilot")};
        ASSERT_TRUE(v.SaveBemerkungsTexte());
        Fill(c.leaveFree);
        const auto before = disk.Snapshot();
        v.BemerkungsTexte().clear();
        for (int i = 0; i < c.items; ++i)
            v.BemerkungsTexte() << QStringLiteral("Bemerkung Nummer %1 für den Flugtag").arg(i);
        EXPECT_FALSE(v.SaveBemerkungsTexte());
        EXPECT_EQ(disk.Snapshot(), before);
    }
}

// --- the QR picture and its text ------------------------------------------------------------

QImage QrLikePicture(int size)
{
    QImage image(size, size, QImage::Format_RGB32);
    QRandomGenerator random(7);
    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x)
            image.setPixel(x, y, random.bounded(2) ? qRgb(0, 0, 0) : qRgb(255, 255, 255));
    return image;
}

TEST_F(FullDisk, TheQrPictureAndItsTextStayAsTheyWere)
{
    TVantorel v;
    const QString png = QDir(v.ExportPath()).filePath(QStringLiteral("Gelaende_QRCode.png"));
    const QString txt = QDir(v.ExportPath()).filePath(QStringLiteral("Gelaende_QRCode.txt"));
    const struct {
        const char *what;
        bool oldFiles;
        qint64 leaveFree;
        int size;
    } cases[] = {
        {"a full disk, old files", true, 0, 40},
        {"a full disk, no files yet", false, 0, 40},
        {"room for part of the picture", true, 2 * kPage, 400},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        disk.Empty();
        QFile::remove(png);
        QFile::remove(txt);
        if (c.oldFiles)
            v.ExportFtpQrCode(QrLikePicture(30), QStringLiteral("QLV;Gelände;alt"), false,
                              QStringLiteral("Gelaende_QRCode.png"));
        Fill(c.leaveFree);
        const auto before = disk.Snapshot();
        EXPECT_THROW(v.ExportFtpQrCode(QrLikePicture(c.size), QStringLiteral("QLV;Gelände;neu"),
                                       false, QStringLiteral("Gelaende_QRCode.png")),
                     std::runtime_error);
        EXPECT_EQ(disk.Snapshot(), before);
        EXPECT_EQ(QFile::exists(png), c.oldFiles);
        EXPECT_EQ(QFile::exists(txt), c.oldFiles);
    }
    // The text goes after the picture: a text that finds no room keeps its
    // old file too.
    disk.Empty();
    v.ExportFtpQrCode(QrLikePicture(30), QStringLiteral("alt"), false,
                      QStringLiteral("Gelaende_QRCode.png"));
    const QByteArray oldText = ReadTestFile(txt);
    Fill(kPage); // the picture's page, not the text's
    try {
        v.ExportFtpQrCode(QrLikePicture(30), QString(9000, u'n'), false,
                          QStringLiteral("Gelaende_QRCode.png"));
        ADD_FAILURE() << "the text did not fit";
    } catch (const std::runtime_error &e) {
        EXPECT_TRUE(QString::fromUtf8(e.what()).endsWith(NoSpace())) << e.what();
    }
    EXPECT_EQ(ReadTestFile(txt), oldText);
}

// --- the exports of an export run ----------------------------------------------------------

const TDateTime kDay = EncodeDate(2024, 3, 5);

void AddEntries(TVantorel &v, int count, TDateTime day)
{
    DbTransaction transaction(v.DBManager().Connection());
    for (int i = 0; i < count; ++i) {
        TVantorelEintrag entry;
        entry.Pilot = QStringLiteral("Meier, Hans %1").arg(i);
        entry.Aufstiegsort = QStringLiteral("Wiese");
        entry.Start = day + EncodeTime(8, 0, i % 60) + EncodeTime(i / 3600, i / 60 % 60, 0);
        entry.Ende = entry.Start + EncodeTime(0, 20, 0);
        entry.SetModellbezeichnung(QStringLiteral("Easy Glider"));
        ASSERT_TRUE(entry.Save(v.tbVantorel()));
    }
    transaction.Commit();
}

TEST_F(FullDisk, AnExportThatFindsNoRoomFailsAndLeavesNoFile)
{
    TVantorel v;
    ASSERT_TRUE(v.HasDBConnection());
    auto pilot = std::make_unique<TPilot>();
    pilot->Name = QStringLiteral("Meier");
    pilot->VorName = QStringLiteral("Hans");
    ASSERT_TRUE(v.SavePilot(std::move(pilot)));
    AddEntries(v, 3, kDay);
    AddEntries(v, 1500, kDay + 1);
    const QString qlw = QDir(v.ExportPath()).filePath(QStringLiteral("Vantorel_Piloten.qlw"));
    ASSERT_TRUE(WriteTestFile(qlw, "Name;VorName;\r\nAlt;Anna;\r\n"));

    const QString guid = v.AppGuid().remove(u'-');
    const QString oneDay = QStringLiteral("Vantorel_050324_%1").arg(guid);
    const QString fewDays = QStringLiteral("Vantorel_050324_060324_%1").arg(guid);
    const struct {
        const char *what;
        std::function<void(TExportEinstRec &)> ask;
        qint64 leaveFree;
        QString file;  // the file that failed
        QString error; // the writer's own message
    } cases[] = {
        // One day holds few entries: a small file; two days over 1500.
        {"CSV, a full disk", [](TExportEinstRec &ex) { ex.ExCSV = true; }, 0,
         QStringLiteral("Export/%1.CSV").arg(oneDay),
         QStringLiteral("Fehler beim Schreiben einer CSV: ")},
        {"CSV, room for part of it",
         [](TExportEinstRec &ex) {
             ex.ExCSV = true;
             ex.bisDatum = kDay + 1;
         },
         4 * kPage, QStringLiteral("Export/%1.CSV").arg(fewDays),
         QStringLiteral("Fehler beim Schreiben einer CSV: ")},
        {"QLV, a full disk", [](TExportEinstRec &ex) { ex.ExXML = true; }, 0,
         QStringLiteral("Export/%1.QLV").arg(oneDay),
         QStringLiteral("Fehler beim Schreiben einer XML: ")},
        {"QLV, room for part of it",
         [](TExportEinstRec &ex) {
             ex.ExXML = true;
             ex.bisDatum = kDay + 1;
         },
         4 * kPage, QStringLiteral("Export/%1.QLV").arg(fewDays),
         QStringLiteral("Fehler beim Schreiben einer XML: ")},
        {"PDF, a full disk", [](TExportEinstRec &ex) { ex.ExPDF = true; }, 0,
         QStringLiteral("Pdf/%1.PDF").arg(oneDay),
         QStringLiteral("Fehler beim Schreiben der PDF: ")},
        {"PDF, room for part of it", [](TExportEinstRec &ex) { ex.ExPDF = true; }, 2 * kPage,
         QStringLiteral("Pdf/%1.PDF").arg(oneDay),
         QStringLiteral("Fehler beim Schreiben der PDF: ")},
        {"master data over an older file",
         [](TExportEinstRec &ex) {
             ex.ExStamm = {sa_Pilot};
             ex.vonDatum = EncodeDate(2001, 1, 1);
         },
         0, QStringLiteral("Export/Vantorel_Piloten.qlw"),
         QStringLiteral("Fehler beim Schreiben einer CSV: ")},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        TExportEinstRec ex;
        ex.Init();
        ex.ExXML = false;
        ex.vonDatum = kDay;
        c.ask(ex);
        Fill(c.leaveFree);
        const auto before = disk.Snapshot();
        dialogs.Clear();
        TExportResultRec result;
        v.DoExport(ex, result);

        EXPECT_EQ(result.resultStr,
                  QStringLiteral("Kein Export durchgeführt, prüfen Sie die Berechtigungen!"))
            << "not \"Daten wurden exportiert.\"";
        EXPECT_EQ(result.Fehler,
                  QStringList{QStringLiteral("Fehler beim Export: ") + work.File(c.file)});
        EXPECT_TRUE(result.CreatedFiles.isEmpty());
        ASSERT_EQ(dialogs.Messages().size(), 1) << dialogs.Messages().join(u'|').toStdString();
        EXPECT_TRUE(dialogs.Messages().first().startsWith(c.error))
            << dialogs.Messages().first().toStdString();
        EXPECT_TRUE(dialogs.Messages().first().endsWith(NoSpace()))
            << dialogs.Messages().first().toStdString();
        EXPECT_EQ(disk.Snapshot(), before) << "no file under its name, an older one as it was";
    }
    EXPECT_EQ(ReadTestFile(qlw), "Name;VorName;\r\nAlt;Anna;\r\n");
}

// The files of the run are written, the archive that should take them finds
// no room: the files stay, named in the result, and the archive is named as
// what failed.
TEST_F(FullDisk, AnArchiveThatFindsNoRoomKeepsTheFilesItShouldHaveTaken)
{
    TVantorel v;
    AddEntries(v, 3, kDay);
    TExportEinstRec ex;
    ex.Init();
    ex.ExXML = false;
    ex.ExCSV = ex.ExZip = true;
    ex.vonDatum = kDay;
    Fill(kPage); // the CSV file's page
    const auto before = disk.Snapshot();
    TExportResultRec result;
    v.DoExport(ex, result);

    const QString name = QStringLiteral("Export/Vantorel_050324_%1").arg(v.AppGuid().remove(u'-'));
    const QString csv = work.File(name + QStringLiteral(".CSV"));
    EXPECT_EQ(result.CreatedFiles, QStringList{csv});
    EXPECT_EQ(result.resultStr,
              QStringLiteral("Fehler beim Export: ") + work.File(name + QStringLiteral(".ZIP")));
    auto after = disk.Snapshot();
    EXPECT_TRUE(after.contains(name + QStringLiteral(".CSV")));
    after.remove(name + QStringLiteral(".CSV"));
    EXPECT_EQ(after, before) << "no archive, nothing left behind";
}

// --- the record of uploads that have not reached the server ------------------------------

TEST_F(FullDisk, AnUploadThatCannotBeNotedSaysSoAndKeepsTheOlderNotes)
{
    TVantorel v;
    const Fullness cases[] = {{"a full disk", 0, 3},
                              {"room for part of the record", 2 * kPage, 400}};
    for (const Fullness &c : cases) {
        SCOPED_TRACE(c.what);
        disk.Empty();
        QFile::remove(TPendingUploads(v.AppPath()).RecordFile());
        TExportEinstRec request;
        request.Init();
        request.ExFTP = true;
        for (int i = 0; i < c.items; ++i) {
            request.vonDatum = EncodeDate(2024, 1, 1) + i;
            ASSERT_TRUE(v.NotePendingUpload(request, -1));
        }
        Fill(c.leaveFree);
        const auto before = disk.Snapshot();
        request.vonDatum = EncodeDate(2026, 6, 13);
        EXPECT_FALSE(v.NotePendingUpload(request, -1)) << "the failure reaches the caller";
        EXPECT_EQ(disk.Snapshot(), before) << "the record as it was, nothing left behind";
        EXPECT_EQ(TPendingUploads(v.AppPath()).Notes().size(), c.items) << "no older note lost";
    }
}

} // namespace
