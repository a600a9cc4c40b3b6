// The access data of one FTPS or SFTP server as a plain value record: one row
// of the settings database's server-access table.
#pragma once

#include "DateTimeUtils.h"

#include <QString>

struct TFTPRec {
    qint32 ID = -1; // row id; -1 when not a stored row
    QString HostName;
    QString UserName;
    QString Password;
    QString Port;              // as text, not checked to be a number
    QString Dir;               // start directory on the server
    TDateTime Gueltigkeit = 0; // the day a guest access is valid; 0 for other rows
    bool UseFTPS = false;      // FTPS with explicit TLS, else SFTP
    qint32 OrtId = -1;         // site of the row; -1 the standard row for all sites

    // The defaults (the same as a default-constructed record).
    void Init();
    // Same access data: texts compared without regard to ASCII letter case
    // except the password, the validity by day, the FTPS flag and the site;
    // the id is not compared.
    bool isSameValue(const TFTPRec &dest) const;
    // A guest access valid today (local calendar date).
    bool istGastZugang() const;
    // Complete enough to connect: host, user, password and port not empty.
    bool isValid() const;
};
