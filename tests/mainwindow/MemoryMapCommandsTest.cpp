// The memory map in the main window: the Memory Usage window over the demo
// program, its segments edited and saved to the project and read back when the
// project opens again, Go To through Show.MemoryMap; and a raw binary program
// file whose load address the memory data dialog asks for.
#include "SessionFixture.h"

#include <QDialogButtonBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <QToolBar>

#include "base/NumberFormat.h"
#include "gui/DockWindow.h"
#include "gui/InputDialog.h"
#include "project/Project.h"
#include "target/CoreProgram.h"
#include "views/memory/GenericMemoryDialog.h"
#include "views/memory/MemMapConfigDialog.h"
#include "views/memory/MemoryMap.h"
#include "views/memory/MemoryUsageLayout.h"
#include "views/memory/MemoryUsageWindow.h"

namespace {

using namespace MainWindowTesting;

// Runs f on the dialog of type T once it is shown (application- or window-modal).
template <typename T>
void OnModal(std::function<void(T*)> f, int Tries = 200) {
  QTimer::singleShot(10, [f, Tries] {
    for (QWidget* w : QApplication::topLevelWidgets()) {
      if (auto* p = qobject_cast<T*>(w); p && p->isVisible()) {
        f(p);
        return;
      }
    }
    if (Tries > 0) {
      OnModal<T>(f, Tries - 1);
    } else {
      ADD_FAILURE() << "no dialog";
    }
  });
}

QStringList SegmentNames() {
  QStringList Names;
  for (int i = 0; i < MEMMAP_GetRegionCount(REGION_SEGMENT); ++i) {
    MEMORY_REGION r{};
    MEMMAP_GetRegion(REGION_SEGMENT, i, &r);
    Names << MEMMAP_GetSegmentName(r);
  }
  return Names;
}

const QString kInjected = QStringLiteral("x\"); Util.Log(\"injected");

class MemoryMapCommandsTest : public SessionTest {
protected:
  // The Memory Usage window as a picture when TAVRO_SCREENSHOT_DIR names a folder.
  void Shot(QWidget* pWindow, const char* sName) {
    const QString sDir = qEnvironmentVariable("TAVRO_SCREENSHOT_DIR");
    if (!sDir.isEmpty()) {
      QTest::qWait(300);
      pWindow->grab().save(sDir + QLatin1Char('/') + QLatin1String(sName));
    }
  }
};

}  // namespace

