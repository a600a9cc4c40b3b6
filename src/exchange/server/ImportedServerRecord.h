// The downloaded server files that the import took in, noted in the import
// folder from one run to the next: a later download leaves such a file on
// the server while it is unchanged. The note lies where no file of the
// backup folder can take it away: a copy of the backup folder is replaced by
// a file the user imports under its name (master data copied from another
// installation's backup folder), and a download fetched again would bring
// back what the club deleted since. A record that cannot be read holds
// nothing: the backup folder's copies still count then.
#pragma once

#include "ServerFileRecord.h"

using TImportedServerRecord = TServerFileRecordOf<TServerFileRecord::TKind::Imported>;
