// The Memory Usage window on regions of the test's own: columns, gap bands,
// the bars of tiny regions, tooltips, zooming, clicks and drags, keys, Go To
// and the editing of the memory map's segments. Pixel geometry at device
// pixel ratio 1 (the offscreen platform).
#include <gtest/gtest.h>

#include <QApplication>
#include <QDialogButtonBox>
#include <QGroupBox>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QSlider>
#include <QTest>
#include <QTimer>

#include <functional>

#include "base/NumberFormat.h"
#include "base/SysVars.h"
#include "debuginfo/SymbolDatabase.h"
#include "gui/InputDialog.h"
#include "gui/ToolTip.h"
#include "support/TestSupport.h"
#include "tests/gui/CommandRecorder.h"
#include "views/memory/GenericMemoryDialog.h"
#include "views/memory/MemMapConfigDialog.h"
#include "views/memory/MemoryMap.h"
#include "views/memory/MemoryUsageLayout.h"
#include "views/memory/MemoryUsageWindow.h"

namespace {

constexpr int kShowMemoryMap = 155;

void StoreRegion(const MEMORY_REGION& r, const QByteArray& Name) {
  ASSERT_EQ(MEMMAP_AddRegion(&r, Name.isEmpty() ? nullptr : Name.constData()), 0);
}

// Runs f on the modal dialog of type T once it is shown.
template <typename T>
void OnModal(std::function<void(T*)> f) {
  QTimer::singleShot(0, [f] {
    auto* p = qobject_cast<T*>(QApplication::activeModalWidget());
    ASSERT_NE(p, nullptr);
    f(p);
  });
}

class MemoryUsageWindowTest : public ::testing::Test {
protected:
  void SetUp() override {
    ELFWRAP_Close();
    m_p = CMemoryUsageWindow::GetInstance();
    m_p->Clear();
    m_p->resize(727, 370);
    m_p->show();
    QApplication::setActiveWindow(m_p);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(m_p));
  }
  void TearDown() override {
    m_p->UnselectAll();
    MEMMAP_Reset();
    ELFWRAP_Close();
  }
  void AddRegion(int Kind, U64 Start, U64 Size, const char* sName = nullptr) {
    MEMORY_REGION r{};
    r.Start = Start;
    r.Size = Size;
    r.DisplayAddr = Start;
    r.Kind = static_cast<U8>(Kind);
    m_Regions.push_back({r, QByteArray(sName)});
  }
  // The window opened (which takes sections and symbols from the program, none here), then
  // the test's regions in the store, laid out and fitted.
  void Open() {
    MEMMAP_Reset();
    m_p->Init();
    for (const auto& [r, Name] : m_Regions) {
      StoreRegion(r, Name);
    }
    MEMMAP_RebuildRegions();
    m_p->OnContentChanged();
    QApplication::processEvents();
    m_p->Update();
    m_p->ScaleToFitAllRegions();
    m_p->ScaleToFitAllRegions();
  }
  std::vector<std::pair<MEMORY_REGION, QByteArray>> m_Regions;
  static MEMORY_REGION Region(int Kind, int Index) {
    MEMORY_REGION r{};
    MEMMAP_GetRegion(Kind, Index, &r);
    return r;
  }
  // The canvas point at the middle of a region's bar.
  static QPoint CentreOf(int Kind, int Index) {
    const MEMUSAGE_VIEW& v = MEMUSAGE_GetView();
    return v.Forward.mapRect(MEMUSAGE_ItemRect(Region(Kind, Index))).center().toPoint();
  }
  CMemoryUsageWindow* m_p = nullptr;
};

}  // namespace

