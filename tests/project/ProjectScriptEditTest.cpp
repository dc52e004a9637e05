// Merging settings into the project script: the two sections of OnProjectLoad, the
// replaced and kept lines, the file written with CR LF, the body search past comments,
// merges while a script function runs, escaped text arguments and repeated commands, and
// the places where new lines run on their own.
#include <QDir>
#include <QFileInfo>

#include "ProjectTestSupport.h"
#include "base/SysVars.h"
#include "commands/ActionRegistry.h"
#include "commands/ProjectFileText.h"
#include "commands/ScriptBindings.h"
#include "commands/ScriptHooks.h"
#include "commands/ScriptHost.h"
#include "project/Project.h"
#include "project/CommandStatements.h"
#include "project/ProjectScriptEdit.h"
#include "support/TestSupport.h"
#include "tests/commands/CommandTestForm.h"

using namespace ProjectTesting;

namespace {

const char* const ProjectText =
    "// A project\r\n"
    "void OnProjectLoad (void) {\r\n"
    "  //\r\n"
    "  // Dialog-generated settings\r\n"
    "  //\r\n"
    "  Project.SetTargetIF (\"SWD\");\r\n"
    "\r\n"
    "  //\r\n"
    "  // User settings\r\n"
    "  //\r\n"
    "  Project.SetDevice (\"OLD\");\r\n"
    "  // Project.SetDevice (\"COMMENTED\");\r\n"
    "  Edit.SysVar (VAR_HSS_SPEED, 100);\r\n"
    "  File.Open (\"$(ProjectDir)/a.elf\");\r\n"
    "}\r\n";

class ScriptEditTest : public ::testing::Test {
protected:
  void SetUp() override {
    ASSERT_TRUE(Dir.isValid());
    sPath = Dir.filePath("board.tdebug");
    Load(ProjectText);
  }
  void TearDown() override { CProject::GetInstance()->Close(); }

  void Load(const QByteArray& Text) {
    IsCrLf = Text.contains("\r\n");
    WriteFile(sPath, Text);
    ASSERT_EQ(SCRIPT_LoadProjectFile(sPath), 0) << SCRIPT_GetLastErrorText().toStdString();
  }

  // The body of OnProjectLoad in the file on disk, with LF line ends.
  QString BodyOnDisk() {
    const QByteArray Bytes = ReadFile(sPath);
    EXPECT_EQ(Bytes.count("\r\n"), IsCrLf ? Bytes.count('\n') : 0) << "the file keeps its line ends";
    QString s = QString::fromUtf8(Bytes).replace("\r\n", "\n");
    int Start = 0;
    int End = 0;
    EXPECT_TRUE(FindScriptFunctionBody(s, &Start, &End));
    return s.mid(Start, End - Start);
  }

  QTemporaryDir Dir;
  QString sPath;
  bool IsCrLf = true;
};

}  // namespace

TEST_F(ScriptEditTest, SaveToProjectReplacesTheOldCommandInTheDialogSection) {
  CLogCapture Log;
  ASSERT_TRUE(PROJECT_SaveProbeSettings({"Project.SetDevice (\"NEW\");", "Project.SetTIFSpeed (\"4 MHz\");"}));
  const QString sExpected =
      "  //\n"
      "  // Dialog-generated settings\n"
      "  //\n"
      "  Project.SetDevice (\"NEW\");\n"
      "  Project.SetTIFSpeed (\"4 MHz\");\n"
      "\n"
      "  //\n"
      "  // User settings\n"
      "  //\n"
      "  Edit.SysVar (VAR_HSS_SPEED, 100);\n"
      "  File.Open (\"$(ProjectDir)/a.elf\");\n";
  EXPECT_EQ(BodyOnDisk(), sExpected);  // the old target interface went with the probe patterns
  EXPECT_TRUE(SCRIPT_GetScriptText().contains("Project.SetDevice (\"NEW\");"));
  EXPECT_TRUE(Log.Contains("Trilo settings were written to the project file"));

  // Saving again keeps one set of lines.
  ASSERT_TRUE(PROJECT_SaveProbeSettings({"Project.SetDevice (\"NEW\");", "Project.SetTIFSpeed (\"4 MHz\");"}));
  EXPECT_EQ(BodyOnDisk(), sExpected);
}

