/*
 * Checks the project script text generated from a list of command lines, first as text and then by
 * feeding it to the script parser and asking which hooks it defines. The creation time and version
 * are fixed, so the output can be compared byte for byte with a stored file. The parsed script and
 * the hook body provider are global state, so tests that set them also reset them.
 */
#include "commands/ProjectFileText.h"
#include "commands/ScriptHost.h"
#include "commands/ScriptInterpreter.h"

#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QRegularExpression>
#include <QFile>

#include <cstring>

namespace {

const QDateTime CREATED(QDate(2024, 3, 7), QTime(9, 5));

QString Generate(const QStringList& Lines, const QString& sFileName = "Demo.tdebug") {
  return SCRIPT_GenerateProjectTextAt(Lines, sFileName, CREATED, "1.2.3");
}

// A file that cannot be opened gives an empty array, so the comparison fails instead of passing
// unnoticed.
QByteArray ReadData(const QString& sName) {
  QFile File(QDir(TestSupport::DataDir()).filePath("commands/" + sName));
  return File.open(QIODevice::ReadOnly) ? File.readAll() : QByteArray();
}

TEST(ProjectFileText, MatchesTheGoldenFile) {
  const QString sText = Generate({"Project.SetDevice (\"STM32F407VG\");", "Project.SetHostIF (\"USB\", \"\");",
                                  "File.Open (\"$(ProjectDir)/app.elf\");", "Edit.SysVar (VAR_ACCESS_WIDTH, 4);"});
  const QByteArray Golden = ReadData("NewProject.tdebug");
  // On a difference the actual text is saved to the temporary folder, where it can be compared
  // with the stored file.
  if (sText.toUtf8() != Golden) {
    QFile Out(QDir::temp().filePath("NewProject.tdebug"));
    if (Out.open(QIODevice::WriteOnly)) {
      Out.write(sText.toUtf8());
    }
  }
  EXPECT_EQ(sText.toUtf8(), Golden) << "actual text written to " << QDir::temp().filePath("NewProject.tdebug").toStdString();
}

TEST(ProjectFileText, SectionsAndUserLine) {
  EXPECT_TRUE(Generate({}).contains("void OnProjectLoad (void) {\n  //\n  // Dialog-generated settings\n  //\n"
                                    "  //\n  // User settings\n  //\n}\n"));
  // File.OpenProjectInEditor moves from third place to the user section, while the other lines
  // keep their order.
  const QString sText = Generate({"A ();", "B ();", "File.OpenProjectInEditor ();", "File.Open (\"x\");", "C ();"});
  EXPECT_TRUE(sText.contains("  // Dialog-generated settings\n  //\n  A ();\n  B ();\n  File.Open (\"x\");\n  C ();\n"
                             "  //\n  // User settings\n  //\n  File.OpenProjectInEditor ();\n}\n"));
  // An empty file name still fills its field with 52 blanks.
  EXPECT_TRUE(Generate({}, "").contains("\nFile          : " + QString(52, ' ') + "\n"));
}

TEST(ProjectFileText, GeneratedTextDefinesOnlyOnProjectLoad) {
  ASSERT_EQ(SCRIPT_ParseText(Generate({})), 0) << SCRIPT_GetLastErrorText().toStdString();
  for (int Id = 1; Id <= SCRIPT_MAX_HOOK_ID; Id++) {
    EXPECT_EQ(SCRIPT_HasHook(Id), Id == HOOK_ON_PROJECT_LOAD) << Id;
  }
  EXPECT_EQ(SCRIPT_CallHook(HOOK_ON_PROJECT_LOAD), 0);
  // Parsing an empty text drops the hooks just defined, so they do not carry over to the next
  // test.
  SCRIPT_ParseText(QString());
}

TEST(ProjectFileText, UncommentedExampleParsesAndCallsElfGetBaseAddr) {
  QString sTemplate = QString::fromLatin1(ScriptHookTable[HOOK_TARGET_RESET].Template);
  // The template is commented out line by line. The multiline option makes ^ match at the start of
  // each line; without it only the first line would be uncommented.
  sTemplate.replace(QRegularExpression("^//", QRegularExpression::MultilineOption), "");
  ASSERT_EQ(SCRIPT_ParseText("void OnProjectLoad (void) {}\n" + sTemplate + "\n"), 0)
      << SCRIPT_GetLastErrorText().toStdString();
  EXPECT_TRUE(SCRIPT_HasHook(HOOK_TARGET_RESET));
  EXPECT_TRUE(sTemplate.contains("Elf.GetBaseAddr()"));
  SCRIPT_ParseText(QString());
}

TEST(ProjectFileText, PluginSuppliesHookBodies) {
  // The provider fills the buffer and returns 0 for the one hook it supplies, and -1 for the
  // others.
  SCRIPT_SetHookBodyProvider([](int Id, char* pBuf, U32 Size) -> int {
    if (Id != HOOK_AFTER_TARGET_HALT) {
      return -1;
    }
    std::strncpy(pBuf, "  Util.Log(\"halted\");", Size);
    return 0;
  });
  const QString sText = Generate({});
  // Removed before the checks, so that a failing assertion cannot leave the provider set for later
  // tests.
  SCRIPT_SetHookBodyProvider(nullptr);
  EXPECT_TRUE(sText.contains("void AfterTargetHalt (void) {\n  Util.Log(\"halted\");\n}\n"));
  ASSERT_EQ(SCRIPT_ParseText(sText), 0);
  EXPECT_TRUE(SCRIPT_HasHook(HOOK_AFTER_TARGET_HALT));
  SCRIPT_ParseText(QString());
}

}  // namespace