TEST_F(MemoryMapCommandsTest, RegionsSavedToTheProjectComeBackAsTheyWere) {
  QString sText = QStringLiteral("void OnProjectLoad (void) {\n  File.Open (\"%1\");\n"
                                 "  Target.AddMemorySegment (\"Old\", 0x0, 0x40000);\n}\n")
                      .arg(DemoProgram());
  const QString sPath = m_Dir.filePath(QStringLiteral("Map.tdebug"));
  {
    QFile File(sPath);
    ASSERT_TRUE(File.open(QIODevice::WriteOnly));
    File.write(sText.toUtf8());
  }
  ASSERT_TRUE(OpenProject(sPath));
  Action("actionWindowShowMemoryUsage")->trigger();
  CMemoryUsageWindow* pWindow = CMemoryUsageWindow::GetInstance();
  ASSERT_TRUE(PumpUntil([&] { return pWindow->IsOpen() && MEMMAP_GetRegionCount(REGION_SYMBOL) > 0; }));
  EXPECT_EQ(SegmentNames(), QStringList{QStringLiteral("Old")});
  EXPECT_GT(MEMMAP_GetRegionCount(REGION_SECTION), 0);
  if (!qEnvironmentVariableIsEmpty("TAVRO_SCREENSHOT_DIR")) {
    pWindow->GetDock()->setFloating(true);
    pWindow->GetDock()->resize(900, 640);
    pWindow->GetAction(CMemoryUsageWindow::ACTION_SHOW_ALL)->trigger();
    Shot(pWindow->GetDock(), "s14c-memory-usage.png");
  }

  // Go To "main": Show.MemoryMap selects the function.
  OnModal<CInputDialog>([](CInputDialog* p) {
    p->lineEdit->setText(QStringLiteral("main"));
    p->buttonBox->button(QDialogButtonBox::Ok)->click();
  });
  pWindow->GetAction(CMemoryUsageWindow::ACTION_GOTO)->trigger();
  ASSERT_EQ(pWindow->GetSelectedKind(), REGION_SYMBOL);
  MEMORY_REGION Main{};
  MEMMAP_GetRegion(REGION_SYMBOL, pWindow->GetSelectedFirst(), &Main);
  QString sName;
  MEMMAP_GetRegionName(Main, &sName);
  EXPECT_TRUE(sName.split('\n').contains(QStringLiteral("main"))) << sName.toStdString();
  Shot(pWindow->GetDock(), "s14c-memory-usage-main.png");

  // Edit Regions, Save to Project: the lines replace the old one, a quoted name stays a name.
  OnModal<CMemMapConfigDialog>([](CMemMapConfigDialog* p) {
    p->GetAction(CMemMapConfigDialog::ACTION_REMOVE_ALL)->trigger();
    p->AddRegion(kInjected, 0x20000000, 0x10000);
    p->AddRegion(QStringLiteral("Flash"), 0x0, 0x40000);
    p->GetButtonBox()->button(QDialogButtonBox::Save)->click();
  });
  pWindow->GetAction(CMemoryUsageWindow::ACTION_EDIT_SEGMENTS)->trigger();
  EXPECT_EQ(SegmentNames(), (QStringList{QStringLiteral("Flash"), kInjected}));
  EXPECT_TRUE(PumpUntil([&] {
    return ConsoleText().contains(QStringLiteral("Target memory map settings were written to the project file"));
  }));
  QFile File(sPath);
  ASSERT_TRUE(File.open(QIODevice::ReadOnly));
  const QString sSaved = QString::fromUtf8(File.readAll());
  File.close();
  EXPECT_FALSE(sSaved.contains(QStringLiteral("\"Old\"")));
  EXPECT_TRUE(sSaved.contains(QStringLiteral("Target.AddMemorySegment (\"x\\\"); Util.Log(\\\"injected\", 0x20000000, 0x10000);")))
      << sSaved.toStdString();
  EXPECT_TRUE(sSaved.contains(QStringLiteral("Target.AddMemorySegment (\"Flash\", 0x0, 0x40000);")));

  // Opened again: the same regions, and nothing logged "injected".
  CProject::GetInstance()->Close();
  m_pMain->GetConsoleWindow()->Clear();
  ASSERT_TRUE(OpenProject(sPath));
  EXPECT_TRUE(PumpUntil([] { return MEMMAP_GetRegionCount(REGION_SEGMENT) == 2; }));
  EXPECT_TRUE(SegmentNames().contains(kInjected)) << SegmentNames().join('|').toStdString();
  EXPECT_FALSE(ConsoleText().contains(QStringLiteral("\ninjected")));
  EXPECT_FALSE(ConsoleText().startsWith(QStringLiteral("injected")));
}

