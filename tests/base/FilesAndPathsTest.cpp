/*
 * Exercises the path, file-kind, text-file and log-slot helpers with literal inputs and real
 * files. The path and kind tests mostly run tables of function pointers, while the other tests put
 * exact bytes into a temporary directory and compare what comes back. Timestamp lines go to log
 * slot 3, which is program-wide state, so the log tests open it before they expect output and
 * close it at the end.
 */
#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

#include "base/FilesAndPaths.h"

namespace {

// Replaces the file's content, since WriteOnly truncates. The QFile destructor closes the file, so
// the bytes can be read through the path once this returns. A failed ASSERT leaves only this
// helper, not the calling test.
void WriteBytes(const QString& sPath, const QByteArray& Bytes) {
  QFile File(sPath);
  ASSERT_TRUE(File.open(QIODevice::WriteOnly));
  File.write(Bytes);
}

TEST(FilesAndPaths, PathTexts) {
  struct CASE {
    QString (*pfFunc)(const QString&);
    const char* sIn;
    const char* sOut;
  } aCases[] = {
      {FILE_NormalizeSeparators, "C:\\dir\\\\file", "C:/dir/file"},
      {FILE_NormalizeSeparators, "\\\\server\\share", "//server/share"},
      {FILE_NormalizeSeparators, "http://host//a///b", "http://host/a/b"},
      {FILE_NormalizeSeparators, "", ""},
      {FILE_CleanPath, "C:\\a\\b\\..\\c", "C:/a/c"},
      {FILE_CleanPath, "/x/./y//z/", "/x/y/z"},
      {FILE_GetDriveLetter, "C:/x", "C"},
      {FILE_GetDriveLetter, ":x", ""},
      {FILE_GetDriveLetter, "/usr/lib", ""},
      {FILE_GetFileName, "a/b\\c.txt", "c.txt"},
      {FILE_GetFileName, "a\\b/c.txt", "c.txt"},
      {FILE_GetFileName, "c.txt", "c.txt"},
      {FILE_GetDirectory, "/a/b/c.txt", "/a/b"},
      {FILE_GetDirectory, "", ""},
      {FILE_GetExtension, "archive.tar.gz", "gz"},
      {FILE_GetExtension, "Makefile", ""},
  };
  for (const CASE& Case : aCases) {
    EXPECT_EQ(Case.pfFunc(Case.sIn), QString(Case.sOut)) << Case.sIn;
  }
  // A drive letter alone makes a path count as not relative, even with no slash behind the colon.
  EXPECT_FALSE(FILE_IsRelativePath("x:file"));
  EXPECT_FALSE(FILE_IsRelativePath("/abs"));
  EXPECT_TRUE(FILE_IsRelativePath("rel/x"));
}

TEST(FilesAndPaths, StripDirectoryPrefix) {
  // The prefix works with or without its closing slash, and no slash is left at the front of the
  // result. A prefix that does not match returns the path unchanged, and one equal to the whole
  // path leaves an empty text. The last case shows that backslashes in the path match slashes in
  // the prefix.
  EXPECT_EQ(FILE_StripDirectoryPrefix("C:/a/b/c.txt", "C:/a"), "b/c.txt");
  EXPECT_EQ(FILE_StripDirectoryPrefix("C:/a/b/c.txt", "C:/a/"), "b/c.txt");
  EXPECT_EQ(FILE_StripDirectoryPrefix("C:/a/b/c.txt", "D:/x"), "C:/a/b/c.txt");
  EXPECT_EQ(FILE_StripDirectoryPrefix("C:/a/b/c.txt", "C:/a/b/c.txt"), "");
  EXPECT_EQ(FILE_StripDirectoryPrefix("C:\\a\\b.c", "C:/a"), "b.c");
}

TEST(FilesAndPaths, KindsByExtension) {
  struct CASE {
    // The test creates none of these names on disk, so the extension has to decide, and its case
    // does not matter.
    bool (*pfTest)(const QString&);
    const char* sName;
    bool Expected;
  } aCases[] = {
      {FILE_IsElfFile, "prog.ELF", true},    {FILE_IsElfFile, "prog.axf", true},
      {FILE_IsElfFile, "", false},           {FILE_IsProgramFile, "x.srec", true},
      {FILE_IsProgramFile, "x.c", false},    {FILE_IsSrecFile, "a.MOT", true},
      {FILE_IsHexFile, "a.hex", true},       {FILE_IsBinaryFile, "a.bin", true},
      {FILE_IsSvdFile, "dev.xml", true},     {FILE_IsSourceFile, "a.cxx", true},
      {FILE_IsSourceFile, "a.asm", false},   {FILE_IsHeaderFile, "a.hh", true},
      {FILE_IsHeaderFile, "a.c", false},     {FILE_IsProjectFile, "p.tdebug", true},
      {FILE_IsDocumentFile, "d.html", true}, {FILE_IsLibraryFile, "libx.so", true},
      {FILE_IsLibraryFile, "x.dll", true},   {FILE_IsLibraryFile, "x.a", false},
  };
  for (const CASE& Case : aCases) {
    EXPECT_EQ(Case.pfTest(Case.sName), Case.Expected) << Case.sName;
  }
  // The argument is the bare extension without a dot; an unknown one gives 0.
  EXPECT_EQ(FILE_GetSourceKind("CPP"), 2);
  EXPECT_EQ(FILE_GetSourceKind("h"), 1);
  EXPECT_EQ(FILE_GetSourceKind("S"), 3);
  EXPECT_EQ(FILE_GetSourceKind("asm"), 4);
  EXPECT_EQ(FILE_GetSourceKind("py"), 0);
  // Patterns are separated by blanks and compared without regard to case. Each must cover the
  // whole name: "*.elf" accepts "a.ELF" but not "a.elf2".
  EXPECT_TRUE(FILE_MatchesPatterns("a.ELF", "*.hex *.elf"));
  EXPECT_FALSE(FILE_MatchesPatterns("a.elf2", "*.hex *.elf"));
  EXPECT_EQ(FILE_GetFileTypeDescription("AXF"), "Executable and Linkable Format File");
  EXPECT_EQ(FILE_GetFileTypeDescription("trilo"), "Trilo Script File");
  EXPECT_EQ(FILE_GetFileTypeDescription("zip"), "");
  EXPECT_EQ(FILE_GetLibraryExtension(), "so");
  EXPECT_EQ(FILE_GetProgramFileFilter(false), "Program Files (*.mot *.srec *.hex *.elf *.out *.axf)");
  EXPECT_EQ(FILE_GetProgramFileFilter(true), "Program Files (*.bin *.mot *.srec *.hex *.elf *.out *.axf)");
  EXPECT_EQ(FILE_GetProjectFileFilter(), "Project Files (*.tdebug)");
}

TEST(FilesAndPaths, KindsByContent) {
  QTemporaryDir Dir;
  // The literal is split after \x7F because the "E" that follows is a hex digit and would join the
  // escape. The length 14 is given because the zero bytes would otherwise end the array after 7
  // bytes.
  const QByteArray ElfHead("\x7F" "ELF\x01\x01\x01\x00\x00\x00\x00\x00\x02\x00", 14);
  WriteBytes(Dir.filePath("prog"), ElfHead);
  WriteBytes(Dir.filePath("prog.txt"), ElfHead);
  WriteBytes(Dir.filePath("short"), ElfHead.left(8));
  WriteBytes(Dir.filePath("data"), ":10000000");
  WriteBytes(Dir.filePath("srec"), "S00F0000");
  EXPECT_TRUE(FILE_IsElfFile(Dir.filePath("prog")));
  // The same bytes that pass as "prog" fail under ".txt": content counts for a name without an
  // extension, but does not overrule a foreign one. Eight bytes are too few, although they hold
  // the whole ELF magic.
  EXPECT_FALSE(FILE_IsElfFile(Dir.filePath("prog.txt")));
  EXPECT_FALSE(FILE_IsElfFile(Dir.filePath("short")));
  EXPECT_TRUE(FILE_IsHexFile(Dir.filePath("data")));
  EXPECT_FALSE(FILE_IsHexFile(Dir.filePath("srec")));
  EXPECT_TRUE(FILE_IsSrecFile(Dir.filePath("srec")));
  EXPECT_TRUE(FILE_IsProgramFile(Dir.filePath("data")));
  EXPECT_FALSE(FILE_IsElfFile(Dir.filePath("missing")));
}

TEST(FilesAndPaths, ReadAndWrite) {
  QTemporaryDir Dir;
  const QString sPath = Dir.filePath("t.txt");
  // Ten bytes with all three kinds of line break. Reading as text turns CR LF and a lone CR into
  // one LF each, while FILE_ReadBytes returns the bytes untouched. Its limit of 3 cuts, 100 is
  // more than there is and gives all 10, and 0 means no limit.
  WriteBytes(sPath, "ab\r\ncd\ref\n");
  EXPECT_EQ(FILE_ReadTextFile(sPath), "ab\ncd\nef\n");
  EXPECT_EQ(FILE_ReadBytes(sPath, 3), QByteArray("ab\r"));
  EXPECT_EQ(FILE_ReadBytes(sPath, 100).size(), 10);
  EXPECT_EQ(FILE_ReadBytes(sPath, 0).size(), 10);
  EXPECT_TRUE(FILE_ReadBytes(Dir.filePath("none"), 0).isEmpty());
  EXPECT_TRUE(FILE_ReadTextFile(Dir.filePath("none")).isEmpty());

  // With true, each line break becomes exactly one CR LF, so the existing "\r\n" is not doubled;
  // the accented letter is stored as two UTF-8 bytes.
  EXPECT_TRUE(FILE_WriteTextFile(sPath, QString::fromUtf8("a\nb\r\nc\rd \u00e9"), true));
  EXPECT_EQ(FILE_ReadBytes(sPath, 0), QByteArray("a\r\nb\r\nc\r\nd \xc3\xa9"));
  // The shorter text replaces 13 bytes with 3, so leftovers of the old content would show here.
  FILE_WriteTextFile(sPath, "x\ny", false);
  EXPECT_EQ(FILE_ReadBytes(sPath, 0), QByteArray("x\ny"));
  EXPECT_FALSE(FILE_WriteTextFile(Dir.filePath("no/such/dir/f.txt"), "x", false));

  EXPECT_TRUE(FILE_IsExistingFile(sPath));
  EXPECT_FALSE(FILE_IsExistingFile(Dir.path()));
  EXPECT_TRUE(FILE_GetModificationTime(sPath).isValid());
  EXPECT_FALSE(FILE_GetModificationTime(Dir.path()).isValid());
  // The question must leave no trace: the file still does not exist afterwards.
  EXPECT_TRUE(FILE_CanCreateFile(Dir.filePath("new.txt")));
  EXPECT_FALSE(QFile::exists(Dir.filePath("new.txt")));
  EXPECT_FALSE(FILE_CanCreateFile(Dir.filePath("no/such/new.txt")));
}

TEST(FilesAndPaths, LogSlots) {
  QTemporaryDir Dir;
  // Slot 4 is refused even with a usable name, whereas slot 3 opens below once it gets a good
  // path.
  EXPECT_FALSE(FILE_OpenLogFile(4, "x"));
  EXPECT_FALSE(FILE_OpenLogFile(3, ""));
  EXPECT_FALSE(FILE_OpenLogFile(3, nullptr));
  EXPECT_FALSE(FILE_OpenLogFile(3, Dir.filePath("no/such/ts.log").toLocal8Bit().constData()));
  FILE_WriteTimestampLog("ignored");  // a slot that failed to open writes nothing

  const QString sPath = Dir.filePath("ts.log");
  WriteBytes(sPath, "old content");
  ASSERT_TRUE(FILE_OpenLogFile(3, sPath.toLocal8Bit().constData()));  // emptied
  FILE_WriteTimestampLog("123\n");
  // The file is read through its path while the slot is still open, so the line must already have
  // left the writer's buffer.
  EXPECT_EQ(FILE_ReadBytes(sPath, 0), QByteArray("123\n"));
  // Brings the file to 4 + (MAX - 10) + 1 + KEEP / 2 + 1 bytes, which is KEEP / 2 - 4 over the
  // limit. The last KEEP bytes then begin inside the "z" line, so that line is dropped up to its
  // line feed.
  FILE_GetLogFile(3)->write(QByteArray(FILE_LOG_MAX_SIZE - 10, 'z') + "\n" + QByteArray(FILE_LOG_KEEP_SIZE / 2, 'y') +
                             "\n");
  FILE_WriteTimestampLog("456\n");
  // The newest part, from a whole line on, stays; the oldest lines went.
  EXPECT_EQ(FILE_ReadBytes(sPath, 0), QByteArray(FILE_LOG_KEEP_SIZE / 2, 'y') + "\n456\n");
  FILE_CloseLogFile(3);
  EXPECT_EQ(FILE_GetLogFile(3), nullptr);
}

TEST(FilesAndPaths, LogFileCutKeepsTheNewestWholeLines) {
  // The first five contents are 18 bytes long. Keeping 8 starts at offset 10, inside "line2", so
  // the rest of that line goes too. Keeping 6 starts at offset 12, right behind a line feed, so
  // nothing more is lost; only the byte before the tail tells these two apart.
  struct CASE {
    const char* sContent;
    qint64 MaxSize;
    qint64 KeepSize;
    const char* sExpected;  // after the cut and one more line "new\n"
  } aCases[] = {
      {"line1\nline2\nline3\n", 20, 8, "line1\nline2\nline3\nnew\n"},  // not past the limit
      {"line1\nline2\nline3\n", 10, 8, "line3\nnew\n"},  // the line cut in two goes
      {"line1\nline2\nline3\n", 10, 6, "line3\nnew\n"},  // the tail starts a line: kept whole
      {"line1\nline2\nline3\n", 10, 12, "line2\nline3\nnew\n"},
      {"line1\nline2\nline3\n", 10, 100, "line1\nline2\nline3\nnew\n"},
      {"abcdefghij", 5, 4, "ghijnew\n"},  // no line break: the tail as it is
      {"a\r\nbb\r\nc\r\n", 5, 6, "c\r\nnew\n"},
      {"a\r\nbb\r\nc\r\n", 5, 7, "bb\r\nc\r\nnew\n"},  // carriage returns are bytes like others
      {"a\r\nbb\r\nc\r\n", 5, 0, "new\n"},
  };
  QTemporaryDir Dir;
  const QString sPath = Dir.filePath("cut.log");
  for (const CASE& C : aCases) {
    // Opening the slot again empties the file, so no case sees the bytes of the one before.
    ASSERT_TRUE(FILE_OpenLogFile(3, sPath.toLocal8Bit().constData()));
    FILE_GetLogFile(3)->write(C.sContent);
    FILE_CutLogFile(FILE_GetLogFile(3), C.MaxSize, C.KeepSize);
    // The extra line shows that writing goes on directly behind the kept part after a cut.
    FILE_WriteTimestampLog("new\n");
    EXPECT_EQ(FILE_ReadBytes(sPath, 0), QByteArray(C.sExpected)) << C.sContent << " " << C.KeepSize;
  }
  FILE_CloseLogFile(3);
}

}  // namespace
