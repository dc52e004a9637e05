/*
 * Builds the record of one source document from a path or from an entry of the program's file
 * table, and turns it into status texts, a tooltip and a session line. Both ways of building set
 * path, names and number first and then share one helper for the facts that depend on them. Two
 * statics serve all records: the numbers of loaded documents, which win over the program's table,
 * and a callback that counts shown lines. Session lines are read back through the setter for
 * single settings.
 */
#include "views/source/SourceDocument.h"

#include <QFileInfo>
#include <QHash>

#include "base/FilesAndPaths.h"
#include "base/NumberFormat.h"
#include "base/TextUtils.h"
#include "debuginfo/SourceFiles.h"
#include "gui/ToolTip.h"
#include "project/UserFile.h"
#include "views/source/FileFinder.h"

namespace {

// The position in this table is the setting's index, and the switches in GetUserSettingValueStr
// and SetUserSetting use it as a bare case number, so a reordering must change both.
const char* const kSettingNames[] = {"OpenDocument", "FilePath", "Line"};
constexpr I32 kNumSettings = 3;

// While this is null, the tooltip takes 0 shown lines and leaves its Lines row out.
SRC_DOCUMENT::SHOWN_LINES_QUERY g_pfShownLines = nullptr;

// The numbers of the loaded documents by cleaned path.
QHash<QString, U32>& LoadedNos() {
  static QHash<QString, U32> s_Nos;
  return s_Nos;
}

// The facts that follow from the path's file name and its number: the program's name of
// the file, its kind, its code and whether it is external.
void FillFileFacts(SRC_DOCUMENT& Doc) {
  // Needs sFilePath, sFileName and FileNo to be set already. An alias equal to the path means that
  // the program uses the file's own name.
  const QString sAliased = CFileFinder::GetInstance()->GetAliasedPath(Doc.sFilePath);
  Doc.sProgramFileName = sAliased == Doc.sFilePath ? Doc.sFileName : FILE_GetFileName(sAliased);
  Doc.sExtension = FILE_GetExtension(Doc.sFilePath).toLower();
  Doc.sType = FILE_GetFileTypeDescription(Doc.sExtension).toLower();
  const CAddrRange Range = ELFWRAP_GetSrcFileAddrRange(Doc.FileNo);
  Doc.CodeStart = Range.Start;
  Doc.CodeEnd = Range.End();
  Doc.CodeSize = ELFWRAP_GetSrcFileCodeSize(Doc.FileNo);
  // A header without code of its own does not count as external, so GetStatusText calls it
  // "included".
  Doc.IsExternal = Doc.CodeStart >= Doc.CodeEnd && !FILE_IsHeaderFile(Doc.sFilePath);
}

}  // namespace

SRC_DOCUMENT::SRC_DOCUMENT(const QString& sPath) {
  // An empty path leaves the defaults, where both ends of the code range are equal and HasCode is
  // false.
  if (sPath.isEmpty()) return;
  FileExists = QFileInfo::exists(sPath);
  sFilePath = sPath;
  sCleanFilePath = FILE_CleanPath(sPath);
  FileNo = ELFWRAP_GetSrcFileId(sPath);
  sFileName = FILE_GetFileName(sPath);
  FillFileFacts(*this);
  NumInsts = ELFWRAP_GetSrcFileInstCount(FileNo);
}

// The table's path is cleaned already, and its number is the number of that path: the
// table registers each cleaned path under the number of its lower-case spelling.
SRC_DOCUMENT SRC_DOCUMENT::OfProgramFile(const ELFWRAP_SRC_FILE& File) {
  SRC_DOCUMENT Doc;
  if (File.sPath.isEmpty()) return Doc;
  Doc.FileExists = QFileInfo::exists(File.sPath);
  Doc.sFilePath = File.sPath;
  Doc.sCleanFilePath = File.sPath;
  Doc.FileNo = File.Id;
  Doc.sFileName = File.sFileName;
  FillFileFacts(Doc);
  return Doc;
}

U32 SRC_DOCUMENT::GetNumCodeLines() const { return static_cast<U32>(ELFWRAP_GetSrcFileLineCount(FileNo)); }

U32 SRC_DOCUMENT::GetDocumentNo(const QString& sPath) {
  if (!LoadedNos().isEmpty() && !sPath.isEmpty()) {
    // Keys are cleaned paths, so spellings that clean to the same path share one number.
    const auto it = LoadedNos().constFind(FILE_CleanPath(sPath));
    if (it != LoadedNos().cend()) return it.value();
  }
  const U32 No = ELFWRAP_GetSrcFileId(sPath);
  // Files the program does not know are told apart by their whole path, so that two
  // files of one name in different folders keep their own documents.
  return No != ~0u ? No : UTIL_HashString(FILE_CleanPath(sPath));
}

