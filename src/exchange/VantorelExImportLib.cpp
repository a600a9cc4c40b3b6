#include "VantorelExImportLib.h"

#include "SprachenLib.h"
#include "TextUtils.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QStorageInfo>
#include <QTemporaryFile>

#include <zip.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>
#include <memory>
#include <optional>
#include <stdexcept>
#include <vector>

// --- Records ----------------------------------------------------------------

void TExportEinstRec::Init()
{
    *this = TExportEinstRec();
    vonDatum = Now();
    FtpRec.Init();
}

bool TExportEinstRec::HasSelectExport() const
{
    return ExPDF || ExCSV || ExXML || ExFTP || !ExStamm.IsEmpty();
}

void TExportResultRec::Init()
{
    resultStr.clear();
    CreatedFiles.clear();
    Fehler.clear();
}

QString TUploadResult::Text() const
{
    return uploaded ? TranslateStr(QStringLiteral("Upload erfolgreich")) : error;
}

void TImportRec::Init()
{
    *this = TImportRec();
    FtpRec.Init();
}

// --- File helpers -----------------------------------------------------------

namespace {

// An existing file; a folder of that name does not count.
bool FileExists(const QString &path)
{
    const QFileInfo info(path);
    return info.exists() && !info.isDir();
}

// Start of the final path component.
qsizetype NameStart(const QString &path)
{
    qsizetype slash = path.lastIndexOf(u'/');
    if (QDir::separator() != u'/')
        slash = std::max(slash, path.lastIndexOf(QDir::separator()));
    return slash + 1;
}

struct ZipDiscard {
    void operator()(zip_t *archive) const { zip_discard(archive); }
};
using ZipHandle = std::unique_ptr<zip_t, ZipDiscard>;

struct ZipSourceFree {
    void operator()(zip_source_t *source) const { zip_source_free(source); }
};
using ZipSourceHandle = std::unique_ptr<zip_source_t, ZipSourceFree>;

// libzip makes nothing of an archive without entries: its bare
// end-of-central-directory record.
QByteArray EmptyArchive()
{
    QByteArray record(22, '\0');
    record.replace(0, 4, QByteArrayLiteral("PK\x05\x06"));
    return record;
}

// Reads every listed file into buffers and adds it under its bare name with
// deflate. The buffers are read only by zip_close, so the caller keeps them
// until then.
bool AddFiles(zip_t *archive, const QStringList &files, std::vector<QByteArray> &buffers)
{
    buffers.reserve(files.size());
    for (const QString &path : files) {
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly))
            return false;
        buffers.push_back(file.readAll());
        if (file.error() != QFileDevice::NoError)
            return false;

        const QByteArray &data = buffers.back();
        zip_source_t *source = zip_source_buffer(archive, data.constData(),
                                                 static_cast<zip_uint64_t>(data.size()), 0);
        if (!source)
            return false;
        const QByteArray name = QFileInfo(path).fileName().toUtf8();
        // Fails for a second file of the same bare name, which the archive
        // could not hold beside the first.
        const zip_int64_t index = zip_file_add(archive, name.constData(), source, ZIP_FL_ENC_UTF_8);
        if (index < 0) {
            zip_source_free(source);
            return false;
        }
        if (zip_set_file_compression(archive, static_cast<zip_uint64_t>(index), ZIP_CM_DEFLATE, 0) < 0)
            return false;
    }
    return true;
}

// The bytes of the source libzip wrote an archive into.
std::optional<QByteArray> SourceBytes(zip_source_t *source)
{
    if (zip_source_open(source) < 0)
        return std::nullopt;
    std::optional<QByteArray> bytes;
    const zip_int64_t size =
        zip_source_seek(source, 0, SEEK_END) == 0 ? zip_source_tell(source) : -1;
    if (size >= 0 && zip_source_seek(source, 0, SEEK_SET) == 0) {
        QByteArray read(qsizetype(size), Qt::Uninitialized);
        zip_int64_t done = 0;
        while (done < size) {
            const zip_int64_t n =
                zip_source_read(source, read.data() + done, zip_uint64_t(size - done));
            if (n <= 0)
                break;
            done += n;
        }
        if (done == size)
            bytes = std::move(read);
    }
    zip_source_close(source);
    return bytes;
}

