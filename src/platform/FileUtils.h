// Whole-file reading, renaming without replacing and the one form of a file
// error, shared by every subsystem that reads or writes files.
#pragma once

#include <QByteArray>
#include <QString>

#include <stdexcept>

// A file that could not be opened or read (a failing memory card, a file
// taken away, a right missing): nothing is known of its content, and it may
// well be read at the next attempt.
class EFileReadError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

// Raises std::runtime_error "<path>: <error>", the path in native form.
[[noreturn]] void RaiseFileError(const QString &path, const QString &error);
// The same as an EFileReadError: the file could not be opened or read.
[[noreturn]] void RaiseReadError(const QString &path, const QString &error);
// The whole file; raises by RaiseReadError when it cannot be opened or read.
QByteArray ReadWholeFile(const QString &path);
// Writes the file completely or not at all through TWholeFileWriter (the
// old file stays otherwise), creating its folder; raises by RaiseFileError
// when it cannot be written.
void WriteWholeFile(const QString &path, const QByteArray &content);
// Leaves the file readable and writable by its owner only (group and others
// lose every right), creating it empty with mode 0600 when it does not
// exist. For files that hold secrets. False when it could not be done.
bool MakeOwnerOnlyFile(const QString &path);

enum class TRenameOutcome { Renamed, TargetExists, Failed };
// Gives the file at `from` the name `to` on the same file system, never
// replacing anything of that name, not even what appears there while the
// call runs: TargetExists then, and the file keeps its old name. Failed, with
// the system's reason in `error`, for anything else.
TRenameOutcome RenameWithoutReplacing(const QString &from, const QString &to, QString &error);