void SRC_DOCUMENT::KeepLoadedNo(const QString& sPath, U32 No) {
  // Inserting replaces the number kept earlier for the same path.
  if (!sPath.isEmpty()) LoadedNos().insert(FILE_CleanPath(sPath), No);
}

void SRC_DOCUMENT::ForgetLoadedNo(const QString& sPath) { LoadedNos().remove(FILE_CleanPath(sPath)); }

void SRC_DOCUMENT::ForgetLoadedNos() { LoadedNos().clear(); }

const SRC_DOCUMENT& SRC_DOCUMENT::Empty() {
  static const SRC_DOCUMENT s_Empty;
  return s_Empty;
}

void SRC_DOCUMENT::SetShownLinesQuery(SHOWN_LINES_QUERY pfQuery) { g_pfShownLines = pfQuery; }

QString SRC_DOCUMENT::GetStatusText() const {
  if (HasCode()) return QStringLiteral("compiled");
  return IsExternal ? QStringLiteral("external") : QStringLiteral("included");
}

QString SRC_DOCUMENT::GetToolTipText() const {
  // Names and Values must grow in step, because the loop at the end pairs them by index. Besides
  // returning the text, the method overwrites the title and rows of the application-wide tooltip.
  QStringList Names{QStringLiteral("Type"), QStringLiteral("Status")};
  QStringList Values{sType, !FileExists ? QStringLiteral("missing")
                                        : (HasCode() ? QStringLiteral("compiled") : QStringLiteral("included"))};
  const I32 Shown = g_pfShownLines ? g_pfShownLines(FileNo) : 0;
  if (Shown > 0) {
    Names << QStringLiteral("Lines");
    Values << QString::number(Shown);
  }
  if (HasCode()) {
    Names << QStringLiteral("Size") << QStringLiteral("Instructions");
    Values << TEXT_FormatHex(CodeSize, 0, true, true, false) + QLatin1Char(' ') +
                  TEXT_Parenthesize(QString::number(CodeSize))
           << TEXT_FormatUInt64(NumInsts, true);
  }
  CToolTip* pTip = CToolTip::GetInstance();
  pTip->Clear();
  pTip->Title = sFileName;
  pTip->SetLines(Names, Values);
  QStringList Lines{sFileName};
  for (qsizetype i = 0; i < Names.size(); ++i) Lines << Names[i] + QStringLiteral(": ") + Values[i];
  return Lines.join(QLatin1Char('\n'));
}

QString SRC_DOCUMENT::GetUserSettingName(I32 Index) {
  return Index >= 0 && Index < kNumSettings ? QLatin1String(kSettingNames[Index]) : QString();
}

I32 SRC_DOCUMENT::GetUserSettingIndex(const QString& sKey) {
  for (I32 i = 0; i < kNumSettings; ++i) {
    if (sKey == QLatin1String(kSettingNames[i])) return i;
  }
  // One past the last index means an unknown key and lands in the default case of both switches.
  // The match is case-sensitive.
  return kNumSettings;
}

QStringList SRC_DOCUMENT::GetUserSettingNames() {
  QStringList l;
  for (const char* s : kSettingNames) l << QLatin1String(s);
  return l;
}

QString SRC_DOCUMENT::GetUserSettingValueStr(const QString& sKey) const {
  switch (GetUserSettingIndex(sKey)) {
    case 0:
      return TEXT_Quote(sFileName);
    case 1:
      return TEXT_Quote(sFilePath);
    case 2:
      return QString::number(SliderPos);
    default:
      return QString();
  }
}

// The document's name cannot be set here: index 0 falls to the default case and gives false. A
// line value that is no number becomes 0 and still counts as set.
bool SRC_DOCUMENT::SetUserSetting(const QString& sKey, const QString& sValue) {
  switch (GetUserSettingIndex(sKey)) {
    case 1:
      sFilePath = TEXT_Unquote(sValue);
      FileExists = QFileInfo::exists(sFilePath);
      return true;
    case 2:
      SliderPos = sValue.trimmed().toInt();
      return true;
    default:
      return false;
  }
}

QString SRC_DOCUMENT::GetUserSettingsLine() const {
  USERFILE_DOCUMENT Doc;
  Doc.Name = sFileName;
  Doc.FilePath = sFilePath;
  Doc.Line = SliderPos;
  return USERFILE_FormatDocument(Doc);
}

int SRC_DOCUMENT::ParseUserSettingsLine(const QString& sLine) {
  USERFILE_DOCUMENT Doc;
  // The cheap prefix test comes first, so lines of other kinds are not parsed.
  if (!sLine.startsWith(QLatin1String("OpenDocument")) || !USERFILE_ParseDocument(sLine, &Doc)) return 0;
  int Cnt = 0;
  if (Doc.HasFilePath && SetUserSetting(QStringLiteral("FilePath"), Doc.FilePath)) ++Cnt;
  if (Doc.HasLine && SetUserSetting(QStringLiteral("Line"), QString::number(Doc.Line))) ++Cnt;
  return Cnt;
}
