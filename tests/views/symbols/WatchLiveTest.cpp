// The Watched Data window's refresh rates, memory zones and live update on the emulated
// target: the rate command's table and errors, the zone command, a watched counter read
// while the basic program runs, never halted, the window's session-file lines and the
// Quick Watch dialog's table and history.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QDateTime>
#include <QHeaderView>
#include <QSet>

#include <memory>

#include "ValuesOnDevice.h"
#include "base/SettingsStore.h"
#include "base/SysVars.h"
#include "base/Timer.h"
#include "commands/ActionRegistry.h"
#include "commands/EditActionIds.h"
#include "platform/probe/ProbeApi.h"
#include "project/UserFile.h"
#include "views/symbols/QuickWatchDialog.h"
#include "views/symbols/WatchWindow.h"

using namespace DeviceTest;

namespace {

using namespace EditCommandIds;

// Catalogue message 32 with the text the command was given.
QString InvalidParam(const QString& sArg) { return QStringLiteral("Invalid parameter: ") + sArg; }

// Each test starts with a fresh window on a started session of the "basic" program. The helpers
// look rows up by expression text, so the tests built on them don't depend on row positions.
class WatchLiveOnDevice : public ::testing::Test {
protected:
  void SetUp() override {
    // Made before the connection, as the main window makes its windows.
    Watch = std::make_unique<CWatchWindow>(nullptr);
    Watch->resize(600, 300);
    Watch->show();
    // A fatal failure inside Start returns from Start alone. The wrapper makes SetUp return too,
    // so the device pointer below is not used after a failed start.
    ASSERT_NO_FATAL_FAILURE(Values.Start(QStringLiteral("basic"), QStringLiteral("cm3"), QStringLiteral("O0"), 5));
    Values.Session.pDevice->SetSessionStarted();
    PumpFor(20);
  }
  void TearDown() override {
    // The window goes before the session it reads from is closed, the reverse of SetUp's order.
    Watch.reset();
    Values.Close();
  }
  QModelIndex Row(const QString& sExpr) { return Watch->GetIndexOf(sExpr, Qt::CaseSensitive); }
  // A missing rate is an invalid QVariant, which toInt turns into 0, so this can't tell "no rate
  // set" from "Off". Tests that need the difference check isValid on the model's data.
  int Rate(const QString& sExpr) { return Watch->GetWatchModel()->data(Row(sExpr), ITEM_ROLE_REFRESH_RATE).toInt(); }
  QString Text(const QString& sExpr, int Col) {
    return Watch->GetWatchModel()->data(Row(sExpr).siblingAtColumn(Col), Qt::DisplayRole).toString();
  }
  // Reads the value the window holds for g_counter. A missing symbol or a value that isn't valid
  // gives ~0, which Watch_For would count as one more distinct value.
  U64 CounterValue() {
    const CSymbol* p = Watch->GetSymbol(Row(QStringLiteral("g_counter")));
    bool Ok = false;
    const U64 v = p ? p->GetValueUnsigned(&Ok, false) : 0;
    return Ok ? v : ~0ull;
  }
  // Lets the target run for a while and counts the counter's reads and new values.
  void Watch_For(int Ms, int* pReads, int* pValues) {
    CSymbolsDataModel* m = Watch->GetSymbolsModel();
    m->ResetReadCounter();
    QSet<U64> Seen;
    // The value already shown is left out of the set, and repeats collapse. Polling 7, 7, 9, 9, 12
    // gives two new values, 9 and 12, however often the 5 ms loop sees them.
    const U64 First = CounterValue();
    const qint64 End = QDateTime::currentMSecsSinceEpoch() + Ms;
    while (QDateTime::currentMSecsSinceEpoch() < End) {
      // The live timer fires from the event loop, so without pumping here no refresh would happen
      // during the wait.
      PumpFor(5);
      const U64 v = CounterValue();
      if (v != First) Seen.insert(v);
    }
    *pReads = m->GetNumReadsPosted();
    *pValues = static_cast<int>(Seen.size());
  }

