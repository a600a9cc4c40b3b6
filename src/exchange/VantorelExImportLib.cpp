#include "VantorelExImportLib.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <zip.h>

#include <algorithm>
#include <memory>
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

// libzip writes no file for an archive without entries, so the bare
// end-of-central-directory record is written here.
bool WriteEmptyArchive(const QString &path)
{
    QByteArray record(22, '\0');
    record.replace(0, 4, QByteArrayLiteral("PK\x05\x06"));

    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::NewOnly))
        return false;
    const bool written = file.write(record) == record.size();
    file.close();
    if (written && file.error() == QFileDevice::NoError)
        return true;
    file.remove();
    return false;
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

// Writes the archive at a path that was free; on failure nothing stays there.
bool WriteArchive(const QString &path, const QStringList &files)
{
    if (files.isEmpty())
        return WriteEmptyArchive(path);

    std::vector<QByteArray> buffers; // must outlive the archive handle
    int error = 0;
    ZipHandle archive(zip_open(QFile::encodeName(path).constData(), ZIP_CREATE | ZIP_EXCL, &error));
    if (!archive)
        return false;

    if (AddFiles(archive.get(), files, buffers) && zip_close(archive.get()) == 0) {
        archive.release(); // zip_close freed it
        return true;
    }
    archive.reset();
    // libzip writes into a temporary file and renames it only at the end;
    // whatever may still have reached the path goes. ZIP_EXCL made sure the
    // path was ours.
    if (FileExists(path))
        QFile::remove(path);
    return false;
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
    if (!FileExists(path))
        return path;

    const qsizetype dot = path.lastIndexOf(u'.');
    const bool hasExtension = dot >= NameStart(path);
    const QString stem = hasExtension ? path.left(dot) : path;
    const QString extension = hasExtension ? path.mid(dot) : QString();

    for (qint64 n = 1;; ++n) {
        const QString candidate = stem + separator + QString::number(n) + extension;
        if (!FileExists(candidate))
            return candidate;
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

// The bare file name of an entry; empty for folders and unusable names.
QString BareEntryName(const char *entryName)
{
    QString name = QString::fromUtf8(entryName);
    name.replace(u'\\', u'/');
    name = name.mid(name.lastIndexOf(u'/') + 1);
    if (name == QStringLiteral(".") || name == QStringLiteral(".."))
        return {};
    return name;
}

QByteArray ReadEntry(zip_t *archive, zip_uint64_t index, const QString &archivePath)
{
    std::unique_ptr<zip_file_t, ZipFileCloser> file(zip_fopen_index(archive, index, 0));
    if (!file)
        ZipFailure(archivePath, QString::fromUtf8(zip_strerror(archive)));
    QByteArray data;
    char buffer[65536];
    for (;;) { // up to the end, so that a CRC error is reported
        const zip_int64_t n = zip_fread(file.get(), buffer, sizeof buffer);
        if (n < 0)
            ZipFailure(archivePath, QString::fromUtf8(zip_file_strerror(file.get())));
        if (n == 0)
            break;
        data.append(buffer, static_cast<qsizetype>(n));
    }
    return data;
}

} // namespace

void ExtractZipArchive(const QString &archivePath, const QString &folder)
{
    int error = 0;
    ZipReader archive(zip_open(QFile::encodeName(archivePath).constData(), ZIP_RDONLY | ZIP_CHECKCONS, &error));
    if (!archive) {
        zip_error_t zipError;
        zip_error_init_with_code(&zipError, error);
        const QString text = QString::fromUtf8(zip_error_strerror(&zipError));
        zip_error_fini(&zipError);
        ZipFailure(archivePath, text);
    }
    const zip_int64_t count = zip_get_num_entries(archive.get(), 0);
    for (zip_int64_t i = 0; i < count; ++i) {
        const auto index = static_cast<zip_uint64_t>(i);
        const QString name = BareEntryName(zip_get_name(archive.get(), index, ZIP_FL_ENC_GUESS));
        if (name.isEmpty())
            continue;
        const QByteArray data = ReadEntry(archive.get(), index, archivePath);
        // Entries from different folders may share a bare name: none may
        // overwrite another.
        QSaveFile out(MakeUniqueFileName(QDir(folder).filePath(name), QStringLiteral("_")));
        if (!out.open(QIODevice::WriteOnly) || out.write(data) != data.size() || !out.commit())
            ZipFailure(archivePath, name + QStringLiteral(": ") + out.errorString());
    }
}
