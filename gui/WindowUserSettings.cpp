// The user settings of a debug window: its "OpenWindow" line in the per-user session
// file, written from the live dock and flags and read back into stored values.

#include "base/NumberParse.h"
#include "base/TextUtils.h"
#include "gui/DockWindow.h"
#include "gui/GuiUtil.h"
#include "gui/Window.h"

namespace {

struct USER_SETTING_KEY {
  int Id;
  const char* sKey;
};

// Read in both directions: GetUserSetting turns a key into its id, GetUserSettingName an id into
// its key. Keys match case-sensitively. DisplayFormat is accepted when a line is read, but
// CWindow::GetUserSettings does not list it for writing.
const USER_SETTING_KEY UserSettingKeys[] = {
    {USER_SETTING_OPEN_WINDOW, "OpenWindow"},   {USER_SETTING_DOCK_AREA, "DockArea"},
    {USER_SETTING_X, "x"},                      {USER_SETTING_Y, "y"},
    {USER_SETTING_W, "w"},                      {USER_SETTING_H, "h"},
    {USER_SETTING_FILTER_BAR_SHOWN, "FilterBarShown"}, {USER_SETTING_DISPLAY_FORMAT, "DisplayFormat"},
    {USER_SETTING_TOOLBAR_SHOWN, "ToolBarShown"}, {USER_SETTING_TAB_INDEX, "TabIndex"},
    {USER_SETTING_TAB_IN_FRONT, "TabInFront"},
};

struct DOCK_AREA_NAME {
  int Area;
  const char* sText;
};

// In the order a text is searched for them.
const DOCK_AREA_NAME DockAreaNames[] = {
    {Qt::BottomDockWidgetArea, "bottom"},
    {Qt::LeftDockWidgetArea, "left"},
    {Qt::RightDockWidgetArea, "right"},
    {DOCK_AREA_FLOATING, "floating"},
};

bool IsSettingId(int Setting) { return Setting >= 0 && Setting < WINDOW_NUM_USER_SETTINGS; }

// The width or height of a dock; a tab behind another one measures the tab in front.
int DockExtent(QDockWidget* pDock, bool IsWidth) {
  if ((IsWidth ? pDock->x() : pDock->y()) < 0) {
    QDockWidget* pFront = DOCK_GetVisibleTabSibling(pDock);
    if (!pFront) {
      return 0;
    }
    pDock = pFront;
  }
  return IsWidth ? pDock->width() : pDock->height();
}

}  // namespace

QString CWindow::DockAreaToText(int Area) {
  for (const DOCK_AREA_NAME& Name : DockAreaNames) {
    if (Name.Area == Area) {
      // Written in capitals, as BOTTOM; TextToDockArea lowers the text first, so it reads back to
      // the same area.
      return QString::fromLatin1(Name.sText).toUpper();
    }
  }
  return QString();
}

int CWindow::TextToDockArea(const QString& sText) {
  const QString sLower = sText.toLower();
  // A name may stand anywhere in the text, and table order decides between several: "left bottom"
  // gives the bottom area. A text with none of them gives 0.
  for (const DOCK_AREA_NAME& Name : DockAreaNames) {
    if (sLower.contains(QLatin1String(Name.sText))) {
      return Name.Area;
    }
  }
  return 0;
}

I32 CWindow::GetUserSettingStored(int Setting) const {
  return IsSettingId(Setting) ? m_aUserSettings[Setting] : 0;
}

void CWindow::RestoreUserSettings(USER_FILE_LINES& UserFile) {
  // Only the stored values and the two bar flags change here; the dock is not moved. Without a
  // matching line, earlier values stay, since nothing is cleared first.
  const int Index = FindUserSettingsLine(UserFile);
  if (Index >= 0) {
    ApplyUserSettings(UserFile.lines.at(Index));
  }
}

QList<int> CWindow::GetUserSettings() {
  // This is the order of the pairs in the written line. OpenWindow has to stay first, because
  // FindUserSettingsLine recognises a line by that beginning.
  return {USER_SETTING_OPEN_WINDOW, USER_SETTING_DOCK_AREA, USER_SETTING_X, USER_SETTING_Y,
          USER_SETTING_W, USER_SETTING_H, USER_SETTING_FILTER_BAR_SHOWN, USER_SETTING_TOOLBAR_SHOWN,
          USER_SETTING_TAB_INDEX, USER_SETTING_TAB_IN_FRONT};
}

