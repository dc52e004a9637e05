#pragma once
// Ids in the command table of the Trace point and Break commands, for every file
// that performs them, fills their arguments or follows their state.

namespace BreakCommandIds {

enum BREAK_ACTION_IDS : int {
  ID_TRACE_SET_POINT = 168,
  ID_TRACE_CLEAR_POINT = 169,
  ID_TRACE_ENABLE_POINT = 170,
  ID_TRACE_DISABLE_POINT = 171,
  ID_TRACE_CLEAR_ALL_POINTS = 172,
  ID_BREAK_SET_ON_SRC = 174,
  ID_BREAK_SET_ON_SRC_EX = 175,
  ID_BREAK_CLEAR_ON_SRC = 176,
  ID_BREAK_ENABLE_ON_SRC = 177,
  ID_BREAK_DISABLE_ON_SRC = 178,
  ID_BREAK_SET_ON_DATA = 179,
  ID_BREAK_CLEAR_ON_DATA = 180,
  ID_BREAK_ENABLE_ON_DATA = 181,
  ID_BREAK_DISABLE_ON_DATA = 182,
  ID_BREAK_SET_ON_SYMBOL = 183,
  ID_BREAK_CLEAR_ON_SYMBOL = 184,
  ID_BREAK_ENABLE_ON_SYMBOL = 185,
  ID_BREAK_DISABLE_ON_SYMBOL = 186,
  ID_BREAK_SET = 187,
  ID_BREAK_SET_EX = 188,
  ID_BREAK_CLEAR = 189,
  ID_BREAK_ENABLE = 190,
  ID_BREAK_DISABLE = 191,
  ID_BREAK_CLEAR_ALL = 192,
  ID_BREAK_CLEAR_ALL_ON_DATA = 193,
  ID_BREAK_EDIT = 194,
  ID_BREAK_EDIT_ON_DATA = 195,
  ID_BREAK_EDIT_ON_SYMBOL = 196,
  ID_BREAK_SET_VECTOR_CATCH = 197,
  ID_BREAK_SET_TYPE = 198,
  ID_BREAK_SET_COMMAND = 199,
  ID_BREAK_SET_CMD_ON_ADDR = 200,
};

// The breakpoint window's actions that the code windows' menus and side bars share
// (plain ints: they stand in lists beside each window's own ids).
inline constexpr int ID_BP_SET = 340;
inline constexpr int ID_BP_CLEAR = 341;
inline constexpr int ID_BP_ENABLE = 342;
inline constexpr int ID_BP_DISABLE = 343;
inline constexpr int ID_BP_EDIT = 344;
inline constexpr int ID_BP_SET_WP = 347;
inline constexpr int ID_BP_CLEAR_WP = 348;
inline constexpr int ID_BP_EDIT_DIALOG_WP = 351;
inline constexpr int ID_TP_SET_START = 354;
inline constexpr int ID_TP_CLEAR_START = 355;
inline constexpr int ID_TP_SET_STOP = 358;
inline constexpr int ID_TP_CLEAR_STOP = 359;

}  // namespace BreakCommandIds
