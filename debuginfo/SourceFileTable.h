#pragma once
// The source-file table of the symbol database: every source path that the
// debug information names gets its number, the SrcFileId (djb2 of the
// cleaned, lower-cased path), with its path and file-name part.

#include <QString>

#include "base/Types.h"

QString ELFWRAP_NormalizePathForId(const QString& sPath);
U32 ELFWRAP_GetSrcFileIdOfPath(const QString& sPath);
// The number of an 8-bit path text as the reader delivers it (null: the empty path).
U32 ELFWRAP_GetSrcFileIdOfRawPath(const char* sPath);
bool ELFWRAP_HasSrcFileId(U32 FileId);
QString ELFWRAP_GetFileNameOf(const QString& sPath);
void ELFWRAP_RegisterSrcPath(const char* sPath);
bool ELFWRAP_MakeCompUnitPath(U32 UnitIndex, QString& sPath);
// The number of the registered file with this file name (case ignored); all ones when none.
U32 ELFWRAP_FindSrcFileIdByName(const QString& sName);
// The registered path of a number; empty when unknown.
QString ELFWRAP_GetSrcFilePath(U32 FileId);

// Index steps 2 and 3 of the open.
void ELFWRAP_CollectLinePaths();
void ELFWRAP_CollectDwarfPaths();