// Packs the files into an archive in memory.
std::optional<QByteArray> PackArchive(const QStringList &files)
{
    if (files.isEmpty())
        return EmptyArchive();
    zip_error_t error;
    zip_error_init(&error);
    ZipSourceHandle memory(zip_source_buffer_create(nullptr, 0, 0, &error));
    std::vector<QByteArray> buffers; // must outlive the archive handle
    ZipHandle archive(memory ? zip_open_from_source(memory.get(), ZIP_TRUNCATE, &error) : nullptr);
    zip_error_fini(&error);
    if (!archive)
        return std::nullopt;
    zip_source_keep(memory.get()); // the archive's end must leave the bytes to us
    if (!AddFiles(archive.get(), files, buffers) || zip_close(archive.get()) != 0)
        return std::nullopt;
    archive.release(); // zip_close freed it
    return SourceBytes(memory.get());
}

// Writes the archive at a path that was free, whole or not at all: built in
// memory (the packed files are there already), then written as any file.
bool WriteArchive(const QString &path, const QStringList &files)
{
    const std::optional<QByteArray> archive = PackArchive(files);
    QString reason;
    return archive && TWholeFileWriter::Write(path, *archive, reason);
}

bool DeleteFiles(const QStringList &files)
{
    for (const QString &path : files) {
        if (!QFile::remove(path))
            return false;
    }
    return true;
}

} // namespace

QString FormatDayText(TDateTime value)
{
    // The format has no "/", so the settings passed do not matter.
    return FormatDateTime(QStringLiteral("dd.mm.yyyy"), value, FormatSettings::German());
}

QString FormatFileDate(TDateTime value)
{
    return FormatDateTime(QStringLiteral("ddmmyy"), value, FormatSettings::German());
}

QString MakeUniqueFileName(const QString &path, const QString &separator)
{
    for (qint64 n = 0;; ++n) {
        const QString candidate = NumberedFileName(path, separator, n);
        if (!FileExists(candidate))
            return candidate;
    }
}

QString NumberedFileName(const QString &path, const QString &separator, qint64 n)
{
    if (n == 0)
        return path;
    const qsizetype dot = path.lastIndexOf(u'.');
    const bool hasExtension = dot >= NameStart(path);
    const QString stem = hasExtension ? path.left(dot) : path;
    const QString extension = hasExtension ? path.mid(dot) : QString();
    return stem + separator + QString::number(n) + extension;
}

TFreeFileNames::TFreeFileNames(const QString &separator) : fSeparator(separator)
{
}

QString TFreeFileNames::Next(const QString &wishedPath, qint64 firstNumber)
{
    qint64 &n = fNext[wishedPath];
    for (n = std::max(n, firstNumber);; ++n) {
        const QString candidate = NumberedFileName(wishedPath, fSeparator, n);
        if (!FileExists(candidate)) {
            ++n;
            return candidate;
        }
    }
}

void RemoveStaleZipTemporaries(const QString &folder)
{
    static const QRegularExpression temporary(QStringLiteral(
        "^(Vantorel_[0-9]{6}(_[0-9]{6})?_[0-9A-Fa-f]{32}|Stammdaten_[0-9]{6})(_[0-9]+)?"
        "\\.(ZIP|zip)\\.[0-9a-z]{6}$"));
    const QDir dir(folder);
    for (const QString &name : dir.entryList(QDir::Files | QDir::Hidden | QDir::System)) {
        if (temporary.match(name).hasMatch())
            QFile::remove(dir.filePath(name)); // one that stays is tried again next time
    }
}

bool ZipExportFiles(QString &archivePath, QStringList &files, bool deleteFiles)
{
    const QString target = MakeUniqueFileName(archivePath, QStringLiteral("_"));
    if (!WriteArchive(target, files))
        return false;
    // The archive is complete and closed: only now may the originals go.
    archivePath = target;
    if (deleteFiles && !DeleteFiles(files))
        return false;
    files = QStringList{target};
    return true;
}

