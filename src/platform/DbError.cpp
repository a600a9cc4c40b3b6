/*
 * Keeps SQLite's result codes with the message and answers the few codes callers test.
 */
#include "DbError.h"

#include <sqlite3.h>

EDatabaseError::EDatabaseError(int errorCode, const QString &message, int extendedCode)
    : std::runtime_error(message.toStdString()), fErrorCode(errorCode & 0xff),
      fExtendedCode(extendedCode < 0 ? errorCode : extendedCode), fMessage(message)
{
}

bool EDatabaseError::IsCorrupt() const
{
    return fErrorCode == SQLITE_CORRUPT;
}

bool EDatabaseError::IsNotADatabase() const
{
    return fErrorCode == SQLITE_NOTADB;
}

bool EDatabaseError::IsMismatch() const
{
    return fErrorCode == SQLITE_MISMATCH;
}
