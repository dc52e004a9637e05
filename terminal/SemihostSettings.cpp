/*
 * Keeps the semihosting settings as one ordered in-memory list of text pairs and answers questions
 * from it. A configuration string replaces the list, the setters edit single entries, and joining
 * the pairs gives the string back for the command and the project. When the target wants to open,
 * remove or rename a host file, the permission keys are turned into Ask, Yes or No. Ask opens a
 * modal prompt, and a ticked answer goes back into the same list, so the next request of that kind
 * is decided without a prompt. Nothing here locks the list, so callers must stay on one thread.
 */
#include "terminal/SemihostSettings.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QPushButton>
#include <QStringList>

#include <memory>

#include "base/Log.h"
#include "base/NumberFormat.h"
#include "commands/ActionRegistry.h"
#include "commands/CommandText.h"
#include "gui/MessageBox.h"
#include "project/Project.h"
#include "project/ProjectScriptEdit.h"

namespace {

// Keys[i] belongs to Values[i], so an insertion or removal must touch both lists at the same
// index.
struct SEMIHOST_SETTINGS {
  QStringList Keys;
  QStringList Values;
};

SEMIHOST_SETTINGS& Settings() {
  static SEMIHOST_SETTINGS s_Settings;
  return s_Settings;
}

// The known keys; every one but the command line holds a number.
const char* const kKnownKeys[] = {"TargetCmdLine",  "AllowOpenRead", "AllowOpenWrite", "AllowRename", "AllowRemove",
                                  "ModeBP",         "ModeSVC",       "ModeBKPT",       "Vector",      "BKPTNumber",
                                  "SVCNumberARM",   "SVCNumberThumb", "BPAddress",     "InputViaTerminal",
                                  "ExitMode"};

bool IsKnownKey(const QString& sKey) {
  for (const char* s : kKnownKeys) {
    if (sKey == QLatin1String(s)) return true;
  }
  return false;
}

// Exact, case-sensitive match; -1 when absent. Parsing can leave the same key in the list twice,
// and then the first entry is the one that is read and written.
int FindKey(const char* sKey) { return Settings().Keys.indexOf(QLatin1String(sKey)); }

// A permission key: absent asks, 1 permits, every other value refuses.
int PermissionOf(const char* sKey) {
  // A result of -1 does not prove absence, because a stored 0xFFFFFFFFFFFFFFFF also converts to
  // -1. The second lookup tells the two apart: that value refuses, a missing key asks.
  const I64 Value = SemihostGetSetting(sKey);
  if (Value == -1 && FindKey(sKey) < 0) return SEMIHOST_PERM_ASK;
  return Value == 1 ? SEMIHOST_PERM_YES : SEMIHOST_PERM_NO;
}

QString ModeText(int OpenMode) {
  const bool Read = OpenMode & SEMIHOST_OPEN_READ;
  const bool Write = OpenMode & SEMIHOST_OPEN_WRITE;
  if (Read && Write) return QStringLiteral("read/write");
  if (Write) return QStringLiteral("write only");
  if (Read) return QStringLiteral("read only");
  return QStringLiteral("unspecified");
}

}  // namespace

// Returns string literals, so the caller has nothing to free. Numbers without a case, such as 11
// or 20, end in the default.
const char* SemihostOpName(int Operation) {
  switch (Operation) {
    case 0: return "SysIsConnected";
    case 1: return "SysOpen";
    case 2: return "SysClose";
    case 3: return "SysWriteC";
    case 4: return "SysWrite0";
    case 5: return "SysWrite";
    case 6: return "SysRead";
    case 7: return "SysReadC";
    case 8: return "SysIsError";
    case 9: return "SysIsTty";
    case 10: return "SysSeek";
    case 12: return "SysFlen";
    case 13: return "SysTmpNam";
    case 14: return "SysRemove";
    case 15: return "SysRename";
    case 16: return "SysClock";
    case 17: return "SysTime";
    case 18: return "SysSystem";
    case 19: return "SysErrno";
    case 21: return "SysGetCmdLine";
    case 22: return "SysHeapInfo";
    case 24: return "SysExit";
    case 48: return "SysElapsed";
    case 49: return "SysTickFreq";
    case 64: return "SysWriteF";
    default: return "?";
  }
}