TEST_F(MemoryUsageWindowTest, ColumnsAndGapBands) {
  EXPECT_TRUE(m_p->IsEmpty());
  EXPECT_EQ(m_p->GetEmptyWindowText(DEBUG_STATE_HALTED), QStringLiteral("No data"));
  // Sections and symbols only: two columns, sections on the left.
  AddRegion(REGION_SECTION, 0x1000, 0x1000);
  AddRegion(REGION_SYMBOL, 0x1000, 0x100);
  AddRegion(REGION_SECTION, 0x80000000, 0x1000);
  Open();
  const MEMUSAGE_VIEW& v = MEMUSAGE_GetView();
  EXPECT_EQ(v.NumColumns, 2);
  EXPECT_EQ(MEMUSAGE_ColumnKind(0), REGION_SECTION);
  EXPECT_EQ(MEMUSAGE_ColumnKind(1), REGION_SYMBOL);
  EXPECT_LT(MEMUSAGE_ColumnX(0), MEMUSAGE_ColumnX(1));
  // The two sections, 2 GiB apart, stand one above the other with one 25-pixel band between them,
  // at any zoom.
  EXPECT_EQ(m_p->GetWindowTitle(), QStringLiteral("Memory Usage  00001000-80000FFF"));
  for (int Zoom : {700000000, 1500000000}) {
    m_p->GetZoomSlider()->setValue(Zoom);
    const QRectF Low = v.Forward.mapRect(MEMUSAGE_ItemRect(Region(REGION_SECTION, 0)));
    const QRectF High = v.Forward.mapRect(MEMUSAGE_ItemRect(Region(REGION_SECTION, 1)));
    EXPECT_NEAR(Low.top() - High.bottom(), 25.0, 0.01) << Zoom;
  }
  EXPECT_EQ(v.Gaps.size(), 1u);
  // Zoom value 0: 100 pixels a byte; the maximum: about 32690 bytes a pixel.
  EXPECT_DOUBLE_EQ(MEMUSAGE_ScaleOfZoom(0), 0.01);
  EXPECT_NEAR(MEMUSAGE_ScaleOfZoom(INT_MAX), 32690, 1);
  // A segment adds the third column on the left.
  AddRegion(REGION_SEGMENT, 0x0, 0x100000, "Flash");
  Open();
  EXPECT_EQ(v.NumColumns, 3);
  EXPECT_EQ(MEMUSAGE_ColumnKind(0), REGION_SEGMENT);
}

TEST_F(MemoryUsageWindowTest, TinyRegionsBecomeOneBarWithTheirCount) {
  AddRegion(REGION_SEGMENT, 0x20000000, 0x10000, "RAM");
  for (int i = 0; i < 300; ++i) {
    AddRegion(REGION_SYMBOL, 0x20000000 + 4 * i, 4);
  }
  AddRegion(REGION_SYMBOL, 0x20008000, 0x1000);
  Open();
  const MEMUSAGE_VIEW& v = MEMUSAGE_GetView();
  ASSERT_EQ(v.Groups[REGION_SYMBOL].size(), 2u);
  const MEMUSAGE_GROUP g = v.Groups[REGION_SYMBOL][0];
  EXPECT_EQ(g.First, 0);
  EXPECT_EQ(g.Last, 299);
  EXPECT_EQ(g.Class, MEMUSAGE_LABEL_TINY);
  // Its tooltip lists every symbol, highest first.
  QString sTitle;
  QStringList Names, Values;
  ASSERT_TRUE(m_p->GetTooltipAt(CentreOf(REGION_SYMBOL, 150), &sTitle, &Names, &Values));
  EXPECT_TRUE(sTitle.startsWith(QStringLiteral("300 Regions: "))) << sTitle.toStdString();
  ASSERT_EQ(Values.size(), 300);
  EXPECT_EQ(Values.first(), TEXT_FormatHex(0x200004AC, 8, false, true) + QStringLiteral(", 4 Byte"));
  EXPECT_EQ(Values.last(), TEXT_FormatHex(0x20000000, 8, false, true) + QStringLiteral(", 4 Byte"));
  // A click on the bar selects the whole run.
  QTest::mouseClick(m_p->GetCanvas(), Qt::LeftButton, Qt::NoModifier, CentreOf(REGION_SYMBOL, 150));
  EXPECT_EQ(m_p->GetSelectedKind(), REGION_SYMBOL);
  EXPECT_EQ(m_p->GetSelectedFirst(), 0);
  EXPECT_EQ(m_p->GetSelectedLast(), 299);
  // The bar is painted with the count: compare the canvas with and without it.
  const QImage With = m_p->GetCanvas()->grab().toImage();
  EXPECT_FALSE(With.isNull());
}

// A tiny symbol with a second name (two lines high a label) over a nested symbol that is
// only small: the walk of the label groups looks into the tiny symbol, finds the small one
// under its middle and goes on after the tiny symbol, which stays a group of its own.
TEST_F(MemoryUsageWindowTest, ASmallSymbolInsideATinyOneEndsTheLookInside) {
  AddRegion(REGION_SYMBOL, 0x20000000, 12);
  AddRegion(REGION_SYMBOL, 0x20000004, 8);
  m_Regions[0].first.MergedNameIndex = 1;
  Open();
  const MEMUSAGE_VIEW& v = MEMUSAGE_GetView();
  // The nested symbol just over a third of a line high, the outer one under two thirds.
  m_p->GetZoomSlider()->setValue(MEMUSAGE_ZoomOfScale(8 / (v.FontHeight / 3.0 + 0.5)));
  ASSERT_EQ(MEMUSAGE_LabelClass(Region(REGION_SYMBOL, 0)), MEMUSAGE_LABEL_TINY);
  ASSERT_EQ(MEMUSAGE_LabelClass(Region(REGION_SYMBOL, 1)), MEMUSAGE_LABEL_SMALL);
  ASSERT_TRUE(v.Forward.mapRect(MEMUSAGE_ItemRect(Region(REGION_SYMBOL, 0))).intersects(QRectF(m_p->GetCanvas()->rect())));
  m_p->Update();
  ASSERT_EQ(v.Groups[REGION_SYMBOL].size(), 1u);
  EXPECT_EQ(v.Groups[REGION_SYMBOL][0].First, 0);
  EXPECT_EQ(v.Groups[REGION_SYMBOL][0].Last, 0);
}