  CValuesOnDevice Values;
  std::unique_ptr<CWatchWindow> Watch;
};

}  // namespace

TEST_F(WatchLiveOnDevice, TheRateCommandQuantisesAndReportsBadInput) {
  ASSERT_TRUE(Watch->AddSymbol(QStringLiteral("g_counter")));
  PumpFor(50);
  ASSERT_TRUE(Row(QStringLiteral("g_counter")).isValid());
  EXPECT_EQ(Text(QStringLiteral("g_counter"), SYMCOL_REFRESH), QStringLiteral("Off"));
  struct CASE {
    const char* sRate;
    int Expected;
    bool Reported;
  };
  // An accepted number drops to the nearest supported rate at or below it: 3 and 4 give 2, while
  // 10 and 1000 give 5. The cases run in order on one row, so order matters: "1" stands before
  // "abc" to show that unreadable text switches an existing rate off as well as being reported.
  const CASE aCases[] = {{"5", 5, false},   {"0", 0, false},    {"-1", 0, true},   {"1", 1, false},
                         {"2", 2, false},   {"3", 2, false},    {"4", 2, false},   {"10", 5, false},
                         {"1000", 5, false}, {"2 Hz", 2, false}, {"OfF", 0, false}, {"1", 1, false},
                         {"abc", 0, true}};
  for (const CASE& c : aCases) {
    // Cleared for each case, so that a -1 found afterwards comes from this command and not from an
    // earlier bad input.
    ACTION_SetResult(ID_EDIT_REFRESH_RATE, 0);
    SYMWIN_PerformCommand(ID_EDIT_REFRESH_RATE, {QStringLiteral("g_counter"), QLatin1String(c.sRate)});
    EXPECT_EQ(Rate(QStringLiteral("g_counter")), c.Expected) << c.sRate;
    EXPECT_EQ(ACTION_GetResult(ID_EDIT_REFRESH_RATE) == -1, c.Reported) << c.sRate;
    if (c.Reported) {
      EXPECT_EQ(ACTION_GetErrorText(ID_EDIT_REFRESH_RATE), InvalidParam(QLatin1String(c.sRate)));
    }
    const QString sExpected = c.Expected == 0 ? QStringLiteral("Off") : QString::number(c.Expected) + QStringLiteral(" Hz");
    EXPECT_EQ(Text(QStringLiteral("g_counter"), SYMCOL_REFRESH), sExpected) << c.sRate;
  }
  // A symbol that names no row reports and changes nothing.
  SYMWIN_PerformCommand(ID_EDIT_REFRESH_RATE, {QStringLiteral("g_count"), QStringLiteral("5")});
  // g_count is a prefix of g_counter, so a lookup by prefix would wrongly find the row and set it
  // to 5. The message quotes the symbol, since that is the argument that failed, not the rate.
  EXPECT_EQ(ACTION_GetErrorText(ID_EDIT_REFRESH_RATE), InvalidParam(QStringLiteral("g_count")));
  EXPECT_EQ(Rate(QStringLiteral("g_counter")), 0);
  SYMWIN_PerformCommand(ID_EDIT_MEM_ZONE, {QStringLiteral("g_count"), QStringLiteral("AHB-AP")});
  EXPECT_EQ(ACTION_GetErrorText(ID_EDIT_MEM_ZONE), InvalidParam(QStringLiteral("g_count")));
  EXPECT_TRUE(Watch->GetWatchModel()->data(Row(QStringLiteral("g_counter")), ITEM_ROLE_MEM_ZONE).toString().isEmpty());
  // A zone is stored as given and shown after the type.
  const QString sType = Text(QStringLiteral("g_counter"), SYMCOL_TYPE);
  SYMWIN_PerformCommand(ID_EDIT_MEM_ZONE, {QStringLiteral("g_counter"), QStringLiteral("Default")});
  EXPECT_EQ(Text(QStringLiteral("g_counter"), SYMCOL_TYPE), sType + QStringLiteral(" via Default"));
  // Passing QString() as the zone removes the suffix again, leaving the plain type text.
  SYMWIN_PerformCommand(ID_EDIT_MEM_ZONE, {QStringLiteral("g_counter"), QString()});
  EXPECT_EQ(Text(QStringLiteral("g_counter"), SYMCOL_TYPE), sType);
}