int CWindow::GetUserSetting(const QString& sName) {
  for (const USER_SETTING_KEY& Key : UserSettingKeys) {
    if (sName == QLatin1String(Key.sKey)) {
      return Key.Id;
    }
  }
  return -1;
}

QString CWindow::GetUserSettingName(int Setting) {
  for (const USER_SETTING_KEY& Key : UserSettingKeys) {
    if (Key.Id == Setting) {
      return QLatin1String(Key.sKey);
    }
  }
  return QString();
}

QString CWindow::GetUserSettingValueStr(int Setting) {
  switch (Setting) {
    case USER_SETTING_OPEN_WINDOW: return TEXT_Quote(GetName());
    case USER_SETTING_DOCK_AREA: return DockAreaToText(GetUserSettingValue(Setting, false));
    case USER_SETTING_X:
    case USER_SETTING_Y:
    case USER_SETTING_W:
    case USER_SETTING_H: return QString::number(GetUserSettingValue(Setting, false));
    case USER_SETTING_FILTER_BAR_SHOWN:
    case USER_SETTING_TOOLBAR_SHOWN: return GetUserSettingValue(Setting, false) ? QStringLiteral("1") : QStringLiteral("0");
    case USER_SETTING_TAB_INDEX:
    case USER_SETTING_TAB_IN_FRONT: {
      // Only the docks of a tab group have these pairs.
      bool IsInFront = false;
      const int Index = GetDock() ? DOCK_GetTabIndex(GetDock(), &IsInFront) : -1;
      // The empty text makes GetUserSettingsLine drop the pair, so a window without a dock or
      // outside a tab group writes neither key.
      if (Index < 0) {
        return QString();
      }
      return QString::number(Setting == USER_SETTING_TAB_INDEX ? Index : (IsInFront ? 1 : 0));
    }
    default: return QString();
  }
}

int CWindow::GetUserSettingValue(int Setting, bool Stored) {
  // Stored values are what SetUserSetting last left in m_aUserSettings; everything below reads the
  // live window, which may differ by now.
  if (Stored) {
    return GetUserSettingStored(Setting);
  }
  if (Setting == USER_SETTING_FILTER_BAR_SHOWN) {
    return TestFlag(WF_FILTER_BAR_SHOWN) ? 1 : 0;
  }
  if (Setting == USER_SETTING_TOOLBAR_SHOWN) {
    return TestFlag(WF_TOOLBAR_SHOWN) ? 1 : 0;
  }
  CDockWindow* pDock = GetDock();
  if (!pDock) {
    return 0;
  }
  const int Area = DOCK_GetArea(pDock);
  switch (Setting) {
    case USER_SETTING_DOCK_AREA: return Area;
    case USER_SETTING_X:
      // x and y change meaning with the area: a floating dock gives its position, a docked one its
      // column or row index. They make sense only together with DockArea.
      return Area == DOCK_AREA_FLOATING ? DOCK_GetX(pDock) : DOCK_GetColumnIndex(Area, DOCK_GetX(pDock));
    case USER_SETTING_Y:
      return Area == DOCK_AREA_FLOATING ? DOCK_GetY(pDock) : DOCK_GetRowIndex(Area, DOCK_GetY(pDock));
    case USER_SETTING_W: return DockExtent(pDock, true);
    case USER_SETTING_H: return DockExtent(pDock, false);
    case USER_SETTING_TAB_INDEX: return DOCK_GetTabIndex(pDock);
    case USER_SETTING_TAB_IN_FRONT: {
      bool IsInFront = false;
      DOCK_GetTabIndex(pDock, &IsInFront);
      return IsInFront ? 1 : 0;
    }
    default: return 0;
  }
}

int CWindow::FindUserSettingsLine(USER_FILE_LINES& UserFile) {
  const QString sName = GetName();
  const QStringList Aliases = GetAliasNames();
  for (int i = 0; i < UserFile.lines.size(); ++i) {
    if (!UserFile.lines.at(i).startsWith(QLatin1String("OpenWindow"))) {
      continue;
    }
    const QString sLineName = USERFILE_GetValue(UserFile, i, QStringLiteral("OpenWindow"));
    // The first matching line wins; a line saved under one of the alias names counts as this
    // window's too.
    if (sLineName == sName || Aliases.contains(sLineName)) {
      return i;
    }
  }
  return -1;
}