namespace {

struct ZipCloser {
    void operator()(zip_t *archive) const { zip_close(archive); } // read-only: nothing to write
};
using ZipReader = std::unique_ptr<zip_t, ZipCloser>;

struct ZipFileCloser {
    void operator()(zip_file_t *file) const { zip_fclose(file); }
};

[[noreturn]] void ZipFailure(const QString &archivePath, const QString &what)
{
    throw std::runtime_error(QStringLiteral("%1: %2").arg(QFileInfo(archivePath).fileName(), what).toStdString());
}

// The archive file could not be opened or read (the system's error), or is
// no longer there: a failure of the medium, not of the archive's content.
bool IsReadFailure(const zip_error_t &error)
{
    return zip_error_system_type(&error) == ZIP_ET_SYS ||
           zip_error_code_zip(&error) == ZIP_ER_NOENT;
}

void RaiseIfReadFailure(const QString &archivePath, zip_error_t &error)
{
    if (IsReadFailure(error))
        RaiseReadError(archivePath, QString::fromUtf8(zip_error_strerror(&error)));
}

// The bare file name of an entry; empty for folders and unusable names.
QString BareEntryName(const char *entryName)
{
    QString name = Utf8Text(entryName);
    name.replace(u'\\', u'/');
    name = name.mid(name.lastIndexOf(u'/') + 1);
    if (name == QStringLiteral(".") || name == QStringLiteral(".."))
        return {};
    return name;
}

QString MiB(qint64 bytes)
{
    return QString::number(bytes >> 20);
}

// Why an entry or archive of more than `bytes` unpacked is refused.
QString UnpackedTooLarge(qint64 bytes)
{
    return TranslateStr(QStringLiteral("entpackt größer als %1 MiB")).arg(MiB(bytes));
}

// Whether the folder takes new files at all; when it does, a file that
// cannot be created there fails for its name.
bool FolderTakesFiles(const QString &folder)
{
    QTemporaryFile probe(PathInFolder(folder, QStringLiteral(".probe-XXXXXX")));
    return probe.open();
}

// The entries to extract: index, bare name and the size the archive gives.
struct ZipEntry {
    zip_uint64_t index;
    QString name;
    qint64 size;
};

std::vector<ZipEntry> UsableEntries(zip_t *archive)
{
    std::vector<ZipEntry> entries;
    const zip_int64_t count = zip_get_num_entries(archive, 0);
    for (zip_int64_t i = 0; i < count; ++i) {
        const auto index = static_cast<zip_uint64_t>(i);
        const QString name = BareEntryName(zip_get_name(archive, index, ZIP_FL_ENC_GUESS));
        if (name.isEmpty())
            continue;
        zip_stat_t stat;
        zip_stat_init(&stat);
        const bool known =
            zip_stat_index(archive, index, 0, &stat) == 0 && (stat.valid & ZIP_STAT_SIZE);
        // An entry without a size is taken as too large: it is not extracted.
        const qint64 size = known && stat.size <= zip_uint64_t(kZipMaxArchiveSize)
                                ? qint64(stat.size)
                                : kZipMaxArchiveSize + 1;
        entries.push_back({index, name, size});
    }
    return entries;
}

// Extracts one entry. Returns the reason when the entry cannot be extracted;
// raises when the folder cannot take it.
QString ExtractEntry(zip_t *archive, const ZipEntry &entry, const QString &archivePath,
                     const QString &folder)
{
    if (entry.size > kZipMaxEntrySize)
        return UnpackedTooLarge(kZipMaxEntrySize);
    // The file is created under a temporary name and gets its own only at
    // the end: a name the file system cannot hold is refused before.
    if (QFile::encodeName(entry.name).size() > NAME_MAX)
        return QString::fromLocal8Bit(std::strerror(ENAMETOOLONG));
    const qint64 available = QStorageInfo(folder).bytesAvailable();
    if (available >= 0 && entry.size > available - kZipKeepFree)
        ZipFailure(archivePath, entry.name + QStringLiteral(": ") +
                                    QString::fromLocal8Bit(std::strerror(ENOSPC)));

    std::unique_ptr<zip_file_t, ZipFileCloser> file(zip_fopen_index(archive, entry.index, 0));
    if (!file) {
        RaiseIfReadFailure(archivePath, *zip_get_error(archive));
        return QString::fromUtf8(zip_strerror(archive));
    }
    // Entries from different folders may share a bare name: none may
    // overwrite another.
    TWholeFileWriter out(MakeUniqueFileName(PathInFolder(folder, entry.name), QStringLiteral("_")));
    if (!out.Open()) {
        if (!FolderTakesFiles(folder))
            ZipFailure(archivePath, entry.name + QStringLiteral(": ") + out.errorString());
        return out.errorString();
    }
    std::vector<char> buffer(std::size_t(1) << 16);
    qint64 written = 0;
    for (;;) { // up to the end, so that a CRC error is reported
        const zip_int64_t n = zip_fread(file.get(), buffer.data(), buffer.size());
        if (n < 0) { // the partial file goes with `out`
            RaiseIfReadFailure(archivePath, *zip_file_get_error(file.get()));
            return QString::fromUtf8(zip_file_strerror(file.get()));
        }
        if (n == 0)
            break;
        written += n;
        // More than the archive said: damaged or made to fill the disk.
        if (written > entry.size)
            return TranslateStr(QStringLiteral("mehr Daten als angegeben"));
        if (out.write(buffer.data(), n) != n)
            ZipFailure(archivePath, entry.name + QStringLiteral(": ") + out.errorString());
    }
    if (!out.Commit()) {
        if (!FolderTakesFiles(folder))
            ZipFailure(archivePath, entry.name + QStringLiteral(": ") + out.errorString());
        return out.errorString();
    }
    return {};
}

} // namespace