// The steps build on each other: halted, resumed, 5 Hz, 1 Hz, scrolled out of view, halted again.
// The recorder is not cleared after the resume, so its counts cover the whole run.
TEST_F(WatchLiveOnDevice, ARatedCounterFollowsTheRunningTarget) {
  CDevice* pDevice = Values.Session.pDevice;
  ASSERT_TRUE(Watch->TestFlag(WF_LIVE_ACCESS));  // the emulated probe reads in the background
  EXPECT_TRUE(Watch->IsRefreshColumnAvailable());
  ASSERT_TRUE(Watch->AddSymbol(QStringLiteral("g_counter")));
  PumpFor(50);
  Watch->SetItemRefreshRate(Row(QStringLiteral("g_counter")), 5);
  // Having a rated row is enough to require background access, even while the target is halted and
  // the timer stands still.
  EXPECT_TRUE(Watch->IsBackgrMemAccRequired());
  PumpFor(200);
  EXPECT_FALSE(Watch->GetLiveTimer()->isActive());  // halted: nothing to follow

  // After the resume the timer settles once (100 ms) and reads nothing at that tick.
  Values.Session.Rec.Clear();
  // With the recorder just cleared, ResumeDone can only come from this resume, and a HaltDone
  // count of 0 later means no halt was recorded since.
  ASSERT_EQ(pDevice->ContinueAsync(GO_USER), 0);
  ASSERT_TRUE(PumpUntil([&] { return Values.Session.Rec.Count("ResumeDone") > 0; }));
  EXPECT_TRUE(Watch->GetLiveTimer()->isActive());
  EXPECT_EQ(Watch->GetLiveTimer()->interval(), 100);
  Watch->GetSymbolsModel()->ResetReadCounter();
  // Called directly, with no event loop run since the timer was checked, so the timer's own tick
  // can't come in between. It switches the interval from 100 to 50 ms, and a 5 Hz period of 200 ms
  // is then four ticks.
  Watch->OnLiveUpdateTimerTimeout();  // the settling tick, as the timer gives it
  EXPECT_EQ(Watch->GetSymbolsModel()->GetNumReadsPosted(), 0);
  EXPECT_TRUE(Watch->GetLiveTimer()->isActive());
  EXPECT_EQ(Watch->GetLiveTimer()->interval(), 50);

  const U64 Cycles0 = VEZOVUZE_GetCycleCount();
  int Reads = 0;
  int NewValues = 0;
  Watch_For(2000, &Reads, &NewValues);
  // 5 Hz: one read each 200 ms (about 10 in two seconds); each brings a new count.
  EXPECT_GE(Reads, 6);
  // 2000 ms / 200 ms is 10, plus one for a read at the edge of the window. The lower bound of 6
  // leaves room for a slow host.
  EXPECT_LE(Reads, 11);
  // Reads are counted when posted, so one posted just before the end may not have delivered its
  // value. Ten reads need at least eight new values.
  EXPECT_GE(NewValues, Reads - 2);
  // The cycle count must have grown and no halt been recorded, which shows that the values were
  // read from a running target.
  EXPECT_GT(VEZOVUZE_GetCycleCount(), Cycles0);
  EXPECT_EQ(Values.Session.Rec.Count("HaltDone"), 0);
  std::printf("5 Hz: %d reads, %d new values in 2 s\n", Reads, NewValues);

  SYMWIN_PerformCommand(ID_EDIT_REFRESH_RATE, {QStringLiteral("g_counter"), QStringLiteral("1")});
  Watch_For(2200, &Reads, &NewValues);
  // In 2.2 s at 1 Hz two reads are due, and the bounds allow one either way. New values are
  // printed here but not checked.
  EXPECT_GE(Reads, 1);
  EXPECT_LE(Reads, 3);
  std::printf("1 Hz: %d reads, %d new values in 2.2 s\n", Reads, NewValues);
  EXPECT_EQ(Values.Session.Rec.Count("HaltDone"), 0);

  // No rated row in view: the timer stops at its next tick.
  for (int i = 0; i < 40; ++i) Watch->AddSymbol(QStringLiteral("g_result"));
  // The 40 unrated rows don't fit in a window 300 pixels high, so scrolling down takes g_counter
  // out of view. It keeps its rate, but HasRefreshingItems no longer counts it.
  Watch->ScrollToBottom();
  // Longer than both timer intervals seen above, so at least one tick has a chance to notice the
  // change.
  PumpFor(150);
  EXPECT_FALSE(Watch->HasRefreshingItems());
  EXPECT_FALSE(Watch->GetLiveTimer()->isActive());
  Watch->ScrollToTop();
  // A stopped timer has no tick of its own to notice that the rated row is back, so its state is
  // worked out again explicitly.
  Watch->UpdateLiveTimerState();
  EXPECT_TRUE(Watch->GetLiveTimer()->isActive());

  // A halt stops it too.
  ASSERT_EQ(pDevice->HaltAsync(), 0);
  ASSERT_TRUE(PumpUntil([&] { return Values.Session.Rec.Count("HaltDone") > 0; }));
  PumpFor(150);
  EXPECT_FALSE(Watch->GetLiveTimer()->isActive());
}

