// The downloaded server files that the import refused and deleted, remembered
// in the import folder from one run to the next: the server keeps such a file,
// and a download that fetched it again would only be refused again, run after
// run. A file stays quiet until the server holds another file of its name
// (repaired): that one is fetched like any new file. A record that cannot be
// read holds nothing: its files are then fetched again, and a record that
// cannot be written costs the next run their download.
#pragma once

#include "ServerFileRecord.h"

using TRefusedServerFiles = TServerFileRecordOf<TServerFileRecord::TKind::Refused>;