QString CWindow::OldLineValue(USER_FILE_LINES& OldUserFile, int LineIndex, const QString& sKey) {
  if (LineIndex < 0) {
    return QString();
  }
  for (const QString& sPart : OldUserFile.lines.at(LineIndex).split(QLatin1Char(','))) {
    const int Eq = sPart.indexOf(QLatin1Char('='));
    // Cuts at the first equals sign, so the part "x = 3" yields 3 for the key x. The value is
    // returned as it stands in the file, ready to be written again.
    if (Eq >= 0 && sPart.left(Eq).trimmed() == sKey) {
      return sPart.mid(Eq + 1).trimmed();
    }
  }
  return QString();
}

QString CWindow::GetUserSettingsLine(USER_FILE_LINES& OldUserFile) {
  if (!IsOpen()) {
    return QString();
  }
  const int OldLine = FindUserSettingsLine(OldUserFile);
  QStringList Pairs;
  for (const int Id : GetUserSettings()) {
    const QString sKey = GetUserSettingName(Id);
    // A kept setting repeats the old file's text instead of the live value: with x=2 in the old
    // line and a live x of 0, x=2 is written. If the old line or its key does not exist, the pair
    // is left out.
    const QString sValue = IsUserSettingKept(Id) ? OldLineValue(OldUserFile, OldLine, sKey) : GetUserSettingValueStr(Id);
    if (!sValue.isEmpty()) {
      Pairs << sKey + QLatin1Char('=') + sValue;
    }
  }
  return Pairs.join(QStringLiteral(", "));
}

bool CWindow::IsUserSettingKept(int Setting) {
  // The range test relies on the ids from DOCK_AREA to H all being layout settings; a new id
  // placed between them would be kept as well.
  const bool IsLayout = (Setting >= USER_SETTING_DOCK_AREA && Setting <= USER_SETTING_H) ||
                        Setting == USER_SETTING_TAB_INDEX || Setting == USER_SETTING_TAB_IN_FRONT;
  return IsLayout && GUI_TestSessionSaveFlag(DISABLE_SAVE_WINDOW_LAYOUT);
}

int CWindow::ParseUserSettingValue(int Setting, const QString& sValue) {
  const QString sText = TEXT_Unquote(sValue);
  switch (Setting) {
    // The value array holds integers, so the window name is stored as a hash and cannot be read
    // back as text.
    case USER_SETTING_OPEN_WINDOW: return int(UTIL_HashString(sText));
    case USER_SETTING_DOCK_AREA: return TextToDockArea(sText);
    case USER_SETTING_FILTER_BAR_SHOWN:
    case USER_SETTING_TOOLBAR_SHOWN:
    case USER_SETTING_TAB_IN_FRONT: return TEXT_ParseBool(sText, nullptr) ? 1 : 0;
    default: {
      bool Ok = false;
      // Decimal only: -5 gives -5, while 0x10, an empty text or a number too large for int gives
      // 0.
      const int Value = sText.toInt(&Ok, 10);
      return Ok ? Value : 0;
    }
  }
}

void CWindow::ClearUserSettings() { std::fill(std::begin(m_aUserSettings), std::end(m_aUserSettings), 0); }

bool CWindow::SetUserSetting(const QString& sName, const QString& sValue) {
  const int Id = GetUserSetting(sName);
  if (!IsSettingId(Id)) {
    return false;
  }
  const int Value = ParseUserSettingValue(Id, sValue);
  // The bar settings take effect at once, as their live value is read from these flags; the others
  // only wait in m_aUserSettings.
  if (Id == USER_SETTING_FILTER_BAR_SHOWN) {
    SetFlag(WF_FILTER_BAR_SHOWN, Value != 0);
  } else if (Id == USER_SETTING_TOOLBAR_SHOWN) {
    SetFlag(WF_TOOLBAR_SHOWN, Value != 0);
  }
  m_aUserSettings[Id] = Value;
  return true;
}

// For "x=3, foo=1, w" the result is 2: x stores 3, foo is unknown and skipped, and w counts
// although it has no value.
int CWindow::ApplyUserSettings(const QString& sLine) {
  int Accepted = 0;
  for (const QString& sPart : sLine.split(QLatin1Char(','))) {
    const QStringList Fields = sPart.split(QLatin1Char('='));
    const QString sKey = Fields.at(0).trimmed();
    const QString sValue = Fields.size() > 1 ? Fields.at(1).trimmed() : QString();
    if (SetUserSetting(sKey, sValue)) {
      ++Accepted;
    }
  }
  return Accepted;
}
