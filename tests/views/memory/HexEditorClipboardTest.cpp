// The memory hex editor's copies, paste, Go To dialog and go-back history on
// the test's own memory, driven through the editor's actions and keys.
#include <gtest/gtest.h>

#include <QAction>
#include <QClipboard>
#include <QComboBox>
#include <QInputDialog>
#include <QLineEdit>
#include <QMimeData>
#include <QTimer>

#include "HexEditorFixture.h"

using namespace HexTest;

namespace {

constexpr U64 kBase = 0x20000000;

class HexEditorClipboard : public ::testing::Test {
protected:
  void SetUp() override {
    ResetFake(kBase);
    for (size_t i = 0; i < 0x100; ++i) Fake().Bytes[i] = static_cast<U8>(i);
  }
  void Make(const HEXEDIT_CALLBACKS& c, int Columns = 80, int Rows = 10) {
    m_p = MakeEditor(c);
    ShowAt(*m_p, Columns, Rows);
    m_p->GoToAddress(kBase, true, false);
  }
  void Key(int k, Qt::KeyboardModifiers m) {
    QKeyEvent Press(QEvent::KeyPress, k, m);
    QApplication::sendEvent(m_p->GetForm().pTextEditor, &Press);
    QKeyEvent Release(QEvent::KeyRelease, k, m);
    QApplication::sendEvent(m_p->GetForm().pTextEditor, &Release);
  }
  // Selects from Anchor to End (either way round) as a mouse drag leaves it.
  void Select(U64 Anchor, U64 End) {
    m_p->SetSelection(std::min(Anchor, End), (Anchor > End ? Anchor - End : End - Anchor) + 1);
    if (Anchor > End) {
      auto& Sel = const_cast<HEXEDIT_SELECTION&>(m_p->GetSelection());
      Sel.Anchor = Anchor;
      Sel.End = End;
    }
  }
  static QString ClipText() { return QApplication::clipboard()->text(); }
  static QByteArray ClipData(const char* sType) {
    const QMimeData* p = QApplication::clipboard()->mimeData();
    return p ? p->data(QLatin1String(sType)) : QByteArray();
  }
  std::unique_ptr<CHexEditor> m_p;
};

// Hex and text copies of a part of one row, of three rows, backwards, and of nothing.
TEST_F(HexEditorClipboard, HexAndTextCopiesFollowTheRows) {
  Make(SyncCallbacks());
  ASSERT_EQ(m_p->GetBytesPerRow(), 16u);
  Select(kBase + 5, kBase + 12);
  m_p->GetForm().pActionMemoryCopyHex->trigger();
  EXPECT_EQ(ClipText(), QStringLiteral("05 06 07  08 09 0A 0B 0C"));
  EXPECT_EQ(Fake().LogTexts.back(), QStringLiteral("Memory selection copied to the clipboard (format=hex)"));
  m_p->GetForm().pActionMemoryCopyText->trigger();
  EXPECT_EQ(ClipText(), QStringLiteral("........"));  // codes below 33
  EXPECT_EQ(Fake().LogTexts.back(), QStringLiteral("Memory selection copied to the clipboard (format=text)"));

  // Three rows, made backwards: the same as forwards.
  Select(kBase + 0x3E, kBase + 0x1E);
  Key(Qt::Key_C, Qt::ControlModifier);
  EXPECT_EQ(ClipText(), QStringLiteral("1E 1F\n"
                                       "20 21 22 23 24 25 26 27  28 29 2A 2B 2C 2D 2E 2F\n"
                                       "30 31 32 33 34 35 36 37  38 39 3A 3B 3C 3D 3E"));
  m_p->GetForm().pActionMemoryCopyText->trigger();
  EXPECT_EQ(ClipText(), QStringLiteral("...!\"#$%&'()*+,-./0123456789:;<=>"));

  // 4-byte items: whole items, group blanks kept.
  m_p->SetItemSize(4);
  Select(kBase + 4, kBase + 0x17);
  m_p->GetForm().pActionMemoryCopy->trigger();
  EXPECT_EQ(ClipText(), QStringLiteral("07060504  0B0A0908 0F0E0D0C\n13121110 17161514"));

  m_p->ClearSelection();
  m_p->GetForm().pActionMemoryCopyHex->trigger();
  EXPECT_EQ(ClipText(), QString());
  m_p->GetForm().pActionMemoryCopyBinary->trigger();
  EXPECT_EQ(Fake().LogTexts.back(), QStringLiteral("Copy action could not be performed: no data to copy"));
}

// A selection of many rows is read in a few large requests with the row-by-row result.
TEST_F(HexEditorClipboard, LargeSelectionsAreReadInChunks) {
  Make(SyncCallbacks());
  Fake().Reads.clear();
  Select(kBase + 0x10, kBase + 0xFFFF);
  const QString s = m_p->GetSelectionHexText();
  EXPECT_EQ(Fake().Reads.size(), 1u);
  const QStringList Lines = s.split(QLatin1Char('\n'));
  ASSERT_EQ(Lines.size(), 0xFFF);
  EXPECT_EQ(Lines[0], QStringLiteral("10 11 12 13 14 15 16 17  18 19 1A 1B 1C 1D 1E 1F"));
  EXPECT_EQ(Lines[0xFFE].left(5), QString::asprintf("%02X %02X", Fake().Bytes[0xFFF0], Fake().Bytes[0xFFF1]));
  // Past the test's memory the bytes read as unreadable: dashes.
  Select(kBase + 0xFFF8, kBase + 0x10007);
  QStringList aFirst;
  for (U64 i = 0xFFF8; i < 0x10000; ++i) aFirst << QString::asprintf("%02X", Fake().Bytes[i]);
  EXPECT_EQ(m_p->GetSelectionHexText(), aFirst.join(QLatin1Char(' ')) + QStringLiteral("\n-- -- -- -- -- -- -- --"));
}

// Binary and C initializer copies; the initializer's lines follow the row width, 16 bytes when no row fits.
TEST_F(HexEditorClipboard, BinaryAndInitializerCopies) {
  Make(SyncCallbacks());
  Select(kBase + 0x10, kBase + 0x13);
  m_p->GetForm().pActionMemoryCopyBinary->trigger();
  ASSERT_TRUE(QApplication::clipboard()->mimeData()->hasFormat(QStringLiteral("application/octet-stream")));
  EXPECT_EQ(ClipData("application/octet-stream"), QByteArray("\x10\x11\x12\x13", 4));
  EXPECT_EQ(Fake().LogTexts.back(), QStringLiteral("Memory selection copied to the clipboard (format=binary)"));

  // One 4-byte item 78 56 34 12, in either byte order of the target.
  Fake().Bytes[0x40] = 0x78;
  Fake().Bytes[0x41] = 0x56;
  Fake().Bytes[0x42] = 0x34;
  Fake().Bytes[0x43] = 0x12;
  m_p->SetItemSize(4);
  for (bool IsBig : {false, true}) {
    m_p->SetBigEndian(IsBig);
    Select(kBase + 0x40, kBase + 0x43);
    m_p->GetForm().pActionMemoryCopyIntList->trigger();
    EXPECT_EQ(ClipData("text/plain"), QByteArray("0x12345678")) << IsBig;
  }
  m_p->SetBigEndian(false);
  EXPECT_EQ(Fake().LogTexts.back(),
            QStringLiteral("Memory selection copied to the clipboard (format=hex as C initializer)"));

  // 20 one-byte items 01..14 in rows of 16; a partial item at the end is left out.
  m_p->SetItemSize(1);
  Select(kBase + 1, kBase + 0x14);
  m_p->GetForm().pActionMemoryCopyIntList->trigger();
  const QByteArray Expected = "0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08, 0x09, 0x0A, 0x0B, 0x0C, 0x0D, 0x0E, 0x0F, "
                              "0x10,\n0x11, 0x12, 0x13, 0x14";
  EXPECT_EQ(ClipData("text/plain"), Expected);
  m_p->SetItemSize(2);
  Select(kBase + 0x10, kBase + 0x14);
  m_p->GetForm().pActionMemoryCopyIntList->trigger();
  EXPECT_EQ(ClipData("text/plain"), QByteArray("0x1110, 0x1312"));

  // A view too narrow for a row: lines of 16 bytes all the same.
  m_p.reset();
  m_p = MakeEditor(SyncCallbacks());
  ShowAt(*m_p, 24, 10);
  m_p->SetItemSize(1);
  ASSERT_EQ(m_p->GetBytesPerRow(), 0u);
  Select(kBase + 1, kBase + 0x14);
  m_p->GetForm().pActionMemoryCopyIntList->trigger();
  EXPECT_EQ(ClipData("text/plain"), Expected);
}

// Plain text is written as its characters at the item start; raw bytes as they are;
// other content is refused.
TEST_F(HexEditorClipboard, PasteWritesAtTheItemStart) {
  Make(SyncCallbacks());
  m_p->SetItemSize(4);
  m_p->SetCursorAddress(kBase + 0x12, 0);
  QApplication::clipboard()->setText(QStringLiteral("AB"));
  Key(Qt::Key_V, Qt::ControlModifier);
  ASSERT_EQ(Fake().Writes.size(), 1u);
  EXPECT_EQ(Fake().Writes[0].first, kBase + 0x10);
  EXPECT_EQ(Fake().Writes[0].second, (std::vector<U8>{0x41, 0x42}));

  auto* pData = new QMimeData;
  pData->setData(QStringLiteral("application/octet-stream"), QByteArray("\x00\xFF\x01", 3));
  QApplication::clipboard()->setMimeData(pData);
  m_p->GetForm().pActionMemoryPaste->trigger();
  ASSERT_EQ(Fake().Writes.size(), 2u);
  EXPECT_EQ(Fake().Writes[1].second, (std::vector<U8>{0x00, 0xFF, 0x01}));

  pData = new QMimeData;
  pData->setData(QStringLiteral("image/png"), QByteArray("x"));
  QApplication::clipboard()->setMimeData(pData);
  m_p->GetForm().pActionMemoryPaste->trigger();
  EXPECT_EQ(Fake().Writes.size(), 2u);
  EXPECT_EQ(Fake().LogTexts.back(), QStringLiteral("Cannot paste clipboard contents: unsupported content type"));
}

// Show Data follows a 4-byte item as a pointer; go-tos from one place leave one
// history entry; Go Back returns; an unknown text moves nothing.
TEST_F(HexEditorClipboard, GoToShowDataAndGoBack) {
  Make(SyncCallbacks());
  m_p->SetItemSize(4);
  Fake().Bytes[0x20] = 0x00;
  Fake().Bytes[0x21] = 0x01;
  Fake().Bytes[0x22] = 0x00;
  Fake().Bytes[0x23] = 0x20;  // 0x20000100
  m_p->RefreshView();
  m_p->SetCursorAddress(kBase + 0x20, 0);
  EXPECT_TRUE(m_p->GetForm().pActionMemoryShowData->isVisible());
  EXPECT_TRUE(m_p->GetForm().pActionMemoryCopy->isEnabled());
  EXPECT_FALSE(m_p->GetForm().pActionMemoryGoBack->isEnabled());
  Key(Qt::Key_T, Qt::ControlModifier);
  EXPECT_EQ(m_p->GetFirstAddress(), 0x20000100u);
  EXPECT_EQ(m_p->GetGoBackStack(), (QList<U64>{kBase}));
  EXPECT_TRUE(m_p->GetForm().pActionMemoryGoBack->isEnabled());
  m_p->GetForm().pActionMemoryGoBack->trigger();
  EXPECT_EQ(m_p->GetFirstAddress(), kBase);
  EXPECT_TRUE(m_p->GetGoBackStack().isEmpty());

  // Two go-tos through the Go To action from the same first address: one entry.
  QAction* pGoto = m_p->GetForm().pActionMemoryGoto;
  pGoto->setData(QStringList{QStringLiteral("20000040")});
  pGoto->trigger();
  QApplication::processEvents();  // the address box takes one jump per event
  EXPECT_EQ(m_p->GetFirstAddress(), 0x20000040u);
  m_p->GoToAddress(kBase, true, false);
  pGoto->setData(QStringList{QStringLiteral("0x20000080,0x10")});
  pGoto->trigger();
  QApplication::processEvents();
  EXPECT_EQ(m_p->GetFirstAddress(), kBase);  // without the owner's resolver only a hexadecimal number goes
  pGoto->setData(QStringList{QStringLiteral("20000080")});
  pGoto->trigger();
  QApplication::processEvents();
  EXPECT_EQ(m_p->GetFirstAddress(), 0x20000080u);
  EXPECT_EQ(m_p->GetGoBackStack(), (QList<U64>{kBase}));
  EXPECT_EQ(m_p->GetForm().pAddrBox->itemText(0), QStringLiteral("20000080"));
  EXPECT_EQ(m_p->GetForm().pAddrBox->itemText(1), QStringLiteral("0x20000080,0x10"));
  EXPECT_EQ(m_p->GetForm().pAddrBox->itemText(2), QStringLiteral("20000040"));
  if (!qEnvironmentVariableIsEmpty("TAVRO_SCREENSHOT_DIR")) {
    m_p->SetShowToolbar(true);
    m_p->GetForm().pAddrBox->showPopup();
    SaveScreenshot(m_p.get(), "s14e-goto-history.png");
    m_p->GetForm().pAddrBox->hidePopup();
  }
  // A list of two texts does nothing.
  pGoto->setData(QStringList{QStringLiteral("0"), QStringLiteral("1")});
  pGoto->trigger();
  QApplication::processEvents();
  EXPECT_EQ(m_p->GetFirstAddress(), 0x20000080u);
}

// The dialog proposes the cursor item's value with two digits per address byte,
// else the last text entered; a cancelled dialog moves nothing.
TEST_F(HexEditorClipboard, GoToDialogProposesTheCursorValue) {
  Make(SyncCallbacks());
  m_p->SetItemSize(4);
  m_p->SetCursorAddress(kBase + 0x4, 0);
  QString sProposed;
  QString sLabel;
  auto Answer = [&](const QString& sText) {
    QTimer::singleShot(0, [&, sText] {
      auto* pDialog = qobject_cast<QInputDialog*>(QApplication::activeModalWidget());
      ASSERT_NE(pDialog, nullptr);
      EXPECT_EQ(pDialog->windowTitle(), QStringLiteral("Go To"));
      sProposed = pDialog->textValue();
      sLabel = pDialog->labelText();
      if (sText.isEmpty()) {
        pDialog->reject();
      } else {
        pDialog->setTextValue(sText);
        pDialog->accept();
      }
    });
  };
  Answer(QString());
  m_p->GetForm().pActionMemoryGoto->trigger();
  EXPECT_EQ(sProposed, QStringLiteral("0x07060504"));
  EXPECT_TRUE(sLabel.startsWith(QStringLiteral("Address:      \t e.g. 0x20000000\nAddress Range:\t")));
  EXPECT_EQ(m_p->GetFirstAddress(), kBase);
  EXPECT_EQ(m_p->GetLastInputText(), QStringLiteral("0"));

  Answer(QStringLiteral("20000200"));
  m_p->GetForm().pActionMemoryGoto->trigger();
  QApplication::processEvents();
  EXPECT_EQ(m_p->GetFirstAddress(), 0x20000200u);
  EXPECT_EQ(m_p->GetLastInputText(), QStringLiteral("20000200"));
  // With the cursor's item outside the view data the last text is proposed.
  m_p->SetCursorAddress(0x20001200, 0);
  Answer(QStringLiteral("nowhere"));
  m_p->GetForm().pActionMemoryGoto->trigger();
  QApplication::processEvents();
  EXPECT_EQ(sProposed, QStringLiteral("20000200"));
  EXPECT_EQ(m_p->GetFirstAddress(), 0x20000200u);
}

}  // namespace
