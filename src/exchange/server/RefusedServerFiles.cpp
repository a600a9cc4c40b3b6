/*
 * Names the refused record refused.json in the import folder's record folder; an empty import path
 * names no file.
 */
#include "RefusedServerFiles.h"

#include "VantorelExImportLib.h"

QString TRefusedServerFiles::RecordFile(const QString &importPath)
{
    return PathInFolder(ServerRecordFolder(importPath), QStringLiteral("refused.json"));
}

TRefusedServerFiles::TRefusedServerFiles(const QString &importPath)
    : TServerFileRecord(importPath.isEmpty() ? QString() : RecordFile(importPath))
{
}
