#pragma once
// Ids in the command table of the Watch commands and of the data graph's Add, for
// every window that performs them, fills their arguments or lists them in its
// menus (plain ints: they stand in lists beside each window's own ids).

namespace WatchCommandIds {

inline constexpr int ID_WATCH_QUICK = 243;
inline constexpr int ID_WATCH_ADD = 244;
inline constexpr int ID_WATCH_INSERT = 245;
inline constexpr int ID_WATCH_REMOVE = 246;
inline constexpr int ID_WATCH_DIALOG = 247;
inline constexpr int ID_DATA_GRAPH_ADD = 309;

}  // namespace WatchCommandIds