// The segments are the open project's own: another project opened after it lists none of
// them, while its program's sections and symbols are there; the project opened again lists
// each of its segments once.
TEST_F(MemoryMapCommandsTest, SegmentsGoWithTheirProject) {
  const QString sPath = m_Dir.filePath(QStringLiteral("Segments.tdebug"));
  {
    QFile File(sPath);
    ASSERT_TRUE(File.open(QIODevice::WriteOnly));
    File.write(QStringLiteral("void OnProjectLoad (void) {\n  File.Open (\"%1\");\n"
                              "  Target.AddMemorySegment (\"Flash\", 0x0, 0x40000);\n"
                              "  Target.AddMemorySegment (\"RAM\", 0x20000000, 0x10000);\n}\n")
                   .arg(DemoProgram())
                   .toUtf8());
  }
  const QStringList aOwn = {QStringLiteral("Flash"), QStringLiteral("RAM")};
  ASSERT_TRUE(OpenProject(sPath));
  Action("actionWindowShowMemoryUsage")->trigger();
  CMemoryUsageWindow* pWindow = CMemoryUsageWindow::GetInstance();
  ASSERT_TRUE(PumpUntil([&] { return pWindow->IsOpen() && MEMMAP_GetRegionCount(REGION_SYMBOL) > 0; }));
  ASSERT_EQ(SegmentNames(), aOwn);

  ASSERT_TRUE(OpenProject(WriteProject(DemoProgram())));
  Settle();
  EXPECT_EQ(SegmentNames(), QStringList());
  EXPECT_GT(MEMMAP_GetRegionCount(REGION_SECTION), 0);
  EXPECT_GT(MEMMAP_GetRegionCount(REGION_SYMBOL), 0);

  ASSERT_TRUE(OpenProject(sPath));
  Settle();
  EXPECT_EQ(SegmentNames(), aOwn);
  EXPECT_GT(MEMMAP_GetRegionCount(REGION_SYMBOL), 0);
}

// Zoomed out until symbols of 12 bytes are less than a third of a line high, the tiny
// g_Table with its tiny nested g_TableHead and g_TableBody is labelled as one group of the
// three ("3 regions"), whose tooltip lists them highest first; the 1024-byte blocks around
// it keep their own labels.
TEST_F(MemoryMapCommandsTest, TinySymbolsNestedInATinySymbolJoinItsGroup) {
  ASSERT_TRUE(OpenProject(WriteProject(TestSupport::ProgramPath("nestedsyms", "cm3", "O0", 5))));
  Action("actionWindowShowMemoryUsage")->trigger();
  CMemoryUsageWindow* pWindow = CMemoryUsageWindow::GetInstance();
  ASSERT_TRUE(PumpUntil([&] { return pWindow->IsOpen() && MEMMAP_GetRegionCount(REGION_SYMBOL) > 0; }));
  const auto IndexOf = [](const char* sName) {
    for (int i = 0; i < MEMMAP_GetRegionCount(REGION_SYMBOL); ++i) {
      if (MEMUSAGE_DisplayName(MEMMAP_RegionAt(REGION_SYMBOL, i)) == QLatin1String(sName)) return i;
    }
    return -1;
  };
  const int Table = IndexOf("g_Table");
  ASSERT_GE(Table, 0);
  ASSERT_EQ(IndexOf("g_TableHead"), Table + 1);
  ASSERT_EQ(IndexOf("g_TableBody"), Table + 2);

  // Go To the table, then 8 bytes a pixel.
  OnModal<CInputDialog>([](CInputDialog* p) {
    p->lineEdit->setText(QStringLiteral("g_Table"));
    p->buttonBox->button(QDialogButtonBox::Ok)->click();
  });
  pWindow->GetAction(CMemoryUsageWindow::ACTION_GOTO)->trigger();
  pWindow->GetZoomSlider()->setValue(MEMUSAGE_ZoomOfScale(8.0));
  const MEMUSAGE_VIEW& v = MEMUSAGE_GetView();
  const auto GroupOf = [&](int Index) {
    for (const MEMUSAGE_GROUP& g : v.Groups[REGION_SYMBOL]) {
      if (g.First <= Index && Index <= g.Last) return g;
    }
    return MEMUSAGE_GROUP{-1, -1, -1};
  };
  ASSERT_TRUE(PumpUntil([&] { return v.YScale > 7.9 && GroupOf(Table).First >= 0; }, 3000));
  ASSERT_LT(12 / v.YScale, v.FontHeight / 3.0);
  const MEMUSAGE_GROUP Group = GroupOf(Table);
  EXPECT_EQ(Group.First, Table);
  EXPECT_EQ(Group.Last, Table + 2);
  EXPECT_EQ(Group.Class, MEMUSAGE_LABEL_TINY);
  EXPECT_EQ(MEMUSAGE_AggregateLabel(REGION_SYMBOL, Group), QStringLiteral("3 regions"));
  for (const char* sBlock : {"g_BlockBelow", "g_BlockAbove"}) {
    const MEMUSAGE_GROUP g = GroupOf(IndexOf(sBlock));
    EXPECT_EQ(g.First, g.Last) << sBlock;
    EXPECT_EQ(g.Class, MEMUSAGE_LABEL_NORMAL) << sBlock;
  }
  QString sTitle;
  QStringList aNames, aValues;
  const QPoint At = v.Forward.mapRect(MEMUSAGE_ItemRect(MEMMAP_RegionAt(REGION_SYMBOL, Table))).center().toPoint();
  ASSERT_TRUE(pWindow->GetTooltipAt(At, &sTitle, &aNames, &aValues));
  EXPECT_EQ(sTitle, QStringLiteral("3 Regions: ") + TEXT_FormatHex(0x4C8, 8, false, true) + QStringLiteral(", 12 Byte"));
  EXPECT_EQ(aNames, QStringList({"g_TableBody", "g_TableHead", "g_Table"}));
  EXPECT_FALSE(pWindow->GetCanvas()->grab().isNull());
}