// Both forms read back correctly with base 0 parsing: 9 is written as 9, and 10 as 0xA.
QString SemihostFormatNumber(U64 Value) {
  return Value <= 9 ? QString::number(Value) : QStringLiteral("0x") + TEXT_FormatHex(Value);
}

I64 SemihostGetSetting(const char* sKey) {
  const int i = FindKey(sKey);
  if (i < 0) return -1;
  bool Ok = false;
  // Base 0 takes the radix from the prefix: 0x10 gives 16, 010 gives 8, 10 gives 10. Unreadable
  // text gives 0 and not -1, so a permission with such a value refuses instead of asking.
  const qulonglong Value = Settings().Values.at(i).toULongLong(&Ok, 0);
  return Ok ? static_cast<I64>(Value) : 0;
}

// The settings dialog relies on the null text to tell a missing permission (Ask) from a stored
// one.
QString SemihostGetSettingText(const char* sKey) {
  const int i = FindKey(sKey);
  return i < 0 ? QString() : Settings().Values.at(i);
}

void SemihostSetSetting(const char* sKey, U64 Value) {
  const int i = FindKey(sKey);
  if (i >= 0) {
    // Overwriting in place keeps the pair's position in the configuration string.
    Settings().Values[i] = SemihostFormatNumber(Value);
    return;
  }
  Settings().Keys.append(QLatin1String(sKey));
  Settings().Values.append(SemihostFormatNumber(Value));
}

void SemihostRemoveSetting(const char* sKey) {
  const int i = FindKey(sKey);
  if (i >= 0) {
    Settings().Keys.removeAt(i);
    Settings().Values.removeAt(i);
  }
}

// An empty list gives an empty string, which the project functions below take as the sign to drop
// the line. The format has no escape, so a value must hold no comma or equals sign to come back
// whole from SemihostParseConfig.
QString SemihostGetConfigString() {
  QStringList Pairs;
  for (int i = 0; i < Settings().Keys.size(); ++i) {
    Pairs.append(Settings().Keys.at(i) + QLatin1Char('=') + Settings().Values.at(i));
  }
  return Pairs.join(QLatin1Char(','));
}

void SemihostParseConfig(const QString& sConfig) {
  SEMIHOST_SETTINGS& s = Settings();
  // Clearing first means that keys missing from the new string become absent, which for a
  // permission means Ask.
  s.Keys.clear();
  s.Values.clear();
  for (const QString& sPart : sConfig.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
    const QStringList Pieces = sPart.split(QLatin1Char('='));
    const QString sKey = Pieces.value(0).trimmed();
    // value(1) is empty when there is no equals sign, so such a part is skipped below. From
    // "ModeSVC=2,,Vector=,BPAddress=0x100" two pairs remain: ModeSVC and BPAddress.
    const QString sValue = Pieces.value(1).trimmed();
    if (!sKey.isEmpty() && !sValue.isEmpty()) {
      s.Keys.append(sKey);
      s.Values.append(sValue);
    }
  }
}

// Only reports: a pair that is logged here stays in the list. An unknown key is logged once and
// its value is not examined.
void SemihostCheckConfig() {
  const SEMIHOST_SETTINGS& s = Settings();
  for (int i = 0; i < s.Keys.size(); ++i) {
    const QString& sKey = s.Keys.at(i);
    if (!IsKnownKey(sKey)) {
      LogError(QStringLiteral("Unknown semihosting setting: ") + sKey);
      continue;
    }
    bool Ok = false;
    s.Values.at(i).toULongLong(&Ok, 0);
    if (!Ok && sKey != QLatin1String("TargetCmdLine")) {
      LogError(QStringLiteral("Invalid semihosting setting value: ") + s.Values.at(i));
    }
  }
}

