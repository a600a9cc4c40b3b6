// Names and notes on their way from one installation to another, in the
// master-data and exchange files of the export run, and back out of the
// logbook: ";" and double quotes in a name, a U+FEFF at the start of a text.
#include "DbQuery.h"
#include "TestSupport.h"
#include "VantorelObjects.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <memory>

namespace {

const TDateTime kDay = EncodeDate(2025, 5, 5);

// One flight of another installation: its pilot, model and site, and the
// notes of the entry.
struct Flight {
    QString name, vorname, model, site, strasse, notes;
};

// The peer keeps the master data and the entry, made from them as the
// sign-in makes it.
void Record(TVantorel &v, const Flight &f)
{
    auto pilot = std::make_unique<TPilot>();
    pilot->Name = f.name;
    pilot->VorName = f.vorname;
    auto model = std::make_unique<TFlugmodell>();
    model->SetModellBezeichnung(f.model);
    model->ModellTypCodes = {fmt_Segler};
    auto site = std::make_unique<TOrt>();
    site->SetOrtsName(f.site);
    site->Strasse = f.strasse;
    site->Plz = QStringLiteral("12345");
    site->Ort = QStringLiteral("Hausen");
    TVantorelEintrag entry;
    entry.Pilot = pilot->GetBezeichnung();
    entry.SetModellbezeichnung(model->ModellBezeichnung());
    entry.ModellTypCodes = model->ModellTypCodes;
    entry.Aufstiegsort = site->Adresse();
    entry.Start = kDay + EncodeTime(10, 0, 0, 0);
    entry.Ende = kDay + EncodeTime(10, 25, 0, 0);
    entry.Notizen = f.notes;
    ASSERT_TRUE(v.SavePilot(std::move(pilot)));
    ASSERT_TRUE(v.SaveModell(std::move(model)));
    ASSERT_TRUE(v.SaveOrt(std::move(site)));
    ASSERT_TRUE(v.SaveEintrag(entry, false));
}

// The export run's files of the day: the exchange file and the master data
// of all three kinds.
QStringList ExportDay(TVantorel &v, bool withEntries)
{
    TExportEinstRec ex;
    ex.Init();
    ex.vonDatum = kDay;
    ex.ExXML = withEntries;
    ex.ExStamm = {sa_Ort, sa_Pilot, sa_Modell};
    TExportResultRec result;
    v.DoExport(ex, result);
    return result.CreatedFiles;
}

class TravellingTexts : public ::testing::Test {
  protected:
    // What another installation sends after recording the flight, copied
    // into this installation's import folder.
    void ReceiveFrom(const Flight &flight, TVantorel &v)
    {
        const QString importFolder = v.ImportPath();
        QStringList sent;
        {
            TempWorkDir peer;
            TVantorel peerLogbook;
            ASSERT_TRUE(peerLogbook.HasDBConnection());
            Record(peerLogbook, flight);
            sent = ExportDay(peerLogbook, true);
            ASSERT_EQ(sent.size(), 4);
            for (const QString &file : sent)
                ASSERT_TRUE(QFile::copy(file, QDir(importFolder).filePath(QFileInfo(file).fileName())));
        }
    }

    // The pilot, model and site texts of the logbook's entries, by start.
    QList<QStringList> EntryRows(TVantorel &v)
    {
        DbQuery q(v.DBManager().Connection());
        q.SetSQL(QStringLiteral("select PilotenName, Modellbezeichnung, Aufstiegsort, Notizen "
                                "from tbVantorel order by Start"));
        q.Open();
        QList<QStringList> rows;
        for (q.First(); !q.Eof(); q.Next())
            rows << QStringList{q.Fields(0).AsString(), q.Fields(1).AsString(),
                                q.Fields(2).AsString(), q.Fields(3).AsString()};
        return rows;
    }

    TImportRec Run(TVantorel &v)
    {
        TImportRec last;
        v.DoImport([&last](const TImportRec &rec) { last = rec; }, QString());
        return last;
    }

