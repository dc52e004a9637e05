#pragma once
// Decoding the compile units' line tables at load time: one unit's table
// into flat line entries, on the loading thread or, for programs with many
// units, ahead of it on worker threads that each read the file through a
// libdwarf handle of their own. The loading thread takes the tables in unit
// order, so the entries come out the same whatever the number of workers.

#include "base/Types.h"
#include "debuginfo/DieWalk.h"
#include "debuginfo/ElfFile.h"
#include "debuginfo/LineProgram.h"

#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

// Decodes a unit's line table: 0; 1 when the unit has none; -1 when libdwarf
// cannot read it; -2 when it read the table but not its rows (the version is
// known). Quiet: errors only mark the table failed; else they are reported
// and decoding goes on as far as it can. Straight from the bytes where
// ELF_ReadLineProgram takes the table, else through libdwarf.
int ELF_DecodeUnitLines(const ELF_FILE* pFile, Dwarf_Debug Dbg, Dwarf_Die Unit, ELF_UNIT_LINE_TABLE* pOut, bool Quiet);
// The same through libdwarf alone.
int ELF_DecodeUnitLinesThroughLibdwarf(Dwarf_Debug Dbg, Dwarf_Die Unit, ELF_UNIT_LINE_TABLE* pOut, bool Quiet);
// Appends a decoded table as the rows of unit UnitIndex.
void ELF_AppendUnitLines(ELF_FILE* pFile, ELF_UNIT_LINE_TABLE& Table, U32 UnitIndex, U64 UnitDieOffset);
// The file's line records (the rows of every unit's line table and their paths) once
// their reader has taken what it needs: handed back, and the same records decoded again
// from the units' line tables by the next ELF_RestoreLineRecords.
void ELF_DropLineRecords(ELF_FILE* pFile);
void ELF_RestoreLineRecords(ELF_FILE* pFile);
// Hands back the whole pages of the line entries below entry End as a last reading of
// them passes them (the records are decoded again before anyone else reads them).
void ELF_DiscardLineEntries(ELF_FILE* pFile, U32 End);

// The number of line decoders of later loads: 0 for one per core of the
// machine, 1 for the loading thread alone.
void ELF_SetLineWorkers(U32 Count);
U32 ELF_GetLineWorkers();
// The threads a load may keep busy at once: the set number of line
// decoders, else the cores this process may run on.
U32 ELF_GetLoadThreads();

class CLineDecoders {
 public:
  // Starts the workers when the file has enough units to be worth it. With
  // DoWalk they also walk each compile unit's entries ahead (ELF_PreWalkUnit).
  explicit CLineDecoders(ELF_FILE* pFile, bool DoWalk = false);
  ~CLineDecoders();
  CLineDecoders(const CLineDecoders&) = delete;
  CLineDecoders& operator=(const CLineDecoders&) = delete;

  // The table of the unit at this position among the unit headers of
  // .debug_info, when a worker decoded it without error and found the unit
  // DIE at that offset. False: the caller decodes it itself.
  bool Take(U32 Ordinal, U64 UnitDieOffset, ELF_UNIT_LINE_TABLE* pOut);
  // Whether the workers walk the units' entries.
  bool Walks() const { return m_Walk && !m_Threads.empty(); }
  // Waits until every worker has ended.
  void Join();
  // The entries of the unit at this position, walked ahead without error
  // from the unit DIE at that offset (waiting for the worker's walk). False:
  // the caller walks it itself.
  bool TakeWalk(U32 Ordinal, U64 UnitDieOffset, ELF_UNIT_WALK* pOut);

 private:
  struct SLOT {
    bool Done = false;
    bool Ok = false;
    bool HasTable = false;
    U64 DieOffset = 0;
    ELF_UNIT_LINE_TABLE Table;
    ELF_UNIT_WALK Walk;
  };
  void Run(U32 Worker);
  void Finish(U32 Worker, size_t From);
  // The loading thread's slot of a unit once a worker is done with it.
  SLOT& Await(std::unique_lock<std::mutex>& Lock, U32 Ordinal);

  ELF_FILE* m_pFile;
  std::vector<SLOT> m_Slots;
  std::vector<std::unique_ptr<ELF_DWARF_HANDLE>> m_Workers;
  std::vector<std::thread> m_Threads;
  std::mutex m_Mutex;
  std::condition_variable m_SlotDone;  // the loading thread waits here for its unit
  std::condition_variable m_Window;    // workers wait here while too far ahead
  size_t m_Wanted = 0;  // the unit the loading thread waits for or takes next
  bool m_Taking = false;       // the loading thread waits for unit m_Wanted
  size_t m_WorkersWaiting = 0;
  bool m_Stop = false;
  bool m_Walk = false;
};
