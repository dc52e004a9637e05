// The memory data dialog: the linked start, end and size boxes, typed as the
// user types them, and what each mode accepts.
#include <gtest/gtest.h>

#include <QDialogButtonBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

#include "views/memory/GenericMemoryDialog.h"

namespace {

void TypeInto(QLineEdit* pEdit, const QString& sText) {
  pEdit->setFocus();
  pEdit->selectAll();
  QTest::keyClick(pEdit, Qt::Key_Delete);
  QTest::keyClicks(pEdit, sText);
}

QPushButton* AcceptButton(const CGenericMemoryDialog& d) {
  return d.GetForm().buttonBox->button(QDialogButtonBox::Ok);
}

struct RANGE_CASE {
  const char* sStart;
  const char* sSize;  // typed after the start; null: not typed
  const char* sEnd;   // typed last; null: not typed
  const char* sWantEnd;
  const char* sWantSize;
  bool IsAcceptable;
};

}  // namespace

TEST(GenericMemoryDialog, StartEndAndSizeFollowEachOther) {
  const RANGE_CASE aCases[] = {
      {"1000", "100", nullptr, "10FF", "100", true},
      {"1000", "100", "1FFF", "1FFF", "1000", true},
      {"1000", "100", "FFF", "FFF", "", false},  // an end below the start empties the size
      {"FFFFFFFFFFFFFFF0", "10", nullptr, "", "10", false},
      {"0", nullptr, "FFFFFFFFFFFFFFFF", "FFFFFFFFFFFFFFFF", "0", true},  // the size wraps to 0
      {"1000", "0", nullptr, "1000", "0", true},  // size 0: the end is the start
      {"", "10", nullptr, "F", "10", false},  // an empty start counts as 0 but is no number
      {"12z", "10", nullptr, "F", "10", false},
  };
  for (const RANGE_CASE& c : aCases) {
    SCOPED_TRACE(std::string(c.sStart) + " " + (c.sSize ? c.sSize : "-") + " " + (c.sEnd ? c.sEnd : "-"));
    CGenericMemoryDialog d;
    d.Mode = GENMEMDLG_MODE_ADD_REGION;
    d.SetFilePath(QString());
    d.show();
    const MEMDLG_FORM& f = d.GetForm();
    TypeInto(f.pEditBoxAddr, QLatin1String(c.sStart));
    if (c.sSize) {
      TypeInto(f.pEditBoxSize, QLatin1String(c.sSize));
    }
    if (c.sEnd) {
      TypeInto(f.editBoxEndAddr, QLatin1String(c.sEnd));
    }
    EXPECT_EQ(f.editBoxEndAddr->text(), QLatin1String(c.sWantEnd));
    EXPECT_EQ(f.pEditBoxSize->text(), QLatin1String(c.sWantSize));
    EXPECT_EQ(AcceptButton(d)->isEnabled(), c.IsAcceptable);
  }
}

TEST(GenericMemoryDialog, StartEditedWithSizeZeroEmptiesTheEnd) {
  CGenericMemoryDialog d;
  d.Mode = GENMEMDLG_MODE_ADD_REGION;
  d.show();
  const MEMDLG_FORM& f = d.GetForm();
  d.SetSize(0);
  TypeInto(f.pEditBoxAddr, QStringLiteral("2000"));
  EXPECT_EQ(f.editBoxEndAddr->text(), QString());
  // A size typed empty makes the end the start.
  TypeInto(f.pEditBoxSize, QStringLiteral("10"));
  EXPECT_EQ(f.editBoxEndAddr->text(), QStringLiteral("200F"));
  TypeInto(f.pEditBoxSize, QString());
  EXPECT_EQ(f.editBoxEndAddr->text(), QStringLiteral("2000"));
  EXPECT_FALSE(AcceptButton(d)->isEnabled());
  // Sizes set by the owner are lower case, sizes computed from the end upper case.
  d.SetSize(0x1f00);
  EXPECT_EQ(f.pEditBoxSize->text(), QStringLiteral("1f00"));
  TypeInto(f.editBoxEndAddr, QStringLiteral("3EFF"));
  EXPECT_EQ(f.pEditBoxSize->text(), QStringLiteral("1F00"));
  EXPECT_EQ(d.GetAddress(), 0x2000u);
  EXPECT_EQ(d.GetSize(), 0x1f00u);
}

TEST(GenericMemoryDialog, ModesTitlesAndAcceptance) {
  QTemporaryDir Dir;
  const QString sFile = Dir.filePath(QStringLiteral("image.bin"));
  {
    QFile File(sFile);
    ASSERT_TRUE(File.open(QIODevice::WriteOnly));
    File.write(QByteArray(0x300, '\x5a'));
  }
  CGenericMemoryDialog d;
  EXPECT_EQ(d.objectName(), QStringLiteral("GenericMemoryDialog"));
  const MEMDLG_FORM& f = d.GetForm();
  d.Mode = GENMEMDLG_MODE_LOAD;
  d.ResetAddress();
  d.SetFilePath(Dir.filePath(QStringLiteral("missing.bin")));
  d.show();
  EXPECT_EQ(d.windowTitle(), QStringLiteral("Load Memory Data"));
  EXPECT_EQ(AcceptButton(d)->text(), QStringLiteral("Load"));
  EXPECT_EQ(f.pEditBoxSize->text(), QStringLiteral("0"));
  EXPECT_EQ(f.editBoxEndAddr->text(), QStringLiteral("0"));
  EXPECT_FALSE(AcceptButton(d)->isEnabled());
  EXPECT_FALSE(f.pEditBoxSize->isEnabled());
  EXPECT_FALSE(f.pButtonSelectFile->isHidden());

  d.SetFilePath(sFile);
  EXPECT_EQ(f.pEditBoxSize->text(), QStringLiteral("300"));
  EXPECT_TRUE(AcceptButton(d)->isEnabled());
  TypeInto(f.pEditBoxAddr, QStringLiteral("8000"));
  EXPECT_EQ(f.editBoxEndAddr->text(), QStringLiteral("82FF"));
  AcceptButton(d)->click();
  EXPECT_EQ(d.GetResult(), 1);
  EXPECT_EQ(d.GetAddress(), 0x8000u);
  EXPECT_EQ(d.GetValueText(), sFile);

  // Add Memory Region: a name, and Ok as soon as the range is valid, with an empty name too.
  CGenericMemoryDialog r;
  r.Mode = GENMEMDLG_MODE_ADD_REGION;
  r.SetFilePath(QString());
  r.show();
  EXPECT_EQ(r.windowTitle(), QStringLiteral("Add Memory Region"));
  EXPECT_EQ(r.GetForm().labelFile->text(), QStringLiteral("Name:"));
  EXPECT_TRUE(r.GetForm().pButtonSelectFile->isHidden());
  EXPECT_FALSE(AcceptButton(r)->isEnabled());
  TypeInto(r.GetForm().pEditBoxAddr, QStringLiteral("20000000"));
  TypeInto(r.GetForm().pEditBoxSize, QStringLiteral("400"));
  EXPECT_TRUE(AcceptButton(r)->isEnabled());
  TypeInto(r.GetForm().pEditBoxGenVal, QStringLiteral("Stack"));
  EXPECT_EQ(r.GetValueText(), QStringLiteral("Stack"));
  QTest::keyClick(&r, Qt::Key_Escape);
  EXPECT_EQ(r.GetResult(), 2);
}
