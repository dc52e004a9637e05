// The Registers window without a target: columns, refresh-rate box, session
// settings, title, the register services by name, and the group filter
// (proxy and dialog) on description files written by the tests.

#include <gtest/gtest.h>

#include <QComboBox>
#include <QDialogButtonBox>
#include <QPushButton>
#include <QHeaderView>
#include <QListWidget>
#include <QMainWindow>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QTreeView>

#include <memory>

#include "RegisterTestSupport.h"
#include "SvdTestFiles.h"
#include "base/Log.h"
#include "gui/DockWindow.h"
#include "gui/TableFixture.h"
#include "gui/WindowDevice.h"
#include "views/registers/RegisterFilterDialog.h"
#include "views/registers/RegisterProxyModel.h"
#include "views/registers/RegisterSelectionDialog.h"
#include "views/registers/RegisterWindow.h"
#include "views/registers/RegistersDataModel.h"

using namespace RegTest;

namespace {


// Four registers with the sparse probe indexes 0, 13, 15 and 33, split over two groups, so the
// tests can tell an index from a position in the list. They expect exactly these numbers, so a
// register added here changes the expected index lists, and a new group changes the filter entries
// as well.
const char* const CPU_FILE = R"(<?xml version="1.0"?>
<cpu><name>Test</name><groups>
  <group><name>Core</name><size>32</size><registers>
    <register><name>R0</name><index>0</index></register>
    <register><name>SP</name><aliasName>R13</aliasName><index>13</index></register>
    <register><name>PC</name><index>15</index></register>
  </registers></group>
  <group><name>FPU</name><size>32</size><registers>
    <register><name>S0</name><index>33</index></register>
  </registers></group>
</groups></cpu>)";

// Peripherals A and B in group G, C alone, D and E in group H; P has
// registers in two separate blocks.
const char* const DEVICE_FILE = R"(<?xml version="1.0"?>
<device><name>Dev</name><size>32</size><peripherals>
  <peripheral><name>A</name><groupName>G</groupName><baseAddress>0x40000000</baseAddress><registers>
    <register><name>A_CTRL</name><addressOffset>0</addressOffset></register></registers></peripheral>
  <peripheral><name>B</name><groupName>G</groupName><baseAddress>0x40001000</baseAddress><registers>
    <register><name>B_CTRL</name><addressOffset>0</addressOffset></register></registers></peripheral>
  <peripheral><name>C</name><baseAddress>0x40002000</baseAddress><registers>
    <register><name>C_CTRL</name><addressOffset>0</addressOffset></register>
    <register><name>C_NIBBLE</name><addressOffset>4</addressOffset><size>4</size></register></registers></peripheral>
  <peripheral><name>D</name><groupName>H</groupName><baseAddress>0x40003000</baseAddress><registers>
    <register><name>D_CTRL</name><addressOffset>0</addressOffset></register></registers></peripheral>
  <peripheral><name>E</name><groupName>H</groupName><baseAddress>0x40004000</baseAddress><registers>
    <register><name>E_CTRL</name><addressOffset>0</addressOffset></register></registers></peripheral>
  <peripheral><name>P</name><baseAddress>0x50000000</baseAddress><registers>
    <register><name>P_LO</name><addressOffset>0</addressOffset></register>
    <register><name>P_LO2</name><addressOffset>4</addressOffset></register>
    <register><name>P_HI</name><addressOffset>0x100</addressOffset></register></registers></peripheral>
</peripherals></device>)";

