// The source window's reactions to the preferences, fonts and colours that concern it,
// its three toggle actions, and its lines in the per-user session file: one
// "OpenDocument" line per tab and the window's own line with "ExecCountersShown".

#include <QAction>
#include <QScrollBar>
#include <QTabBar>
#include <QTabWidget>

#include "base/NumberParse.h"
#include "base/SysVars.h"
#include "commands/CommandText.h"
#include "gui/GuiUtil.h"
#include "gui/Theme.h"
#include "project/UserFile.h"
#include "views/source/SideBar.h"
#include "views/source/SourceServices.h"
#include "views/source/SourceWindow.h"

namespace {

// The one setting id this class adds. The overrides further down answer for it and hand other ids
// and names to CWindow, so it must differ from the ids CWindow uses.
constexpr int USER_SETTING_EXEC_COUNTERS_SHOWN = 7;
const char* const kExecCountersKey = "ExecCountersShown";

}  // namespace

// ---------------------------------------------------------------------------------------
// Preferences

void CSourceWindow::SetPreference(int SysVarID, I64 Value) {
  // Applies a value that is already decided to the widgets; it does not write the preference. Ids
  // not listed return at once, while the listed ones end in a repaint of the editor's canvas.
  switch (SysVarID) {
    case PREF_HEX_BLOCK_SEPARATOR:
    case PREF_SHOW_ENCODINGS_SRC:
      // Refresh keeps the editor's edit buffers: unsaved edits stay.
      Refresh();
      break;
    case PREF_INDENT_INLINE_ASSEMBLY:
      // The text is loaded into the editor again from the document's stored copy. contains() is
      // asked first because operator[] would insert an empty document for an unknown file number.
      if (m_pEditor->GetRowCount() > 0 && m_OpenDocs.contains(m_ActiveFileNo)) {
        m_pEditor->SetScrollRestorePos(QPoint(m_pHScrollBar->value(), m_pVScrollBar->value()));
        const SRC_DOCUMENT& Doc = m_OpenDocs[m_ActiveFileNo];
        m_pEditor->SetDocument(Doc.sText, Doc.sFilePath);
      }
      break;
    case PREF_LINE_NUMBER_FREQ: m_pEditor->SetShowLineNumbers(Value != 0); break;
    case PREF_LOCK_HEADER_BAR: SetHeaderBarLocked(Value != 0); break;
    case PREF_SHOW_EXP_IDNICATORS: m_pEditor->update(); break;
    case PREF_SHOW_BP_BAR_SRC:
      // The flag is set before UpdateWidth() and StateChanged, so both work with the new state.
      m_pSideBar->ShowIcons = Value != 0;
      m_pSideBar->UpdateWidth();
      emit m_pSideBar->StateChanged();
      break;
    case PREF_SHOW_EXEC_COUNTERS_SRC:
      m_pSideBar->ShowExecCounters = Value != 0;
      m_pSideBar->UpdateWidth();
      emit m_pSideBar->StateChanged();
      UpdateSidebar();
      UpdateCodeProfile();
      break;
    case PREF_TAB_SPACING: m_pEditor->SetTabWidth(static_cast<int>(Value)); break;
    default: return;
  }
  m_pEditor->GetCanvas()->update();
}

// Changes that start in this window, from its actions or from a restored session line, take this
// path instead of calling SetPreference() directly.
void CSourceWindow::EditPreference(int SysVarID, I64 Value) { SRCVIEW_EditPreference(this, SysVarID, Value); }

void CSourceWindow::OnActionShowCodeProfileTriggered() {
  // Qt flips a checkable action before it emits triggered, so isChecked() already gives the wanted
  // state.
  EditPreference(PREF_SHOW_EXEC_COUNTERS_SRC, GetAction(QStringLiteral("actionSrcShowCodeProfile"))->isChecked() ? 1 : 0);
}

void CSourceWindow::OnActionShowInstEncodingsTriggered() {
  EditPreference(PREF_SHOW_ENCODINGS_SRC, GetAction(QStringLiteral("actionSrcShowInstEncodings"))->isChecked() ? 1 : 0);
}

// ---------------------------------------------------------------------------------------
// Fonts, colours, size

void CSourceWindow::SetFont(int FontID, QFont& Font) {
  // The row height and icon size set in the code font branch do not last: OnFontChanged() at the
  // end sets both again from the editor's own row height.
  CWindow::SetFont(FontID, Font);
  if (FontID == FONT_SRC_CODE) {
    m_pEditor->setFont(Font);
    m_pEditor->GetCanvas()->setFont(Font);
    m_pEditor->OnFontChanged(Font);
    m_pSideBar->SetFont(GUI_GetFont(FONT_EXEC_CNT_SRC));
    m_pSideBar->RowHeight = QFontMetrics(Font).lineSpacing();
    m_pSideBar->ScaleIcons(m_pSideBar->RowHeight - 5);
  } else if (FontID == FONT_EXEC_CNT_SRC) {
    m_pSideBar->SetFont(Font);
  } else if (FontID == FONT_LINE_NUMBERS) {
    Repaint();
  }
  OnFontChanged();
}

