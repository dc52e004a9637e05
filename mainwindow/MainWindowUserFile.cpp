// The main window's share of a project's user file: it gathers the lines of every
// debug window, its toolbars, its table headers and the snapshot dialog when the project
// is about to close, and rebuilds the windows, the dock layout, the toolbars and the
// table headers from the file after a project has opened.

#include <QAction>
#include <QApplication>
#include <QDockWidget>
#include <QPair>

#include <algorithm>

#include "base/Log.h"
#include "dialogs/SnapshotDialog.h"
#include "gui/DockWindow.h"
#include "gui/GuiUtil.h"
#include "gui/ModelViewWindow.h"
#include "gui/TableHeader.h"
#include "gui/ToolBar.h"
#include "mainwindow/MainWindow.h"
#include "project/Project.h"
#include "project/UserFile.h"

namespace {

constexpr int NUM_DOCK_AREAS = 14;
constexpr int LAYOUT_SETTLE_MS = 10;

// A line is damaged when it does not begin with its kind as a Key=value item. Later
// pieces are the readers' business: a breakpoint line reports a piece without "=" and
// is still restored.
bool IsDamagedLine(const QString& sLine) {
  const QList<USERFILE_FIELD> aFields = USERFILE_SplitFields(sLine);
  return aFields.isEmpty() || !aFields.first().HasValue || aFields.first().Key.isEmpty();
}

int StoredSetting(QDockWidget* pDock, int Setting) {
  auto* pWindow = pDock != nullptr ? qobject_cast<CWindow*>(pDock->widget()) : nullptr;
  return pWindow != nullptr ? pWindow->GetUserSettingValue(Setting, true) : 0;
}

void ReleaseSize(QWidget* pWidget) {
  pWidget->setMinimumSize(0, 0);
  pWidget->setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
}

}  // namespace

// ---------------------------------------------------------------------------------------
// Writing

void CMainWindow::WriteSessionFile(const QString& sPath) {
  if (sPath.isEmpty()) {
    return;
  }
  USER_FILE_LINES Old = USERFILE_Read(sPath);
  QStringList aLines;
  CollectWindowLines(Old, aLines);
  TOOLBAR_WriteLines(this, aLines, USERFILE_FindLines(Old, QStringLiteral("OpenToolbar")));
  CollectTableHeaderLines(Old, aLines);
  const QString sSnapshot = CSnapshotDialog::GetInstance(this)->GetUserSettings(Old);
  if (!sSnapshot.isEmpty()) {
    aLines << sSnapshot.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
  }
  if (!USERFILE_Write(sPath, aLines)) {
    LogWarning(QStringLiteral("Could not write the session file ") + sPath);
  }
}

void CMainWindow::CollectWindowLines(USER_FILE_LINES& Old, QStringList& aLines) {
  for (CWindow* pWindow : m_aWindows) {
    if (pWindow == nullptr || pWindow == this) {
      continue;
    }
    const QString sText = pWindow->GetUserSettingsLine(Old);
    if (!sText.isEmpty()) {
      aLines << sText.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    }
  }
}

void CMainWindow::CollectTableHeaderLines(USER_FILE_LINES& Old, QStringList& aLines) {
  if (GUI_TestSessionSaveFlag(DISABLE_SAVE_TABLE_LAYOUT)) {
    aLines << USERFILE_FindLines(Old, QStringLiteral("TableHeader"));
    return;
  }
  for (CTableHeader* pHeader : findChildren<CTableHeader*>()) {
    CModelViewWindow* pTable = pHeader->GetWindow();
    if (pTable != nullptr && !pTable->IsOpen()) {
      continue;
    }
    const QString sLine = pHeader->WriteState();
    if (!sLine.isEmpty()) {
      aLines << sLine;
    }
  }
}

// ---------------------------------------------------------------------------------------
// Reading

void CMainWindow::ReadSessionFile(const QString& sPath) {
  USER_FILE_LINES File = USERFILE_Read(sPath);
  if (File.lines.isEmpty()) {
    return;
  }
  QStringList aKept;
  for (int i = 0; i < File.lines.size(); ++i) {
    const QString& sLine = File.lines.at(i);
    if (sLine.trimmed().isEmpty()) {
      continue;
    }
    if (IsDamagedLine(sLine)) {
      LogWarning(QStringLiteral("Session file %1, line %2 skipped: %3").arg(sPath).arg(i + 1).arg(sLine));
      continue;
    }
    aKept << sLine;
  }
  File.lines = aKept;
  RestoreWindows(File);
  if (TOOLBAR_ReadLines(this, File.lines)) {
    TOOLBAR_Restore(this);
    const QList<QPair<QAction*, QToolBar*>> aToggles = {
        {m_Ui.actionToolbarShowBreakpoints, m_Ui.toolBarBreakpoints},
        {m_Ui.actionToolbarShowDebug, m_Ui.toolBarDebug},
        {m_Ui.actionToolbarShowFile, m_Ui.toolBarFile},
        {m_Ui.actionToolbarShowViews, m_Ui.toolBarView},
    };
    for (const auto& Toggle : aToggles) {
      if (Toggle.first != nullptr && Toggle.second != nullptr) {
        Toggle.first->setChecked(Toggle.second->isVisible());
      }
    }
  }
  RestoreTableHeaders(File);
  CSnapshotDialog::GetInstance(this)->RestoreUserSettings(File);
}