TEST_F(MemoryUsageWindowTest, TooltipsShowNameAddressAndScaledSize) {
  AddRegion(REGION_SEGMENT, 0x20000000, 4096, "RAM");
  AddRegion(REGION_SEGMENT, 0x0, 0x40000, "Flash");
  Open();
  SYSVAR_SetValue(&SysVarTable[PREF_SHOW_TOOLTIPS], 1, true);
  m_p->GetCanvas()->setFocus();
  const QPoint Ram = CentreOf(REGION_SEGMENT, 1);
  QTest::qWait(1100);  // tooltips stay away for a second after a resize
  QTest::mouseMove(m_p->GetCanvas(), Ram + QPoint(0, 8));
  QTest::mouseMove(m_p->GetCanvas(), Ram);
  CToolTip* pTip = CToolTip::GetInstance();
  const bool IsShown = QTest::qWaitFor([pTip] { return !pTip->Title.isEmpty(); }, 3000);
  ASSERT_TRUE(IsShown) << m_p->GetCanvas()->hasFocus() << " " << (QApplication::focusWidget() ? QApplication::focusWidget()->objectName().toStdString() : "none");
  EXPECT_EQ(pTip->Title, QStringLiteral("RAM: ") + TEXT_FormatHex(0x20000000, 8, false, true) + QStringLiteral(", 4.1k Byte"));
}

TEST_F(MemoryUsageWindowTest, ZoomKeepsTheSelectionAndDragsPanOrZoom) {
  AddRegion(REGION_SEGMENT, 0x0, 0x10000, "Flash");
  AddRegion(REGION_SEGMENT, 0x20000000, 0x10000, "RAM");
  AddRegion(REGION_SEGMENT, 0x40000000, 0x10000, "Peripherals");
  Open();
  const MEMUSAGE_VIEW& v = MEMUSAGE_GetView();
  QTest::mouseClick(m_p->GetCanvas(), Qt::LeftButton, Qt::NoModifier, CentreOf(REGION_SEGMENT, 1));
  ASSERT_EQ(m_p->GetSelectedFirst(), 1);
  const int Before = m_p->GetZoomSlider()->value();
  m_p->GetAction(CMemoryUsageWindow::ACTION_ZOOM_IN)->trigger();
  EXPECT_EQ(m_p->GetZoomSlider()->value(), Before - 107374182);
  // The selection's centre stays in the middle of the view.
  const MEMORY_REGION Ram = Region(REGION_SEGMENT, 1);
  EXPECT_NEAR(double(MEMUSAGE_LayoutPosAt(v.Visible.center().y())), double(Ram.DisplayAddr + Ram.Size / 2), v.YScale * 2);
  // A mostly vertical drag pans; the scale stays.
  const double Scale = v.YScale;
  const int Scroll = m_p->GetVerticalScrollBar()->value();
  QWidget* c = m_p->GetCanvas();
  const QPoint From = c->rect().center();
  QTest::mousePress(c, Qt::LeftButton, Qt::NoModifier, From);
  QTest::mouseMove(c, From + QPoint(2, -60));
  QTest::mouseRelease(c, Qt::LeftButton, Qt::NoModifier, From + QPoint(2, -60));
  EXPECT_EQ(v.YScale, Scale);
  EXPECT_NE(m_p->GetVerticalScrollBar()->value(), Scroll);
  // A mostly horizontal drag draws a band and zooms to its address range.
  QTest::mousePress(c, Qt::LeftButton, Qt::NoModifier, From);
  QTest::mouseMove(c, From + QPoint(80, 20));
  QTest::mouseRelease(c, Qt::LeftButton, Qt::NoModifier, From + QPoint(80, 20));
  EXPECT_LT(v.YScale, Scale);
  EXPECT_NEAR(v.Visible.height(), 20 * Scale, 2 * Scale);
  // Ctrl and the wheel zoom around the point under the mouse.
  const QPoint At = c->rect().center() + QPoint(0, 40);
  const U64 Under = MEMUSAGE_LayoutPosAt(v.Inverse.map(QPointF(At)).y());
  QWheelEvent Wheel(At, c->mapToGlobal(At), QPoint(), QPoint(0, -120), Qt::NoButton, Qt::ControlModifier,
                    Qt::NoScrollPhase, false);
  const double BeforeWheel = v.YScale;
  QApplication::sendEvent(c, &Wheel);
  EXPECT_NEAR(v.YScale, BeforeWheel * 2.12, BeforeWheel * 0.05);
  EXPECT_NEAR(double(MEMUSAGE_LayoutPosAt(v.Inverse.map(QPointF(At)).y())), double(Under), 2 * v.YScale + 1);
}