// A main window holding register windows in numbered docks.
struct CRegWindows {
  // The central widget gets the main window as parent and is deleted with it.
  CRegWindows() {
    Main = std::make_unique<QMainWindow>();
    Main->resize(800, 900);
    Main->setCentralWidget(new QWidget(Main.get()));
  }
  // The dock's number comes from the count of windows added so far, so the first is "Registers 1"
  // and the second "Registers 2". The tests match windows by these names. The list does not shrink
  // when a test deletes a window, so a number is not given out twice.
  CRegisterWindow* Add() {
    auto* pDock = new CDockWindow(Main.get());
    pDock->setObjectName(QStringLiteral("Registers %1").arg(Windows.size() + 1));
    auto* w = new CRegisterWindow(pDock);
    pDock->setWidget(w);
    Main->addDockWidget(Qt::LeftDockWidgetArea, pDock);
    // Connected before the main window is first shown for window 1, so that the window hears of
    // its dock becoming visible.
    QObject::connect(pDock, &QDockWidget::visibilityChanged, w, &CWindow::VisibilityChanged);
    Windows << w;
    return w;
  }
  // Owns the docks and through them the register windows; the list below holds plain pointers into
  // that tree.
  std::unique_ptr<QMainWindow> Main;
  QList<CRegisterWindow*> Windows;
};

// Each test starts with one shown, empty window on an unconnected fake device. Tests that need
// registers call Load() themselves, which lets others check the state before a description file is
// set.
class RegisterWindowTest : public ::testing::Test {
protected:
  void SetUp() override {
    m_Device.Connected = false;
    // The device is installed before the first window is built, so the window meets an unconnected
    // device from its construction on.
    WINDOW_SetDevice(&m_Device);
    w = m_Windows.Add();
    m_Windows.Main->show();
    // A failure here is fatal in SetUp, so googletest does not run the test body on a window that
    // never appeared.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(m_Windows.Main.get()));
  }
  // Runs before the fixture's members are destroyed, so the windows go away when no device is set
  // any more and the pointer to m_Device does not outlive it.
  void TearDown() override { WINDOW_SetDevice(nullptr); }
  void Load() {
    // The CPU file supplies the "CPU" top-level group and the device file "Peripherals". Setting
    // the files changes the model only; the signal after it tells the window that its content is
    // new.
    w->GetRegModel()->SetSvdFiles({SVDTEST_WriteFile(m_Dir, QStringLiteral("Cpu.svd"), CPU_FILE),
                                   SVDTEST_WriteFile(m_Dir, QStringLiteral("Dev.svd"), DEVICE_FILE)});
    emit w->ContentChanged();
  }
  QString FullName(const QString& sName) const {
    // The filter and the selection store full names, so expected lists are built through the model
    // instead of spelling paths out. An unknown name gives an invalid index and thus an empty
    // string, not a failure at this point.
    return w->GetRegModel()->GetModelIndex(sName, Qt::CaseSensitive).data(ITEM_ROLE_FULL_NAME).toString();
  }
  // The texts of the dialog's entries, "-" for a separator.
  static QStringList Entries(const CRegisterFilterDialog& d) {
    QStringList Out;
    for (int r = 0; r < d.GetList()->count(); ++r) {
      const QListWidgetItem* p = d.GetList()->item(r);
      // A separator is recognised by having no item flags at all, since its text would not tell it
      // apart.
      Out << (p->flags() == Qt::NoItemFlags ? QStringLiteral("-") : p->text());
    }
    return Out;
  }
  static Qt::CheckState StateOf(const CRegisterFilterDialog& d, const QString& sText) {
    const QList<QListWidgetItem*> l = d.GetList()->findItems(sText, Qt::MatchExactly);
    // Without a matching entry the result is -1, which equals none of the Qt check states, so a
    // comparison with a real state fails instead of passing by accident.
    return l.isEmpty() ? Qt::CheckState(-1) : l.first()->checkState();
  }

  QTemporaryDir m_Dir;
  // Declared before m_Windows and therefore destroyed after it: members go in reverse order, and
  // the windows may still be alive when TearDown has finished.
  TableTest::CFakeDevice m_Device;
  CRegWindows m_Windows;
  CRegisterWindow* w = nullptr;
};

