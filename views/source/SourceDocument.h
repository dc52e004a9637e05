#pragma once
// One source document: a source file of the loaded program or any other text
// file shown in the source window. It joins what the debug information says
// of the file (number, code range, size, instruction count), what
// the disk says (path, existence, text) and what the source window keeps per
// document (tab, scroll and cursor position, header-bar choices, unsaved
// edits), with its tooltip, its status texts and its session line.
// A value record; GUI thread only.

#include <QList>
#include <QPoint>
#include <QString>
#include <QStringList>

#include "base/Types.h"

struct ELFWRAP_SRC_FILE;

struct SRC_DOCUMENT {
  U32 FileNo = 0;
  I32 NumLines = 0;
  U32 ContentHash = 0;
  U64 CodeStart = ~0ull;
  U64 CodeEnd = ~0ull;
  U64 CodeSize = 0;
  U64 NumInsts = 0;
  I32 LineEndMode = 0;
  I32 SliderPos = 0;
  I32 TabIndex = -1;
  QList<I32> LineOffsets;
  QPoint CursorPos{0, 0};
  QString sType;
  QString sExtension;
  QString sText;
  QString sFileName;
  QString sProgramFileName;
  QString sFilePath;
  QString sCleanFilePath;
  QString sHeaderBarSymbol;
  QString sHeaderBarScope;
  bool FileExists = false;
  bool HasUnsavedChanges = false;
  bool IsExternal = false;

  SRC_DOCUMENT() = default;
  // A record filled from the path: its number, names, kind and code facts.
  explicit SRC_DOCUMENT(const QString& sPath);
  // The record of a file of the program's file table, from the number, cleaned path and
  // file name that the table holds: what the constructor fills from that path, except
  // the instruction count (0 here), which the caller reads when it is needed.
  static SRC_DOCUMENT OfProgramFile(const ELFWRAP_SRC_FILE& File);

  bool HasCode() const { return CodeStart != CodeEnd; }
  // The number of source locations that the line map gives for the file's code ranges,
  // counted when asked (the symbol database keeps the count).
  U32 GetNumCodeLines() const;
  // "compiled", "external" or "included" as the Source Files window shows it.
  QString GetStatusText() const;
  // The tooltip rows Type, Status, Lines (while shown in a tab), Size and
  // Instructions (with code), set in the application tooltip; its text.
  QString GetToolTipText() const;

  static QString GetUserSettingName(I32 Index);
  static I32 GetUserSettingIndex(const QString& sKey);
  static QStringList GetUserSettingNames();
  QString GetUserSettingValueStr(const QString& sKey) const;
  bool SetUserSetting(const QString& sKey, const QString& sValue);
  // "OpenDocument=..., FilePath=..., Line=..."; values holding "," or "="
  // are quoted so that they read back whole.
  QString GetUserSettingsLine() const;
  // The number of keys set (0 to 2); 0 for a line of another kind.
  int ParseUserSettingsLine(const QString& sLine);

  // The number of a document: the number it was loaded with while it is loaded
  // (see KeepLoadedNo), else its number in the program's file table, else the
  // djb2 hash of its cleaned full path.
  static U32 GetDocumentNo(const QString& sPath);
  // A loaded document keeps the number it was opened with, also when a program
  // opened later numbers its path otherwise (a file of the program's name from
  // another folder, opened first): its tab, edits and menu entries stay its own.
  // The source window keeps the list as it loads and closes documents.
  static void KeepLoadedNo(const QString& sPath, U32 No);
  static void ForgetLoadedNo(const QString& sPath);
  static void ForgetLoadedNos();
  // The shared empty record of lookups that find nothing.
  static const SRC_DOCUMENT& Empty();

  // The number of lines the source window shows of a document in a tab, 0
  // when it has no tab; the source window registers it.
  using SHOWN_LINES_QUERY = I32 (*)(U32 FileNo);
  static void SetShownLinesQuery(SHOWN_LINES_QUERY pfQuery);
};