TEST_F(ScriptEditTest, UserLinesGoToTheUserSectionAndAppendKeepsTheOrder) {
  ASSERT_TRUE(PROJECT_SaveCommands({"Edit.SysVar (VAR_RESET_MODE, 2);", "Debug.SetResetMode (2);"}, sPath));
  QString sBody = BodyOnDisk();
  EXPECT_LT(sBody.indexOf("Debug.SetResetMode (2);"), sBody.indexOf("// User settings"));
  EXPECT_GT(sBody.indexOf("Edit.SysVar (VAR_RESET_MODE, 2);"), sBody.indexOf("// User settings"));

  ASSERT_TRUE(PROJECT_MergeCommands(sPath, false, {"Target.AddMemorySegment (\"A\", 0x0, 0x100);",
                                                   "Target.AddMemorySegment (\"B\", 0x100, 0x100);"},
                                    PROJECT_GetMemorySegmentCommandNames()));
  sBody = BodyOnDisk();
  const int SetTarget = sBody.indexOf("Project.SetTargetIF");
  const int First = sBody.indexOf("\"A\"");
  const int Second = sBody.indexOf("\"B\"");
  EXPECT_TRUE(SetTarget < First && First < Second && Second < sBody.indexOf("// User settings"));
}

// A merge removes the lines that hold nothing but calls of the commands it replaces (or
// such a line commented out with "//"); a line that shares other code, or lies in or opens
// a block comment, stays: removing it would break the script or change what it does.
TEST_F(ScriptEditTest, OnlyLinesOfNothingButTheReplacedCommandsGo) {
  struct LINE {
    const char* sText;
    bool IsRemoved;
  };
  const LINE aLines[] = {
      {"  Project.SetDevice (\"A\");", true},
      {"\tProject.SetDevice(\"A\") ;", true},
      {"  // Project.SetDevice (\"A\");", true},
      {"  Project.SetDevice (\"A\"); // the first board", true},
      {"  Project.SetDevice (\"A\"); Edit.SysVar (VAR_RESET_MODE, 2);", true},
      {"  Edit.SysVar (VAR_RESET_MODE, 2);", true},
      {"  Edit.SysVar (VAR_HSS_SPEED, 2);", false},
      {"  Project.SetDeviceName (\"A\");", false},
      {"  Project.SetDevice (\"A\"); Util.Sleep (1);", false},
      {"  if (1) { Project.SetDevice (\"A\");", false},
      {"  }", false},
      {"  Util.Log (\"Project.SetDevice (\\\"A\\\");\");", false},
      {"  /* Project.SetDevice (\"A\") was the first board,", false},
      {"  Project.SetDevice (\"B\"); and this the second */", false},
      {"  Project.SetDevice (\"A\"); /* the first board */", false},
      {"  //", false},
      {"  // Dialog-generated settings", false},
      {"", false},
      // The body of a loop or condition without braces, and a part of an expression.
      {"  while (0)", false},
      {"    Project.SetDevice (\"A\");", false},
      {"  x = 1 +", false},
      {"    Project.SetDevice (\"A\");", false},
      // A name is no pattern: its dots are dots.
      {"  Project_SetDevice (1);", false},
      {"  Edit_SysVar (VAR_RESET_MODE, 2);", false},
      {"  Project.SetDevice (\"A\");", true},
  };
  QStringList Lines;
  QStringList Kept;
  for (const LINE& Line : aLines) {
    Lines << QString::fromUtf8(Line.sText);
    if (!Line.IsRemoved) Kept << QString::fromUtf8(Line.sText);
  }
  PROJECT_RemoveCommandLines(Lines, {"Project.SetDevice", PROJECT_GetSysVarLinePattern(VAR_RESET_MODE)});
  EXPECT_EQ(Lines, Kept);
}

