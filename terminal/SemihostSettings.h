#pragma once
// The semihosting settings: one process-wide list of Key=value pairs that
// travels as the configuration string "Key=value,Key=value", the permission
// model for the target's host file operations (Ask, Yes or No per operation)
// with its prompt, and the two message boxes of semihosting. GUI thread only.

#include <QString>

#include "base/Types.h"

// Action ID of the command that sets the configuration string.
constexpr int SEMIHOST_CONFIG_COMMAND_ID = 134;

// Semihosting operation numbers that the settings name.
enum SEMIHOST_OPS : int {
  SEMIHOST_SYS_OPEN = 1,
  SEMIHOST_SYS_REMOVE = 14,
  SEMIHOST_SYS_RENAME = 15,
};

// Open-mode bits handed to the permission check.
enum SEMIHOST_OPEN_BITS : int {
  SEMIHOST_OPEN_READ = 1,
  SEMIHOST_OPEN_WRITE = 2,
};

// Permission answers: 0 Ask, 1 Yes, 2 No.
enum SEMIHOST_PERMISSIONS : int {
  SEMIHOST_PERM_ASK = 0,
  SEMIHOST_PERM_YES = 1,
  SEMIHOST_PERM_NO = 2,
};

// The name of an operation number ("SysOpen"); "?" for unknown numbers.
const char* SemihostOpName(int Operation);

// ---- Settings ----
// A value as a number (prefix 0x hexadecimal, leading 0 octal, else decimal;
// 0 when it is no number), -1 when the key is absent.
I64 SemihostGetSetting(const char* sKey);
// The value text, a null text when absent.
QString SemihostGetSettingText(const char* sKey);
// Writes a number (decimal up to 9, else 0x and upper-case hex) into the first
// entry with the key, or appends it.
void SemihostSetSetting(const char* sKey, U64 Value);
void SemihostRemoveSetting(const char* sKey);
QString SemihostGetConfigString();
// Replaces all settings by the pairs of the string.
void SemihostParseConfig(const QString& sConfig);
// Logs unknown keys and numeric settings whose value is no number.
void SemihostCheckConfig();
// The number form of the configuration string.
QString SemihostFormatNumber(U64 Value);

// ---- Permissions ----
int SemihostGetPermission(int Operation, int OpenMode);
void SemihostSavePermission(int Operation, int OpenMode, int Choice);
QString SemihostFileOpText(int Operation, int OpenMode);
// 1 permitted, 2 refused (the refusal is logged).
int SemihostCheckPermission(int Operation, int OpenMode, const QString& sFileName, const QString& sOtherFileName);
// Writes the configuration into the open project's file (or removes its line); the
// Save to Project button.
void SemihostSaveToProject();
// Puts the configuration into the open project's text only, for an answer that the user
// gave in passing: the project is marked modified and its next save writes the line.
void SemihostKeepInProject();

// ---- Message boxes ----
// 1 "Disable Semihosting", 0 "Continue".
int MSGBOX_AskHaltOnSemihostingTrap(const char* sText);
// 1 Yes, 0 otherwise; *pDoNotAskAgain tells whether "Do not show again" was ticked.
int MSGBOX_AskSemihostingFileOp(const QString& sFileName, const QString& sOtherFileName, const QString& sFileOp,
                                bool* pDoNotAskAgain);