void CMainWindow::RestoreWindows(USER_FILE_LINES& File) {
  CloseAllWindows();
  AddWindowsForLines(File);
  for (CWindow* pWindow : m_aWindows) {
    if (pWindow == nullptr) {
      continue;
    }
    pWindow->ClearStateBackup();
    pWindow->ClearUserSettings();
    pWindow->RestoreUserSettings(File);
  }
  ApplyDockLayout();
  RestoreFloatingWindows();
  UpdateTabBars();
}

// One window of each numbered kind exists; the file may ask for more, up to a limit:
// lines beyond it name no window and are ignored.
void CMainWindow::AddWindowsForLines(const USER_FILE_LINES& File) {
  struct KIND {
    const char* sPrefix;
    const char* sText;
    QList<CWindow*>* paWindows;
    void (CMainWindow::*pfAdd)();
  };
  const KIND aKinds[] = {
      {"Memory", "memory", &m_aMemoryWindows, &CMainWindow::AddMemoryWindow},
      {"Registers", "register", &m_aRegisterWindows, &CMainWindow::AddRegisterWindow},
  };
  for (const KIND& Kind : aKinds) {
    if (Kind.paWindows->isEmpty()) {
      continue;
    }
    int Count = USERFILE_CountWindowLines(File, QLatin1String(Kind.sPrefix));
    if (Count > MAINWIN_MAX_SESSION_WINDOWS) {
      LogWarning(QStringLiteral("The session file asks for %1 %2 windows; %3 are opened")
                     .arg(Count)
                     .arg(QLatin1String(Kind.sText))
                     .arg(MAINWIN_MAX_SESSION_WINDOWS));
      Count = MAINWIN_MAX_SESSION_WINDOWS;
    }
    while (Kind.paWindows->size() < Count) {
      (this->*Kind.pfAdd)();
    }
  }
}

void CMainWindow::RestoreTableHeaders(const USER_FILE_LINES& File) {
  const QList<CTableHeader*> aHeaders = findChildren<CTableHeader*>();
  // A line under a table's own name wins over one under its former name, wherever it stands.
  for (CTableHeader* pHeader : aHeaders) {
    for (const QString& sLine : File.lines) {
      if (!sLine.isEmpty() && pHeader->ReadState(sLine) && !pHeader->IsRestoredUnderFormerName()) {
        break;
      }
    }
  }
  // The columns that a layout shows anew have no fitted width yet, and the last one is
  // fitted to what the window holds now; the others keep the layout's widths.
  for (CTableHeader* pHeader : aHeaders) {
    if (!pHeader->HasValidState()) {
      continue;
    }
    pHeader->ApplyState();
    if (CModelViewWindow* pTable = pHeader->GetWindow()) {
      if (pTable->GetHeader() == pHeader) pTable->KeepColumnWidths();
      pTable->AdjustColumnWidths();
    }
  }
}

// ---------------------------------------------------------------------------------------
// Dock layout

void CMainWindow::ApplyDockLayout() {
  setFixedSize(size());
  RedockWindows();
  for (int Area = 1; Area <= NUM_DOCK_AREAS; ++Area) {
    ArrangeDocks(Area);
  }
  LockDockSizes(true);
  QApplication::processEvents(QEventLoop::ExcludeUserInputEvents, LAYOUT_SETTLE_MS);
  LockDockSizes(false);
  ReleaseSize(this);
}

void CMainWindow::RedockWindows() {
  for (CDockWindow* pDock : m_aDocks) {
    if (qobject_cast<CWindow*>(pDock->widget()) == nullptr) {
      continue;  // the console keeps its place: it writes no line of its own
    }
    pDock->setFloating(false);
    const int Area = StoredSetting(pDock, USER_SETTING_DOCK_AREA);
    if (Area == 0) {
      pDock->hide();
      continue;
    }
    removeDockWidget(pDock);
    if (Area != DOCK_AREA_FLOATING) {
      addDockWidget(static_cast<Qt::DockWidgetArea>(Area), pDock);
    }
  }
}

bool CMainWindow::IsDockArea(int Area) {
  return Area == Qt::LeftDockWidgetArea || Area == Qt::RightDockWidgetArea || Area == Qt::TopDockWidgetArea ||
         Area == Qt::BottomDockWidgetArea;
}