    TempWorkDir here;
    GermanFormats german;
    RecordingDialogs dialogs;
};

const TPilot *PilotNamed(TVantorel &v, const QString &name)
{
    for (const auto &pilot : v.ListPiloten())
        if (pilot->Name == name)
            return pilot.get();
    return nullptr;
}

const TFlugmodell *ModelNamed(TVantorel &v, const QString &name)
{
    for (const auto &model : v.ListFlugmodelle())
        if (model->ModellBezeichnung() == name)
            return model.get();
    return nullptr;
}

const TOrt *SiteNamed(TVantorel &v, const QString &name)
{
    for (const auto &site : v.ListOrte())
        if (site->OrtsName() == name)
            return site.get();
    return nullptr;
}

// A pilot this installation knows already arrives as himself, and his entry
// names him as his own entries do; a new model and site arrive as they were
// saved and match the entry.
TEST_F(TravellingTexts, NamesWithSemicolonsAndQuotesArriveAsSaved)
{
    const Flight flight{QStringLiteral("Müller;\"O'Neil"), QStringLiteral("Seán"),
                        QStringLiteral("Extra 300; \"Blau\""),
                        QStringLiteral("Hang; \"Süd\" <Nord> & Co"),
                        QStringLiteral("Weg \"1\"; hinten"), QStringLiteral("Akku; \"leer\"")};
    TVantorel v;
    auto known = std::make_unique<TPilot>();
    known->Name = flight.name;
    known->VorName = flight.vorname;
    ASSERT_TRUE(v.SavePilot(std::move(known)));
    ReceiveFrom(flight, v);

    const TImportRec rec = Run(v);
    EXPECT_TRUE(rec.Fertig) << rec.Protokoll.toStdString();
    EXPECT_EQ(rec.AnzahlEintraege, 1);
    EXPECT_EQ(rec.AnzahlPiloten, 0) << "the known pilot is found";
    EXPECT_EQ(rec.AnzahlModelle, 1);
    EXPECT_EQ(rec.AnzahlOrte, 1);
    EXPECT_EQ(v.ListPiloten().Count(), 1);

    const TPilot *pilot = PilotNamed(v, flight.name);
    const TFlugmodell *model = ModelNamed(v, flight.model);
    const TOrt *site = SiteNamed(v, flight.site);
    ASSERT_TRUE(pilot && model && site);
    EXPECT_EQ(pilot->VorName, flight.vorname);
    EXPECT_EQ(site->Strasse, flight.strasse);
    EXPECT_EQ(EntryRows(v), (QList<QStringList>{{pilot->GetBezeichnung(), model->ModellBezeichnung(),
                                                site->Adresse(), flight.notes}}));
    EXPECT_TRUE(dialogs.Messages().isEmpty()) << dialogs.Messages().join(u'\n').toStdString();
}

// A U+FEFF at the start of a name or of the notes (its UTF-8 bytes are those
// of a byte-order mark) arrives, is stored, reads back from the logbook and
// leaves again with the export; the same entry in a file that the quick scan
// does not take is a duplicate.
TEST_F(TravellingTexts, AU_FEFFAtTheStartOfATextTravelsAndStays)
{
    const QString feff(QChar(0xFEFF));
    const Flight flight{feff + QStringLiteral("Meier"), QStringLiteral("Hans"),
                        feff + QStringLiteral("Easy Glider"), feff + QStringLiteral("Wiese"),
                        feff + QStringLiteral("Weg 1"), feff};
    QString exchangeFile;
    {
        TVantorel v;
        ReceiveFrom(flight, v);
        const QDir import(v.ImportPath());
        for (const QString &name : import.entryList({QStringLiteral("*.QLV")}, QDir::Files))
            exchangeFile = import.filePath(name);
        ASSERT_FALSE(exchangeFile.isEmpty());
        QFile plain(exchangeFile);
        ASSERT_TRUE(plain.open(QIODevice::ReadOnly));
        const QByteArray bytes = plain.readAll();
        plain.close();

        TImportRec rec = Run(v);
        EXPECT_TRUE(rec.Fertig) << rec.Protokoll.toStdString();
        EXPECT_EQ(rec.AnzahlEintraege, 1);
        EXPECT_EQ(rec.AnzahlDuplikate, 0);
        EXPECT_EQ(rec.AnzahlPiloten, 1);

        // The same file with a comment before its root: read by the token reader.
        const qsizetype root = bytes.indexOf("<Vantorel");
        ASSERT_GT(root, 0);
        ASSERT_TRUE(WriteTestFile(exchangeFile, bytes.left(root) + "<!-- noch einmal -->\n" +
                                                    bytes.mid(root)));
        rec = Run(v);
        EXPECT_TRUE(rec.Fertig) << rec.Protokoll.toStdString();
        EXPECT_EQ(rec.AnzahlEintraege, 1);
        EXPECT_EQ(rec.AnzahlDuplikate, 1);
    }

    TVantorel again; // everything read back from the logbook
    const TPilot *pilot = PilotNamed(again, flight.name);
    const TFlugmodell *model = ModelNamed(again, flight.model);
    const TOrt *site = SiteNamed(again, flight.site);
    ASSERT_TRUE(pilot && model && site);
    EXPECT_EQ(site->Strasse, flight.strasse);
    EXPECT_EQ(EntryRows(again), (QList<QStringList>{{pilot->GetBezeichnung(), flight.model,
                                                    site->Adresse(), feff}}));

    // The master-data files of this installation carry the names as stored.
    const QStringList files = ExportDay(again, false);
    ASSERT_EQ(files.size(), 3);
    const QByteArray mark = "\xEF\xBB\xBF";
    const QByteArray expected[] = {"\"" + mark + "Wiese\";\"" + mark + "Weg 1\";",
                                   "\"" + mark + "Meier\";\"Hans\";",
                                   "\"" + mark + "Easy Glider\";"};
    for (int i = 0; i < files.size(); ++i) {
        SCOPED_TRACE(files[i].toStdString());
        const QByteArray bytes = ReadTestFile(files[i]);
        EXPECT_TRUE(bytes.startsWith(mark)) << "UTF-8: the code page has no U+FEFF";
        EXPECT_TRUE(bytes.contains("\r\n" + expected[i])) << bytes.toStdString();
    }
    EXPECT_TRUE(dialogs.Messages().isEmpty()) << dialogs.Messages().join(u'\n').toStdString();
}

} // namespace
