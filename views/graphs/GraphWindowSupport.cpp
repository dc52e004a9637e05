/*
 * Serves the windows built around a CGraphWidget: it relates graph time to a timeline, lets the
 * user enter or drag out a time offset, and reads and writes window settings as text. The offset
 * lives in GRAPH_TIME_SYNC and is copied to the graph's view while sync is on. An edit opens with
 * GRAPHSYNC_BeginEdit and closes with either commit or cancel, and a commit sends its result
 * through the action system as a text argument. The remaining functions format times, choose an
 * export path and prepare the tab bar and sample table.
 */
#include "views/graphs/GraphWindowSupport.h"

#include <QComboBox>
#include <QDate>
#include <QDir>
#include <QFontMetrics>
#include <QFile>
#include <QHeaderView>
#include <QList>
#include <QTabWidget>
#include <QTableWidget>

#include <algorithm>
#include <cmath>

#include "base/MessageCatalog.h"
#include "base/NumberFormat.h"
#include "base/NumberParse.h"
#include "base/Units.h"
#include "commands/ActionRegistry.h"
#include "gui/StatusBar.h"
#include "gui/Theme.h"
#include "views/graphs/GraphWidget.h"
#include "views/graphs/SampleTable.h"

namespace {

enum : int {
  kSyncMsgInvalidParameter = 32,
  kSyncMsgSetOffsetHint = 147,
};

struct GRAPH_SETTING_KEY {
  int Id;
  const char* sKey;
};

// The lookups below scan this table, and its order is the order GRAPHWIN_GetSettingIds returns.
// The average entry is left out for windows without an average.
const GRAPH_SETTING_KEY kGraphSettingKeys[] = {
    {GRAPH_SETTING_VISIBLE_TAB, "VisibleTab"},         {GRAPH_SETTING_SAMPLING_FREQ, "SamplingFreq"},
    {GRAPH_SETTING_CLEAR_EVENT, "ClearEvent"},         {GRAPH_SETTING_LEGEND_SHOWN, "LegendShown"},
    {GRAPH_SETTING_UNIFORM_SPACING, "UniformSampleSpacing"}, {GRAPH_SETTING_SHOW_AVERAGE, "ShowAverage"},
    {GRAPH_SETTING_PIN_CURSOR, "PinCursor"},           {GRAPH_SETTING_TIME_PER_DIV, "TimePerDiv"},
};

// The index is the clear mode as well as the row in the clear event box, so the order must match
// both.
const char* const kClearEventWords[] = {"RESUME", "RESET", "NEVER"};

// The text is copied into the QString while the local buffer still exists.
QString CatalogText(int Id) {
  char acMsg[512];
  return QString::fromUtf8(MSG_Format(Id, acMsg, sizeof(acMsg)));
}

}  // namespace

// Timeline time is in nanoseconds relative to the end of the data, graph time in microseconds.
// With the data ending at 5000, graph time 4000 becomes -1000000. UpdateView comes first so that
// DataEnd includes the newest samples and the current offset. GRAPHSYNC_FromTimelineTime is the
// inverse.
I64 GRAPHSYNC_ToTimelineTime(CGraphWidget* pGraph, double TimeUS) {
  pGraph->UpdateView();
  return static_cast<I64>((TimeUS - pGraph->View().DataEnd) * 1000);
}

double GRAPHSYNC_FromTimelineTime(CGraphWidget* pGraph, I64 TimeNS) {
  pGraph->UpdateView();
  return static_cast<double>(TimeNS) / 1000.0 + pGraph->View().DataEnd;
}

