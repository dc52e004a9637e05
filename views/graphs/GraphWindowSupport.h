#pragma once
// What the Data Graph and Power Graph windows share: the time offset against
// the timeline with its interactive edit and the synchronisation switch, the
// session-file keys of their view settings, and the set-up of their sample
// tables.

#include <QString>

#include <functional>

#include "base/Types.h"

class CGraphWidget;
class CTableWidget;
class QAbstractItemModel;
class QAction;
class QFont;
class QTabWidget;
class QWidget;

// The time offset between a graph window and the timeline (microseconds), the
// synchronisation switch and the interactive offset edit.
struct GRAPH_TIME_SYNC {
  double TimeOffset = 0;
  bool IsSyncOn = true;
  bool IsEditActive = false;
  double EditStart = 0;
};

// A graph time (microseconds) as the timeline counts it: nanoseconds from the
// graph's data-range end (the newest sample less the offset), and back. The
// data range is brought up to date first: a graph on a hidden page has not
// laid out its view since samples arrived.
I64 GRAPHSYNC_ToTimelineTime(CGraphWidget* pGraph, double TimeUS);
double GRAPHSYNC_FromTimelineTime(CGraphWidget* pGraph, I64 TimeNS);

// The offset command (SetOffset) of a window: a time text sets the offset at
// once (false and the error reported when it is no time); without a text the
// interactive edit starts, and the command's recorded argument becomes what
// resets the offset.
bool GRAPHSYNC_OnSetOffset(int CommandId, GRAPH_TIME_SYNC* pSync, CGraphWidget* pGraph);
void GRAPHSYNC_BeginEdit(GRAPH_TIME_SYNC* pSync, CGraphWidget* pGraph);
// Enter: the distance the cursor moved becomes the offset through the command.
void GRAPHSYNC_CommitEdit(int CommandId, GRAPH_TIME_SYNC* pSync, CGraphWidget* pGraph);
// Escape: the cursor goes back to the reference mark.
void GRAPHSYNC_CancelEdit(GRAPH_TIME_SYNC* pSync, CGraphWidget* pGraph);
// The synchronisation command (SetSynchronization); false when its argument
// count is wrong.
bool GRAPHSYNC_OnSetSync(int CommandId, QAction* pSyncAction, QAction* pSetOffsetAction, GRAPH_TIME_SYNC* pSync,
                         CGraphWidget* pGraph);

// Session-file keys of the graph windows' view settings.
enum GRAPH_WINDOW_SETTINGS : int {
  GRAPH_SETTING_VISIBLE_TAB = 14,
  GRAPH_SETTING_SAMPLING_FREQ = 15,
  GRAPH_SETTING_CLEAR_EVENT = 16,
  GRAPH_SETTING_LEGEND_SHOWN = 17,
  GRAPH_SETTING_UNIFORM_SPACING = 19,
  GRAPH_SETTING_SHOW_AVERAGE = 20,
  GRAPH_SETTING_PIN_CURSOR = 21,
  GRAPH_SETTING_TIME_PER_DIV = 22,
};

// The switches of a graph window that its session line keeps: the current tab,
// the sampling frequency (the frequency written while none is chosen, and how
// the window applies one), the legend and uniform spacing (their actions and
// what their triggering does).
struct GRAPH_WINDOW_SWITCHES {
  CGraphWidget* pGraph;
  QTabWidget* pTabs;
  int NoFrequency;
  std::function<void(int)> SetSamplingFrequency;
  QAction* pLegend;
  std::function<void()> OnLegendTriggered;
  QAction* pUniform;
  std::function<void()> OnUniformTriggered;
};

// The value text of a setting and its reading, for the settings of the
// switches and of the graph widget itself; false for other ids.
bool GRAPHWIN_GetSetting(const GRAPH_WINDOW_SWITCHES& Switches, int Id, QString* psValue);
bool GRAPHWIN_SetSetting(const GRAPH_WINDOW_SWITCHES& Switches, int Id, const QString& sValue);

// The id of a key (-1 when none) and the key of an id; HasAverage admits the
// Power Graph's "ShowAverage".
int GRAPHWIN_GetSettingId(const QString& sKey, bool HasAverage);
QString GRAPHWIN_GetSettingKey(int Id, bool HasAverage);
QList<int> GRAPHWIN_GetSettingIds(bool HasAverage);

// The Time cell of a sample table's row: how long before the newest sample the row's
// sample came (microseconds), as "-" and that time; the newest sample's zero has no
// sign. On screen as elapsed time with its unit, in an export as seconds with six
// decimals.
QString GRAPHWIN_FormatTimeBack(U64 BackUs);
QString GRAPHWIN_FormatTimeBackSeconds(U64 BackUs);

// The default export file: the prefix, today as yymmdd and ".csv" in the
// directory (the home directory when none is set) when a file can be written
// there, else the bare file name.
QString GRAPHWIN_GetDefaultExportPath(const QString& sPrefix, const QString& sDir);

// Sizes the tab bar and the tool-bar frame beside it for the window font: both
// 1.5 lines high (23 pixels at least), the tabs set down by a fifth of that.
void GRAPHWIN_FitTabBar(QTabWidget* pTabs, QWidget* pToolFrame, const QFont& WindowFont);

// Gives a sample table its model, object name, fonts, progress display and export path.
void GRAPHWIN_SetupSampleTable(CTableWidget* pTable, QAbstractItemModel* pModel, const QString& sName,
                               int ProgressMsgId, const QString& sExportPath);
