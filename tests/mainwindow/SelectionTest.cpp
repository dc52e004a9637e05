// Selections made in a debug window fill the stored arguments of the context commands,
// through the wiring the main window makes at its first show.

#include <initializer_list>

#include <QMutexLocker>

#include "base/NumberFormat.h"
#include "commands/ActionRegistry.h"
#include "debuginfo/SymbolAddresses.h"
#include "debuginfo/SymbolDatabase.h"
#include "debuginfo/SymbolLookup.h"
#include "debuginfo/SymbolScopes.h"
#include "debuginfo/SymbolSrcLocs.h"
#include "gui/Theme.h"
#include "mainwindow/WindowActionIds.h"
#include "MainWindowFixture.h"

using namespace MainWindowTesting;
using namespace MainWindowIds;

namespace {

QStringList Args(int Id) { return ACTION_GetArgs(Id); }

// Each test begins with the symbols of the "basic" program loaded and the argument lists of the
// commands under test empty, so what a test reads back comes from the signals it emits itself.
class SelectionTest : public MainWindowTest {
protected:
  void SetUp() override {
    MainWindowTest::SetUp();
    QMutexLocker Hold(CDevice::GetInstance()->GetDeviceMutex());
    // Zero means the program was opened. On another result the fatal assertion leaves SetUp, and
    // GoogleTest skips the test body but still runs TearDown, so ELFWRAP_Close is also reached
    // after a failed open.
    ASSERT_EQ(ELFWRAP_Open(TestSupport::ProgramPath("basic", "cm3", "O0", 5)), 0);
    // The element type is spelled out because a plain braced list must deduce one type from its
    // elements, which fails when the ids come from different enumerations.
    for (int Id : std::initializer_list<int>{ID_SHOW_SOURCE, ID_SHOW_DISASSEMBLY, ID_SHOW_CALL_GRAPH, ID_SHOW_DATA, ID_SHOW_MEMORY_MAP,
                   ID_WATCH_ADD, ID_WATCH_QUICK, ID_DATA_GRAPH_ADD}) {
      // The arguments are kept per command id in the action registry, outside the fixture, so
      // leftovers from an earlier test could otherwise satisfy an expectation.
      ACTION_ClearArgs(Id);
    }
  }
  void TearDown() override {
    {
      // The inner block releases the device mutex before the base class tears down; the lock
      // covers just the closing of the symbols.
      QMutexLocker Hold(CDevice::GetInstance()->GetDeviceMutex());
      ELFWRAP_Close();
    }
    MainWindowTest::TearDown();
  }
  // A debug window that announces the selections.
  CWindow* Sender() { return m_pMain->GetDisassemblyWindow(); }
};

}  // namespace

