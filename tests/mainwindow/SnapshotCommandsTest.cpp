// The debug snapshot commands and the snapshot values of a project's hooks, on the
// emulated LM3S6965.

#include "CommandFixture.h"

#include <QFile>

#include "commands/ScriptHost.h"
#include "project/SnapshotFile.h"

namespace {

using namespace CommandTest;

class SnapshotCommandsTest : public CommandFixture {
protected:
  void TearDown() override {
    SCRIPT_ParseText(QString());
    CommandFixture::TearDown();
  }
  QString Do(const QString& sLine) { return Run(sLine).join('|'); }
};

// A value the save hook adds reads back in the load hook; the path holds non-ASCII
// characters and a blank.
TEST_F(SnapshotCommandsTest, SavedScriptValueReadsBackAfterTheLoad) {
  ASSERT_EQ(SCRIPT_ParseText(QStringLiteral("void OnProjectLoad (void) {}\n"
                                            "void OnSnapshotSave (void) {\n"
                                            "  Snapshot.SaveU32 (0x20000100, 0x12345678);\n"
                                            "}\n"
                                            "void OnSnapshotLoad (void) {\n"
                                            "  unsigned int v;\n"
                                            "  v = Snapshot.ReadU32 (0x20000100);\n"
                                            "  Util.LogHex (\"snapshot value: \", v);\n"
                                            "}\n")),
            0);
  ASSERT_TRUE(Connect());
  const QString sPath = m_Dir.filePath(QStringLiteral("snäp shot €.tsnap"));
  const QString sSave = Do("Debug.SaveSnapshot \"" + sPath + "\" 0");
  EXPECT_EQ(Result("Debug.SaveSnapshot"), 1) << sSave.toStdString();
  ASSERT_TRUE(QFile::exists(sPath));
  const QString sLoad = Do("Debug.LoadSnapshot \"" + sPath + "\"");
  EXPECT_EQ(Result("Debug.LoadSnapshot"), 1) << sLoad.toStdString();
  EXPECT_TRUE(sLoad.contains("snapshot value: 0x12345678", Qt::CaseInsensitive)) << sLoad.toStdString();
  // The same value through the console, while the loaded list is still there.
  Do("Snapshot.ReadU32 20000100");
  EXPECT_EQ(Result("Snapshot.ReadU32"), 0x12345678);
  const QString sMissing = Do("Snapshot.ReadU32 0x20000200");
  EXPECT_TRUE(sMissing.contains("snapshot does not contain 32 bit integer value @ 0x20000200")) << sMissing.toStdString();
  EXPECT_EQ(Result("Snapshot.ReadU32"), -1);
}

TEST_F(SnapshotCommandsTest, SaveU32OutsideASaveIsFoundUntilTheNextSave) {
  Do("Snapshot.SaveU32 0x20000000 12345678");  // base 16 without a prefix
  Do("Snapshot.ReadU32 0x20000000");
  EXPECT_EQ(Result("Snapshot.ReadU32"), 0x12345678);
  Do("Snapshot.ReadU32 0x20000002");  // inside the value, but not all of it
  EXPECT_EQ(Result("Snapshot.ReadU32"), -1);
  EXPECT_TRUE(Do("Snapshot.SaveU32 0x20000000 xyz").contains("Invalid parameter"));
  EXPECT_TRUE(Do("Snapshot.SaveReg NoSuchRegister").contains("Invalid parameter"));
  const QString sReg = Do("Snapshot.ReadReg r0");
  EXPECT_TRUE(sReg.contains("snapshot does not contain data for register r0")) << sReg.toStdString();
}

}  // namespace