// File.Open of a raw binary asks for its load address; a cancelled dialog opens nothing.
TEST_F(MemoryMapCommandsTest, BinaryProgramLoadsAtTheAskedAddress) {
  const QString sBin = m_Dir.filePath(QStringLiteral("image.bin"));
  {
    QFile File(sBin);
    ASSERT_TRUE(File.open(QIODevice::WriteOnly));
    File.write(QByteArray(0x300, '\x5a'));
  }
  ACTION_Perform(ID_FILE_OPEN, DemoProgram());
  ASSERT_EQ(CProject::GetInstance()->GetProgramFile(), DemoProgram());

  OnModal<CGenericMemoryDialog>([](CGenericMemoryDialog* p) {
    EXPECT_EQ(p->windowTitle(), QStringLiteral("Load Memory Data"));
    EXPECT_EQ(p->GetForm().pEditBoxSize->text(), QStringLiteral("300"));
    p->GetForm().buttonBox->button(QDialogButtonBox::Cancel)->click();
  });
  ACTION_Perform(ID_FILE_OPEN, sBin);
  EXPECT_EQ(CProject::GetInstance()->GetProgramFile(), DemoProgram());

  OnModal<CGenericMemoryDialog>([](CGenericMemoryDialog* p) {
    QLineEdit* pAddr = p->GetForm().pEditBoxAddr;
    pAddr->selectAll();
    QTest::keyClicks(pAddr, QStringLiteral("8000"));
    EXPECT_EQ(p->GetForm().editBoxEndAddr->text(), QStringLiteral("82FF"));
    p->GetForm().buttonBox->button(QDialogButtonBox::Ok)->click();
  });
  ACTION_Perform(ID_FILE_OPEN, sBin);
  EXPECT_EQ(CProject::GetInstance()->GetProgramFile(), sBin);
  ASSERT_EQ(CORE_GetNumProgramImageSegments(), 1u);
  CORE_IMAGE_SEGMENT Segment{};
  ASSERT_EQ(CORE_GetProgramImageSegment(0, &Segment), 0);
  EXPECT_EQ(Segment.LoadAddr, 0x8000u);
  EXPECT_EQ(Segment.Size, 0x300u);
}

