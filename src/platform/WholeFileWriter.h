// The one way the program writes a file whole (settings, remark texts,
// records, exports, downloads): the bytes go into a temporary file beside
// the target, which takes the target's name only when every byte reached the
// disk. On any failure the old file stays exactly as it was, the temporary
// file goes, and the caller is told why.
#pragma once

#include <QByteArray>
#include <QSaveFile>
#include <QString>

// Qt's QSaveFile alone is not enough: its commit() flushes the buffered rest
// of the file without asking whether it arrived, so on a full disk it puts
// an empty or cut file in the old one's place and reports success; and a
// write that fills the disk halfway gives back a short count without an
// error. This writer checks both and syncs the file before the rename, so
// that a power cut leaves the old file or the whole new one.
//
// Streams (an image, an XML writer, a download) write into it as into any
// QIODevice; a write that fails makes every later one and the commit fail.
class TWholeFileWriter : public QSaveFile {
  public:
    explicit TWholeFileWriter(const QString &path);

    // Opens the temporary file in the target's folder. With `ownerOnly` the
    // file is readable and writable by its owner only from its first byte on
    // (it holds server access data). False with the reason in errorString().
    bool Open(bool ownerOnly = false);
    // Gives the target the new content when every byte was written and
    // reached the disk; otherwise discards it, leaves the target as it was
    // and returns false with the reason in errorString().
    bool Commit();

    // The whole content in one go: Open, write, Commit. False with the
    // system's reason in `reason`.
    static bool Write(const QString &path, const QByteArray &content, QString &reason,
                      bool ownerOnly = false);

  protected:
    qint64 writeData(const char *data, qint64 len) override;

  private:
    // Only through Open and Commit, which check what these do not.
    using QSaveFile::commit;
    using QSaveFile::open;

    bool Discard(const QString &reason);

    bool fFailed = false;
};