// The header is walked in visual order and mapped back to logical columns, because the two differ:
// "Auto" is shown first but is logical column 1. The isSectionHidden() calls take logical numbers.
TEST_F(RegisterWindowTest, ColumnsAndRefreshRateBox) {
  QHeaderView* h = w->GetView()->header();
  QStringList Visual;
  for (int v = 0; v < h->count(); ++v) {
    Visual << w->GetRegModel()->headerData(h->logicalIndex(v), Qt::Horizontal).toString();
  }
  EXPECT_EQ(Visual, (QStringList{"Auto", "Name", "Value", "Address", "Description"}));
  EXPECT_TRUE(h->isSectionHidden(3));
  EXPECT_TRUE(h->isSectionHidden(1));  // no connection with background access
  QStringList Items;
  for (int i = 0; i < w->GetRefreshCombo()->count(); ++i) Items << w->GetRefreshCombo()->itemText(i);
  EXPECT_EQ(Items, (QStringList{" off", " 1 Hz", " 2 Hz", " 5 Hz"}));
  EXPECT_EQ(w->GetRefreshCombo()->currentText(), " 1 Hz");
  EXPECT_EQ(w->GetRefreshRate(), 1);
  // A single-shot timer fires once per start, so the periodic reading is a chain in which each
  // round has to start the next one.
  EXPECT_TRUE(w->GetPeriodicTimer()->isSingleShot());
}

TEST_F(RegisterWindowTest, SessionSettingsComeBack) {
  // One setting as read from a session, the box entry it must select and the text written back.
  struct RATE_CASE {
    const char* sValue;
    const char* sEntry;
    const char* sWritten;
  };
  // Only rates offered in the box are taken: 3 and x both end as " off" and are written as 0. The
  // order matters: each case expects another entry than the one before it, starting from the
  // default " 1 Hz", so a setting that was ignored would show.
  for (const RATE_CASE& c : {RATE_CASE{"5", " 5 Hz", "5"}, RATE_CASE{"2", " 2 Hz", "2"}, RATE_CASE{"3", " off", "0"},
                             RATE_CASE{"1", " 1 Hz", "1"}, RATE_CASE{"x", " off", "0"}}) {
    // The result is 1 for the rates that fall back to off as well.
    EXPECT_EQ(w->ApplyUserSettings(QStringLiteral("RefreshRate=") + QLatin1String(c.sValue)), 1);
    EXPECT_EQ(w->GetRefreshCombo()->currentText(), QLatin1String(c.sEntry)) << c.sValue;
    EXPECT_EQ(w->GetUserSettingValueStr(USER_SETTING_REFRESH_RATE), QLatin1String(c.sWritten)) << c.sValue;
  }
  EXPECT_EQ(w->GetUserSettingValueStr(USER_SETTING_FILTERED_ITEMS), "[]");
  Load();
  w->ApplyUserSettings(QStringLiteral("FilteredItems=[a;b]"));
  // The list is kept as text: a and b are not full names of anything in the loaded files, yet they
  // are stored and written back unchanged.
  EXPECT_EQ(w->GetRegProxy()->GetFilteredItems(), (QStringList{"a", "b"}));
  EXPECT_EQ(w->GetUserSettingValueStr(USER_SETTING_FILTERED_ITEMS), "[a;b]");
  // Brackets go from the whole text; empty parts are dropped.
  w->ApplyUserSettings(QStringLiteral("FilteredItems=[x[1];;y]"));
  // Taking out all brackets leaves x1;;y, which splits at the semicolons into x1, an empty part
  // and y.
  EXPECT_EQ(w->GetRegProxy()->GetFilteredItems(), (QStringList{"x1", "y"}));
  w->ApplyUserSettings(QStringLiteral("FilteredItems=[]"));
  EXPECT_TRUE(w->GetRegProxy()->GetFilteredItems().isEmpty());
  // The window's session line carries both.
  w->SetRefreshRate(5);
  w->GetRegProxy()->SetFilteredItems({QStringLiteral("a"), QStringLiteral("b")});
  // Left empty, so the line is built without any lines from an earlier session.
  USER_FILE_LINES Old;
  const QString sLine = w->GetUserSettingsLine(Old);
  EXPECT_TRUE(sLine.contains(QStringLiteral("FilteredItems=[a;b]"))) << sLine.toStdString();
  EXPECT_TRUE(sLine.contains(QStringLiteral("RefreshRate=5"))) << sLine.toStdString();
  // The line the window writes must be recognised by its own matcher, or the settings would not
  // find their way back to a register window.
  EXPECT_TRUE(CRegisterWindow::MatchesWindowLine(sLine));
  EXPECT_FALSE(CRegisterWindow::MatchesWindowLine(QStringLiteral("OpenWindow=\"Memory 1\"")));
}