// A merge whose text would no longer parse (here a caller's line without its end) fails
// and changes nothing: neither the file nor the loaded script.
TEST_F(ScriptEditTest, AMergeThatWouldBreakTheScriptChangesNothing) {
  CLogCapture Log;
  const QByteArray Before = ReadFile(sPath);
  const QString sLoaded = SCRIPT_GetScriptText();
  EXPECT_FALSE(PROJECT_SaveCommands({"Project.SetDevice (\"NEW\""}, sPath));
  EXPECT_EQ(ReadFile(sPath), Before);
  EXPECT_EQ(SCRIPT_GetScriptText(), sLoaded);
  EXPECT_FALSE(SCRIPT_IsScriptFailed());
  EXPECT_TRUE(Log.Contains("would not parse")) << Log.Lines.join('\n').toStdString();
  EXPECT_FALSE(Log.Contains("Project settings were written"));
}

TEST_F(ScriptEditTest, NeverSavedProjectChangesOnlyTheLoadedScript) {
  QFile::remove(sPath);
  ASSERT_TRUE(PROJECT_SaveCommands({"Project.SetDevice (\"NEW\");"}, sPath));
  EXPECT_FALSE(QFile::exists(sPath));
  EXPECT_TRUE(SCRIPT_GetScriptText().contains("Project.SetDevice (\"NEW\");"));
}

TEST_F(ScriptEditTest, BodySearchPassesOverComments) {
  const QString sText =
      "// OnProjectLoad is called first { see the manual\n"
      "/* void OnProjectLoad (void) { */\n"
      "int Helper (void) { return 0; }\n"
      "void OnProjectLoad (void) {\n"
      "  // a brace in a comment }\n"
      "  Helper ();\n"
      "}\n";
  int Start = 0;
  int End = 0;
  ASSERT_TRUE(FindScriptFunctionBody(sText, &Start, &End));
  EXPECT_EQ(sText.mid(Start, End - Start), "  // a brace in a comment }\n  Helper ();\n");
  EXPECT_FALSE(FindScriptFunctionBody("// void OnProjectLoad (void) {\n", &Start, &End));
}

TEST_F(ScriptEditTest, MissingFunctionReportsAndWritesNothing) {
  Load("void OnProjectLoad (void) {\n}\nvoid Other (void) {\n}\n");
  CLogCapture Log;
  EXPECT_TRUE(PROJECT_SaveCommands({"Project.SetDevice (\"NEW\");"}, sPath));  // into the body itself
  EXPECT_TRUE(ReadFile(sPath).contains("Project.SetDevice"));

  SCRIPT_ParseText("void Other (void) {\n}\n");
  const QByteArray Now = ReadFile(sPath);
  Log.Lines.clear();
  EXPECT_FALSE(PROJECT_SaveCommands({"Project.SetDevice (\"X\");"}, sPath));
  EXPECT_EQ(ReadFile(sPath), Now);
  EXPECT_TRUE(Log.Contains("Error writing project settings"));
  EXPECT_FALSE(Log.Contains("Project settings were written"));
}

TEST_F(ScriptEditTest, FailedWriteIsReportedAndNotCountedAsSaved) {
  CLogCapture Log;
  const QString sUnwritable = "/proc/version";  // a file that cannot be replaced
  ASSERT_TRUE(QFileInfo(sUnwritable).isFile());
  EXPECT_FALSE(PROJECT_SaveCommands({"Project.SetDevice (\"NEW\");"}, sUnwritable));
  EXPECT_TRUE(Log.Contains("Error writing project settings"));
  EXPECT_FALSE(Log.Contains("Project settings were written"));
}

