// Exchange files of another installation for the import tests: written by
// the real exporter from a logbook of their own in a scratch folder.
#pragma once

#include "DbConnection.h"
#include "ServerFixture.h"
#include "TestSupport.h"
#include "VantorelDB_Lib.h"
#include "VantorelExImportLib.h"

#include <QDir>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <vector>

// A flight of the peer's pilot at the peer's site.
inline TVantorelEintrag PeerFlight(const QString &pilot, TDateTime start, int minutes = 20)
{
    TVantorelEintrag e;
    e.Pilot = pilot;
    e.SteuererID = 7;
    e.ModellID = 8;
    e.OrtID = 9;
    e.Start = start;
    e.Ende = start + minutes / 1440.0;
    e.SetModellbezeichnung(QStringLiteral("Easy Glider"));
    e.ModellTypCodes = {fmt_Segler};
    e.MotorTypCodes = {mt_Elektrisch};
    e.GewichtsCodes = {gk_bis_2kg};
    e.FrequenzCodes = {f_2400MHz};
    e.Aufstiegsort = QStringLiteral("Wiese");
    return e;
}

// Writes the entries as the peer's exchange file at `path`.
inline void WritePeerQlv(const QString &path, std::vector<TVantorelEintrag> entries)
{
    struct InFolder {
        QString old = QDir::currentPath();
        explicit InFolder(const QString &path) { QDir::setCurrent(path); }
        ~InFolder() { QDir::setCurrent(old); }
    };
    QTemporaryDir peer;
    const InFolder in(peer.path());
    {
        TVantorelDBManager db;
        ASSERT_TRUE(db.HasConnection());
        DbTransaction transaction(db.Connection());
        for (TVantorelEintrag &e : entries)
            ASSERT_TRUE(e.Save(db.tbVantorel()));
        transaction.Commit();
        TFieldManager cursor(db.Connection(), QStringLiteral("tbVantorel"));
        cursor.SetOrder(QStringLiteral("order by Start, PilotenName"));
        TVantorelExporter exporter(peer.path(), peer.path());
        QDir().mkpath(QFileInfo(path).path());
        ASSERT_TRUE(exporter.ExportAsXML(cursor, path, false)) << path.toStdString();
    }
}

// A peer's exchange file in a day folder of the test server, given to its
// user; the path on the server's side.
inline QString PutOnServer(ServerFixture &server, const QString &day, const QString &name,
                           std::vector<TVantorelEintrag> flights)
{
    const QString dayFolder = server.DataPath(day);
    QDir().mkpath(dayFolder);
    server.GiveToUser(dayFolder);
    const QString onServer = dayFolder + u'/' + name;
    WritePeerQlv(onServer, std::move(flights));
    server.GiveToUser(onServer);
    return onServer;
}
