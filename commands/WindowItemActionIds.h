#pragma once
// Ids in the command table of the Window menu's item commands (Add, Insert,
// Remove), for the windows that list them in their own menus.

namespace WindowItemCommandIds {

inline constexpr int ID_WINDOW_ADD = 108;
inline constexpr int ID_WINDOW_INSERT = 109;
inline constexpr int ID_WINDOW_REMOVE = 110;

}  // namespace WindowItemCommandIds
