#pragma once
// The event hooks of project scripts: functions with fixed names that the system calls
// at fixed moments when the project script defines them, with the comment block and
// template that a new project file carries for each.

#include "base/Types.h"

constexpr int SCRIPT_HOOK_COUNT = 18;  // record 0 is empty; ids 1 to 17
constexpr int SCRIPT_MAX_HOOK_ID = 17;

enum SCRIPT_HOOK_IDS {
  HOOK_ON_PROJECT_LOAD = 1,
  HOOK_ON_SNAPSHOT_LOAD,
  HOOK_ON_SNAPSHOT_SAVE,
  HOOK_TARGET_RESET,
  HOOK_BEFORE_TARGET_RESET,
  HOOK_AFTER_TARGET_RESET,
  HOOK_DEBUG_START,
  HOOK_TARGET_CONNECT,
  HOOK_BEFORE_TARGET_CONNECT,
  HOOK_AFTER_TARGET_CONNECT,
  HOOK_TARGET_DOWNLOAD,
  HOOK_BEFORE_TARGET_DOWNLOAD,
  HOOK_AFTER_TARGET_DOWNLOAD,
  HOOK_BEFORE_TARGET_DISCONNECT,
  HOOK_AFTER_TARGET_DISCONNECT,
  HOOK_AFTER_TARGET_HALT,
  HOOK_BEFORE_TARGET_RESUME,
};

struct SCRIPT_HOOK {
  I32 Id;
  const char* Prototype;
  const char* CommentBlock;  // boxed comment in front of the function in a project file
  const char* Template;      // function text when no generated body exists
};

// The 18 records, indexed by id.
extern const SCRIPT_HOOK ScriptHookTable[SCRIPT_HOOK_COUNT];