// Operations other than open, remove and rename need no permission and are answered Yes.
int SemihostGetPermission(int Operation, int OpenMode) {
  if (Operation == SEMIHOST_SYS_REMOVE) return PermissionOf("AllowRemove");
  if (Operation == SEMIHOST_SYS_RENAME) return PermissionOf("AllowRename");
  if (Operation != SEMIHOST_SYS_OPEN) return SEMIHOST_PERM_YES;
  const bool Read = OpenMode & SEMIHOST_OPEN_READ;
  const bool Write = OpenMode & SEMIHOST_OPEN_WRITE;
  const int ReadPerm = PermissionOf("AllowOpenRead");
  const int WritePerm = PermissionOf("AllowOpenWrite");
  if (Read && Write) {
    // For read/write the stricter answer wins, with No before Ask before Yes. Read stored as 1 and
    // write stored as 0 gives No; read stored as 1 and write absent gives Ask.
    if (ReadPerm == SEMIHOST_PERM_NO || WritePerm == SEMIHOST_PERM_NO) return SEMIHOST_PERM_NO;
    if (ReadPerm == SEMIHOST_PERM_YES && WritePerm == SEMIHOST_PERM_YES) return SEMIHOST_PERM_YES;
    return SEMIHOST_PERM_ASK;
  }
  if (Read) return ReadPerm;
  if (Write) return WritePerm;
  return SEMIHOST_PERM_YES;
}

// Inverse of PermissionOf: Ask is stored by removing the key, Yes as 1, No as 0. One answer for a
// read/write open sets both open keys, so a No there also replaces a read permission that was 1.
void SemihostSavePermission(int Operation, int OpenMode, int Choice) {
  QList<const char*> Keys;
  if (Operation == SEMIHOST_SYS_OPEN) {
    if (OpenMode & SEMIHOST_OPEN_READ) Keys.append("AllowOpenRead");
    if (OpenMode & SEMIHOST_OPEN_WRITE) Keys.append("AllowOpenWrite");
  } else if (Operation == SEMIHOST_SYS_REMOVE) {
    Keys.append("AllowRemove");
  } else if (Operation == SEMIHOST_SYS_RENAME) {
    Keys.append("AllowRename");
  }
  for (const char* sKey : Keys) {
    if (Choice == SEMIHOST_PERM_ASK) {
      SemihostRemoveSetting(sKey);
    } else {
      SemihostSetSetting(sKey, Choice == SEMIHOST_PERM_YES ? 1 : 0);
    }
  }
}

// A mode with neither bit would be worded as writing, but SemihostGetPermission answers Yes for
// it, so SemihostCheckPermission does not prompt in that case.
QString SemihostFileOpText(int Operation, int OpenMode) {
  if (Operation == SEMIHOST_SYS_REMOVE) return QStringLiteral("remove a file");
  if (Operation == SEMIHOST_SYS_RENAME) return QStringLiteral("rename a file");
  const bool Read = OpenMode & SEMIHOST_OPEN_READ;
  const bool Write = OpenMode & SEMIHOST_OPEN_WRITE;
  const char* sHow = Read && Write ? "reading and writing" : (Read ? "reading" : "writing");
  return QString::asprintf("%s %s", "open a file for", sHow);
}

int SemihostCheckPermission(int Operation, int OpenMode, const QString& sFileName, const QString& sOtherFileName) {
  const QString sName = QLatin1String(SemihostOpName(Operation));
  switch (SemihostGetPermission(Operation, OpenMode)) {
    case SEMIHOST_PERM_NO:
      LogError(QStringLiteral("Command ") + sName + QStringLiteral(" with mode ") + ModeText(OpenMode) +
               QStringLiteral(" not permitted."));
      return SEMIHOST_PERM_NO;
    case SEMIHOST_PERM_ASK: {
      bool DoNotAskAgain = false;
      const int Yes =
          MSGBOX_AskSemihostingFileOp(sFileName, sOtherFileName, SemihostFileOpText(Operation, OpenMode), &DoNotAskAgain);
      // Stored before the answer is acted on, so that a ticked No is remembered as well as a
      // ticked Yes. Without the tick the answer holds for this one request.
      if (DoNotAskAgain) {
        SemihostSavePermission(Operation, OpenMode, Yes ? SEMIHOST_PERM_YES : SEMIHOST_PERM_NO);
        if (PROJECT_HasScriptText()) SemihostKeepInProject();
      }
      if (!Yes) {
        LogError(QStringLiteral("Command ") + sName + QStringLiteral(" not executed: rejected by user."));
        return SEMIHOST_PERM_NO;
      }
      return SEMIHOST_PERM_YES;
    }
    default:
      return SEMIHOST_PERM_YES;
  }
}