TEST_F(RegisterWindowTest, TitleNamesTheTopLevelGroups) {
  // With no files there is no group to name, so the parentheses are left out too.
  EXPECT_EQ(w->GetDisplayName(), "Registers 1");
  Load();
  EXPECT_EQ(w->GetDisplayName(), "Registers 1 (CPU, Peripherals)");
  EXPECT_EQ(w->GetWindowTitle(), "Registers 1 (CPU, Peripherals)");
  // A filtered top-level group leaves the title.
  w->GetRegProxy()->SetFilteredItems({FullName(QStringLiteral("Peripherals"))});
  // The name follows the proxy, not the model: Peripherals is still loaded but hidden, and the
  // name changes without another ContentChanged.
  EXPECT_EQ(w->GetDisplayName(), "Registers 1 (CPU)");
}

TEST_F(RegisterWindowTest, ServicesAnswerByName) {
  Load();
  // Must exist before the lookups below, since it collects only what is logged during its
  // lifetime.
  CLogTexts Log;
  // A_CTRL exists but is memory-mapped and has no probe index, so it gets the same 0xFFFFFFFF as
  // an unknown name. The lower-case "sp" after it finds SP: this lookup ignores case.
  EXPECT_EQ(w->GetTriloRegIdx(QStringLiteral("A_CTRL")), 0xFFFFFFFFu);
  EXPECT_EQ(w->GetTriloRegIdx(QStringLiteral("sp")), 13u);
  EXPECT_EQ(w->GetTriloRegIdx(QStringLiteral("nothing")), 0xFFFFFFFFu);
  EXPECT_EQ(w->GetRegNames(15), QStringList{"PC"});

  ELF_SYM_LOC Loc = w->GetRegDataLoc(QStringLiteral("SP"));
  ASSERT_EQ(Loc.NumPieces, 1u);
  EXPECT_EQ(Loc.Pieces[0].Kind, static_cast<U32>(LK_REGISTER));
  EXPECT_EQ(Loc.Pieces[0].Reg, 13u);

  // C_CTRL has 32 bits, 4 bytes at 0x40002000. C_NIBBLE has 4 bits, which come to 0 whole bytes,
  // so it neither lengthens the block nor counts as a second one, and no message is logged.
  Loc = w->GetRegDataLoc(QStringLiteral("C"));  // one block of 4 + a 4-bit register (no size)
  ASSERT_EQ(Loc.NumPieces, 1u);
  EXPECT_EQ(Loc.Pieces[0].Kind, static_cast<U32>(LK_ADDRESS));
  EXPECT_EQ(Loc.Pieces[0].Address, 0x40002000u);
  EXPECT_EQ(Loc.Pieces[0].Size, 4u);
  EXPECT_TRUE(Log.Texts.filter(QStringLiteral("multiple address ranges")).isEmpty());

  // P_LO at offset 0 and P_LO2 at offset 4 adjoin and make one piece of 8 bytes. P_HI at offset
  // 0x100 lies apart and is left out, which the log reports exactly once.
  Loc = w->GetRegDataLoc(QStringLiteral("P"));  // two blocks: the first
  ASSERT_EQ(Loc.NumPieces, 1u);
  EXPECT_EQ(Loc.Pieces[0].Address, 0x50000000u);
  EXPECT_EQ(Loc.Pieces[0].Size, 8u);
  EXPECT_EQ(Log.Texts.filter(QStringLiteral("this register group has multiple address ranges, selecting first"),
                             Qt::CaseInsensitive)
                .size(), 1);

  EXPECT_EQ(w->GetRegDataLoc(QStringLiteral("nothing")).NumPieces, 0u);
  // Unlike the location above, the range list keeps the 4-bit register as an entry of its own,
  // with its address and size 0. Code that walks these ranges has to cope with empty ones.
  const QAddrRanges Ranges = w->GetPeriphRegAranges(QStringLiteral("C"));
  ASSERT_EQ(Ranges.size(), 2);
  EXPECT_EQ(Ranges.at(1).Start, 0x40002004u);
  EXPECT_EQ(Ranges.at(1).Size, 0u);
  EXPECT_TRUE(w->HasCpuSvdFile());
  EXPECT_TRUE(w->HasPeripheralSvdFile());
  EXPECT_FALSE(w->ShowRegisterTooltip(QStringLiteral("nothing")));
}