// A project file other than the open one (named on the command line before it opens)
// is merged from its own text and written; the loaded script stays. A merge that changes
// nothing says so, and a write that fails keeps the old file.
TEST_F(ScriptEditTest, AnotherProjectFileIsMergedFromItsOwnText) {
  const QString sOther = Dir.filePath("other.tdebug");
  const QByteArray OtherText = QByteArray(ProjectText).replace("VAR_HSS_SPEED, 100", "VAR_HSS_SPEED, 555");
  WriteFile(sOther, OtherText);
  const QString sLoaded = SCRIPT_GetScriptText();
  const QStringList Lines = {"Project.SetDevice (\"NEW\");", "Project.SetTIFSpeed (\"4 MHz\");"};
  const QStringList Names = PROJECT_GetCommandNames(Lines);
  bool IsChanged = false;
  ASSERT_TRUE(PROJECT_MergeCommands(sOther, true, Lines, Names, &IsChanged));
  EXPECT_TRUE(IsChanged);
  const QByteArray Merged = ReadFile(sOther);
  EXPECT_TRUE(Merged.contains("  Project.SetDevice (\"NEW\");\r\n  Project.SetTIFSpeed (\"4 MHz\");\r\n"));
  EXPECT_TRUE(Merged.contains("Edit.SysVar (VAR_HSS_SPEED, 555);")) << Merged.toStdString();
  EXPECT_FALSE(Merged.contains("OLD"));
  EXPECT_EQ(SCRIPT_GetScriptText(), sLoaded);
  EXPECT_EQ(PROJECT_GetFilePath(), sPath);
  EXPECT_FALSE(ReadFile(sPath).contains("NEW"));

  // The same lines again change nothing; with no project open the file is still found.
  CProject::GetInstance()->Close();
  ASSERT_TRUE(PROJECT_MergeCommands(sOther, true, Lines, Names, &IsChanged));
  EXPECT_FALSE(IsChanged);
  EXPECT_EQ(ReadFile(sOther), Merged);
  EXPECT_TRUE(PROJECT_GetFilePath().isEmpty());

  // The file cannot be written whole (no more than 100 bytes may go to a file).
  CLogCapture Log;
  bool IsMerged = true;
  {
    TestSupport::CFileSizeLimit Limit(100);
    IsMerged = PROJECT_MergeCommands(sOther, true, {"Project.SetDevice (\"LATER\");"}, Names, &IsChanged);
  }
  EXPECT_FALSE(IsMerged);
  EXPECT_FALSE(IsChanged);
  EXPECT_EQ(ReadFile(sOther), Merged);
  EXPECT_TRUE(Log.Contains("Error writing project settings"));
}

namespace {

QString s_sMergePath;

// The binding of a command that the project script calls: two saves while it runs.
I64 SaveTwiceFromScript(const I64*, int) {
  PROJECT_SaveCommands({"Project.SetDevice (\"FIRST\");"}, s_sMergePath);
  PROJECT_SaveCommands({"Project.SetTIFSpeed (\"4 MHz\");"}, s_sMergePath);
  return 0;
}

}  // namespace

TEST_F(ScriptEditTest, MergesWhileAScriptRunsBuildOnEachOther) {
  Load("void OnProjectLoad (void) {\n"
       "  //\n  // Dialog-generated settings\n  //\n"
       "\n"
       "  //\n  // User settings\n  //\n"
       "  Target.SetEndianess (0);\n"
       "}\n");
  const int Id = ACTION_FindIdByCommandName("Target.SetEndianess");
  ACTION_SetScriptBinding(Id, SaveTwiceFromScript);
  s_sMergePath = sPath;
  const QString sLoaded = SCRIPT_GetScriptText();
  SCRIPT_CallHook(1);
  ACTION_SetScriptBinding(Id, nullptr);

  const QString sBody = BodyOnDisk();
  EXPECT_TRUE(sBody.contains("Project.SetDevice (\"FIRST\");"));
  EXPECT_TRUE(sBody.contains("Project.SetTIFSpeed (\"4 MHz\");"));
  EXPECT_EQ(SCRIPT_GetScriptText(), sLoaded);  // not parsed while the function ran
  EXPECT_TRUE(PROJECT_GetEditedScriptText().contains("Project.SetDevice (\"FIRST\");"));

  // The next merge starts from the merged text and makes it the loaded script.
  ASSERT_TRUE(PROJECT_SaveCommands({"Project.SetTargetIF (\"JTAG\");"}, sPath));
  for (const char* sLine : {"FIRST", "4 MHz", "JTAG"}) {
    EXPECT_TRUE(SCRIPT_GetScriptText().contains(sLine)) << sLine;
  }
}

