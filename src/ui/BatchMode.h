// The command line's batch runs: which run the first argument asks for, the
// period the further arguments give, how a run's outcome becomes the exit
// status, and a dialog service that notes whether anything was reported.
#pragma once

#include "DateTimeUtils.h"
#include "DialogService.h"
#include "VantorelExImportLib.h"

#include <QStringList>

#include <memory>

enum class TBatchArt { None, Pdf, Csv, Qlv, FtpImport };

// The exit statuses of the program.
enum TBatchExitCode {
    bxFertig = 0,          // done (also every interactive run)
    bxFehler = 1,          // an export that made no file, an import with an error
    bxKeineDatenbank = 2,  // the logbook database cannot be opened
    bxLaeuftBereits = 3,   // another instance runs
};

// The run the first argument names ("-pdf", "-csv", "-qlv", "-ftpimport",
// in any case); None for any other first argument or none.
TBatchArt GetBatchArt(const QStringList &arguments);
// Same for the raw arguments of main() (the program name first), before the
// application object exists.
TBatchArt GetBatchArt(int argc, char **argv);

struct TBatchZeitraum {
    TDateTime von = 0;
    TDateTime bis = 0;
};

// The period of the arguments after the first: today without any; the
// current month for "-monat" (any case); one date (the format settings'
// short date) for that day; a second date that is another day widens the
// period to it, whichever of the two is earlier. An argument that is no
// date is ignored (the second one leaves today).
TBatchZeitraum GetBatchZeitraum(const QStringList &arguments, TDateTime heute);

// A finished run's protocol holds an error line (or the run did not finish).
bool ImportProtokollHatFehler(const TImportRec &rec);

// Forwards every text to the service it replaces and counts the messages,
// errors and toasts, for as long as it lives (then the old one is back).
class TMeldungsZaehler {
public:
    TMeldungsZaehler();
    ~TMeldungsZaehler();
    TMeldungsZaehler(const TMeldungsZaehler &) = delete;
    TMeldungsZaehler &operator=(const TMeldungsZaehler &) = delete;

    int Anzahl() const;

private:
    class TService;
    TService *fService; // owned by the dialog service's slot while installed
};
