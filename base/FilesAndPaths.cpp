/*
 * Gathers helpers for paths, file types, whole-file reading and writing, and log files, built on
 * Qt's file classes. The type checks go by the extension in lower case and, for ELF, S-record and
 * hex files, also by the first bytes of a name without extension. Whole-file writes end in
 * FILE_WriteFileSafely, which replaces the target only after a complete write. Log files live in a
 * shared slot table without a lock: a slot must be opened before blocks written to it reach a
 * file, and each block write first trims a file that has grown too long.
 */
#include "base/FilesAndPaths.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStringConverter>
#include <QTextStream>

#include <array>
#include <memory>

#include "base/TextUtils.h"

namespace {

// The list must hold lower-case names without a dot, as only the file's extension is lowered.
bool HasExtensionIn(const QString& sFileName, std::initializer_list<const char*> aExtensions) {
  const QString sExt = FILE_GetExtension(sFileName).toLower();
  for (const char* s : aExtensions) {
    if (sExt == QLatin1String(s)) {
      return true;
    }
  }
  return false;
}

// A name without extension is judged by its first bytes.
bool ContentStartsWith(const QString& sFileName, const QByteArray& Head) {
  // The folder is cut off first, as FILE_GetExtension on a path like "dir.d/file" would give
  // "d/file". A missing or too short file yields fewer bytes and so does not match.
  if (sFileName.isEmpty() || !FILE_GetExtension(FILE_GetFileName(sFileName)).isEmpty()) {
    return false;
  }
  return FILE_ReadBytes(sFileName, Head.size()) == Head;
}

std::array<std::unique_ptr<QFile>, FILE_NUM_LOG_SLOTS>& LogSlots() {
  static std::array<std::unique_ptr<QFile>, FILE_NUM_LOG_SLOTS> s_aSlots;
  return s_aSlots;
}

bool IsValidSlot(int Slot) { return Slot >= 0 && Slot < FILE_NUM_LOG_SLOTS; }

}  // namespace

QString FILE_NormalizeSeparators(const QString& sPath) {
  if (sPath.isEmpty()) {
    return sPath;
  }
  QString s = sPath;
  s.replace(QLatin1Char('\\'), QLatin1Char('/'));
  int Pos = s.indexOf(QLatin1String("//"));
  while (Pos >= 0) {
    if (Pos == 0 || s[Pos - 1] == QLatin1Char(':')) {
      Pos = s.indexOf(QLatin1String("//"), Pos + 1);
    } else {
      s.remove(Pos, 1);
      Pos = s.indexOf(QLatin1String("//"), Pos);
    }
  }
  return s;
}

QString FILE_CleanPath(const QString& sPath) { return QDir::cleanPath(FILE_NormalizeSeparators(sPath)); }

QString FILE_GetDriveLetter(const QString& sPath) {
  const int Colon = sPath.indexOf(QLatin1Char(':'));
  if (Colon > 0 && sPath[Colon - 1].isLetter()) {
    return sPath.mid(Colon - 1, 1);
  }
  return QString();
}

bool FILE_IsRelativePath(const QString& sPath) {
  // Outside Windows Qt takes "C:/x" for relative, so a drive letter is tested first.
  if (!FILE_GetDriveLetter(sPath).isEmpty()) {
    return false;
  }
  return QFileInfo(sPath).isRelative();
}

QString FILE_GetFileName(const QString& sPath) {
  const int Pos = qMax(sPath.lastIndexOf(QLatin1Char('/')), sPath.lastIndexOf(QLatin1Char('\\')));
  return Pos < 0 ? sPath : sPath.mid(Pos + 1);
}

QString FILE_GetDirectory(const QString& sPath) {
  if (sPath.isEmpty()) {
    return QString();
  }
  return QFileInfo(sPath).path();
}

QString FILE_GetExtension(const QString& sPath) {
  const int Pos = sPath.lastIndexOf(QLatin1Char('.'));
  return Pos < 0 ? QString() : sPath.mid(Pos + 1);
}