TEST_F(ScriptEditTest, TextArgumentsAreEscaped) {
  const int FileOpen = ACTION_FindIdByCommandName("File.Open");
  EXPECT_EQ(PROJECT_FormatCommandLine(FileOpen, {"/tmp/a\"b\\c.elf"}), "File.Open (\"/tmp/a\\\"b\\\\c.elf\");");
  const QString sInjected = PROJECT_FormatCommandLine(FileOpen, {"x\"); Target.Halt (\""});
  QString sPlain = sInjected;
  sPlain.remove("\\\\").remove("\\\"");
  EXPECT_EQ(sPlain.count('"'), 2) << sInjected.toStdString();
  EXPECT_EQ(PROJECT_FormatCommandLine(ACTION_FindIdByCommandName("Edit.SysVar"), {"VAR_HSS_SPEED", "100"}),
            "Edit.SysVar (VAR_HSS_SPEED, 100);");
  EXPECT_EQ(PROJECT_FormatCommandLine(ACTION_FindIdByCommandName("Edit.SysVar"), {"VAR_HSS_SPEED", "1); X("}),
            "Edit.SysVar (VAR_HSS_SPEED, \"1); X(\");");
}

TEST_F(ScriptEditTest, EscapedPathsReachTheCommandUnchangedAfterALoad) {
  BIND_RegisterScriptBindings();
  const int AddSvd = ACTION_FindIdByCommandName("Project.AddSvdFile");
  CCommandTestForm Form({AddSvd});
  Form.Link();
  // The argument list as the command's action holds it (its handler's ACTION_GetArgs
  // drops double quotes on top of that, as it does for every command).
  QList<QStringList> Received;
  Form.Handlers[AddSvd] = [&] { Received << ACTION_GetQAction(AddSvd)->data().toStringList(); };
  const QStringList Paths = {"/work/a \"b\".svd", "C:\\Work\\x\\\"q\".svd", "\\\\server\\share\\c.svd"};
  for (const QString& sSvd : Paths) {
    ASSERT_TRUE(PROJECT_SaveCommands({PROJECT_FormatCommandLine(AddSvd, {sSvd})}, sPath));
    CProject::GetInstance()->ProjectLoadNow(sPath);
    Received.clear();
    EXPECT_EQ(SCRIPT_CallHook(HOOK_ON_PROJECT_LOAD), 0) << SCRIPT_GetLastErrorText().toStdString();
    EXPECT_EQ(Received.value(0), QStringList{sSvd});
  }
}

TEST_F(ScriptEditTest, TheSameCommandTwiceWarnsOnce) {
  Load("void OnProjectLoad (void) {\n"
       "  Project.SetDevice (\"A\");\n"
       "  Project.SetDevice (\"B\");\n"
       "  // Project.SetDevice (\"C\");\n"
       "  Project.SetDevice (\"A\");\n"
       "  Project.AddSvdFile (\"a.svd\");\n"
       "  Project.AddSvdFile (\"b.svd\");\n"
       "}\n");
  EXPECT_EQ(PROJECT_FindDuplicateCommands(), QStringList{"Project.SetDevice"});
  CLogCapture Log;
  CProject::GetInstance()->ClearReportedTexts();
  EXPECT_GE(PROJECT_CountNewWarnings(), 1);
  EXPECT_EQ(PROJECT_CountNewWarnings(), 0);
  EXPECT_EQ(Log.Lines.filter("Project command specified twice: Project.SetDevice").size(), 1);
}