// ---- The session file ----

TEST_F(WatchLiveOnDevice, RowsWriteTheirSessionLines) {
  Watch->AddSymbol(QStringLiteral("g_counter"));
  Watch->AddSymbol(QStringLiteral("g_result"));
  Watch->AddSymbol(QStringLiteral("g_counter == 3 || g_result >= 1, 2"));
  CWatchDataModel* m = Watch->GetWatchModel();
  Watch->SetItemRefreshRate(m->index(0, 0), 5);
  m->setData(m->index(1, 0), 16, ITEM_ROLE_DISPLAY_FORMAT);
  m->setData(m->index(1, 0), QStringLiteral("AHB-AP"), ITEM_ROLE_MEM_ZONE);
  const QStringList Lines = Watch->BuildWatchLines();
  // Settings a row doesn't have are left out of its line. Format 16 is written by name as
  // DISPLAY_FORMAT_HEX and parsed back to 16 below.
  EXPECT_EQ(Lines, QStringList({QStringLiteral("WatchedExpression=\"g_counter\", RefreshRate=5"),
                                QStringLiteral("WatchedExpression=\"g_result\", DisplayFormat=DISPLAY_FORMAT_HEX, "
                                               "MemoryZone=\"AHB-AP\""),
                                QStringLiteral("WatchedExpression=\"g_counter == 3 || g_result >= 1, 2\"")}));
  // Read back, the texts with commas and equals signs stay whole.
  USER_FILE_LINES File;
  File.lines = Lines;
  const QList<USERFILE_EXPRESSION> Back = CWatchWindow::ParseWatchLines(File);
  ASSERT_EQ(Back.size(), 3);
  // The expression itself contains ", " and "==", so splitting the line at commas without regard
  // to the quotes would cut it off before the 2.
  EXPECT_EQ(Back[2].Expression, QStringLiteral("g_counter == 3 || g_result >= 1, 2"));
  EXPECT_EQ(Back[0].RefreshRate, 5u);
  EXPECT_EQ(Back[1].DisplayFormat, 16);
  EXPECT_EQ(Back[1].MemoryZone, QStringLiteral("AHB-AP"));
}