// The map as the user points at it: the zoom line shows only while Ctrl is held over the
// focused window, the tooltip waits only after the mouse moved away from the last click,
// and Tab walks the toolbar as it reads.
TEST_F(MemoryMapCommandsTest, ZoomLineTooltipDelayAndToolbarTabOrder) {
  ASSERT_TRUE(OpenProject(WriteProject(DemoProgram())));
  Action("actionWindowShowMemoryUsage")->trigger();
  CMemoryUsageWindow* pWindow = CMemoryUsageWindow::GetInstance();
  ASSERT_TRUE(PumpUntil([&] { return pWindow->IsOpen() && MEMMAP_GetRegionCount(REGION_SYMBOL) > 0; }));
  m_pMain->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(m_pMain));
  auto* pCanvas = pWindow->findChild<QWidget*>(QStringLiteral("canvasWidget"));
  ASSERT_NE(pCanvas, nullptr);
  pCanvas->setFocus();
  const QPoint Centre = pCanvas->rect().center();
  // Whether the painted map has the zoom line.
  const auto IsLineDrawn = [&] {
    pCanvas->grab();
    return MEMUSAGE_GetView().ShowZoomLine;
  };
  QTest::mouseMove(pCanvas, Centre);
  QTest::keyPress(pCanvas, Qt::Key_Control, Qt::ControlModifier);
  QTest::mouseEvent(QTest::MouseMove, pCanvas, Qt::NoButton, Qt::ControlModifier, Centre + QPoint(0, 4));
  EXPECT_TRUE(IsLineDrawn());
  QTest::keyRelease(pCanvas, Qt::Key_Control, Qt::NoModifier);
  EXPECT_FALSE(IsLineDrawn());  // Ctrl let go, the mouse still
  QTest::keyPress(pCanvas, Qt::Key_Control, Qt::ControlModifier);
  EXPECT_TRUE(IsLineDrawn());
  m_pMain->GetConsoleWindow()->findChild<QLineEdit*>()->setFocus();
  EXPECT_FALSE(IsLineDrawn());  // the focus elsewhere
  QTest::keyRelease(pCanvas, Qt::Key_Control, Qt::NoModifier);

  // A click, then a move of 3 pixels: no tooltip on its way; 20 pixels: on its way.
  auto* pDelay = pWindow->findChild<QTimer*>(QStringLiteral("tooltipDelayTimer"));
  ASSERT_NE(pDelay, nullptr);
  pCanvas->setFocus();
  QTest::mouseClick(pCanvas, Qt::LeftButton, Qt::NoModifier, Centre);
  QTest::mouseMove(pCanvas, Centre + QPoint(3, 0));
  EXPECT_FALSE(pDelay->isActive());
  QTest::mouseMove(pCanvas, Centre + QPoint(20, 0));
  EXPECT_TRUE(pDelay->isActive());

  // Tab, the toolbar shown: Zoom Out, the slider, Zoom In.
  QToolBar* pBar = pWindow->GetToolBar();
  ASSERT_NE(pBar, nullptr);
  ASSERT_NE(pWindow->GetActionShowToolbar(), nullptr);
  pWindow->GetActionShowToolbar()->trigger();
  QWidget* pZoomOut = pBar->widgetForAction(pWindow->GetAction(CMemoryUsageWindow::ACTION_ZOOM_OUT));
  QWidget* pZoomIn = pBar->widgetForAction(pWindow->GetAction(CMemoryUsageWindow::ACTION_ZOOM_IN));
  QWidget* pSlider = pWindow->findChild<QWidget*>(QStringLiteral("zoomSlider"));
  ASSERT_TRUE(pZoomOut && pZoomIn && pSlider);
  ASSERT_TRUE(PumpUntil([&] { return pZoomOut->isVisible(); }, 3000));
  pZoomOut->setFocus();
  ASSERT_EQ(QApplication::focusWidget(), pZoomOut);
  QTest::keyClick(pZoomOut, Qt::Key_Tab);
  EXPECT_EQ(QApplication::focusWidget(), pSlider);
  QTest::keyClick(pSlider, Qt::Key_Tab);
  EXPECT_EQ(QApplication::focusWidget(), pZoomIn);
}