// The plain name "Registers" belongs to the window whose number equals the count of open windows.
// With two open that is "Registers 2"; a full name with its number matches regardless of the
// count.
TEST_F(RegisterWindowTest, PlainNameMatchesTheWindowNumberedLikeTheCount) {
  CRegisterWindow* w2 = m_Windows.Add();
  EXPECT_EQ(CRegisterWindow::GetInstanceCount(), 2);
  EXPECT_FALSE(w->IsMatched(QStringLiteral("Registers")));
  EXPECT_TRUE(w2->IsMatched(QStringLiteral("Registers")));
  EXPECT_TRUE(w->IsMatched(QStringLiteral("Registers 1")));
  EXPECT_EQ(CRegisterWindow::GetInstance(0), w);
  EXPECT_EQ(CRegisterWindow::GetInstance(1), w2);
  EXPECT_EQ(CRegisterWindow::GetInstance(2), nullptr);
  delete w;
  // The fixture's pointer moves to the surviving window, as the old one is gone.
  w = w2;
  EXPECT_EQ(CRegisterWindow::GetInstanceCount(), 1);
  // One window is left but it is still called "Registers 2", so number and count differ and the
  // plain name matches nothing. Lookup by position does close up: w2 moves from 1 to 0.
  EXPECT_FALSE(w2->IsMatched(QStringLiteral("Registers")));
  EXPECT_EQ(CRegisterWindow::GetInstance(0), w2);
}