TEST_F(ScriptEditTest, SysVarLinesFollowTheModifiedProjectVariables) {
  SYSVAR* pReset = &SysVarTable[VAR_RESET_MODE];
  SYSVAR_ResetToDefault(VAR_RESET_MODE);
  Load("void OnProjectLoad (void) {\n"
       "  //\n  // Dialog-generated settings\n  //\n"
       "  Debug.SetResetMode (2);\n"
       "\n"
       "  //\n  // User settings\n  //\n"
       "  Edit.SysVar (VAR_RESET_MODE, 1);\n"
       "  Edit.SysVar (VAR_HSS_SPEED, 100);\n"
       "}\n");
  // All marked variables at their defaults: their lines go, others stay.
  ASSERT_TRUE(PROJECT_SaveSysVars());
  QString sBody = BodyOnDisk();
  EXPECT_FALSE(sBody.contains("VAR_RESET_MODE"));
  EXPECT_FALSE(sBody.contains("Debug.SetResetMode"));
  EXPECT_TRUE(sBody.contains("Edit.SysVar (VAR_HSS_SPEED, 100);"));

  SYSVAR_SetValue(pReset, SYSVAR_GetDefaultValue(pReset) + 1, false);
  const QStringList Lines = PROJECT_GetSysVarCommandLines();
  SYSVAR_ResetToDefault(VAR_RESET_MODE);
  ASSERT_EQ(Lines.size(), 1);
  EXPECT_TRUE(Lines[0].startsWith("Debug.SetResetMode ("));
}

namespace {

const QStringList OptionLines = {"Project.SetDevice (\"NEW\");", "Project.SetTargetIF (\"SWD\");"};

// A project text, what a start's options make of it, or why they are refused.
struct OPTION_MERGE {
  const char* sName;
  const char* sText;
  const char* sMerged;  // null when the merge is refused
  const char* sReason;
  bool IsAppended = false;  // merged behind the section's lines, as the memory map merges
};

}  // namespace