// Shortens a copy of the path by one folder at a time until it names the directory, then returns
// the rest in the path's own spelling. For "/p/src/a.c" and "/p" the copies are "/p/src/a.c",
// "/p/src/" and "/p/", and the rest from position 3 is "src/a.c". Equal paths give an empty text,
// and a path outside the directory comes back whole.
QString FILE_StripDirectoryPrefix(const QString& sPath, const QString& sDirectory) {
  const QDir Dir(FILE_NormalizeSeparators(sDirectory));
  QString sCandidate = sPath;
  for (;;) {
    if (QDir(FILE_NormalizeSeparators(sCandidate)) == Dir) {
      return sCandidate.size() >= sPath.size() ? QString() : sPath.mid(sCandidate.size());
    }
    // Shorten to the previous separator (not counting a trailing one).
    const QString sSearch = sCandidate.endsWith(QLatin1Char('/')) || sCandidate.endsWith(QLatin1Char('\\'))
                                ? sCandidate.left(sCandidate.size() - 1)
                                : sCandidate;
    int Pos = sSearch.lastIndexOf(QLatin1Char('/'));
    if (Pos < 0) {
      Pos = sSearch.lastIndexOf(QLatin1Char('\\'));
    }
    if (Pos < 0) {
      return sPath;
    }
    // The separator is kept so that the rest does not start with it. Each round drops at least one
    // character, which ends the loop.
    sCandidate = sSearch.left(Pos + 1);
  }
}

bool FILE_IsExistingFile(const QString& sPath) {
  const QFileInfo Info(sPath);
  return Info.exists() && Info.isFile();
}

bool FILE_CanCreateFile(const QString& sPath) {
  // An existing path counts as creatable without a test of its permissions; otherwise the file is
  // made for a moment and removed.
  if (QFileInfo::exists(sPath)) {
    return true;
  }
  QFile File(sPath);
  if (!File.open(QIODevice::WriteOnly)) {
    return false;
  }
  File.close();
  File.remove();
  return true;
}

QDateTime FILE_GetModificationTime(const QString& sPath) {
  const QFileInfo Info(sPath);
  if (!Info.exists() || !Info.isFile()) {
    return QDateTime();
  }
  return Info.lastModified();
}

bool FILE_MatchesPatterns(const QString& sFileName, const QString& sPatterns) {
  // Patterns are compared as given and must be lower case: "Main.C" matches "*.c *.h" but not
  // "*.C".
  const QString sExt = FILE_GetExtension(sFileName).toLower();
  const QStringList aPatterns = sPatterns.split(QLatin1Char(' '), Qt::SkipEmptyParts);
  for (QString sPattern : aPatterns) {
    if (sPattern.startsWith(QLatin1String("*."))) {
      sPattern.remove(0, 2);
    }
    if (sExt == sPattern) {
      return true;
    }
  }
  return false;
}

bool FILE_IsElfFile(const QString& sFileName) {
  // The length is given because the text holds zero bytes, where the constructor would otherwise
  // stop. The literal is split because E is a hex digit and would join the \x7F escape.
  static const QByteArray s_Head("\x7F" "ELF\x01\x01\x01\x00\x00\x00\x00\x00", 12);
  return HasExtensionIn(sFileName, {"elf", "out", "axf"}) || ContentStartsWith(sFileName, s_Head);
}

bool FILE_IsSrecFile(const QString& sFileName) {
  return HasExtensionIn(sFileName, {"mot", "srec"}) || ContentStartsWith(sFileName, QByteArray("S"));
}

bool FILE_IsHexFile(const QString& sFileName) {
  return HasExtensionIn(sFileName, {"hex"}) || ContentStartsWith(sFileName, QByteArray(":"));
}

bool FILE_IsProgramFile(const QString& sFileName) {
  // The three calls at the end matter for names without extension, which they judge by content; a
  // raw binary is known by "bin" alone.
  return HasExtensionIn(sFileName, {"bin", "mot", "srec", "hex", "elf", "out", "axf"}) || FILE_IsElfFile(sFileName) ||
         FILE_IsSrecFile(sFileName) || FILE_IsHexFile(sFileName);
}

bool FILE_IsBinaryFile(const QString& sFileName) { return HasExtensionIn(sFileName, {"bin"}); }
bool FILE_IsSvdFile(const QString& sFileName) { return HasExtensionIn(sFileName, {"svd", "xml"}); }
bool FILE_IsSourceFile(const QString& sFileName) {
  return HasExtensionIn(sFileName, {"h", "c", "hpp", "cpp", "hh", "cc", "hxx", "cxx", "s"});
}
bool FILE_IsHeaderFile(const QString& sFileName) { return HasExtensionIn(sFileName, {"h", "hpp", "hh", "hxx"}); }
bool FILE_IsProjectFile(const QString& sFileName) { return HasExtensionIn(sFileName, {"tdebug"}); }
bool FILE_IsDocumentFile(const QString& sFileName) { return HasExtensionIn(sFileName, {"txt", "pdf", "html"}); }
bool FILE_IsLibraryFile(const QString& sFileName) { return HasExtensionIn(sFileName, {"dll", "so", "dylib"}); }