// With an argument the offset is set at once, and text that does not parse is reported and changes
// nothing. Without one an interactive edit begins, which has no effect while sync is off, although
// the result is still true.
bool GRAPHSYNC_OnSetOffset(int CommandId, GRAPH_TIME_SYNC* pSync, CGraphWidget* pGraph) {
  if (!ACTION_CheckArgCount(CommandId, 0)) return false;
  const QString sArg = ACTION_GetSingleArg(CommandId);
  if (!sArg.isEmpty()) {
    bool Ok = false;
    const double Ns = TEXT_ParseDouble(sArg, UNIT_TABLE_TIME, &Ok);
    if (!Ok) {
      ACTION_ReportError(CommandId, CatalogText(kSyncMsgInvalidParameter), sArg);
      return false;
    }
    // The cast drops fractions of a nanosecond, and the result is kept in microseconds: 1500.7
    // becomes 1.5.
    pSync->TimeOffset = static_cast<double>(static_cast<I64>(Ns)) / 1000.0;
    pGraph->View().TimeOffset = pSync->TimeOffset;
    pGraph->GetCanvas()->update();
    return true;
  }
  // The old offset has to be tested before GRAPHSYNC_BeginEdit, which sets it to zero.
  if (std::fabs(pSync->TimeOffset) < GRAPH_SERIES_EPSILON) {
    ACTION_ClearArgs(CommandId);
  } else {
    ACTION_SetArgValues(CommandId, TEXT_FormatTime(0, -1));
  }
  GRAPHSYNC_BeginEdit(pSync, pGraph);
  return true;
}

// The edit works on times without an offset. The old offset is removed from the view and added to
// the cursor, so the cursor keeps its place relative to the data: with the newest sample at 5000
// and an offset of 300, a cursor on the data end moves from 4700 to 5000. That position is
// remembered as the start of the edit.
void GRAPHSYNC_BeginEdit(GRAPH_TIME_SYNC* pSync, CGraphWidget* pGraph) {
  if (!pSync->IsSyncOn) return;
  const double d = pGraph->View().TimeOffset;
  pGraph->View().TimeOffset = 0;
  pSync->TimeOffset = 0;
  if (std::fabs(d) >= GRAPH_SERIES_EPSILON) pGraph->SetCursorTime(pGraph->View().CursorTime + d);
  pSync->EditStart = pGraph->View().CursorTime;
  pGraph->View().RefCursorTime = pSync->EditStart;
  pGraph->SetStatusText(CatalogText(kSyncMsgSetOffsetHint));
  pSync->IsEditActive = true;
  pGraph->GetCanvas()->update();
}

// The new offset is the distance the cursor was moved back since the edit began. From 5000 to 4700
// that is 300 microseconds, passed on as 300000 nanoseconds in text form. The edit is closed
// before ACTION_Perform, so whatever that runs finds no edit open.
void GRAPHSYNC_CommitEdit(int CommandId, GRAPH_TIME_SYNC* pSync, CGraphWidget* pGraph) {
  if (!pSync->IsSyncOn || !pSync->IsEditActive) return;
  pGraph->View().RefCursorTime = GRAPH_UNSET_TIME;
  pGraph->SetStatusText(QString());
  pSync->IsEditActive = false;
  ACTION_Perform(CommandId,
                 TEXT_FormatTime(static_cast<I64>((pSync->EditStart - pGraph->View().CursorTime) * 1000), -1));
}

void GRAPHSYNC_CancelEdit(GRAPH_TIME_SYNC* pSync, CGraphWidget* pGraph) {
  if (!pSync->IsEditActive) return;
  // RefCursorTime holds the cursor time from the start of the edit, so it must be read before it
  // is unset.
  pGraph->SetCursorTime(pGraph->View().RefCursorTime);
  pGraph->View().RefCursorTime = GRAPH_UNSET_TIME;
  pGraph->SetStatusText(QString());
  pSync->IsEditActive = false;
  pGraph->GetCanvas()->update();
}

bool GRAPHSYNC_OnSetSync(int CommandId, QAction* pSyncAction, QAction* pSetOffsetAction, GRAPH_TIME_SYNC* pSync,
                         CGraphWidget* pGraph) {
  if (!ACTION_CheckArgCount(CommandId, 1)) return false;
  const QString sArg = ACTION_GetSingleArg(CommandId);
  bool Ok = true;
  // Without an argument the action's own check mark decides. With one, the action is brought into
  // line afterwards.
  pSync->IsSyncOn = sArg.isEmpty() ? pSyncAction->isChecked() : TEXT_ParseBool(sArg, &Ok);
  pSyncAction->setChecked(pSync->IsSyncOn);
  // Removing the entry first keeps a repeated switch to on from adding it twice.
  pGraph->RemoveMenuAction(pSetOffsetAction);
  if (pSync->IsSyncOn) {
    pGraph->View().TimeOffset = pSync->TimeOffset;
    pGraph->AddMenuAction(1, pSetOffsetAction);
  } else {
    // Only the view's copy is cleared. The offset in pSync survives and applies again when sync is
    // turned back on.
    pGraph->View().TimeOffset = 0;
  }
  pGraph->RepaintIfNeeded();
  return true;
}