// Rows of an area from top to bottom, docks of a row from left to right, docks at one
// place as tabs.
void CMainWindow::ArrangeDocks(int Area) {
  if (!IsDockArea(Area)) {
    return;
  }
  const auto DockArea = static_cast<Qt::DockWidgetArea>(Area);
  for (CDockWindow* pDock : m_aDocks) {
    if (qobject_cast<CWindow*>(pDock->widget()) != nullptr && StoredSetting(pDock, USER_SETTING_DOCK_AREA) == Area) {
      pDock->show();
    }
  }
  const QList<CDockWindow*> aRows = FindDocksAt(Area, 0, -1);
  for (int i = 0; i < aRows.size(); ++i) {
    if (i == 0) {
      addDockWidget(DockArea, aRows.at(0));
    } else {
      splitDockWidget(aRows.at(i - 1), aRows.at(i), Qt::Vertical);
    }
  }
  int NumColumns = 0;
  for (int Row = 0; Row < aRows.size(); ++Row) {
    const QList<CDockWindow*> aRow = FindDocksAt(Area, -1, Row);
    for (int i = 1; i < aRow.size(); ++i) {
      splitDockWidget(aRow.at(i - 1), aRow.at(i), Qt::Horizontal);
    }
    NumColumns = std::max(NumColumns, static_cast<int>(aRow.size()));
  }
  for (int Row = 0; Row < aRows.size(); ++Row) {
    for (int Column = 0; Column < NumColumns; ++Column) {
      const QList<CDockWindow*> aTabs = FindDocksAt(Area, Column, Row);
      for (int i = 1; i < aTabs.size(); ++i) {
        tabifyDockWidget(aTabs.at(i - 1), aTabs.at(i));
      }
      // The tab that was shown is shown again; the tab added last is in front otherwise.
      for (CDockWindow* pTab : aTabs) {
        if (aTabs.size() > 1 && StoredSetting(pTab, USER_SETTING_TAB_IN_FRONT) != 0) {
          pTab->raise();
        }
      }
    }
  }
}

QList<CDockWindow*> CMainWindow::FindDocksAt(int Area, int X, int Y) {
  struct PLACE {
    CDockWindow* pDock;
    int X;
    int Y;
    int Tab;
    int Index;
  };
  QList<PLACE> aPlaces;
  for (int i = 0; i < m_aDocks.size(); ++i) {
    CDockWindow* pDock = m_aDocks.at(i);
    if (qobject_cast<CWindow*>(pDock->widget()) == nullptr || StoredSetting(pDock, USER_SETTING_DOCK_AREA) != Area) {
      continue;
    }
    const int DockX = StoredSetting(pDock, USER_SETTING_X);
    const int DockY = StoredSetting(pDock, USER_SETTING_Y);
    if ((X != -1 && DockX != X) || (Y != -1 && DockY != Y)) {
      continue;
    }
    aPlaces.append({pDock, DockX, DockY, StoredSetting(pDock, USER_SETTING_TAB_INDEX), i});
  }
  std::stable_sort(aPlaces.begin(), aPlaces.end(), [](const PLACE& a, const PLACE& b) {
    if (a.X != b.X) return a.X < b.X;
    if (a.Y != b.Y) return a.Y < b.Y;
    if (a.Tab != b.Tab) return a.Tab < b.Tab;  // the tabs of one place in their order
    return a.Index > b.Index;
  });
  QList<CDockWindow*> aDocks;
  for (const PLACE& Place : aPlaces) {
    aDocks << Place.pDock;
  }
  return aDocks;
}

void CMainWindow::LockDockSizes(bool IsLocked) {
  for (CDockWindow* pDock : m_aDocks) {
    if (!IsLocked) {
      ReleaseSize(pDock);
      continue;
    }
    const int Area = StoredSetting(pDock, USER_SETTING_DOCK_AREA);
    if ((Area == Qt::LeftDockWidgetArea || Area == Qt::RightDockWidgetArea) &&
        StoredSetting(pDock, USER_SETTING_W) > 0) {
      pDock->setFixedWidth(StoredSetting(pDock, USER_SETTING_W));
    } else if (Area == Qt::BottomDockWidgetArea && StoredSetting(pDock, USER_SETTING_H) > 0) {
      pDock->setFixedHeight(StoredSetting(pDock, USER_SETTING_H));
    }
  }
}

void CMainWindow::RestoreFloatingWindows() {
  for (CDockWindow* pDock : m_aDocks) {
    if (qobject_cast<CWindow*>(pDock->widget()) == nullptr ||
        StoredSetting(pDock, USER_SETTING_DOCK_AREA) != DOCK_AREA_FLOATING) {
      continue;
    }
    addDockWidget(Qt::RightDockWidgetArea, pDock);
    pDock->setFloating(true);
    pDock->resize(StoredSetting(pDock, USER_SETTING_W), StoredSetting(pDock, USER_SETTING_H));
    pDock->show();
    pDock->move(StoredSetting(pDock, USER_SETTING_X), StoredSetting(pDock, USER_SETTING_Y));
  }
}
