// The memory hex editor without a target: row geometry and text, the key and
// mouse tables, the address box, change marks, access width requests, the
// title, settings and the merging of typed writes, driven by QTest events on
// the offscreen platform.
#include <gtest/gtest.h>

#include <QAction>
#include <QComboBox>
#include <QImage>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QWheelEvent>
#include <QPlainTextEdit>
#include <QScrollBar>

#include "HexEditorFixture.h"
#include "base/SettingsStore.h"
#include "views/memory/EditOverlay.h"
#include "views/memory/MemWinServices.h"

using namespace HexTest;

namespace {

TEST(HexEditorLayout, BytesPerRowFromColumns) {
  struct Case {
    int Columns, AddrWidth, ItemSize, GroupSize;
    U32 Bytes;
  };
  const Case aCases[] = {
      {80, 4, 1, 8, 16}, {24, 4, 1, 8, 0}, {25, 4, 1, 8, 2}, {25, 4, 8, 16, 4},
      {80, 4, 4, 8, 16}, {120, 4, 1, 8, 16}, {120, 4, 4, 8, 32}, {80, 8, 1, 8, 8}, {80, 4, 0, 8, 0},
  };
  for (const Case& c : aCases) {
    EXPECT_EQ(HEXEDIT_GetBytesPerRow(c.Columns, c.AddrWidth, c.ItemSize, c.GroupSize), c.Bytes)
        << c.Columns << " columns, item size " << c.ItemSize;
  }
}

// The row text: items in either byte order, unread and unreadable bytes, the text column.
TEST(HexEditorLayout, RowText) {
  HEXEDIT_LAYOUT L;
  L.BytesPerRow = 16;
  const U8 aValues[16] = {0x41, 0x20, 0xAD, 0xE9, 0x01, 0x02, 0x03, 0x04, 0, 0, 0, 0, 0x7F, 0x80, 0xA0, 0x7E};
  U8 aStatus[16] = {};
  char acText[HEXEDIT_ROW_BUFFER_SIZE + 1];
  int NumRuns = 0;
  int n = HEXEDIT_FormatRow(L, 0x1000, aValues, aStatus, nullptr, 0, acText, nullptr, &NumRuns);
  EXPECT_EQ(QString::fromLatin1(acText, n),
            QStringLiteral("00001000  41 20 AD E9 01 02 03 04  00 00 00 00 7F 80 A0 7E  A..\u00E9...........~\n"));
  EXPECT_EQ(n - 1, L.RowLength());

  L.ItemSize = 4;
  aStatus[8] = 1;  // the third item's first byte is unreadable
  aStatus[13] = 3;  // a byte in the last item is not read: the item still shows
  n = HEXEDIT_FormatRow(L, 0x1000, aValues, aStatus, nullptr, 0, acText, nullptr, &NumRuns);
  EXPECT_TRUE(QString::fromLatin1(acText, n).startsWith(QStringLiteral("00001000  E9AD2041 04030201  -------- 7EA0807F  ")))
      << acText;
  L.IsBigEndian = true;
  n = HEXEDIT_FormatRow(L, 0x1000, aValues, aStatus, nullptr, 0, acText, nullptr, &NumRuns);
  EXPECT_TRUE(QString::fromLatin1(acText, n).startsWith(QStringLiteral("00001000  4120ADE9 01020304 "))) << acText;

  // 8-byte items: a group of 16 bytes, so no extra space inside a 16-byte row.
  L.IsBigEndian = false;
  L.ItemSize = 8;
  L.GroupSize = 16;
  std::memset(aStatus, 0, sizeof(aStatus));
  n = HEXEDIT_FormatRow(L, 0x1000, aValues, aStatus, nullptr, 0, acText, nullptr, &NumRuns);
  EXPECT_TRUE(QString::fromLatin1(acText, n).startsWith(QStringLiteral("00001000  04030201E9AD2041 7EA0807F00000000  A.")))
      << acText;

  // A row past the last address shows only dots.
  L = HEXEDIT_LAYOUT{};
  L.BytesPerRow = 16;
  L.AddrWidth = 2;
  L.LastAddr = 0xFFFF;
  n = HEXEDIT_FormatRow(L, 0xFFF8, aValues, aStatus, nullptr, 0, acText, nullptr, &NumRuns);
  EXPECT_EQ(QString::fromLatin1(acText, n).trimmed(),
            QStringLiteral("FFF8  .. .. .. .. .. .. .. ..  .. .. .. .. .. .. .. ..  ................"));
}

// Cells to addresses and back, with 1- and 4-byte items.
TEST(HexEditorLayout, CellsAndColumns) {
  HEXEDIT_LAYOUT L;
  L.FirstAddr = 0x100;
  L.BytesPerRow = 16;
  EXPECT_EQ(L.HexColumn(0x100, 0), 10);
  EXPECT_EQ(L.HexColumn(0x108, 1), 36);
  EXPECT_EQ(L.TextColumn(0x10F), 75);
  EXPECT_EQ(L.AddrAtCell(0, 36), 0x108u);
  EXPECT_EQ(L.AddrAtCell(1, 60), 0x110u);  // text column of row 1
  EXPECT_EQ(L.AddrAtCell(2, 0), 0x120u);   // address column: the first item's leading byte
  EXPECT_EQ(L.SubPosAtColumn(0), 1);
  EXPECT_EQ(L.SubPosAtColumn(11), 1);
  EXPECT_EQ(L.SubPosAtColumn(12), 1);  // the space after an item
  L.ItemSize = 4;
  // The item at 0x100 shows its byte 0x103 first.
  EXPECT_EQ(L.HexColumn(0x103, 0), 10);
  EXPECT_EQ(L.AddrAtCell(0, 10), 0x103u);
  EXPECT_EQ(L.AddrAtCell(0, 17), 0x100u);
  EXPECT_EQ(L.AddrAtCell(0, 0), 0x103u);
  L.IsBigEndian = true;
  EXPECT_EQ(L.AddrAtCell(0, 10), 0x100u);
  EXPECT_EQ(L.HexColumn(0x103, 1), 17);
}

class HexEditorTest : public ::testing::Test {
protected:
  void SetUp() override { ResetFake(0); }
  // One press and release, without the separate modifier presses of QTest, as
  // a key pressed while Shift is held.
  void Key(int k, Qt::KeyboardModifiers m = Qt::NoModifier) {
    QKeyEvent Press(QEvent::KeyPress, k, m);
    QApplication::sendEvent(m_p->GetForm().pTextEditor, &Press);
    QKeyEvent Release(QEvent::KeyRelease, k, m);
    QApplication::sendEvent(m_p->GetForm().pTextEditor, &Release);
  }
  void Make(const HEXEDIT_CALLBACKS& c, int Columns = 80, int Rows = 10) {
    m_p = MakeEditor(c);
    ShowAt(*m_p, Columns, Rows);
  }
  std::unique_ptr<CHexEditor> m_p;
};

TEST_F(HexEditorTest, EightyColumnsGiveSixteenBytesAndSeventySixCharacters) {
  Make(SyncCallbacks(), 80, 10);
  EXPECT_EQ(m_p->GetBytesPerRow(), 16u);
  EXPECT_EQ(m_p->GetRowText(0).size(), 76);
  EXPECT_EQ(m_p->GetRowText(0).left(12), QStringLiteral("00000000  03"));
  EXPECT_EQ(m_p->GetVisibleRowCount(), 11);
  EXPECT_EQ(m_p->GetViewData().Size, 16u * 11u);
  // 4-byte items keep 16 bytes a row and only repaint.
  const size_t Reads = Fake().Reads.size();
  m_p->SetItemSize(4);
  EXPECT_EQ(Fake().Reads.size(), Reads);
  ShowAt(*m_p, 24, 10);
  EXPECT_EQ(m_p->GetBytesPerRow(), 0u);
  EXPECT_EQ(m_p->GetVisibleByteCount(), 0u);
  ShowAt(*m_p, 120, 10);
  EXPECT_EQ(m_p->GetBytesPerRow(), 32u);
}

// The key table: arrows by digits and items, Home and End, Up at the top row,
// Shift selections.
TEST_F(HexEditorTest, KeysMoveTheCursor) {
  Make(SyncCallbacks());
  m_p->SetItemSize(4);
  m_p->SetCursorAddress(3, 1);
  Key(Qt::Key_Right);
  EXPECT_EQ(m_p->GetCursor().Address, 2u);
  EXPECT_EQ(m_p->GetCursor().SubPos, 0u);
  m_p->SetCursorAddress(0, 1);
  Key(Qt::Key_Right);
  EXPECT_EQ(m_p->GetCursor().Address, 7u);
  // Ctrl+1 is the editor's own shortcut while it has the focus.
  m_p->GetForm().pTextEditor->setFocus();
  QTest::keyClick(m_p->GetForm().pTextEditor, Qt::Key_1, Qt::ControlModifier);
  EXPECT_EQ(m_p->GetItemSize(), 1);
  m_p->SetItemSize(4);
  Key(Qt::Key_Left);  // from the first digit of 7 to the second digit of 0
  EXPECT_EQ(m_p->GetCursor().Address, 0u);
  EXPECT_EQ(m_p->GetCursor().SubPos, 1u);

  m_p->SetItemSize(1);
  m_p->GoToAddress(0x103, true, false);  // rows start 3 bytes past a multiple of 16
  EXPECT_EQ(m_p->GetRowText(1).left(8), QStringLiteral("00000113"));
  m_p->SetCursorAddress(0x115, 1);
  Key(Qt::Key_Home);
  EXPECT_EQ(m_p->GetCursor().Address, 0x113u);
  EXPECT_EQ(m_p->GetCursor().SubPos, 0u);
  Key(Qt::Key_End);
  EXPECT_EQ(m_p->GetCursor().Address, 0x122u);
  EXPECT_EQ(m_p->GetCursor().SubPos, 1u);

  // Up on the top row scrolls the view and the cursor with it.
  m_p->GoToAddress(0x100, true, false);
  Key(Qt::Key_Up);
  EXPECT_EQ(m_p->GetFirstAddress(), 0xF0u);
  EXPECT_EQ(m_p->GetCursor().Address, 0xF0u);

  // Shift, then Shift+Right four times: digits, so three bytes.
  m_p->GoToAddress(0x1000, true, false);
  Key(Qt::Key_Shift, Qt::ShiftModifier);
  for (int i = 0; i < 4; ++i) Key(Qt::Key_Right, Qt::ShiftModifier);
  const HEXEDIT_SELECTION& s = m_p->GetSelection();
  EXPECT_EQ(std::min(s.Anchor, s.End), 0x1000u);
  EXPECT_EQ(std::max(s.Anchor, s.End), 0x1002u);
  EXPECT_EQ(s.Size, 3u);
  Key(Qt::Key_Escape);
  EXPECT_EQ(m_p->GetSelection().Size, 0u);
}

TEST_F(HexEditorTest, PagesStopAtTheEndOfATwoByteAddressSpace) {
  Make(SyncCallbacks());
  CHexEditor::SetAddressWidth(2);
  m_p->GoToAddress(0xFF00, true, false);
  m_p->SetCursorAddress(0xFF05, 0);
  for (int i = 0; i < 5; ++i) Key(Qt::Key_PageDown);
  // The last whole row ends at 0xFFFF; the cursor keeps its column.
  EXPECT_EQ(m_p->GetFirstAddress() + 10 * 16 - 1, 0xFFFFu);
  EXPECT_EQ(m_p->GetCursor().Address, 0xFFF5u);
  Key(Qt::Key_PageUp);
  EXPECT_EQ(m_p->GetFirstAddress(), 0xFF60u - 0xA0u);
  CHexEditor::SetAddressWidth(4);
}

// The mouse table: a press places the cursor, 6 pixels of drag select, 5 do not.
TEST_F(HexEditorTest, MousePressAndDrag) {
  Make(SyncCallbacks());
  m_p->SetItemSize(4);
  QWidget* v = m_p->GetViewport();
  const int cw = m_p->GetCharWidth();
  const int rh = m_p->GetRowHeight();
  const int lm = m_p->GetLeftMargin();
  // Address column of row 2: the row's first item, its leading byte, second digit.
  QTest::mouseClick(v, Qt::LeftButton, Qt::NoModifier, QPoint(lm + 2, 2 * rh + 2));
  EXPECT_EQ(m_p->GetCursor().Address, 0x23u);
  EXPECT_EQ(m_p->GetCursor().SubPos, 1u);
  EXPECT_FALSE(m_p->IsTextColumn());

  struct Case {
    int Dx;
    bool Selects;
  };
  for (const Case& c : {Case{5, false}, Case{6, true}}) {
    m_p->ClearSelection();
    const QPoint Press(lm + 19 * cw + 1, rh + 1);  // the second item of row 1
    QTest::mousePress(v, Qt::LeftButton, Qt::NoModifier, Press);
    QMouseEvent Move(QEvent::MouseMove, Press + QPoint(c.Dx, 0), v->mapToGlobal(Press + QPoint(c.Dx, 0)),
                     Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(v, &Move);
    EXPECT_EQ(m_p->GetSelection().Size != 0, c.Selects) << c.Dx << " pixels";
    if (c.Selects) {
      EXPECT_EQ(m_p->GetSelection().Anchor, 0x14u);  // anchored at the pressed item
      EXPECT_EQ(m_p->GetSelection().End, 0x17u);
    }
    QTest::mouseRelease(v, Qt::LeftButton, Qt::NoModifier, Press + QPoint(c.Dx, 0));
    EXPECT_EQ(m_p->GetSelection().IsDragging, 0);
  }
  // A press in the text column switches typing to characters.
  QTest::mouseClick(v, Qt::LeftButton, Qt::NoModifier,
                    QPoint(lm + (m_p->GetLayout().TextStartColumn() + 1) * cw + 1, 1));
  EXPECT_TRUE(m_p->IsTextColumn());
  EXPECT_EQ(m_p->GetCursor().Address, 1u);
}

// The wheel, the scroll bar and a dropped address move the view.
TEST_F(HexEditorTest, WheelScrollBarAndDrop) {
  Make(SyncCallbacks());
  m_p->GoToAddress(0x1000, true, false);
  QWidget* v = m_p->GetViewport();
  QWheelEvent Wheel(QPointF(10, 10), v->mapToGlobal(QPointF(10, 10)), QPoint(), QPoint(0, -120), Qt::NoButton,
                    Qt::NoModifier, Qt::NoScrollPhase, false);
  QApplication::sendEvent(v, &Wheel);
  EXPECT_EQ(m_p->GetFirstAddress(), 0x1000u + 16u * static_cast<U64>(QApplication::wheelScrollLines()));
  m_p->GoToAddress(0x1000, true, false);
  m_p->GetForm().pScrollBar->triggerAction(QAbstractSlider::SliderSingleStepAdd);
  EXPECT_EQ(m_p->GetFirstAddress(), 0x1010u);
  m_p->GetForm().pScrollBar->triggerAction(QAbstractSlider::SliderPageStepSub);
  EXPECT_EQ(m_p->GetFirstAddress(), 0x1010u - 16u * 10u);
  m_p->GetForm().pScrollBar->triggerAction(QAbstractSlider::SliderToMinimum);
  EXPECT_EQ(m_p->GetFirstAddress(), 0u);
  // Known rows stay while scrolling by rows: row 1 becomes row 0 without a read.
  const QString Row1 = m_p->GetRowText(1).mid(10);
  m_p->ScrollRows(-1);
  EXPECT_EQ(m_p->GetRowText(0).mid(10), Row1);

  QMimeData Mime;
  Mime.setText(QStringLiteral("0x2400"));
  // Qt delivers drops only from a drag of its own: the editor's drop slot takes it here.
  QDropEvent Drop(QPointF(20, 20), Qt::CopyAction, &Mime, Qt::LeftButton, Qt::NoModifier);
  m_p->OnDragDrop(&Drop);
  EXPECT_EQ(m_p->GetFirstAddress(), 0x2400u);
  EXPECT_EQ(m_p->GetCursor().Address, 0x2400u);
}

TEST_F(HexEditorTest, AddressBoxKeepsTenEntriesUpperCased) {
  Make(SyncCallbacks());
  QComboBox* pBox = m_p->GetForm().pAddrBox;
  for (int i = 0; i < 11; ++i) m_p->AddToAddressHistory(QStringLiteral("0x%1a").arg(i));
  ASSERT_EQ(pBox->count(), 10);
  EXPECT_EQ(pBox->itemText(0), QStringLiteral("0x10A"));
  EXPECT_EQ(pBox->itemText(9), QStringLiteral("0x1A"));
  m_p->AddToAddressHistory(QStringLiteral("0x5a"));  // an existing entry moves to the front
  EXPECT_EQ(pBox->count(), 10);
  EXPECT_EQ(pBox->itemText(0), QStringLiteral("0x5A"));
  m_p->AddToAddressHistory(QStringLiteral("main"));
  EXPECT_EQ(pBox->itemText(0), QStringLiteral("main"));
  m_p->AddToAddressHistory(QStringLiteral("20000abc"));
  EXPECT_EQ(pBox->itemText(0), QStringLiteral("20000ABC"));

  // Enter in the box goes there, with history; "main" does not parse without a resolver.
  pBox->lineEdit()->setText(QStringLiteral("1f0"));
  QTest::keyClick(pBox->lineEdit(), Qt::Key_Return);
  EXPECT_EQ(m_p->GetFirstAddress(), 0x1F0u);
  EXPECT_EQ(m_p->GetCursor().Address, 0x1F0u);
  pBox->lineEdit()->setText(QStringLiteral("main"));
  QTest::keyClick(pBox->lineEdit(), Qt::Key_Return);
  EXPECT_EQ(m_p->GetFirstAddress(), 0x1F0u);
  EXPECT_TRUE(m_p->GetForm().pActionMemoryGoBack->isEnabled());
  m_p->GetForm().pActionMemoryGoBack->trigger();
  EXPECT_EQ(m_p->GetFirstAddress(), 0u);
}

// Marks of changed bytes age from bright to dark red and then lose their colour,
// in the runs and on the screen.
TEST_F(HexEditorTest, ChangeMarksAge) {
  Make(SyncCallbacks());
  Fake().Bytes[5] ^= 0xFF;
  m_p->RefreshView();
  ASSERT_EQ(m_p->GetChangeMarks().count(5), 1u);
  const U32 aExpected[] = {0xFFFF0000u, 0xFFAA0000u, 0xFF770000u, 0};
  for (U32 Expected : aExpected) {
    HEXEDIT_COLOR_RUN aRuns[HEXEDIT_MAX_RUNS];
    int n = 0;
    char acText[HEXEDIT_ROW_BUFFER_SIZE + 1];
    const CMemBlock& v = m_p->GetViewData();
    HEXEDIT_FormatRow(m_p->GetLayout(), 0, reinterpret_cast<const U8*>(v.Data.constData()),
                      reinterpret_cast<const U8*>(v.Extra.constData()), &m_p->GetChangeMarks(), 0, acText, aRuns, &n);
    if (Expected) {
      ASSERT_EQ(n, 2);  // the item and its character
      EXPECT_EQ(aRuns[0].TextColor, Expected);
      EXPECT_EQ(aRuns[0].Column, m_p->GetLayout().HexColumn(5, 0));
      // On the screen: the item's cells hold pixels of the colour.
      const QImage Image = m_p->GetViewport()->grab().toImage();
      const QRect Cell(m_p->GetLeftMargin() + aRuns[0].Column * m_p->GetCharWidth(), 0, 2 * m_p->GetCharWidth(),
                       m_p->GetRowHeight());
      // Glyph edges blend with the background; inner pixels carry the pen.
      const QColor Pen = QColor::fromRgba(Expected);
      bool Found = false;
      for (int y = Cell.top(); y <= Cell.bottom() && !Found; ++y)
        for (int x = Cell.left(); x <= Cell.right() && !Found; ++x) {
          const QColor p = Image.pixelColor(x, y);
          Found = std::abs(p.red() - Pen.red()) <= 0x20 && p.green() <= 0x30 && p.blue() <= 0x30;
        }
      EXPECT_TRUE(Found) << std::hex << Expected;
    } else {
      EXPECT_EQ(n, 0);
    }
    m_p->OnAutoUpdateTimerTimeout();  // a refresh tick ages the marks
  }
  // Another zone drops every mark.
  m_p->SelectMemZone(QStringLiteral("dEfAuLt"));
  EXPECT_TRUE(m_p->GetChangeMarks().empty());
  EXPECT_EQ(m_p->GetMemZone(), QString());
}

// A new access width reads once from the target, not from the cache.
TEST_F(HexEditorTest, AccessWidthBypassesTheCacheOnce) {
  Make(AsyncCallbacks());
  Fake().AsyncReads.clear();
  m_p->GetForm().pActionMemoryAccess2ByteItems->trigger();
  ASSERT_EQ(Fake().AsyncReads.size(), 1u);
  EXPECT_EQ(Fake().AsyncReads[0].AccessWidth, 2);
  EXPECT_EQ(Fake().AsyncReads[0].IsCacheBypassed, 1);
  EXPECT_EQ(Fake().AsyncReads[0].NumBytes, 16u * 11u);
  EXPECT_EQ(Fake().AsyncReads[0].ChunkSize, 16u);
  m_p->RefreshView();
  ASSERT_EQ(Fake().AsyncReads.size(), 2u);
  EXPECT_EQ(Fake().AsyncReads[1].AccessWidth, 2);
  EXPECT_EQ(Fake().AsyncReads[1].IsCacheBypassed, 0);
  EXPECT_TRUE(m_p->GetForm().pActionMemoryAccess2ByteItems->isChecked());
  EXPECT_FALSE(m_p->GetForm().pActionMemoryAccessWidthAuto->isChecked());
  // Until the answer merges the bytes show as not read.
  EXPECT_EQ(m_p->GetRowText(0).mid(10, 3), QStringLiteral(".. "));
  // A merge for a range wholly outside the view changes nothing.
  const U8 aOne[1] = {1}, aZero[1] = {0};
  m_p->MergeData(0x5000, 1, aOne, aZero);
  EXPECT_EQ(m_p->GetRowText(0).mid(10, 3), QStringLiteral(".. "));
  m_p->MergeData(0, 1, aOne, aZero);
  EXPECT_EQ(m_p->GetRowText(0).mid(10, 3), QStringLiteral("01 "));
}

// Keys that are no hexadecimal digit, or no printable character in the text
// column, change nothing; Escape after one digit writes nothing.
TEST_F(HexEditorTest, BadKeysChangeNothing) {
  Make(SyncCallbacks());
  m_p->SetCursorAddress(0, 0);
  const QString Before = m_p->GetRowText(0);
  for (char c : {'g', 'z', '-', ' '}) QTest::keyClick(m_p->GetForm().pTextEditor, c);
  EXPECT_FALSE(m_p->GetOverlay()->isVisible());
  QTest::keyClick(m_p->GetForm().pTextEditor, '7');
  ASSERT_TRUE(m_p->GetOverlay()->isVisible());
  QTest::keyClick(m_p->GetOverlay(), Qt::Key_Escape);
  QApplication::processEvents();
  EXPECT_FALSE(m_p->GetOverlay()->isVisible());
  // In the text column a control character is no input.
  QTest::mouseClick(m_p->GetViewport(), Qt::LeftButton, Qt::NoModifier,
                    QPoint(m_p->GetLeftMargin() + 60 * m_p->GetCharWidth() + 1, 1));
  ASSERT_TRUE(m_p->IsTextColumn());
  QTest::keyClick(m_p->GetForm().pTextEditor, Qt::Key_Tab);
  QTest::keyClick(m_p->GetForm().pTextEditor, Qt::Key_F5);
  QKeyEvent Bell(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QStringLiteral("\a"));
  QApplication::sendEvent(m_p->GetForm().pTextEditor, &Bell);
  QTest::qWait(600);
  EXPECT_EQ(m_p->GetRowText(0), Before);
  EXPECT_TRUE(Fake().Writes.empty());
  EXPECT_TRUE(m_p->GetPendingWrites().isEmpty());
}

// Text column: A writes 0x41 and moves right; Backspace writes 0 and moves left.
TEST_F(HexEditorTest, TextColumnTyping) {
  Make(SyncCallbacks());
  QTest::mouseClick(m_p->GetViewport(), Qt::LeftButton, Qt::NoModifier,
                    QPoint(m_p->GetLeftMargin() + 62 * m_p->GetCharWidth() + 1, 1));
  ASSERT_EQ(m_p->GetCursor().Address, 2u);
  QTest::keyClick(m_p->GetForm().pTextEditor, 'A', Qt::ShiftModifier);
  EXPECT_EQ(m_p->GetCursor().Address, 3u);
  QTest::keyClick(m_p->GetForm().pTextEditor, Qt::Key_Backspace);
  EXPECT_EQ(m_p->GetCursor().Address, 2u);
  EXPECT_EQ(m_p->GetRowText(0).mid(16, 6), QStringLiteral("41 00 "));
  ASSERT_TRUE(QTest::qWaitFor([] { return !Fake().Writes.empty(); }, 5000));  // the edit's write timer has run
  ASSERT_EQ(Fake().Writes.size(), 1u);
  EXPECT_EQ(Fake().Writes[0].first, 2u);
  EXPECT_EQ(Fake().Writes[0].second, (std::vector<U8>{0x41, 0x00}));
}

// A complete item still open when the view scrolls is written at its own address.
TEST_F(HexEditorTest, CompleteItemOpenWhileScrollingKeepsItsAddress) {
  Make(SyncCallbacks());
  m_p->SetCursorAddress(0x10, 0);
  QTest::keyClick(m_p->GetForm().pTextEditor, '7');
  QTest::keyClick(m_p->GetOverlay(), '7');
  ASSERT_TRUE(m_p->GetOverlay()->IsComplete());
  m_p->ScrollRows(-1);
  EXPECT_FALSE(m_p->GetOverlay()->isVisible());
  ASSERT_TRUE(QTest::qWaitFor([] { return !Fake().Writes.empty(); }, 5000));  // the edit's write timer has run
  ASSERT_EQ(Fake().Writes.size(), 1u);
  EXPECT_EQ(Fake().Writes[0].first, 0x10u);
  EXPECT_EQ(Fake().Writes[0].second, std::vector<U8>{0x77});
}

// A refused write is reported; the next refresh shows the target's bytes.
TEST_F(HexEditorTest, RefusedWriteIsReported) {
  Make(SyncCallbacks());
  Fake().RefuseWrites = true;
  const QString Before = m_p->GetRowText(0).mid(10, 2);
  m_p->SetCursorAddress(0, 0);
  QTest::keyClick(m_p->GetForm().pTextEditor, 'e');
  QTest::keyClick(m_p->GetOverlay(), 'e');
  QTest::keyClick(m_p->GetOverlay(), Qt::Key_Return);
  QApplication::processEvents();
  EXPECT_EQ(m_p->GetRowText(0).mid(10, 2), QStringLiteral("EE"));
  ASSERT_TRUE(QTest::qWaitFor([] { return !Fake().LogTexts.empty(); }, 5000));  // the edit's write timer has run
  ASSERT_EQ(Fake().LogTexts.size(), 1u);
  EXPECT_EQ(Fake().LogTexts[0], QStringLiteral("failed to write target memory"));
  m_p->RefreshView();
  EXPECT_EQ(m_p->GetRowText(0).mid(10, 2), Before);
}

// Pending writes merge into one record per range; the byte typed last wins.
TEST(HexEditorWrites, CoalescingKeepsTheTypingOrder) {
  auto Block = [](U64 a, std::vector<U8> b) {
    CMemBlock m;
    m.Address = a;
    m.Size = b.size();
    m.Data = QByteArray(reinterpret_cast<const char*>(b.data()), static_cast<qsizetype>(b.size()));
    m.Extra = QByteArray(static_cast<qsizetype>(b.size()), 0);
    return m;
  };
  struct Case {
    const char* sName;
    QMemBlocks In;
    std::vector<std::pair<U64, std::vector<U8>>> Out;
  };
  std::vector<Case> aCases = {
      {"touching and apart", {Block(0x1000, {1}), Block(0x1001, {2}), Block(0x1003, {3})},
       {{0x1000, {1, 2}}, {0x1003, {3}}}},
      {"same byte twice", {Block(0x1000, {1}), Block(0x1001, {2}), Block(0x1000, {9})}, {{0x1000, {9, 2}}}},
      // Many records at one address: an unstable sort would mix them up.
      {"one byte typed often", {}, {{0x2000, {39}}}},
      {"wide item then a byte inside it", {Block(0x10, {1, 2, 3, 4}), Block(0x11, {7})}, {{0x10, {1, 7, 3, 4}}}},
      {"a byte then a wide item over it", {Block(0x11, {7}), Block(0x10, {1, 2, 3, 4})}, {{0x10, {1, 2, 3, 4}}}},
  };
  for (int i = 0; i < 40; ++i) aCases[2].In.append(Block(0x2000, {static_cast<U8>(i)}));
  for (Case& c : aCases) {
    CHexEditor::CoalescePendingWrites(c.In);
    ASSERT_EQ(static_cast<size_t>(c.In.size()), c.Out.size()) << c.sName;
    for (size_t i = 0; i < c.Out.size(); ++i) {
      EXPECT_EQ(c.In[i].Address, c.Out[i].first) << c.sName;
      EXPECT_EQ(std::vector<U8>(c.In[i].Data.begin(), c.In[i].Data.end()), c.Out[i].second) << c.sName;
    }
  }
}

TEST_F(HexEditorTest, TitleAndContextMenu) {
  m_p = MakeEditor(SyncCallbacks(), "Memory");
  ShowAt(*m_p, 80, 10);
  m_p->SetShowToolbar(true);
  m_p->GoToAddress(0x20000000, true, false);
  EXPECT_EQ(m_p->windowTitle(), QStringLiteral("Memory @ 20000000"));
  m_p->GetForm().pRefreshRate->setCurrentIndex(3);  // " 1 s", while halted
  EXPECT_EQ(m_p->windowTitle(), QStringLiteral("Memory @ 20000000"));
  m_p->StartAutoUpdate();
  EXPECT_EQ(m_p->windowTitle(), QStringLiteral("Memory @ 20000000, 1 s refresh"));
  m_p->StopAutoUpdate();
  m_p->SelectMemZone(QStringLiteral("AHB-AP"));
  EXPECT_EQ(m_p->windowTitle(), QStringLiteral("Memory @ 20000000, Zone: AHB-AP"));
  // Without callbacks 5 and 6 no source or disassembly entries; no refresh entry without the flag.
  CHexEditor::SetAddressWidth(8);
  std::unique_ptr<QMenu> pMenu(m_p->BuildContextMenu());
  QStringList aTexts;
  for (QAction* a : pMenu->actions()) aTexts.append(a->text());
  EXPECT_FALSE(aTexts.contains(QStringLiteral("&Show Source")));
  EXPECT_FALSE(aTexts.contains(QStringLiteral("&Show Disassembly")));
  EXPECT_FALSE(aTexts.contains(QStringLiteral("Periodic &Refresh...")));
  EXPECT_TRUE(aTexts.contains(QStringLiteral("Display &8 Byte Items")));
  CHexEditor::SetAddressWidth(3);  // as 4: no 8-byte items
  pMenu.reset(m_p->BuildContextMenu());
  aTexts.clear();
  for (QAction* a : pMenu->actions()) aTexts.append(a->text());
  EXPECT_FALSE(aTexts.contains(QStringLiteral("Display &8 Byte Items")));
  EXPECT_TRUE(aTexts.contains(QStringLiteral("Display &4 Byte Items")));
  CHexEditor::SetAddressWidth(4);
}

// Six settings stored when the editor goes and read when the next one comes,
// through the owner's callbacks and without them.
TEST(HexEditorSettings, RoundTrip) {
  for (bool WithCallbacks : {true, false}) {
    ResetFake(0);
    HEXEDIT_CALLBACKS c = SyncCallbacks();
    if (WithCallbacks) {
      c.SaveSettingList = MEMWIN_SaveSettingList;
      c.LoadSettingList = MEMWIN_LoadSettingList;
    }
    const char* sName = WithCallbacks ? "RoundTripA" : "RoundTripB";
    {
      auto p = MakeEditor(c, sName);
      // Nothing stored: the owner's loader gives no toolbar, the platform's shows it.
      EXPECT_EQ(p->GetForm().pActionMemoryShowToolbar->isChecked(), !WithCallbacks);
      ShowAt(*p, 80, 10);
      p->SetItemSize(4);
      p->SetAccessWidth(2);
      p->SetShowToolbar(true);
      p->AddToAddressHistory(QStringLiteral("0x2000"));
      p->AddToAddressHistory(QStringLiteral("main"));
      p->GoToAddress(0x3000, true, false);
    }
    const QStringList aGroups{QStringLiteral("AppData"), QString::fromLatin1(sName)};
    EXPECT_EQ(GetSettingValue(aGroups, QStringLiteral("Base Address")).toULongLong(), 0x3000u);
    auto p = MakeEditor(c, sName);
    EXPECT_EQ(p->GetItemSize(), 4);
    EXPECT_EQ(p->GetAccessWidth(), 2);
    EXPECT_TRUE(p->GetForm().pActionMemoryShowToolbar->isChecked());
    ASSERT_EQ(p->GetForm().pAddrBox->count(), 2);
    EXPECT_EQ(p->GetForm().pAddrBox->itemText(0), QStringLiteral("main"));
    // The view is not shown at construction, so the first address stays 0.
    EXPECT_EQ(p->GetFirstAddress(), 0u);
  }
}

// A view with changed bytes of two ages, a selection and the cursor, painted
// as on the screen; saved as a picture when TAVRO_SCREENSHOT_DIR names a folder.
TEST_F(HexEditorTest, PaintsMarksSelectionAndCursor) {
  const char acText[] = "Tavro memory view: items, text column, marks of changed bytes and a selection.";
  std::memcpy(Fake().Bytes.data() + 0x20, acText, sizeof(acText));
  m_p = MakeEditor(SyncCallbacks(), "Memory");
  ShowAt(*m_p, 80, 12);
  m_p->SetShowToolbar(true);
  ShowAt(*m_p, 80, 12);
  for (U64 a : {0x12, 0x13, 0x14, 0x15}) Fake().Bytes[a] ^= 0x5A;
  m_p->RefreshView();
  m_p->AgeChangeMarks();
  m_p->AgeChangeMarks();  // these are two steps old
  for (U64 a : {0x31, 0x56, 0x57}) Fake().Bytes[a] ^= 0x21;
  m_p->RefreshView();  // and these new
  m_p->SetSelection(0x64, 0x18);
  m_p->SetCursorAddress(0x68, 1);
  const QImage Image = m_p->grab().toImage();
  const QImage View = m_p->GetViewport()->grab().toImage();
  auto Has = [&](QRgb c) {
    for (int y = 0; y < View.height(); ++y)
      for (int x = 0; x < View.width(); ++x)
        if (View.pixel(x, y) == c) return true;
    return false;
  };
  const QPalette& Pal = m_p->GetForm().pTextEditor->palette();
  EXPECT_TRUE(Has(Pal.color(QPalette::Active, QPalette::Highlight).rgb()));
  EXPECT_TRUE(Has(0xFF00BFFFu));  // the cursor inside the selection
  const QByteArray Dir = qgetenv("TAVRO_SCREENSHOT_DIR");
  if (!Dir.isEmpty()) {
    EXPECT_TRUE(Image.save(QString::fromLocal8Bit(Dir) + QStringLiteral("/s14a-hexeditor.png")));
  }
}

}  // namespace
