#pragma once
// Ids in the command table of the File commands that windows outside the main
// window perform or list in their menus.

namespace FileCommandIds {

inline constexpr int ID_FILE_OPEN = 2;
inline constexpr int ID_FILE_SELECT_IN_EXPLORER = 10;
inline constexpr int ID_FILE_LOCATE = 11;

}  // namespace FileCommandIds