// Gives -1 for an unknown key, and also for the average key when the window has no average.
int GRAPHWIN_GetSettingId(const QString& sKey, bool HasAverage) {
  for (const GRAPH_SETTING_KEY& k : kGraphSettingKeys) {
    if (sKey == QLatin1String(k.sKey) && (HasAverage || k.Id != GRAPH_SETTING_SHOW_AVERAGE)) return k.Id;
  }
  return -1;
}

QString GRAPHWIN_GetSettingKey(int Id, bool HasAverage) {
  for (const GRAPH_SETTING_KEY& k : kGraphSettingKeys) {
    if (Id == k.Id && (HasAverage || k.Id != GRAPH_SETTING_SHOW_AVERAGE)) return QLatin1String(k.sKey);
  }
  return QString();
}

QList<int> GRAPHWIN_GetSettingIds(bool HasAverage) {
  QList<int> a;
  for (const GRAPH_SETTING_KEY& k : kGraphSettingKeys) {
    if (HasAverage || k.Id != GRAPH_SETTING_SHOW_AVERAGE) a << k.Id;
  }
  return a;
}

// False means the id is not handled here and *psValue is untouched. That includes the average
// setting, although the key table lists it.
bool GRAPHWIN_GetSetting(const GRAPH_WINDOW_SWITCHES& w, int Id, QString* psValue) {
  const CGraphWidget* pGraph = w.pGraph;
  switch (Id) {
    case GRAPH_SETTING_VISIBLE_TAB: *psValue = QString::number(w.pTabs->currentIndex()); return true;
    case GRAPH_SETTING_SAMPLING_FREQ:
      *psValue = TEXT_FormatFrequency(static_cast<U64>(std::max(w.NoFrequency, pGraph->GetSamplingFrequency())));
      return true;
    case GRAPH_SETTING_CLEAR_EVENT: *psValue = QLatin1String(kClearEventWords[std::clamp(pGraph->GetClearMode(), 0, 2)]); return true;
    case GRAPH_SETTING_LEGEND_SHOWN: *psValue = w.pLegend->isChecked() ? QStringLiteral("1") : QStringLiteral("0"); return true;
    case GRAPH_SETTING_UNIFORM_SPACING: *psValue = w.pUniform->isChecked() ? QStringLiteral("1") : QStringLiteral("0"); return true;
    case GRAPH_SETTING_PIN_CURSOR: *psValue = QString::number(pGraph->View().CursorPosition); return true;
    case GRAPH_SETTING_TIME_PER_DIV: *psValue = QString::number(pGraph->GetTimePerDivision()); return true;
    default: return false;
  }
}

// True means that the id is known, not that the value was usable: a frequency that does not parse
// leaves the current one in place.
bool GRAPHWIN_SetSetting(const GRAPH_WINDOW_SWITCHES& w, int Id, const QString& sValue) {
  CGraphWidget* pGraph = w.pGraph;
  bool Ok = false;
  switch (Id) {
    // Text that is no number converts to 0 and selects the first tab.
    case GRAPH_SETTING_VISIBLE_TAB: w.pTabs->setCurrentIndex(std::clamp(sValue.toInt(), 0, w.pTabs->count() - 1)); return true;
    case GRAPH_SETTING_SAMPLING_FREQ: {
      const I64 Hz = TEXT_ParseFrequency(sValue, &Ok);
      if (Ok) w.SetSamplingFrequency(static_cast<int>(Hz));
      return true;
    }
    case GRAPH_SETTING_CLEAR_EVENT: {
      // Words must match in upper case, apart from surrounding spaces. An unknown word gives mode
      // 0, RESUME.
      int Mode = 0;
      for (int i = 0; i < 3; ++i) {
        if (sValue.trimmed() == QLatin1String(kClearEventWords[i])) Mode = i;
      }
      pGraph->GetClearEventBox()->setCurrentIndex(Mode);
      return true;
    }
    case GRAPH_SETTING_LEGEND_SHOWN:
      w.pLegend->setChecked(TEXT_ParseBool(sValue, &Ok));
      // Setting the check mark does not run the triggered handler, so it is called here to apply
      // the change. The uniform spacing case does the same.
      w.OnLegendTriggered();
      return true;
    case GRAPH_SETTING_UNIFORM_SPACING:
      w.pUniform->setChecked(TEXT_ParseBool(sValue, &Ok));
      w.OnUniformTriggered();
      return true;
    case GRAPH_SETTING_PIN_CURSOR: pGraph->SetCursorPosition(sValue.toInt()); return true;
    case GRAPH_SETTING_TIME_PER_DIV: pGraph->SetTimePerDivision(sValue.toInt()); return true;
    default: return false;
  }
}