// New lines go only where they run as statements of their own, and no line of a comment
// or of an unfinished statement goes: code or a comment on the opening brace's line, and
// a section title between a condition and its statement, are where they are, not where
// the lines would start. Where no such place is found the merge is refused with the line
// that is in the way, and the file stays as it was.
TEST_F(ScriptEditTest, OptionLinesGoWhereTheyRunOnTheirOwnOrTheMergeIsRefused) {
  const OPTION_MERGE aCases[] = {
      {"ConditionOnTheOpeningLine",
       "int x;\nvoid OnProjectLoad (void) { if (x)\n  Project.SetTargetIF (\"JTAG\");\n  File.Open (\"a.elf\");\n}\n",
       nullptr,
       "the new lines have no place of their own in function 'OnProjectLoad': they would belong to the unfinished "
       "statement that ends at line 2: void OnProjectLoad (void) { if (x)"},
      {"BlockOnTheOpeningLine", "int x;\nvoid OnProjectLoad (void) { if (x) {\n  File.Open (\"a.elf\");\n  }\n}\n", nullptr,
       "they would lie in the block that begins at line 2: void OnProjectLoad (void) { if (x) {"},
      {"CommentOnTheOpeningLine",
       "void OnProjectLoad (void) { /* the old board:\n  Project.SetDevice (\"OLD\");\n  */\n  File.Open (\"a.elf\");\n}\n",
       "void OnProjectLoad (void) { /* the old board:\n  Project.SetDevice (\"OLD\");\n  */\n"
       "  Project.SetDevice (\"NEW\");\n  Project.SetTargetIF (\"SWD\");\n  File.Open (\"a.elf\");\n}\n",
       nullptr},
      {"CommentEndsBeforeACondition",
       "int x;\nvoid OnProjectLoad (void) { /* the old board\n  */ if (x)\n  File.Open (\"a.elf\");\n}\n", nullptr,
       "they would lie in the block comment that begins at line 2: void OnProjectLoad (void) { /* the old board"},
      {"CommentEndsOnTheClosingLine", "void OnProjectLoad (void) { /* the old board\n  */ }\n", nullptr,
       "they would lie in the block comment that begins at line 1"},
      {"StatementOnTheOpeningLine",
       "void OnProjectLoad (void) { Project.SetDevice (\"OLD\");\n  File.Open (\"a.elf\");\n}\n",
       "void OnProjectLoad (void) { Project.SetDevice (\"OLD\");\n  Project.SetDevice (\"NEW\");\n"
       "  Project.SetTargetIF (\"SWD\");\n  File.Open (\"a.elf\");\n}\n",
       nullptr},
      {"TitleAfterACondition",
       "int x;\nvoid OnProjectLoad (void) {\n  if (x)\n  //\n  // Dialog-generated settings\n  //\n"
       "    Project.SetTargetIF (\"JTAG\");\n  File.Open (\"a.elf\");\n}\n",
       "int x;\nvoid OnProjectLoad (void) {\n  Project.SetDevice (\"NEW\");\n  Project.SetTargetIF (\"SWD\");\n  if (x)\n"
       "  //\n  // Dialog-generated settings\n  //\n    Project.SetTargetIF (\"JTAG\");\n  File.Open (\"a.elf\");\n}\n",
       nullptr},
      {"TitleInAnExpression",
       "int x;\nvoid OnProjectLoad (void) {\n  x = 1 +\n  //\n  // Dialog-generated settings\n  //\n  2;\n"
       "  //\n  // Dialog-generated settings\n  //\n  File.Open (\"a.elf\");\n}\n",
       "int x;\nvoid OnProjectLoad (void) {\n  x = 1 +\n  //\n  // Dialog-generated settings\n  //\n  2;\n"
       "  //\n  // Dialog-generated settings\n  //\n  Project.SetDevice (\"NEW\");\n  Project.SetTargetIF (\"SWD\");\n"
       "  File.Open (\"a.elf\");\n}\n",
       nullptr},
      {"AppendedAfterACondition",
       "int x;\nvoid OnProjectLoad (void) {\n  if (x)\n    File.Open (\"a.elf\"); }\n", nullptr,
       "they would belong to the unfinished statement that ends at line 3: if (x)", true},
      {"AppendedIntoAnOpenBlock",
       "int x;\nvoid OnProjectLoad (void) {\n  if (x) {\n    File.Open (\"a.elf\"); } }\n", nullptr,
       "they would lie in the block that begins at line 3: if (x) {", true},
  };
  const QString sOther = Dir.filePath("other.tdebug");
  for (const OPTION_MERGE& Case : aCases) {
    SCOPED_TRACE(Case.sName);
    WriteFile(sOther, Case.sText);
    CLogCapture Log;
    const bool IsMerged = Case.IsAppended ? PROJECT_MergeCommands(sOther, false, {"Target.AddMemorySegment (\"A\", 0x0, 0x100);"},
                                                                  PROJECT_GetMemorySegmentCommandNames())
                                          : PROJECT_MergeOptionLines(sOther, OptionLines);
    const QString sOnDisk = QString::fromUtf8(ReadFile(sOther)).replace("\r\n", "\n");
    if (Case.sMerged == nullptr) {
      EXPECT_FALSE(IsMerged);
      EXPECT_EQ(ReadFile(sOther), QByteArray(Case.sText));
      EXPECT_EQ(Log.Lines.filter(Case.sReason).size(), 1) << Log.Lines.join('\n').toStdString();
      EXPECT_FALSE(Log.Contains("Project settings were written"));
    } else {
      EXPECT_TRUE(IsMerged) << Log.Lines.join('\n').toStdString();
      EXPECT_EQ(sOnDisk, Case.sMerged);
      EXPECT_TRUE(Log.Contains("Project settings were written"));
    }
  }
}

namespace {

// The commands that OnProjectLoad of a text calls, with their arguments, with each
// condition "(Cond)" of the text taken as IsTrue.
QStringList CallsOfProjectLoad(CCommandTestForm& Form, QString sText, bool IsTrue) {
  sText.replace("(Cond)", IsTrue ? "(1)" : "(0)");
  Form.Calls.clear();
  Form.ArgsSeen.clear();
  SCRIPT_ParseText(sText);
  EXPECT_EQ(SCRIPT_CallHook(HOOK_ON_PROJECT_LOAD), 0) << SCRIPT_GetLastErrorText().toStdString() << "\n"
                                                      << sText.toStdString();
  QStringList Calls;
  for (int i = 0; i < Form.Calls.size(); ++i) {
    Calls << ACTION_GetCommandName(Form.Calls[i]) + '(' + Form.ArgsSeen.value(i).join(',') + ')';
  }
  return Calls;
}

QStringList WithoutOptionCommands(QStringList Calls) {
  Calls.removeIf([](const QString& s) { return s.startsWith("Project.SetDevice(") || s.startsWith("Project.SetTargetIF("); });
  return Calls;
}

}  // namespace

