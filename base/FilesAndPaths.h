#pragma once
// File and path rules shared by the whole system: path texts ("/" and "\"
// accepted on input, "/" in normalised paths), the kinds of files known by
// extension or content, file-dialog filters, whole-file reading and writing,
// and the four log-file slots.

#include <QByteArray>
#include <QDateTime>
#include <QString>

class QFile;

// Path texts.
QString FILE_NormalizeSeparators(const QString& sPath);
QString FILE_CleanPath(const QString& sPath);
QString FILE_GetDriveLetter(const QString& sPath);
bool FILE_IsRelativePath(const QString& sPath);
QString FILE_GetFileName(const QString& sPath);
QString FILE_GetDirectory(const QString& sPath);
QString FILE_GetExtension(const QString& sPath);
// The remainder of the path below the directory when the directory is the
// path itself or one of its ancestors; else the path unchanged.
QString FILE_StripDirectoryPrefix(const QString& sPath, const QString& sDirectory);

// File system.
bool FILE_IsExistingFile(const QString& sPath);
bool FILE_CanCreateFile(const QString& sPath);
QDateTime FILE_GetModificationTime(const QString& sPath);

// Kinds of files.
bool FILE_MatchesPatterns(const QString& sFileName, const QString& sPatterns);
bool FILE_IsProgramFile(const QString& sFileName);
bool FILE_IsElfFile(const QString& sFileName);
bool FILE_IsSrecFile(const QString& sFileName);
bool FILE_IsHexFile(const QString& sFileName);
bool FILE_IsBinaryFile(const QString& sFileName);
bool FILE_IsSvdFile(const QString& sFileName);
bool FILE_IsSourceFile(const QString& sFileName);
bool FILE_IsHeaderFile(const QString& sFileName);
bool FILE_IsProjectFile(const QString& sFileName);
bool FILE_IsDocumentFile(const QString& sFileName);
bool FILE_IsLibraryFile(const QString& sFileName);
// 1 C, 2 C++, 3 "s", 4 "asm", 0 anything else.
int FILE_GetSourceKind(const QString& sExtension);
QString FILE_GetLibraryExtension();
QString FILE_GetScriptExtension();
QString FILE_GetFileTypeDescription(const QString& sExtension);

// File-dialog filters: description, " (", patterns, ")".
QString FILE_GetProgramFileFilter(bool WithBinary);
QString FILE_GetAllFilesFilter();
QString FILE_GetSvdFileFilter();
QString FILE_GetCsvFileFilter();
QString FILE_GetAssemblyFileFilter();
QString FILE_GetXmlFileFilter();
QString FILE_GetProjectFileFilter();

// Reading and writing.
QByteArray FILE_ReadBytes(const QString& sPath, int Cnt);
QString FILE_ReadTextFile(const QString& sPath);
// Writes the bytes as the whole new content of the file. They go to a temporary file
// beside it, which replaces the file only once every byte is written and flushed: a
// failed or short write (disk full, file-size limit) keeps the old file. False, with the
// reason in psError when given, when the file could not be written.
bool FILE_WriteFileSafely(const QString& sPath, const QByteArray& Bytes, QString* psError = nullptr);
// The text as UTF-8 without byte-order mark, written as FILE_WriteFileSafely does.
bool FILE_WriteTextFile(const QString& sPath, const QString& sText, bool CRLF, QString* psError = nullptr);
// A text of line feeds written over a file as FILE_WriteTextFile does, keeping the line
// ends (and byte-order mark) that the file has (TEXT_KeepLineEnds); a new file gets CR LF.
bool FILE_RewriteTextFile(const QString& sPath, const QString& sText, QString* psError = nullptr);

// Log-file slots: 0 the "logfile" option, 1 the console window's log,
// 2 the terminal window's log, 3 the "logtimestamps" option.
constexpr int FILE_NUM_LOG_SLOTS = 4;
constexpr qint64 FILE_LOG_MAX_SIZE = 16000000;
constexpr qint64 FILE_LOG_KEEP_SIZE = 16000;
bool FILE_OpenLogFile(int Slot, const char* sPath);
// Closes and drops the file of a slot.
void FILE_CloseLogFile(int Slot);
// The file of a slot (open or not), or null.
QFile* FILE_GetLogFile(int Slot);
// Cuts an open log file that has grown past MaxSize back to its newest KeepSize bytes at
// most, starting at a whole line (the part of a line cut in two is dropped; a tail without
// any line break is kept as it is). Writing goes on at the new end.
void FILE_CutLogFile(QFile* pFile, qint64 MaxSize = FILE_LOG_MAX_SIZE, qint64 KeepSize = FILE_LOG_KEEP_SIZE);
// Appends bytes to a slot's file and flushes it; a file grown past FILE_LOG_MAX_SIZE is
// first cut back (FILE_CutLogFile). Nothing happens for an empty slot.
void FILE_WriteLogBlock(int Slot, const QByteArray& Bytes);
void FILE_WriteTimestampLog(const QByteArray& Bytes);