// The dialog works on its own check states, filled by LoadFromProxy(), and writes the proxy's list
// on accept only. The blocks build on each other: each one starts from the list the previous one
// left.
TEST_F(RegisterWindowTest, FilterDialogListsGroupsWithSeparatorsAndStoresTheHighestUnchecked) {
  Load();
  {
    CRegisterFilterDialog d(w);
    d.LoadFromProxy(w->GetRegProxy());
    // A line before each group and after a group's block when a peripheral follows it.
    EXPECT_EQ(Entries(d), (QStringList{"Core", "FPU", "Peripherals", "-", "G", "A", "B", "-", "H", "D", "E", "-", "C",
                                       "P"}));
    // Unchecking one peripheral of a group: its group and Peripherals show mixed.
    d.GetList()->findItems(QStringLiteral("A"), Qt::MatchExactly).first()->setCheckState(Qt::Unchecked);
    EXPECT_EQ(StateOf(d, QStringLiteral("G")), Qt::PartiallyChecked);
    EXPECT_EQ(StateOf(d, QStringLiteral("Peripherals")), Qt::PartiallyChecked);
    EXPECT_EQ(StateOf(d, QStringLiteral("B")), Qt::Checked);
    // Unchecking a group unchecks its peripherals.
    d.GetList()->findItems(QStringLiteral("H"), Qt::MatchExactly).first()->setCheckState(Qt::Unchecked);
    EXPECT_EQ(StateOf(d, QStringLiteral("E")), Qt::Unchecked);
    // G is only mixed, so A is stored by itself. H is unchecked as a whole, so its name alone
    // stands for D and E.
    d.accept();
  }
  EXPECT_EQ(w->GetRegProxy()->GetFilteredItems(), (QStringList{FullName("A"), FullName("H")}));
  // The proxy hides them (and so their subtrees): G keeps only B, Peripherals lose H.
  const QModelIndex G = w->GetProxyModel()->mapFromSource(w->GetRegModel()->GetModelIndex("G", Qt::CaseSensitive));
  ASSERT_TRUE(G.isValid());
  EXPECT_EQ(w->GetProxyModel()->rowCount(G), 1);
  EXPECT_EQ(w->GetProxyModel()->index(0, 0, G).data().toString(), "B");
  EXPECT_FALSE(w->GetProxyModel()->mapFromSource(w->GetRegModel()->GetModelIndex("H", Qt::CaseSensitive)).isValid());
  // Peripherals has the four children G, H, C and P; three remain without H.
  EXPECT_EQ(w->GetProxyModel()->rowCount(G.parent()), 3);
  {
    // Reopened: the same states, and OK without changes keeps the list.
    CRegisterFilterDialog d(w);
    d.LoadFromProxy(w->GetRegProxy());
    EXPECT_EQ(StateOf(d, QStringLiteral("A")), Qt::Unchecked);
    EXPECT_EQ(StateOf(d, QStringLiteral("G")), Qt::PartiallyChecked);
    // Only H is in the stored list, so loading has to spread its state down to D and E.
    EXPECT_EQ(StateOf(d, QStringLiteral("D")), Qt::Unchecked);
    EXPECT_EQ(StateOf(d, QStringLiteral("Peripherals")), Qt::PartiallyChecked);
    EXPECT_EQ(StateOf(d, QStringLiteral("Core")), Qt::Checked);
    EXPECT_EQ(Entries(d).count(QStringLiteral("-")), 3);
    d.accept();
  }
  EXPECT_EQ(w->GetRegProxy()->GetFilteredItems(), (QStringList{FullName("A"), FullName("H")}));
  {
    // Unselect All: every CPU group and the peripherals item.
    CRegisterFilterDialog d(w);
    d.LoadFromProxy(w->GetRegProxy());
    // The slot is called by name through the meta-object, so a renamed slot still compiles and
    // shows up only as a failing expectation below.
    QMetaObject::invokeMethod(&d, "OnActionUnselectAllTriggered");
    d.accept();
  }
  // The dialog has no entry for the CPU top level, so its groups appear one by one, while
  // Peripherals covers everything beneath it.
  EXPECT_EQ(w->GetRegProxy()->GetFilteredItems(), (QStringList{FullName("Core"), FullName("FPU"), FullName("Peripherals")}));
  {
    // Cancel leaves the list alone.
    CRegisterFilterDialog d(w);
    d.LoadFromProxy(w->GetRegProxy());
    QMetaObject::invokeMethod(&d, "OnActionSelectAllTriggered");
    d.reject();
  }
  // Accepting after Select All would have emptied the list; three entries show that reject wrote
  // nothing.
  EXPECT_EQ(w->GetRegProxy()->GetFilteredItems().size(), 3);
}