namespace {

// The project's line of the configuration; empty when the configuration is.
QStringList ConfigLines(bool* pIsEmpty) {
  const QString sConfig = SemihostGetConfigString();
  *pIsEmpty = sConfig.isEmpty();
  // The command text is built from the action's argument values, so these must be set first. One
  // line is returned even for an empty configuration, because the callers then still need it to
  // identify the command.
  ACTION_SetArgValues(SEMIHOST_CONFIG_COMMAND_ID, sConfig);
  return {ACTION_GetCommandText(SEMIHOST_CONFIG_COMMAND_ID)};
}

}  // namespace

void SemihostSaveToProject() {
  bool IsEmpty = false;
  const QStringList Lines = ConfigLines(&IsEmpty);
  if (!IsEmpty) {
    PROJECT_SaveCommands(Lines, PROJECT_GetFilePath());
  } else {
    // The line built from the empty configuration serves here to identify what to remove.
    PROJECT_RemoveCommands(Lines, PROJECT_GetFilePath());
  }
}

void SemihostKeepInProject() {
  bool IsEmpty = false;
  const QStringList Lines = ConfigLines(&IsEmpty);
  // With an empty configuration no line is handed over, but the command name still is.
  PROJECT_MergeCommands(QString(), true, IsEmpty ? QStringList() : Lines, PROJECT_GetCommandNames(Lines));
}

int MSGBOX_AskHaltOnSemihostingTrap(const char* sText) {
  // The Yes button carries the text "Disable Semihosting", so Yes means disable and not continue.
  return MSGBOX_AskWithDoNotShowAgain(QStringLiteral("Application halt on semihosting trap"), QString::fromLatin1(sText),
                                      MSGBOX_FOREVER, QStringLiteral("warning-48.png"),
                                      QDialogButtonBox::Yes | QDialogButtonBox::No,
                                      QStringLiteral("Disable Semihosting"), QStringLiteral("Continue"));
}

int MSGBOX_AskSemihostingFileOp(const QString& sFileName, const QString& sOtherFileName, const QString& sFileOp,
                                bool* pDoNotAskAgain) {
  QString sText = QStringLiteral(
      "The target application tries to <fileop>.\nThis is potentially insecure and could harm your host system.\n\n"
      "Do you want to perform this operation?\n\n");
  // A second name is present for a rename: sOtherFileName is the old name (From) and sFileName the
  // new one (To).
  if (sOtherFileName.isEmpty()) {
    sText += QStringLiteral("Filename: <filename>");
  } else {
    sText += QStringLiteral("From:\t<from_filename>\nTo:  \t<to_filename>");
  }
  // The operation text goes in before the file names, so a name that happens to contain this
  // placeholder is left as it is.
  sText.replace(QStringLiteral("<fileop>"), sFileOp);
  sText.replace(QStringLiteral("<from_filename>"), sOtherFileName);
  sText.replace(QStringLiteral("<to_filename>"), sFileName);
  sText.replace(QStringLiteral("<filename>"), sFileName);
  // The answer is remembered in the semihosting settings, not by the box.
  std::unique_ptr<CMessageBox> pBox(MSGBOX_Fill(QStringLiteral("Unsafe semihosting request"), sText, MSGBOX_FOREVER,
                                                QStringLiteral("warning-48.png"),
                                                QDialogButtonBox::Yes | QDialogButtonBox::No));
  pBox->exec();
  // The box may have no check box, which counts as not ticked.
  const bool Ticked = pBox->GetCheckBox() && pBox->GetCheckBox()->isChecked();
  // Closing the box without pressing Yes counts as No, so the file operation is not permitted by
  // accident.
  const int Yes = pBox->GetClickedButton() == QDialogButtonBox::Yes ? 1 : 0;
  if (pDoNotAskAgain) *pDoNotAskAgain = Ticked;
  return Yes;
}
