#pragma once
// The data-file loader: turns a raw binary, Intel HEX, Motorola S-record or
// ELF program file into a sorted list of memory blocks. It runs on the GUI
// thread and reports its progress through an optional progress hook.

#include <QByteArray>
#include <QList>
#include <QMetaType>
#include <QObject>
#include <QString>

#include "base/Types.h"
#include "debuginfo/ElfFile.h"
#include "debuginfo/ProgramImage.h"

// One block of target memory contents. The link address is where the bytes
// lie in the program's own view (the ELF segment's virtual address), equal
// to the address for other files.
struct CMemBlock {
  U64 Address = 0;
  U64 Size = 0;
  U64 LinkAddress = 0;
  QByteArray Data;
  QByteArray Extra;
};
using QMemBlocks = QList<CMemBlock>;

Q_DECLARE_METATYPE(CMemBlock)
Q_DECLARE_METATYPE(QMemBlocks)

// A parsed HEX or S-record line.
struct DATAFILE_RECORD {
  CMemBlock Block;
  U32 Type = 0;
};

// Progress of a file read: Start (text, maximum), Value, End. The main
// window installs it; without it progress is not shown.
struct DATAFILE_PROGRESS_HOOK {
  void (*Start)(const QString& sText, U64 Max);
  void (*Value)(U64 Value);
  void (*End)();
};
void DATAFILE_SetProgressHook(const DATAFILE_PROGRESS_HOOK* pHook);

namespace WexFile {

class CFileWorker : public QObject {
  Q_OBJECT

 public:
  static CFileWorker* GetInstance();

  // Blocks of a file; relocated to BaseAddress unless it is all ones.
  QMemBlocks LoadDataFile(const QString& sPath, U64 BaseAddress);
  QMemBlocks ReadDataFile(const QString& sPath);
  QMemBlocks ReadBinaryFile(const QString& sPath);
  QMemBlocks ReadRecordFile(const QString& sPath, int* pBadRecordIndex);
  QMemBlocks ReadElfFileSegments(const QString& sPath);
  // The loadable segments of an open program file; with Copy false the
  // blocks' data lies in the file's image and lasts only while it is open,
  // and its bytes may need reading again first (ELF_EnsureImageBytes).
  static QMemBlocks ReadElfSegments(ELF_FILE* pFile, bool Copy = true);
  bool ReportCorruptRecord(const QString& sPath, int BadRecordIndex);

  static DATAFILE_RECORD ParseMotFileRecord(const char* sLine, U32 Length, bool* pOk);
  static DATAFILE_RECORD ParseHexFileRecord(const char* sLine, U32 Length, U32* pBaseAddress, bool* pOk);
  static bool CheckMotFileRecord(const char* sLine, U32 Length);
  static bool CheckHexFileRecord(const char* sLine, U32 Length);
  static void MergeMemBlocks(QMemBlocks& Blocks);
  static void RelocateMemBlocks(QMemBlocks& Blocks, U64 BaseAddress);
  // Blocks over the segments' bytes, without copying them.
  static QMemBlocks MemBlocksFromArray(U32 Count, const PROGIMG_SEGMENT* paRecords);

  static constexpr int PIECE_SIZE = 1000000;

 signals:
  void FileSaved(QString FilePath, U32 nBytes);

 private:
  CFileWorker() = default;
};

}  // namespace WexFile

// Registers CMemBlock and QMemBlocks with the meta-type system.
void DATAFILE_RegisterMetaTypes();
