#pragma once
// Ids in the command table of the Show commands, for every window that performs
// them, fills their arguments or lists them in its menus (plain ints: they stand
// in lists beside each window's own ids).

namespace ShowCommandIds {

inline constexpr int ID_SHOW_DATA = 154;
inline constexpr int ID_SHOW_MEMORY_MAP = 155;
inline constexpr int ID_SHOW_SOURCE = 156;
inline constexpr int ID_SHOW_DEFINITION = 157;
inline constexpr int ID_SHOW_DECLARATION = 158;
inline constexpr int ID_SHOW_DISASSEMBLY = 159;
inline constexpr int ID_SHOW_CALL_GRAPH = 160;
inline constexpr int ID_SHOW_INST_TRACE = 161;
inline constexpr int ID_SHOW_MEMORY = 162;
inline constexpr int ID_SHOW_LINE = 163;
inline constexpr int ID_SHOW_PC = 164;
inline constexpr int ID_SHOW_PC_LINE = 165;
inline constexpr int ID_SHOW_NEXT_RESULT = 166;
inline constexpr int ID_SHOW_PREV_RESULT = 167;

}  // namespace ShowCommandIds
