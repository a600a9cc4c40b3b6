// The error of the database access layer: SQLite's message and result code
// (11 = the file is damaged, 26 = not a database or a wrong key). Errors of
// the layer itself (unknown column, no edit in progress) use SQLITE_ERROR or,
// for values that cannot be converted, SQLITE_MISMATCH.
#pragma once

#include <QString>

#include <stdexcept>

class EDatabaseError : public std::runtime_error {
  public:
    EDatabaseError(int errorCode, const QString &message, int extendedCode = -1);

    // SQLite's primary result code (the low byte of the extended code).
    int ErrorCode() const { return fErrorCode; }
    // SQLite's extended result code; the primary code when there is none.
    int ExtendedCode() const { return fExtendedCode; }
    const QString &Message() const { return fMessage; }

    bool IsCorrupt() const;      // SQLITE_CORRUPT, 11
    bool IsNotADatabase() const; // SQLITE_NOTADB, 26
    // A stored value without the reading asked for (a word read as a date).
    bool IsMismatch() const; // SQLITE_MISMATCH, 20

  private:
    int fErrorCode;
    int fExtendedCode;
    QString fMessage;
};