int FILE_GetSourceKind(const QString& sExtension) {
  const QString s = sExtension.toLower();
  if (s == QLatin1String("c") || s == QLatin1String("h")) {
    return 1;
  }
  if (s == QLatin1String("cpp") || s == QLatin1String("hpp")) {
    return 2;
  }
  if (s == QLatin1String("s")) {
    return 3;
  }
  if (s == QLatin1String("asm")) {
    return 4;
  }
  return 0;
}

QString FILE_GetLibraryExtension() { return QStringLiteral("so"); }

QString FILE_GetScriptExtension() { return QStringLiteral("js"); }

QString FILE_GetFileTypeDescription(const QString& sExtension) {
  static const struct {
    const char* sExt;
    const char* sDescription;
  } s_aTypes[] = {
      {"elf", "Executable and Linkable Format File"}, {"out", "Executable and Linkable Format File"},
      {"axf", "Executable and Linkable Format File"}, {"bin", "Binary Data File"},
      {"mot", "Motorola S-Record File"},              {"hex", "Intel Hexadecimal File"},
      {"srec", "S-Record File"},                      {"h", "C Header File"},
      {"c", "C Source File"},                         {"s", "Assembly Script"},
      {"hpp", "C++ Header File"},                     {"cpp", "C++ Source File"},
      {"svd", "System View Descr. File"},             {"xml", "Xml File"},
      {"trilo", "Trilo Script File"},
  };
  const QString s = sExtension.toLower();
  for (const auto& Type : s_aTypes) {
    if (s == QLatin1String(Type.sExt)) {
      return QString::fromLatin1(Type.sDescription);
    }
  }
  return QString();
}

QString FILE_GetProgramFileFilter(bool WithBinary) {
  return WithBinary ? QStringLiteral("Program Files (*.bin *.mot *.srec *.hex *.elf *.out *.axf)")
                    : QStringLiteral("Program Files (*.mot *.srec *.hex *.elf *.out *.axf)");
}
QString FILE_GetAllFilesFilter() { return QStringLiteral("All Files (*)"); }
QString FILE_GetSvdFileFilter() { return QStringLiteral("Svd Files (*.svd *.xml)"); }
QString FILE_GetCsvFileFilter() { return QStringLiteral("CSV Files (*.csv)"); }
QString FILE_GetAssemblyFileFilter() { return QStringLiteral("Assembly Code Files (*.s *.asm)"); }
QString FILE_GetXmlFileFilter() { return QStringLiteral("Xml Files (*.xml)"); }
QString FILE_GetProjectFileFilter() { return QStringLiteral("Project Files (*.tdebug)"); }

QByteArray FILE_ReadBytes(const QString& sPath, int Cnt) {
  QFile File(sPath);
  if (!File.open(QIODevice::ReadOnly)) {
    return QByteArray();
  }
  // A count of zero or less asks for the whole file. An empty result may also mean that the file
  // could not be opened.
  if (Cnt <= 0 || Cnt >= File.size()) {
    return File.readAll();
  }
  return File.read(Cnt);
}

QString FILE_ReadTextFile(const QString& sPath) {
  QFile File(sPath);
  if (!File.open(QIODevice::ReadOnly)) {
    return QString();
  }
  QTextStream Stream(&File);
  Stream.setEncoding(QStringConverter::Utf8);
  return TEXT_ConvertLineEndings(Stream.readAll(), LE_LF);
}

bool FILE_WriteFileSafely(const QString& sPath, const QByteArray& Bytes, QString* psError) {
  QSaveFile File(sPath);
  // A short write is no error to QSaveFile: the count written and the flush are checked
  // here, and the temporary file is dropped unless both are whole.
  const bool IsWritten = File.open(QIODevice::WriteOnly) && File.write(Bytes) == Bytes.size() && File.flush();
  if (IsWritten && File.commit()) {
    return true;
  }
  // The error is read before cancelWriting, which records one of its own.
  if (psError != nullptr) {
    *psError = File.error() != QFileDevice::NoError ? File.errorString() : QStringLiteral("the file was not written whole");
  }
  File.cancelWriting();
  return false;
}