// The dialog shares the model of the first register window, so checking a box through that model
// changes the dialog's selection. The selection calls work before the dialog is shown; showing it
// adds the selection mode and the state that Cancel goes back to.
TEST_F(RegisterWindowTest, SelectionDialogWalksWindowZerosModel) {
  Load();
  ASSERT_EQ(CRegisterWindow::GetInstance(0), w);
  CRegisterSelectionDialog d(w);
  CRegistersDataModel* m = w->GetRegModel();
  // Every probe-indexed core register, no memory-mapped one.
  d.UncheckAll();
  d.SelectCoreRegisters();
  EXPECT_EQ(d.GetSelectedCoreRegIdxs(), (QList<U32>{0, 13, 15, 33}));
  EXPECT_TRUE(d.GetSelectedMemRegRanges().isEmpty());
  // A fully selected group goes by its name and comes back by it.
  EXPECT_EQ(d.GetSelectedRegisters(), QStringList{FullName("CPU")});
  d.UncheckAll();
  EXPECT_TRUE(d.GetSelectedRegisters().isEmpty());
  d.SetSelectedRegisters({FullName("Core"), FullName("C"), QStringLiteral("no such register")});
  // The name that matches no register is dropped and the others still take effect.
  EXPECT_EQ(d.GetSelectedRegisters(), (QStringList{FullName("Core"), FullName("C")}));
  // Index 33 is missing because S0 belongs to FPU, which is not selected.
  EXPECT_EQ(d.GetSelectedCoreRegIdxs(), (QList<U32>{0, 13, 15}));
  // The 4-bit register gives a range of size 0.
  const QAddrRanges Ranges = d.GetSelectedMemRegRanges();
  ASSERT_EQ(Ranges.size(), 2);
  EXPECT_EQ(Ranges.at(0), (CAddrRange{0x40002000, 4}));
  EXPECT_EQ(Ranges.at(1), (CAddrRange{0x40002004, 0}));
  EXPECT_FALSE(m->IsSelectionMode());

  // Shown: selection mode and the frozen window view; Cancel returns to the selection of that moment.
  d.show();
  EXPECT_TRUE(m->IsSelectionMode());
  // The window's view shows the same model, so its painting is held back while the model serves
  // the dialog, and must be switched on again when the dialog closes.
  EXPECT_FALSE(w->GetView()->updatesEnabled());
  // Column 1 carries the selection boxes now, so its "Auto" heading is blank.
  EXPECT_TRUE(m->headerData(1, Qt::Horizontal).toString().isEmpty());
  // One register is added and one taken away, so Cancel has to undo both kinds of change. Without
  // R0 the group Core would no longer be complete and could not be listed by its name.
  m->setData(m->GetModelIndex(QStringLiteral("P_HI"), Qt::CaseSensitive).siblingAtColumn(1), Qt::Checked,
             Qt::CheckStateRole);
  m->setData(m->GetModelIndex(QStringLiteral("R0"), Qt::CaseSensitive).siblingAtColumn(1), Qt::Unchecked,
             Qt::CheckStateRole);
  d.GetButtonBox()->button(QDialogButtonBox::Cancel)->click();
  EXPECT_EQ(d.GetPressedButton(), static_cast<int>(QDialogButtonBox::Cancel));
  EXPECT_FALSE(m->IsSelectionMode());
  EXPECT_TRUE(w->GetView()->updatesEnabled());
  EXPECT_EQ(d.GetSelectedRegisters(), (QStringList{FullName("Core"), FullName("C")}));
  // Save keeps what was checked.
  d.show();
  m->setData(m->GetModelIndex(QStringLiteral("P_HI"), Qt::CaseSensitive).siblingAtColumn(1), Qt::Checked,
             Qt::CheckStateRole);
  d.GetButtonBox()->button(QDialogButtonBox::Save)->click();
  EXPECT_EQ(d.GetPressedButton(), static_cast<int>(QDialogButtonBox::Save));
  // P_HI goes by its own name, because P_LO and P_LO2 are unchecked and P is therefore not
  // complete.
  EXPECT_EQ(d.GetSelectedRegisters(), (QStringList{FullName("Core"), FullName("C"), FullName("P_HI")}));
  // The button keeps its standard Save role and only its text is replaced; the surrounding spaces
  // are part of the expected text.
  EXPECT_EQ(d.GetButtonBox()->button(QDialogButtonBox::Save)->text(), "  Save to Project  ");
}

}  // namespace