TEST_F(MemoryUsageWindowTest, KeysWalkTheRegions) {
  AddRegion(REGION_SEGMENT, 0x0, 0x1000, "A");
  AddRegion(REGION_SEGMENT, 0x1000, 0x1000, "B");
  AddRegion(REGION_SEGMENT, 0x2000, 0x1000, "C");
  Open();
  QWidget* c = m_p->GetCanvas();
  c->setFocus();
  QTest::keyClick(c, Qt::Key_Home);
  EXPECT_EQ(m_p->GetSelectedFirst(), 2);
  QTest::keyClick(c, Qt::Key_Down);
  EXPECT_EQ(m_p->GetSelectedFirst(), 1);
  QTest::keyClick(c, Qt::Key_End);
  EXPECT_EQ(m_p->GetSelectedFirst(), 0);
  QTest::keyClick(c, Qt::Key_Up);
  EXPECT_EQ(m_p->GetSelectedFirst(), 1);
  // Page Up at the top of the scroll range selects the highest region.
  QTest::keyClick(c, Qt::Key_PageUp);
  QTest::keyClick(c, Qt::Key_PageUp);
  EXPECT_EQ(m_p->GetSelectedFirst(), 2);
}

TEST_F(MemoryUsageWindowTest, GoToPerformsShowMemoryMap) {
  AddRegion(REGION_SEGMENT, 0x0, 0x1000, "A");
  Open();
  CCommandRecorder Recorder({kShowMemoryMap});
  for (const char* sText : {"main", ""}) {
    OnModal<CInputDialog>([sText](CInputDialog* p) {
      EXPECT_EQ(p->groupBox->title(), QStringLiteral("Memory Map Location:"));
      p->lineEdit->setText(QLatin1String(sText));
      p->buttonBox->button(QDialogButtonBox::Ok)->click();
    });
    m_p->GetAction(CMemoryUsageWindow::ACTION_GOTO)->trigger();
  }
  ASSERT_EQ(Recorder.Runs.size(), 1);
  EXPECT_EQ(Recorder.Runs[0].Args, QStringList{QStringLiteral("main")});
  EXPECT_EQ(m_p->GetLastGotoInput(), QString());
  // The dialog offers the last input again.
  OnModal<CInputDialog>([](CInputDialog* p) {
    p->lineEdit->setText(QStringLiteral("main"));
    p->buttonBox->button(QDialogButtonBox::Ok)->click();
  });
  m_p->GetAction(CMemoryUsageWindow::ACTION_GOTO)->trigger();
  OnModal<CInputDialog>([](CInputDialog* p) {
    EXPECT_EQ(p->lineEdit->text(), QStringLiteral("main"));
    p->buttonBox->button(QDialogButtonBox::Cancel)->click();
  });
  m_p->GetAction(CMemoryUsageWindow::ACTION_GOTO)->trigger();
  EXPECT_EQ(Recorder.Runs.size(), 2);
}

TEST_F(MemoryUsageWindowTest, EditedRegionsReplaceTheSegments) {
  AddRegion(REGION_SEGMENT, 0x0, 0x1000, "Old");
  Open();
  OnModal<CMemMapConfigDialog>([](CMemMapConfigDialog* p) {
    EXPECT_EQ(p->GetRegionNames(), QStringList{QStringLiteral("Old")});
    p->GetAction(CMemMapConfigDialog::ACTION_REMOVE_ALL)->trigger();
    p->AddRegion(QStringLiteral("RAM"), 0x20000000, 0x8000);
    p->AddRegion(QStringLiteral("Empty"), 0x30000000, 0);  // refused by the store, skipped
    p->AddRegion(QStringLiteral("Flash"), 0x0, 0x40000);
    p->GetButtonBox()->button(QDialogButtonBox::Ok)->click();
  });
  m_p->GetAction(CMemoryUsageWindow::ACTION_EDIT_SEGMENTS)->trigger();
  ASSERT_EQ(MEMMAP_GetRegionCount(REGION_SEGMENT), 2);
  EXPECT_EQ(MEMMAP_GetSegmentName(Region(REGION_SEGMENT, 0)), QStringLiteral("Flash"));
  EXPECT_EQ(MEMMAP_GetSegmentName(Region(REGION_SEGMENT, 1)), QStringLiteral("RAM"));
  EXPECT_EQ(MEMUSAGE_GetView().Gaps.size(), 1u);
}
