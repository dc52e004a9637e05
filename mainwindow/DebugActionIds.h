#pragma once
// Ids of the Debug menu's commands in the command table, for the main window's
// files that perform them or follow their state.

namespace MainWindowIds {

enum DEBUG_ACTION_IDS : int {
  ID_DEBUG_START = 39,
  ID_DEBUG_STOP = 40,
  ID_DEBUG_CONNECT = 41,
  ID_DEBUG_DISCONNECT = 42,
  ID_DEBUG_DOWNLOAD = 43,
  ID_DEBUG_CONTINUE = 44,
  ID_DEBUG_HALT = 45,
  ID_DEBUG_RESET = 46,
  ID_STEP_INTO = 47,
  ID_STEP_OVER = 48,
  ID_STEP_OUT = 49,
  ID_SET_NEXT_PC = 50,
  ID_SET_NEXT_STATEMENT = 51,
  ID_RUN_TO = 52,
  ID_DEBUG_SET_RESET_MODE = 53,
  ID_DEBUG_SET_CONNECT_MODE = 54,
  ID_DEBUG_READ_INTO_INST_CACHE = 55,
  ID_IS_HALTED = 56,
  ID_DEBUG_DOWNLOAD_RESET = 59,
  ID_DEBUG_ATTACH = 60,
  ID_DEBUG_ATTACH_HALT = 61,
  ID_DEBUG_RESET_BREAK = 62,
  ID_DEBUG_RESET_HALT = 63,
  ID_DEBUG_RESET_RUN = 64,
};

}  // namespace MainWindowIds
