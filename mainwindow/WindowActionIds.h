#pragma once
// Ids in the command table of the File, Help, Window, Show and Watch commands, for
// the main window's files that perform them or fill their arguments.

#include "commands/ShowActionIds.h"
#include "commands/WatchActionIds.h"

namespace MainWindowIds {

// The Show and Watch commands' ids come with these.
using namespace ShowCommandIds;
using namespace WatchCommandIds;

enum WINDOW_ACTION_IDS : int {
  ID_FILE_NEW_PROJECT = 0,
  ID_FILE_NEW_PROJECT_WIZARD = 1,
  ID_FILE_OPEN = 2,
  ID_FILE_OPEN_PROJECT_IN_EDITOR = 3,
  ID_FILE_OPEN_RECENT = 4,
  ID_FILE_LOAD = 5,
  ID_FILE_CLOSE = 6,
  ID_FILE_CLOSE_ALL = 7,
  ID_FILE_CLOSE_ALL_BUT_THIS = 8,
  ID_FILE_CLOSE_ALL_UNEDITED = 9,
  ID_FILE_SELECT_IN_EXPLORER = 10,
  ID_FILE_LOCATE = 11,
  ID_FILE_SAVE = 12,
  ID_FILE_SAVE_PROJECT_AS = 13,
  ID_FILE_SAVE_ALL = 14,
  ID_FILE_EXPORT_INST_TRACE = 15,
  ID_FILE_EXPORT_CODE_PROFILE = 16,
  ID_FILE_EXIT = 20,
  ID_HELP_ABOUT = 71,
  ID_HELP_USER_GUIDE = 72,
  ID_HELP_COMMANDS = 73,
  ID_WINDOW_SHOW = 102,
  ID_WINDOW_CLOSE = 103,
  ID_WINDOW_CLOSE_ALL = 104,
  ID_WINDOW_DOCK = 105,
  ID_WINDOW_UNDOCK = 106,
  ID_WINDOW_SET_DISPLAY_FORMAT = 107,
  ID_WINDOW_ADD = 108,
  ID_WINDOW_INSERT = 109,
  ID_WINDOW_REMOVE = 110,
  ID_WINDOW_CLEAR = 111,
  ID_WINDOW_EXPAND_ALL = 112,
  ID_WINDOW_COLLAPSE_ALL = 113,
  ID_WINDOW_SHOW_FULL_SCREEN = 114,
  ID_TRACE_EXPORT_CSV = 173,
  ID_CODE_PROFILE_EXPORT = 333,
};

}  // namespace MainWindowIds
