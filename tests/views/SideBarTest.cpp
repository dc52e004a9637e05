// Side bar: its width by the columns shown, the row of a press, the icon maps
// from the owner's lists, and the rows' code ranges.
#include <gtest/gtest.h>

#include <QSignalSpy>
#include <QTest>

#include "views/source/SideBar.h"

TEST(SideBar, WidthOfTheIconAndCounterColumns) {
  CSideBar Bar(nullptr);
  Bar.RowHeight = 17;
  Bar.UpdateWidth();
  EXPECT_EQ(Bar.Width, 18);
  Bar.RowHeight = 0;
  Bar.UpdateWidth();
  EXPECT_EQ(Bar.Width, 1);
  // Counters of 3 and 4 digits with a digit width of 8.
  EXPECT_EQ(SIDEBAR_GetCounterWidth(3, 8), 3 * 8 + 2 * 4);
  EXPECT_EQ(SIDEBAR_GetCounterWidth(4, 8), 4 * 8 + 3 * 4);
  Bar.ShowIcons = false;
  Bar.ShowExecCounters = true;
  Bar.RowHeight = 16;
  Bar.UpdateWidth();
  EXPECT_EQ(Bar.Width, SIDEBAR_GetCounterWidth(1, Bar.DigitWidth));  // no counts yet: one digit
  EXPECT_EQ(Bar.width(), Bar.Width);
}

TEST(SideBar, IconSizesByRowSize) {
  CSideBar Bar(nullptr);
  Bar.ScaleIcons(12);
  for (int Id : {1, 5, 11, 12, 13}) EXPECT_EQ(Bar.ScaledIcons.value(Id).width(), 12) << Id;
  Bar.ScaleIcons(10);
  EXPECT_EQ(Bar.ScaledIcons.value(1).width(), 10);
  EXPECT_EQ(Bar.ScaledIcons.value(5).width(), 11);
  EXPECT_EQ(Bar.ScaledIcons.value(12).width(), 12);
}

TEST(SideBar, PressReportsItsRow) {
  CSideBar Bar(nullptr);
  Bar.RowHeight = 16;
  Bar.resize(20, 200);
  QSignalSpy Clicked(&Bar, &CSideBar::MouseClicked);
  QTest::mousePress(&Bar, Qt::RightButton, Qt::NoModifier, QPoint(5, 35));
  ASSERT_EQ(Clicked.size(), 1);
  EXPECT_EQ(Clicked.first().at(0).toInt(), 2);
  EXPECT_EQ(Clicked.first().at(1).toInt(), int(Qt::RightButton));
}

TEST(SideBar, IconAndAddressListsOfTheOwner) {
  CSideBar Bar(nullptr);
  Bar.SetRowIcons({0, 3}, {1, 5}, {11, 0});
  EXPECT_EQ(Bar.MarkerIcons.value(3), 5);
  EXPECT_EQ(Bar.PCIcons.value(0), 11);
  // Lists of different lengths leave both maps empty.
  Bar.SetRowIcons({0, 1, 2}, {1, 1}, {0, 0, 0});
  EXPECT_TRUE(Bar.MarkerIcons.isEmpty());
  EXPECT_TRUE(Bar.PCIcons.isEmpty());

  // A row whose end is not above its start is an instruction row; -1 has no entry.
  Bar.SetRowAddrs({0, 1, 2}, {0x100, ~0ull, 0x200}, {0x110, 0, 0x200});
  ASSERT_EQ(Bar.RowAddrRanges.size(), 2);
  EXPECT_EQ(Bar.RowAddrRanges.value(0).Size, 0x10u);
  EXPECT_EQ(Bar.RowAddrRanges.value(2).Size, 0u);
  EXPECT_TRUE(Bar.IsGroupingRow(0));
  EXPECT_FALSE(Bar.IsGroupingRow(2));
  EXPECT_EQ(Bar.AddrRangeStart, 0x100u);
  EXPECT_EQ(Bar.AddrRangeSize, 0x100u);
  Bar.Clear();
  EXPECT_TRUE(Bar.RowAddrRanges.isEmpty());
  EXPECT_EQ(Bar.AddrRangeSize, 0u);
}