TEST_F(SelectionTest, SourceLocationFillsSourceDisassemblyAndCallGraph) {
  const ELF_SYM_HANDLE hMain = FindFunc("main");
  const CSrcLoc Main = ELFWRAP_GetFuncSrcLoc(hMain);
  ASSERT_TRUE(Main.IsValid());
  const QString sMain = Main.ToString();
  emit Sender()->SrcLocSelected(Main, 0);
  EXPECT_EQ(Args(ID_SHOW_SOURCE), QStringList{sMain});
  EXPECT_EQ(Args(ID_SHOW_DISASSEMBLY), QStringList{sMain});
  // The line after a function's first one names the function whose code begins there.
  emit Sender()->SrcLocSelected(CSrcLoc{Main.File, Main.Line + 1, 0, 0}, 0);
  EXPECT_EQ(Args(ID_SHOW_CALL_GRAPH), QStringList{"main"});
  // Puts main's own location back, so that the check of Show.Disassembly after the next signal
  // compares with sMain and not with what the selection of the following line stored.
  emit Sender()->SrcLocSelected(Main, 0);

  // Type 1 keeps Show.Disassembly even on a line with code; a line without code sets
  // Show.Source alone.
  const CSrcLoc Comment{Main.File, 1, 0, 0};
  emit Sender()->SrcLocSelected(Comment, 1);
  EXPECT_EQ(Args(ID_SHOW_SOURCE), QStringList{Comment.ToString()});
  EXPECT_EQ(Args(ID_SHOW_DISASSEMBLY), QStringList{sMain});
  EXPECT_TRUE(Args(ID_SHOW_CALL_GRAPH).isEmpty());
  // The same location with type 0 now empties Show.Disassembly, which shows that the type, not the
  // line, kept the value before.
  emit Sender()->SrcLocSelected(Comment, 0);
  EXPECT_TRUE(Args(ID_SHOW_DISASSEMBLY).isEmpty());

  // Line 0 and the file numbers 0 and -1 only clear.
  for (const CSrcLoc& Bad : {CSrcLoc{Main.File, 0, 0, 0}, CSrcLoc{0, Main.Line, 0, 0},
                             CSrcLoc{0xFFFFFFFFu, Main.Line, 0, 0}}) {
    // Every round first fills the commands with a valid location; without this the second and
    // third rounds would find the lists already empty and prove nothing.
    emit Sender()->SrcLocSelected(Main, 0);
    emit Sender()->SrcLocSelected(Bad, 0);
    EXPECT_TRUE(Args(ID_SHOW_SOURCE).isEmpty());
    EXPECT_TRUE(Args(ID_SHOW_DISASSEMBLY).isEmpty());
    EXPECT_TRUE(Args(ID_SHOW_CALL_GRAPH).isEmpty());
  }
}

TEST_F(SelectionTest, FunctionFillsItsNameAddressAndForAnInlinedCopyItsCallSite) {
  const ELF_SYM_HANDLE hAdd = FindFunc("Add");
  emit Sender()->FuncSelected(hAdd);
  EXPECT_EQ(Args(ID_SHOW_SOURCE), QStringList{"Add"});
  EXPECT_EQ(Args(ID_SHOW_CALL_GRAPH), QStringList{"Add"});
  EXPECT_EQ(Args(ID_SHOW_MEMORY_MAP), QStringList{"Add"});
  // The disassembly command gets the function's address as hexadecimal text, where the other three
  // get its name.
  EXPECT_EQ(Args(ID_SHOW_DISASSEMBLY), QStringList{TEXT_FormatHex(ELFWRAP_GetSymAddr(hAdd, false), 8)});

  const ELF_SYM_LIST Copies = ELFWRAP_GetInlineInstances(FindFunc("Square"));
  // Calling first() on an empty list is undefined, so the test must stop here if the program holds
  // no inlined copy of Square.
  ASSERT_FALSE(Copies.isEmpty());
  const CSrcLoc CallSite = ELFWRAP_GetInlineCallSrcLoc(Copies.first());
  ASSERT_TRUE(CallSite.IsValid());
  emit Sender()->FuncSelected(Copies.first());
  // For an inlined copy the source command leads to the line of the call, while the call graph and
  // the memory map still use the function's name.
  EXPECT_EQ(Args(ID_SHOW_SOURCE), QStringList{CallSite.ToString()});
  EXPECT_EQ(Args(ID_SHOW_CALL_GRAPH), QStringList{"Square"});
  EXPECT_EQ(Args(ID_SHOW_MEMORY_MAP), QStringList{"Square"});
}

