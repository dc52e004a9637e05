#pragma once
// Ids in the command table of the Edit commands, for every window that performs
// them, fills their arguments or lists them in its menus (plain ints: they stand
// in lists beside each window's own ids).

namespace EditCommandIds {

inline constexpr int ID_EDIT_COPY = 21;
inline constexpr int ID_EDIT_PREFERENCE = 22;
inline constexpr int ID_EDIT_SYSVAR = 23;
inline constexpr int ID_EDIT_COLOR = 24;
inline constexpr int ID_EDIT_FONT = 25;
inline constexpr int ID_EDIT_DISPLAY_FORMAT = 26;
inline constexpr int ID_EDIT_REFRESH_RATE = 27;
inline constexpr int ID_EDIT_MEM_ZONE = 28;

}  // namespace EditCommandIds