QString PathInFolder(const QString &folder, const QString &bareName)
{
    if (folder.isEmpty())
        return bareName;
    return folder.endsWith(u'/') ? folder + bareName : folder + u'/' + bareName;
}

bool IsOwnUpload(const QString &fileName, const QString &appGuid)
{
    if (appGuid.isEmpty())
        return false;
    const QString plain = RemoveMinus(appGuid);
    return fileName.contains(appGuid) || (!plain.isEmpty() && fileName.contains(plain));
}

namespace {

// Opens the archive for reading; none when it cannot be opened as one, with
// the reason in `error`. A file source keeps the system's error of a failed
// open or read, which the archive's own open would lose.
ZipReader OpenArchive(const QString &archivePath, zip_error_t &error)
{
    zip_source_t *source =
        zip_source_file_create(QFile::encodeName(archivePath).constData(), 0, -1, &error);
    if (!source)
        return nullptr;
    ZipReader archive(zip_open_from_source(source, ZIP_RDONLY | ZIP_CHECKCONS, &error));
    if (!archive)
        zip_source_free(source); // the archive owns it only once opened
    return archive;
}

} // namespace

TZipExtractResult ExtractZipArchive(const QString &archivePath, const QString &folder)
{
    zip_error_t error;
    zip_error_init(&error);
    ZipReader archive = OpenArchive(archivePath, error);
    const std::unique_ptr<zip_error_t, void (*)(zip_error_t *)> freeError(&error, zip_error_fini);
    TZipExtractResult result;
    const QString archiveName = QFileInfo(archivePath).fileName();
    if (!archive) {
        // Not readable: the medium failed, and the next attempt may read it.
        RaiseIfReadFailure(archivePath, error);
        // Damaged, cut off or no ZIP at all: the archive itself is at fault,
        // not the folder, and trying again would not help.
        result.Refused = true;
        result.Problems << QStringLiteral("%1: %2").arg(
            archiveName, QString::fromUtf8(zip_error_strerror(&error)));
        return result;
    }
    const std::vector<ZipEntry> entries = UsableEntries(archive.get());
    qint64 total = 0; // of the entries that are not refused on their own
    for (const ZipEntry &entry : entries)
        if (entry.size <= kZipMaxEntrySize)
            total += entry.size;
    if (total > kZipMaxArchiveSize) {
        result.Refused = true;
        result.Problems << archiveName + QStringLiteral(": ") +
                               UnpackedTooLarge(kZipMaxArchiveSize);
        return result;
    }
    for (const ZipEntry &entry : entries) {
        const QString problem = ExtractEntry(archive.get(), entry, archivePath, folder);
        if (!problem.isEmpty())
            result.Problems << QStringLiteral("%1: %2: %3").arg(archiveName, entry.name, problem);
    }
    return result;
}

namespace {

// The system's reason of the failed call (errno was cleared before it), else
// what the device says: a write that stopped short leaves the device
// without an error of its own ("Unknown error").
[[noreturn]] void RaiseWriteError(const QFileDevice &file, const QString &path, int reason)
{
    RaiseFileError(path, reason != 0 ? qt_error_string(reason) : file.errorString());
}

} // namespace

void WriteAllBytes(QFileDevice &file, const QString &path, const QByteArray &bytes)
{
    qsizetype written = 0;
    while (written < bytes.size()) {
        errno = 0;
        const qint64 n = file.write(bytes.constData() + written, bytes.size() - written);
        if (n <= 0)
            RaiseWriteError(file, path, errno);
        written += qsizetype(n);
    }
}

void CommitOrRaise(TWholeFileWriter &file, const QString &path)
{
    if (!file.Commit())
        RaiseFileError(path, file.errorString());
}
