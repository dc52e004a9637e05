#pragma once
// The console window: the application's text log and command line. Text may be posted
// from any thread into a fixed ring; the GUI thread shows it in batches with a column
// of timestamps and an optional log file. The console also echoes every command of the
// windows it listens to, runs the lines typed into its input line, answers "help" with
// the command list and keeps a short command history across runs.

#include "base/Log.h"
#include "base/Types.h"

#include <QColor>
#include <QFont>
#include <QHash>
#include <QList>
#include <QMainWindow>
#include <QMenu>
#include <QPointer>
#include <QStringList>
#include <QVariant>

#include <functional>
#include <memory>

class QAction;
class QFrame;
class QKeyEvent;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QTimer;

// Colour roles of the console's texts, numbered as the window framework's roles.
enum CONSOLE_COLOR_ROLES {
  CONSOLE_COLOR_INFO = 12,
  CONSOLE_COLOR_WARNING = 13,
  CONSOLE_COLOR_ERROR = 14,
  CONSOLE_COLOR_SCRIPT = 15,
  CONSOLE_COLOR_TRILO = 16,
};

// The window framework tells the console its theme: the colour of a role (an invalid or
// transparent colour stands for the palette's text colour), the console font and the
// fixed-pitch font whose family the mono-spaced entries take.
struct CONSOLE_APPEARANCE {
  std::function<QColor(int Role)> pfColor;
  std::function<QFont()> pfFont;
  std::function<QFont()> pfMonoFont;
  // Context menus as every window has them: the menu made for a global position, how
  // actions and separators are added to it, and the check-box icons of its entries.
  std::function<QMenu*(const QPoint& GlobalPos)> pfNewMenu;
  std::function<void(QMenu* pMenu, const QList<QAction*>& Actions)> pfAddActions;
  std::function<void(QMenu* pMenu)> pfAddSeparator;
  std::function<void(QMenu* pMenu)> pfSetCheckIcons;
};

class CConsoleWindow : public QMainWindow, public ILogConsole {
  Q_OBJECT

public:
  static constexpr int RING_SIZE = 1000;
  static constexpr int MAX_TEXT_LEN = 1000;
  static constexpr int ENTRIES_PER_UPDATE = 100;
  // The log view and the timestamp column keep the newest lines, so that a session left
  // open all day does not keep every line it ever showed (the console log file keeps them).
  static constexpr int MAX_LINES = 10000;
  static constexpr int UPDATE_DELAY_MS = 100;
  static constexpr int MAX_HISTORY = 11;

  ~CConsoleWindow() override;

  // The console, made on first use (with the parent given then).
  static CConsoleWindow* GetInstance(QWidget* pParent = nullptr);
  static bool Exists();
  // Set before the console is made; later changes reach it at the next start.
  static void SetAppearance(const CONSOLE_APPEARANCE& Appearance);
  // Size limit of the log file and the newest part kept when it is exceeded.
  static void SetLogFileLimits(qint64 MaxSize, qint64 KeepSize);

  // Posting, from any thread. An empty text is ignored; a full ring drops the text.
  static void PostText(const QString& sText, const QColor& Color, bool IsMonoSpaced);
  static void PostColoredText(const QString& sText, const QColor& Color, bool IsMonoSpaced);
  static void PostLines(const QStringList& Lines, const QColor& Color);
  void PostLogText(const QString& sText, LOG_COLORS Color) override;

  // Shows at once the posted lines that wait for the update timer (the program's close,
  // a caller that reads the console's text); how many it showed.
  int ShowPostedLines();

  // Command echo and errors.
  static void PrintCommandLine(const QString& sCommand, bool WithResult, I64 Result);
  static void PrintCommandError(const QString& sCommand, const QString& sError);

  bool IsEscapeKeyOpActive() const;
  QPoint GetContextMenuPos(QContextMenuEvent* pEvent) const;
  QColor GetRoleColor(int Role) const;

signals:
  // The console's own commands pass through its echo like those of any debug window.
  void ActionTriggered(QAction* pAction);
  void ActionPerformed(QAction* pAction);

public slots:
  void Update();
  void Clear();
  QString GetText() const;
  void SetLogFile(const QString& sFilePath);
  void CancelOperation();
  void SetFont(int FontId, QFont& Font);
  void SetPreference(int SysVarId, I64 Value);
  void SetSidebarVisible(bool IsVisible);
  void ResizeSidebarToOptWidth();
  void PrintCommandDisabled(const QString& sCommand);
  void PrintCommandHelp();
  int ExecuteCommand(const QString& sCommand);
  void AddCommandListener(QObject* pWindow);
  void RemoveCommandListener(QObject* pWindow);

private slots:
  void OnUpdateTimerTimeout();
  void OnActionTriggered(QAction* pAction);
  void OnActionPerformed(QAction* pAction);
  void OnCommandEntered(const QString& sLine);
  void OnActionHelpTriggered();
  void OnActionShowSidebarTriggered();
  void OnContextMenuRequested(const QPoint& Pos);
  void OnEditorContextMenuRequested(const QPoint& Pos);
  void OnSidebarContextMenuRequested(const QPoint& Pos);

protected:
  bool eventFilter(QObject* pObject, QEvent* pEvent) override;

private:
  explicit CConsoleWindow(QWidget* pParent);
  // Claims the next slot of the ring for the text; false when the ring is full.
  static bool AddToRing(const QString& sText, const QColor& Color, bool IsMonoSpaced);
  void BuildForm();
  void ConnectSignals();
  std::unique_ptr<QMenu> NewMenu(const QPoint& GlobalPos);
  void AddMenuSeparator(QMenu* pMenu);
  void ExecMenu(QMenu* pMenu, const QPoint& GlobalPos);
  int ShowPostedEntries(int MaxCount);
  void ScrollToNewest();
  void ShowEntry(int Index);
  void WriteLogLine(const QByteArray& Line);
  bool OnInputFieldKeyPressed(QKeyEvent* pEvent);
  // Ends the record of a command's run; the run's own arguments go back on the action
  // when a run of the same command inside it replaced them.
  void TakeBackRunArgs(int Id, QAction* pAction);
  void LoadHistory();
  void SaveHistory() const;
  QFont ConsoleFont() const;
  static QFont MonoFont();
  void ApplyMonoFamilies();
  void UpdateScrollFrame();

  QPlainTextEdit* m_pEditor = nullptr;
  QPlainTextEdit* m_pTimestamps = nullptr;
  QFrame* m_pLineTS = nullptr;
  QFrame* m_pScrollFrame = nullptr;
  QWidget* m_pCorner = nullptr;
  QFrame* m_pInputFrame = nullptr;
  QLineEdit* m_pInput = nullptr;
  QAction* m_pActionHelp = nullptr;
  QAction* m_pActionSidebar = nullptr;
  QAction* m_pActionClear = nullptr;
  QTimer* m_pUpdateTimer = nullptr;
  bool m_ShowTimestamps = false;
  QStringList m_aMonoFamilies;  // of the mono-spaced entries, taken at the first one
  QList<QColor> m_aColors;
  QList<QPointer<QObject>> m_aListeners;
  QStringList m_aHistory;
  int m_HistoryPos = -1;
  // The arguments each command run began with, innermost run last, per action: a run of
  // a command inside another run of the same command (a script function that the
  // running one starts) leaves its own arguments on the action, and the outer run's
  // echo takes its own back.
  struct RUN_ARGS {
    QVariant Data;
    bool IsOverwritten = false;
  };
  QHash<int, QList<RUN_ARGS>> m_RunArgs;

  friend class ConsoleWindowTest;
};
