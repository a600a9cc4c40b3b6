#include "FileUtils.h"

#include <QDir>
#include <QFile>

#include <stdexcept>

void RaiseFileError(const QString &path, const QString &error)
{
    throw std::runtime_error(
        QStringLiteral("%1: %2").arg(QDir::toNativeSeparators(path), error).toStdString());
}

QByteArray ReadWholeFile(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        RaiseFileError(path, file.errorString());
    const QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError)
        RaiseFileError(path, file.errorString());
    return bytes;
}