// Over every project body made of a few kinds of lines (a condition without braces, a
// block, a block comment, a section title, the options' commands, other commands) and
// code or a comment on the opening brace's line: a start's options either leave
// OnProjectLoad calling the other commands as before, in their order and under their
// conditions, with the options' commands called whatever the conditions, or the merge is
// refused and the file stays as it was. A second merge changes nothing.
TEST_F(ScriptEditTest, OptionsKeepWhatEveryGeneratedProjectDoesOrAreRefused) {
  BIND_RegisterScriptBindings();
  const int Device = ACTION_FindIdByCommandName("Project.SetDevice");
  const int TargetIF = ACTION_FindIdByCommandName("Project.SetTargetIF");
  const int FileOpen = ACTION_FindIdByCommandName("File.Open");
  CCommandTestForm Form({Device, TargetIF, FileOpen});
  Form.Link();
  const QStringList aOpenings = {"", " if (Cond)", " if (Cond) {", " /* note:", " Project.SetDevice (\"OLD\");"};
  const QStringList aLines = {"Project.SetTargetIF (\"JTAG\");", "File.Open (\"b.elf\");", "if (Cond)", "if (Cond) {",
                              "}", "/* note:", "*/", "//\n  // Dialog-generated settings\n  //",
                              "// Project.SetDevice (\"C\");"};
  const QString sOther = Dir.filePath("other.tdebug");
  int Parsed = 0;
  int Merged = 0;
  for (const QString& sOpening : aOpenings) {
    for (int n = 0; n < aLines.size() * aLines.size() * aLines.size(); ++n) {
      QString sText = "int Cond;\nvoid OnProjectLoad (void) {" + sOpening + '\n';
      for (int k = n, i = 0; i < 3; k /= int(aLines.size()), ++i) {
        sText += "  " + aLines[k % aLines.size()] + '\n';
      }
      sText += "}\n";
      if (sText.count('{') != sText.count('}') || sText.count("/*") != sText.count("*/")) {
        continue;  // cannot parse
      }
      const SCRIPT_CHECK Check = SCRIPT_CheckProject(sText);
      if (!Check.IsParsed || !Check.BrokenFunctions.isEmpty()) {
        continue;
      }
      ++Parsed;
      SCOPED_TRACE(sText.toStdString());
      WriteFile(sOther, sText.toUtf8());
      const QByteArray Original = ReadFile(sOther);
      if (!PROJECT_MergeOptionLines(sOther, OptionLines)) {
        ASSERT_EQ(ReadFile(sOther), Original);
        continue;
      }
      ++Merged;
      const QString sMerged = QString::fromUtf8(ReadFile(sOther)).replace("\r\n", "\n");
      for (const bool IsTrue : {false, true}) {
        const QStringList After = CallsOfProjectLoad(Form, sMerged, IsTrue);
        ASSERT_EQ(WithoutOptionCommands(After), WithoutOptionCommands(CallsOfProjectLoad(Form, sText, IsTrue)))
            << sMerged.toStdString();
        ASSERT_TRUE(After.contains("Project.SetDevice(NEW)") && After.contains("Project.SetTargetIF(SWD)"))
            << sMerged.toStdString();
      }
      bool IsChanged = true;
      ASSERT_TRUE(PROJECT_MergeCommands(sOther, true, OptionLines, PROJECT_GetCommandNames(OptionLines), &IsChanged));
      ASSERT_FALSE(IsChanged) << sMerged.toStdString();
    }
  }
  // Most of the projects take the options.
  EXPECT_GT(Merged, Parsed / 2) << Merged << " of " << Parsed;
}
