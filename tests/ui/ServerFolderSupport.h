// What the window tests of uploads read off the club's test server: the
// entries of the exchange files in a day folder, read by an independent XML
// parser, and the access of the working server by its protocol.
#pragma once

#include "ServerFixture.h"
#include "VantorelRecords.h"

#include <QDir>
#include <QProcess>
#include <QStringList>

#include <gtest/gtest.h>

// The club's working test server as an access of every site.
inline TFTPRec ClubServerAccess(const ServerFixture &club, bool ftps)
{
    TFTPRec access;
    access.HostName = QStringLiteral("127.0.0.1");
    access.Port = QString::number(ftps ? club.FtpsPort() : club.SftpPort());
    access.UseFTPS = ftps;
    access.UserName = club.UserName();
    access.Password = club.Password();
    access.Dir = ftps ? QStringLiteral("/") : club.DataDir();
    access.OrtId = -1; // the standard access of every site
    return access;
}

// The entries in the exchange files of a server folder, read by an
// independent XML parser: of each entry its pilot, with `withStart` its start
// after a "|", and with `withEnd` its end after another. Sorted.
inline QStringList EntriesInFolder(const QString &folder, bool withStart, bool withEnd = false)
{
    QStringList entries;
    for (const QString &name : QDir(folder).entryList({QStringLiteral("*.QLV")}, QDir::Files)) {
        QProcess python;
        python.start(
            QStringLiteral("python3"),
            {QStringLiteral("-c"),
             QStringLiteral("import sys, xml.etree.ElementTree as ET\n"
                            "for e in ET.parse(sys.argv[1]).getroot():\n"
                            "    f = {c.tag.upper(): c.text or '' for c in e}\n"
                            "    print(f['PILOTENNAME'] + ('|' + f['START'] if sys.argv[2] "
                            "== '1' else '') + ('|' + f['ENDE'] if sys.argv[3] == '1' else ''))\n"),
             QDir(folder).filePath(name), withStart ? QStringLiteral("1") : QStringLiteral("0"),
             withEnd ? QStringLiteral("1") : QStringLiteral("0")});
        python.waitForFinished();
        EXPECT_EQ(python.exitCode(), 0) << python.readAllStandardError().toStdString();
        entries +=
            QString::fromUtf8(python.readAllStandardOutput()).split(u'\n', Qt::SkipEmptyParts);
    }
    entries.sort();
    return entries;
}

// The pilots of the entries uploaded into a server folder.
inline QStringList PilotsOnServer(const QString &folder)
{
    return EntriesInFolder(folder, false);
}

// Every entry that reached a server folder, once however many uploads
// carried it: "pilot|start".
inline QStringList EntriesOnServer(const QString &folder)
{
    QStringList entries = EntriesInFolder(folder, true);
    entries.removeDuplicates();
    return entries;
}
