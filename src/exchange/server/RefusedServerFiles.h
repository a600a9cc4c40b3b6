// The downloaded server files that the import refused and deleted, remembered
// in the import folder from one run to the next: the server keeps such a file,
// and a download that fetched it again would only be refused again, run after
// run. A file stays quiet until the server holds another file of its name
// (repaired): that one is fetched like any new file.
#pragma once

#include "ServerFileRecord.h"

#include <QString>

class TRefusedServerFiles : public TServerFileRecord {
  public:
    // Reads the record of the import folder. A record that cannot be read
    // holds nothing: its files are then fetched again, and a record that
    // cannot be written costs the next run their download. An empty path
    // holds nothing and keeps nothing.
    explicit TRefusedServerFiles(const QString &importPath);

    // The record of the import folder, beside the download's other records.
    static QString RecordFile(const QString &importPath);
};