TEST_F(SelectionTest, InstructionFillsAddressSizeAndFunction) {
  const U64 Addr = ELFWRAP_GetSymAddr(FindFunc("Multiply"), false);
  emit Sender()->InstSelected(Addr);
  const QString sAddr = TEXT_FormatHex(Addr, 8);
  EXPECT_EQ(Args(ID_SHOW_DISASSEMBLY), QStringList{sAddr});
  EXPECT_EQ(Args(ID_SHOW_SOURCE), QStringList{sAddr});
  EXPECT_EQ(Args(ID_SHOW_CALL_GRAPH), QStringList{"Multiply"});
  // Fatal on purpose: at(1) below needs a second element.
  ASSERT_EQ(Args(ID_SHOW_DATA).size(), 2);
  EXPECT_EQ(Args(ID_SHOW_DATA).first(), sAddr);
  // The second argument is the instruction's size. Thumb instructions take 2 or 4 bytes, so the
  // test accepts any positive number; text that is no decimal number converts to 0 and fails.
  EXPECT_GT(Args(ID_SHOW_DATA).at(1).toInt(), 0);
  EXPECT_EQ(Args(ID_SHOW_MEMORY_MAP), Args(ID_SHOW_DATA));

  // The previous signal has filled all five commands, so the empty lists below can only come from
  // this address, which has all 64 bits set.
  emit Sender()->InstSelected(~0ULL);
  for (int Id : {ID_SHOW_DISASSEMBLY, ID_SHOW_SOURCE, ID_SHOW_DATA, ID_SHOW_MEMORY_MAP, ID_SHOW_CALL_GRAPH}) {
    EXPECT_TRUE(Args(Id).isEmpty()) << Id;
  }
}

TEST_F(SelectionTest, SymbolAddressFillsDataAndWatchCommandsAndAnUnknownOneKeepsTheWatches) {
  const ELF_SYM_LIST Counters = ELFWRAP_FindSymsByName("g_counter", true, false, false, false, false);
  ASSERT_FALSE(Counters.isEmpty());
  const U64 Addr = ELFWRAP_GetSymAddr(Counters.first(), false);
  emit Sender()->SymbolSelected(Addr);
  // The second argument, a size for an instruction, is empty for a symbol. The parentheses keep
  // the macro from splitting its arguments at the comma inside the braces.
  EXPECT_EQ(Args(ID_SHOW_DATA), (QStringList{"g_counter", ""}));
  EXPECT_EQ(Args(ID_SHOW_MEMORY_MAP), (QStringList{"g_counter", ""}));
  // DataGraph.Add belongs to the data graph window, which holds no actions yet.
  for (int Id : std::initializer_list<int>{ID_WATCH_ADD, ID_WATCH_QUICK, ID_SHOW_SOURCE}) {
    EXPECT_EQ(Args(Id), QStringList{"g_counter"}) << Id;
  }
  // Stores a value first, so that finding Show.Disassembly empty below proves that the unknown
  // address cleared it.
  ACTION_SetArgValues(ID_SHOW_DISASSEMBLY, "100");
  emit Sender()->SymbolSelected(0xFFFFFFF0u);
  for (int Id : {ID_SHOW_DATA, ID_SHOW_MEMORY_MAP, ID_SHOW_SOURCE, ID_SHOW_DISASSEMBLY}) {
    EXPECT_TRUE(Args(Id).isEmpty()) << Id;
  }
  // The watch commands still hold the name from the first selection, unlike the Show commands.
  for (int Id : {ID_WATCH_ADD, ID_WATCH_QUICK}) {
    EXPECT_EQ(Args(Id), QStringList{"g_counter"}) << Id;
  }
}

TEST_F(SelectionTest, BacktraceSelectionIsAnnouncedOnceAndSetsTheModeFlag) {
  QSignalSpy Changed(m_pMain, &CWindow::BacktraceSelectionChanged);
  emit Sender()->BacktraceSelected(0);
  // Repeating index 0 changes nothing, so the count stays at 1; the later -1 is a real change and
  // brings it to 2.
  emit Sender()->BacktraceSelected(0);
  EXPECT_EQ(Changed.count(), 1);
  EXPECT_EQ(MAINWIN_GetSelectedBacktrace(), 0);
  // Index 0 counts as a selection, so the flag cannot be derived by testing the index for nonzero;
  // -1 is what turns it off.
  EXPECT_TRUE(GUI_IsBacktraceSelected());
  emit Sender()->BacktraceSelected(-1);
  EXPECT_EQ(Changed.count(), 2);
  EXPECT_FALSE(GUI_IsBacktraceSelected());
}