QString GRAPHWIN_FormatTimeBack(U64 BackUs) {
  return (BackUs != 0 ? QStringLiteral("-") : QString()) + TEXT_FormatElapsedTime(BackUs, true, false, true);
}

// Microseconds become seconds with six decimals, so 1500000 gives -1.500000. Zero carries no minus
// sign.
QString GRAPHWIN_FormatTimeBackSeconds(U64 BackUs) {
  return (BackUs != 0 ? QStringLiteral("-") : QString()) + QString::number(static_cast<double>(BackUs) / 1e6, 'f', 6);
}

QString GRAPHWIN_GetDefaultExportPath(const QString& sPrefix, const QString& sDir) {
  const QString sName = sPrefix + TEXT_FormatDateYYMMDD(QDate::currentDate()) + QStringLiteral(".csv");
  const QString sPath = (sDir.isEmpty() ? QDir::homePath() : sDir) + QLatin1Char('/') + sName;
  // An existing file is returned without a probe, because opening it with WriteOnly would empty
  // it.
  if (QFile::exists(sPath)) return sPath;
  QFile f(sPath);
  // Creating and removing the file tests whether the folder can be written to. If not, the bare
  // file name is returned without a folder.
  if (!f.open(QIODevice::WriteOnly)) return sName;
  f.close();
  f.remove();
  return sPath;
}

void GRAPHWIN_FitTabBar(QTabWidget* pTabs, QWidget* pToolFrame, const QFont& WindowFont) {
  if (!pTabs || !pToolFrame) return;
  const int h = std::max(23, static_cast<int>(1.5 * QFontMetrics(WindowFont).height()));
  pTabs->setFixedHeight(h);
  pToolFrame->setFixedHeight(h);
  pTabs->setUsesScrollButtons(false);
  // The bar is pushed down by about a fifth of the height: at 30 pixels, 30 - 24 = 6.
  pTabs->setStyleSheet(QStringLiteral("QTabBar::tab{padding-top:2px; padding-bottom:3px; padding-left:12px; "
                                      "padding-right:12px;}\nQTabWidget::tab-bar{left:0px;top:%1px}\n"
                                      "QTabBar{qproperty-drawBase:0}")
                           .arg(h - static_cast<int>(h * 0.8)));
}

void GRAPHWIN_SetupSampleTable(CTableWidget* pTable, QAbstractItemModel* pModel, const QString& sName,
                               int ProgressMsgId, const QString& sExportPath) {
  pTable->SetModel(pModel);
  pTable->setObjectName(sName);
  pTable->GetInnerTable()->horizontalHeader()->setObjectName(sName);
  pTable->SetRowFont(GUI_GetFont(FONT_ITEM_VALUE));
  pTable->SetHeaderFont();
  pTable->SetProgressText(CatalogText(ProgressMsgId));
  // The status bar counts in int, so maximum and value are both capped at 2147483647. With a
  // larger total the bar fills early and stays full until the end. A null text pointer becomes an
  // empty string.
  pTable->SetProgressFunctions(
      [](I64 Min, I64 Max, const QString* pText) {
        CStatusBar::CbStartProgress(static_cast<int>(Min), static_cast<int>(std::min<I64>(Max, 0x7fffffff)),
                                    pText ? *pText : QString());
      },
      [] { CStatusBar::CbEndProgress(); },
      [](I64 v) { CStatusBar::CbSetProgressValue(static_cast<int>(std::min<I64>(v, 0x7fffffff))); });
  pTable->SetExportPath(sExportPath);
}