bool FILE_WriteTextFile(const QString& sPath, const QString& sText, bool CRLF, QString* psError) {
  return FILE_WriteFileSafely(sPath, (CRLF ? TEXT_ConvertLineEndings(sText, LE_CRLF) : sText).toUtf8(), psError);
}

bool FILE_RewriteTextFile(const QString& sPath, const QString& sText, QString* psError) {
  // A new file gets CRLF line ends, as there is no old text to follow.
  if (!QFileInfo(sPath).isFile()) {
    return FILE_WriteTextFile(sPath, sText, true, psError);
  }
  static const QByteArray s_Bom("\xEF\xBB\xBF");
  const QByteArray Old = FILE_ReadBytes(sPath, 0);
  const bool HasBom = Old.startsWith(s_Bom);
  // The byte order mark is taken off before the old text is decoded, else it would count as part
  // of the first line; it is put back in front below.
  QByteArray New = TEXT_KeepLineEnds(QString::fromUtf8(HasBom ? Old.mid(s_Bom.size()) : Old), sText).toUtf8();
  if (HasBom) {
    New.prepend(s_Bom);
  }
  return FILE_WriteFileSafely(sPath, New, psError);
}

bool FILE_OpenLogFile(int Slot, const char* sPath) {
  if (sPath == nullptr || *sPath == 0 || !IsValidSlot(Slot)) {
    return false;
  }
  auto& pFile = LogSlots()[Slot];
  // Closes the old file before the new one opens, which matters when both have the same path. If
  // the open fails, the slot holds a closed QFile, so users of a slot must test isOpen as well as
  // null.
  pFile.reset();
  pFile = std::make_unique<QFile>(QString::fromLocal8Bit(sPath));
  return pFile->open(QIODevice::ReadWrite | QIODevice::Truncate | QIODevice::Text);
}

void FILE_CloseLogFile(int Slot) {
  if (IsValidSlot(Slot)) {
    LogSlots()[Slot].reset();
  }
}

// The slot keeps ownership: the pointer becomes invalid when the slot is closed or opened again.
QFile* FILE_GetLogFile(int Slot) { return IsValidSlot(Slot) ? LogSlots()[Slot].get() : nullptr; }

// Keeps about the last KeepSize bytes once the file exceeds MaxSize, starting at a whole line if
// it can. With size 1000, limit 800 and 300 to keep, From is 700 and 301 bytes are read from 699.
// If byte 699 is a line feed, all 300 stay; if the first one is at index 41 of the tail, 259 stay.
void FILE_CutLogFile(QFile* pFile, qint64 MaxSize, qint64 KeepSize) {
  if (pFile == nullptr || !pFile->isOpen()) {
    return;
  }
  pFile->flush();
  const qint64 Size = pFile->size();
  if (Size <= MaxSize) {
    return;
  }
  // Bytes as they are: a text-mode read would drop carriage returns.
  const bool IsTextMode = pFile->isTextModeEnabled();
  pFile->setTextModeEnabled(false);
  const qint64 From = Size - qBound(qint64(0), KeepSize, Size);
  QByteArray Tail;
  if (From < Size) {
    // One byte more in front tells whether the tail starts a line.
    const qint64 ReadFrom = From > 0 ? From - 1 : 0;
    if (pFile->seek(ReadFrom)) {
      Tail = pFile->read(Size - ReadFrom);
    }
    if (From > 0 && !Tail.isEmpty()) {
      // Without any line feed only the extra byte in front is dropped.
      const qsizetype Break = Tail.indexOf('\n');
      Tail = Tail.mid(Break >= 0 ? Break + 1 : 1);
    }
  }
  // The tail is in memory by now, so the file is emptied and rewritten in place; the QFile stays
  // open and pointers to it stay valid.
  pFile->resize(0);
  pFile->seek(0);
  pFile->write(Tail);
  pFile->flush();
  pFile->setTextModeEnabled(IsTextMode);
}

void FILE_WriteLogBlock(int Slot, const QByteArray& Bytes) {
  QFile* pFile = FILE_GetLogFile(Slot);
  if (pFile == nullptr || !pFile->isOpen()) {
    return;
  }
  FILE_CutLogFile(pFile);
  pFile->seek(pFile->size());
  pFile->write(Bytes);
  pFile->flush();
}

// Slot 3 must have been opened with FILE_OpenLogFile, otherwise the bytes are dropped without
// notice.
void FILE_WriteTimestampLog(const QByteArray& Bytes) { FILE_WriteLogBlock(3, Bytes); }