void CSourceWindow::OnFontChanged() {
  const int h = m_pEditor->GetRowHeight();
  m_pSideBar->RowHeight = std::max(1, h);
  // Icons get the row height less 5, so 18 gives 13. Without a row height, RowHeight is held at 1
  // and the icons get the matching 1 - 5 = -4.
  m_pSideBar->ScaleIcons(h > 0 ? h - 5 : -4);
  // Without a tab, tabRect(0) is an empty rectangle and the tab widget would be fixed at a height
  // of 1.
  if (m_pTabWidget->count() > 0) m_pTabWidget->setFixedHeight(m_pTabWidget->tabBar()->tabRect(0).height() + 1);
  AdjustHeaderBarLeftMargin();
  UpdateSidebar();
}

void CSourceWindow::SetColor(int, QColor&) {
  // Newly loaded icons have to be scaled to the current row height before the side bar is drawn
  // again.
  m_pSideBar->LoadIcons();
  m_pSideBar->ScaleIcons(m_pSideBar->RowHeight - 5);
  m_pSideBar->update();
  m_pEditor->ResetTokens();
  m_pEditor->GetCanvas()->update();
}

void CSourceWindow::OnSizeChanged(int, int) { UpdateDocTabBar(); }

// ---------------------------------------------------------------------------------------
// User settings

QList<int> CSourceWindow::GetUserSettings() {
  QList<int> aIds = CWindow::GetUserSettings();
  aIds << USER_SETTING_EXEC_COUNTERS_SHOWN;
  return aIds;
}

int CSourceWindow::GetUserSetting(const QString& sName) {
  return sName == QLatin1String(kExecCountersKey) ? USER_SETTING_EXEC_COUNTERS_SHOWN : CWindow::GetUserSetting(sName);
}

QString CSourceWindow::GetUserSettingName(int Setting) {
  return Setting == USER_SETTING_EXEC_COUNTERS_SHOWN ? QLatin1String(kExecCountersKey)
                                                     : CWindow::GetUserSettingName(Setting);
}

QString CSourceWindow::GetUserSettingValueStr(int Setting) {
  if (Setting == USER_SETTING_EXEC_COUNTERS_SHOWN) {
    // The saved value is read from the preference itself, not from the side bar's copy of it.
    return QString::number(SYSVAR_GetValue(&SysVarTable[PREF_SHOW_EXEC_COUNTERS_SRC]));
  }
  return CWindow::GetUserSettingValueStr(Setting);
}

bool CSourceWindow::SetUserSetting(const QString& sName, const QString& sValue) {
  if (sName != QLatin1String(kExecCountersKey)) return CWindow::SetUserSetting(sName, sValue);
  bool Ok = false;
  const bool IsOn = TEXT_ParseBool(sValue.trimmed(), &Ok);
  // Text that is not a boolean is refused and leaves the preference unchanged.
  if (!Ok) return false;
  EditPreference(PREF_SHOW_EXEC_COUNTERS_SRC, IsOn ? 1 : 0);
  return true;
}

// The window's own line first, then the documents' lines; with the open files kept out
// of saving, the old file's document lines stand in for them.
QString CSourceWindow::GetUserSettingsLine(USER_FILE_LINES& OldUserFile) {
  QStringList aDocLines;
  if (GUI_TestSessionSaveFlag(DISABLE_SAVE_OPEN_FILES)) {
    aDocLines = USERFILE_FindLines(OldUserFile, QStringLiteral("OpenDocument"));
  } else {
    // The active document's position is live in the scroll bar, so it is copied to the document
    // before the loop below writes the lines.
    if (m_OpenDocs.contains(m_ActiveFileNo)) m_OpenDocs[m_ActiveFileNo].SliderPos = m_pVScrollBar->value();
    // Lines are written in tab order, which restoring keeps because it appends each document.
    // Documents without a file path get no line.
    for (int i = 0; i < m_pTabWidget->count(); ++i) {
      const SRC_DOCUMENT& Doc = GetFile(i);
      if (!Doc.sFilePath.isEmpty()) aDocLines << Doc.GetUserSettingsLine();
    }
  }
  QStringList aLines;
  const QString sOwn = CWindow::GetUserSettingsLine(OldUserFile);
  if (!sOwn.isEmpty()) aLines << sOwn;
  aLines << aDocLines;
  return aLines.join(QLatin1Char('\n'));
}

void CSourceWindow::RestoreUserSettings(USER_FILE_LINES& UserFile) {
  for (const QString& sLine : std::as_const(UserFile.lines)) {
    SRC_DOCUMENT Doc;
    // Lines of other kinds and documents whose file no longer exists are passed over; one bad line
    // does not stop the rest.
    if (Doc.ParseUserSettingsLine(sLine) == 0 || !Doc.FileExists) continue;
    // A tab index below zero means the file is not open yet, so a file that already has a tab is
    // not opened twice.
    if (GetFile(Doc.sFilePath).TabIndex < 0) Open(Doc.sFilePath, DOC_OPEN_APPEND, Doc.SliderPos, QPoint(0, 0));
  }
  const int Index = FindUserSettingsLine(UserFile);
  if (Index >= 0) ApplyUserSettings(UserFile.lines.at(Index));
}