TEST_F(WatchLiveOnDevice, RestoringKeepsOwnSettingsAndLogsNoWarnings) {
  // A row that the project script already added, with a rate of its own.
  Watch->AddSymbol(QStringLiteral("g_counter"));
  CWatchDataModel* m = Watch->GetWatchModel();
  Watch->SetItemRefreshRate(m->index(0, 0), 1);
  USER_FILE_LINES File;
  // g_counter matches the row already there and is merged into it, while the two g_result lines
  // become two separate rows. The OpenWindow line adds no row. Expressions that can't be resolved
  // still get rows, so six rows are expected.
  File.lines = QStringList{
      QStringLiteral("OpenWindow=\"Source\", x=1"),
      QStringLiteral("WatchedExpression=\"g_counter\", RefreshRate=5, DisplayFormat=DISPLAY_FORMAT_HEX"),
      QStringLiteral("WatchedExpression=\"g_result\", RefreshRate=3, DisplayFormat=16, MemoryZone=\"Z\""),
      QStringLiteral("WatchedExpression=\"g_result\", RefreshRate=Adaptive"),
      QStringLiteral("WatchedExpression=\"g_points\", RefreshRate=fast"),
      QStringLiteral("WatchedExpression=\"no_such_thing + 1\""),
      QStringLiteral("WatchedExpression=\"g_counter == 3, 1\", RefreshRate=2 Hz"),
  };
  {
    // The inner scope ends this capture before the second one below, so the two log checks stay
    // separate.
    CLogCapture Log;
    Watch->RestoreUserSettings(File);
    EXPECT_FALSE(Log.Has("cannot be watched"));
  }
  EXPECT_EQ(Watch->GetExpressionTexts(),
            QStringList({QStringLiteral("g_counter"), QStringLiteral("g_result"), QStringLiteral("g_result"),
                         QStringLiteral("g_points"), QStringLiteral("no_such_thing + 1"),
                         QStringLiteral("g_counter == 3, 1")}));
  // Hides the fixture's Rate on purpose of position: g_result is listed twice, so a lookup by text
  // couldn't address both rows.
  auto Rate = [&](int r) { return m->data(m->index(r, 0), ITEM_ROLE_REFRESH_RATE).toInt(); };
  EXPECT_EQ(Rate(0), 1);  // its own rate wins; the format it had not comes from the file
  EXPECT_EQ(m->data(m->index(0, 0), ITEM_ROLE_DISPLAY_FORMAT).toInt(), 16);
  // The file's rate goes through the same rounding as the command's, so 3 becomes 2. "Adaptive" on
  // the next row is restored as 5.
  EXPECT_EQ(Rate(1), 2);
  EXPECT_EQ(m->data(m->index(1, 0), ITEM_ROLE_MEM_ZONE).toString(), QStringLiteral("Z"));
  EXPECT_EQ(Rate(2), 5);
  // The unreadable rate "fast" leaves the rate unset. Rate(3) would give 0 here and could not show
  // that.
  EXPECT_FALSE(m->data(m->index(3, 0), ITEM_ROLE_REFRESH_RATE).isValid());
  EXPECT_EQ(Rate(5), 2);
  // Outside a restore the same expression is reported as not watchable.
  CLogCapture Log;
  Watch->AddSymbol(QStringLiteral("g_points"));
  EXPECT_TRUE(Log.Has("cannot be watched"));
}

