// Helpers of the benchmarks that play another installation: signature
// pictures as the pad stores them, and its logbook written as the exchange
// file it would upload.
#pragma once

#include "BenchSupport.h"

#include "DbConnection.h"
#include "VantorelDB_Lib.h"
#include "VantorelExImportLib.h"

#include <QBuffer>
#include <QImage>

namespace bench {

inline QByteArray PngBytes(const QImage &image)
{
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return png;
}

// Every entry of the logbook on `connection`, by start, into `target`.
inline void WriteLogbookAsExchangeFile(DbConnection &connection, const QString &folder, const QString &target)
{
    TFieldManager cursor(connection, QStringLiteral("tbVantorel"));
    cursor.SetOrder(QStringLiteral("order by Start"));
    TVantorelExporter exporter(folder, folder);
    if (!exporter.ExportAsXML(cursor, target, false))
        Fail(QStringLiteral("cannot write the exchange file"));
}

} // namespace bench
