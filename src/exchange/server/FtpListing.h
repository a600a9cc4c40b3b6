// The folder listings of FTP servers (the LIST command's lines, Unix and
// Windows forms) read into names, kinds and modification times.
#pragma once

#include "DateTimeUtils.h"

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QString>

struct TListedEntry {
    QString name;
    bool isDir = false;
    TDateTime modified = 0; // local time
    qint64 size = -1;       // bytes; -1 when not listed
    // The modification time as listed, in seconds since the epoch read as
    // UTC (-1 when not listed), and how exact it is: 1 for a second, 60 for a
    // minute, a day's seconds for a date alone. FTP listings give minutes or
    // days, in a time zone of the server's choice.
    qint64 modifiedSecs = -1;
    int timePrecisionSecs = 1;
};

// Names a folder listing may hand on: a bare name, never a path, and not the
// folder itself or its parent.
bool IsPlainEntryName(const QString &name);

// The files and folders of a listing in its order; links, devices, lines of
// no known form and names that are no plain entry names are left out. Server
// times are UTC; a Unix line without a year belongs to the year that puts it
// no more than a day after nowUtc.
QList<TListedEntry> ParseListing(const QByteArray &listing, const QDateTime &nowUtc);