TEST_F(WatchLiveOnDevice, ExcludedExpressionsWriteBackTheLinesRead) {
  USER_FILE_LINES File;
  const QStringList Read = {QStringLiteral("WatchedExpression=\"g_counter\", RefreshRate=5"),
                            QStringLiteral("WatchedExpression=\"g_result\"")};
  File.lines = Read;
  Watch->RestoreUserSettings(File);
  // From here the list differs from the file in both directions, one row gone and one new, so the
  // output tells which of the two was written.
  Watch->RemoveSymbol(QStringLiteral("g_result"), false);
  Watch->AddSymbol(QStringLiteral("g_int"));
  const I64 Saved = SYSVAR_GetValue(&SysVarTable[PREF_SESSION_SAVE_FLAGS]);
  // With this flag set, the save repeats the expression lines of the File passed in instead of
  // listing the current rows. The preference is global, so it is put back before the result is
  // checked.
  SYSVAR_SetValue(&SysVarTable[PREF_SESSION_SAVE_FLAGS], DISABLE_SAVE_EXPRESSIONS, false);
  QStringList Written = Watch->GetUserSettingsLine(File).split(QLatin1Char('\n'));
  SYSVAR_SetValue(&SysVarTable[PREF_SESSION_SAVE_FLAGS], Saved, false);
  // The window's settings text may hold other lines too, and only the expression lines are
  // compared.
  Written.removeIf([](const QString& s) { return !s.startsWith(QLatin1String("WatchedExpression")); });
  EXPECT_EQ(Written, Read);
  // Saved normally, the lines follow the list.
  Written = Watch->GetUserSettingsLine(File).split(QLatin1Char('\n'));
  Written.removeIf([](const QString& s) { return !s.startsWith(QLatin1String("WatchedExpression")); });
  EXPECT_EQ(Written, QStringList({QStringLiteral("WatchedExpression=\"g_counter\", RefreshRate=5"),
                                  QStringLiteral("WatchedExpression=\"g_int\"")}));
}

// ---- Quick Watch ----

TEST_F(WatchLiveOnDevice, QuickWatchShowsOneExpressionAndKeepsItsHistory) {
  const QStringList Groups = {QStringLiteral("AppData"), QStringLiteral("QuickWatchDialog")};
  QStringList Many;
  for (int i = 0; i < 150; ++i) Many << QStringLiteral("g_result + %1").arg(i);
  // Stores more entries than the dialog keeps: of these 150, the box loads 100.
  SetSettingValue(Groups, QStringLiteral("Expressions"), Many);
  {
    CQuickWatchDialog Dialog(nullptr);
    EXPECT_EQ(Dialog.GetExpressionBox()->count(), 100);
    Dialog.show();
    PumpFor(50);
    Dialog.SetExpression(QStringLiteral("g_counter"));
    PumpFor(100);
    CWatchWindow* w = Dialog.GetWatchWindow();
    EXPECT_EQ(w->GetWatchModel()->rowCount(), 1);  // no entry row
    EXPECT_EQ(w->GetExpressionTexts(), QStringList({QStringLiteral("g_counter")}));
    EXPECT_TRUE(w->GetHeader()->isSectionHidden(SYMCOL_REFRESH));
    EXPECT_FALSE(w->GetWatchModel()->flags(w->GetWatchModel()->index(0, 0)) & Qt::ItemIsEditable);
    EXPECT_EQ(Dialog.GetExpressionBox()->currentText(), QStringLiteral("g_counter"));
    // An expression the history holds is selected, not added again.
    Dialog.SetExpression(QStringLiteral("g_result + 3"));
    // The index equals the position in the stored list, so showing g_counter before has not pushed
    // the entries down.
    EXPECT_EQ(Dialog.GetExpressionBox()->currentIndex(), 3);
    // Makes g_counter the last expression shown before the dialog is destroyed at the end of the
    // scope. The next dialog must then offer it first.
    Dialog.SetExpression(QStringLiteral("g_counter"));
  }
  CQuickWatchDialog Again(nullptr);
  EXPECT_EQ(Again.GetExpressionBox()->itemText(0), QStringLiteral("g_counter"));
  EXPECT_EQ(Again.GetExpressionBox()->currentText(), QStringLiteral("g_counter"));
  // The 100 loaded entries plus g_counter would make 101, so the limit has to hold on saving as
  // well as on loading.
  EXPECT_LE(GetSettingValue(Groups, QStringLiteral("Expressions")).toStringList().size(), 100);
}
