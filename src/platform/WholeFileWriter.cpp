#include "WholeFileWriter.h"

#include <cerrno>

#include <unistd.h>

namespace {

// The system's reason of the call that failed (errno was cleared before it),
// else what the file says: a write that stopped short leaves the file
// without an error of its own ("Unknown error").
QString Reason(const QFileDevice &file, int error)
{
    return error != 0 ? qt_error_string(error) : file.errorString();
}

} // namespace

TWholeFileWriter::TWholeFileWriter(const QString &path) : QSaveFile(path)
{
}

bool TWholeFileWriter::Open(bool ownerOnly)
{
    fFailed = false;
    if (!open(QIODevice::WriteOnly))
        return false;
    if (ownerOnly && !setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner))
        return Discard(errorString());
    return true;
}

qint64 TWholeFileWriter::writeData(const char *data, qint64 len)
{
    // A short count comes without an error when the disk fills in the
    // middle: the rest is asked for again, so that the call that fails says
    // why ("No space left on device").
    qint64 done = 0;
    while (!fFailed && done < len) {
        errno = 0;
        const qint64 n = QSaveFile::writeData(data + done, len - done);
        if (n > 0) {
            done += n;
        } else {
            setErrorString(Reason(*this, errno));
            fFailed = true;
        }
    }
    return fFailed ? -1 : len;
}

bool TWholeFileWriter::Commit()
{
    if (!isOpen())
        return false; // Open said why
    // The buffered rest is flushed here, where its failure is seen; Qt's
    // commit would flush it unasked and rename all the same.
    errno = 0;
    if (!fFailed && !flush()) {
        setErrorString(Reason(*this, errno));
        fFailed = true;
    }
    if (fFailed)
        return Discard(errorString());
    // On the disk before it takes the target's name. A file system that
    // offers no sync has nothing to sync.
    if (::fsync(handle()) != 0 && errno != EINVAL && errno != ENOTSUP)
        return Discard(qt_error_string(errno));
    return commit();
}

bool TWholeFileWriter::Discard(const QString &reason)
{
    cancelWriting();
    commit(); // after the cancel it only removes the temporary file
    setErrorString(reason);
    fFailed = true;
    return false;
}

bool TWholeFileWriter::Write(const QString &path, const QByteArray &content, QString &reason,
                             bool ownerOnly)
{
    TWholeFileWriter file(path);
    if (file.Open(ownerOnly) && file.write(content) == content.size() && file.Commit())
        return true;
    reason = file.errorString();
    return false;
}
