#pragma once
// The application's side of the debug snapshot file module: which target
// memory regions and registers go into a snapshot (the snapshot dialog's
// selections), reading them while saving, writing them back while loading
// (into a connected, halted target, else into the memory and register
// caches), the snapshot data store of values that project scripts save for
// themselves, the console and terminal texts, the names of the header, and
// the frame of every save and load (wait cursor, status-bar progress,
// clearing of recorded data, the project hooks, the warnings).
//
// SNAPSHOT_InstallHost installs all of it at start-up; the entry function
// calls it (the main window's set-up takes this over once it exists).

#include "base/Types.h"
#include "project/SnapshotFile.h"

#include <QByteArray>

// The filled host table, in table order.
SessionHostCallbacks SNAPSHOT_GetHostCallbacks();
// Installs the host table with the version number 27005, the recorded-data
// stores' sections and the record arrays' progress.
void SNAPSHOT_InstallHost();
// Called after every load (the main window emits its session-loaded signal).
void SNAPSHOT_SetLoadedNotifier(void (*pfNotify)());

// The snapshot data store.
void SNAPSHOT_AppendStoredItem(const SNAPSHOT_ITEM& Item, const QByteArray& Data);
bool SNAPSHOT_ReadLoadedData(const SNAPSHOT_ITEM& Item, QByteArray* pData);
int SNAPSHOT_GetNumStoredItems();
void SNAPSHOT_ClearStore();

// Items of the last load that were not written: refused in the target's
// state, or failed.
U32 SNAPSHOT_GetNumRefusedWrites();
U32 SNAPSHOT_GetNumFailedWrites();

// The table's entries.
int SNAPSHOT_ReadItem(const SNAPSHOT_ITEM* pItem, U8* pData, U8* pStatus, SNAPSHOT_PROGRESS_FUNC pfProgress);
int SNAPSHOT_WriteItem(const SNAPSHOT_ITEM* pItem, const U8* pData, SNAPSHOT_PROGRESS_FUNC pfProgress);
U32 SNAPSHOT_GetItems(U32 MaxCnt, SNAPSHOT_ITEM* paItems);
void SNAPSHOT_OnLoadDone(int Result);
void SNAPSHOT_OnLoadStart(int Unused);
void SNAPSHOT_OnSaveDone(int Result);
int SNAPSHOT_OnSaveStart(U32 DisableFlags);
void SNAPSHOT_SetConsoleText(U32 NumBytes, const char* sText);
U32 SNAPSHOT_GetConsoleText(U32 BufferSize, char* acBuffer);
void SNAPSHOT_SetTerminalText(U32 NumBytes, const char* sText);
U32 SNAPSHOT_GetTerminalText(U32 BufferSize, char* acBuffer);
int SNAPSHOT_GetDeviceName(U32 BufferSize, char* acBuffer);
int SNAPSHOT_GetCPUName(U32 BufferSize, char* acBuffer);
int SNAPSHOT_GetProbeName(U32 BufferSize, char* acBuffer);
int SNAPSHOT_GetProgramFileName(U32 BufferSize, char* acBuffer);
int SNAPSHOT_GetProjectFileName(U32 BufferSize, char* acBuffer);
int SNAPSHOT_GetByteOrderText(U32 BufferSize, char* acBuffer);
