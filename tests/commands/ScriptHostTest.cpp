/*
 * Exercises the script host from loading a project file to calling its functions, including
 * refusals, nested calls, syntax checks and writing the file back. The script reaches the tests
 * through two replaced commands: Util.Log collects texts in g_Logged, and Util.Sleep runs
 * g_OnSleep, which lets a test act on the host while a script function is still running. The host
 * keeps one loaded script for the whole process, with states for not loaded and failed. Each test
 * therefore loads its own text first, and the fixture unloads it at the end.
 */
#include "commands/ProjectFileText.h"
#include "commands/ScriptHost.h"
#include "commands/ScriptInterpreter.h"

#include "base/Log.h"
#include "commands/CommandTable.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QStringList>
#include <QTemporaryDir>

#include <functional>

namespace {

// Both ids are positions in the command table and have to follow it if entries move.
constexpr int ID_UTIL_LOG = 75;
constexpr int ID_UTIL_SLEEP = 74;

QStringList g_Logged;
// Receives the argument of Util.Sleep; its return value becomes the value of the call in the
// script.
std::function<I64(I64)> g_OnSleep;

I64 RecordLog(const I64* paArgs, int) {
  // The argument is the address of a text in the script heap. It is copied into a QString here,
  // because the heap belongs to the script and can be replaced by the next load.
  g_Logged << QString::fromLatin1(reinterpret_cast<const char*>(paArgs[0]));
  return 0;
}

I64 CallSleepHook(const I64* paArgs, int) { return g_OnSleep ? g_OnSleep(paArgs[0]) : 0; }

class CLogCapture : public ILogConsole {
public:
  void PostLogText(const QString& sText, LOG_COLORS) override { Texts << sText; }
  QStringList Texts;
};

class ScriptHostTest : public ::testing::Test {
protected:
  void SetUp() override {
    g_Logged.clear();
    g_OnSleep = nullptr;
    ACTION_SetScriptBinding(ID_UTIL_LOG, RecordLog);
    ACTION_SetScriptBinding(ID_UTIL_SLEEP, CallSleepHook);
    LOG_SetConsole(&Log);
    // A short limit, so that a parse refused because a function is still running gives up soon.
    // TearDown puts the long limit back.
    SCRIPT_SetParseWaitLimit(50);
  }
  // The bindings and the console would otherwise stay in place for other tests, and the console
  // pointer would refer to a destroyed fixture member.
  void TearDown() override {
    LOG_SetConsole(nullptr);
    ACTION_SetScriptBinding(ID_UTIL_LOG, nullptr);
    ACTION_SetScriptBinding(ID_UTIL_SLEEP, nullptr);
    SCRIPT_SetParseWaitLimit(100000);
    SCRIPT_ParseText(QString());
  }

  // An existing file is replaced. The bytes go out unchanged, without line end conversion, and the
  // QFile destructor closes the file, so the caller can read it as soon as the path is returned.
  QString WriteFile(const QString& sName, const QByteArray& Bytes) {
    const QString sPath = Dir.filePath(sName);
    QFile File(sPath);
    EXPECT_TRUE(File.open(QIODevice::WriteOnly));
    File.write(Bytes);
    return sPath;
  }

  QTemporaryDir Dir;
  CLogCapture Log;
};

// Hook ids start at 1. Each generated function logs its own name, so the logged list shows which
// function an id really called; arg() fills both places of %1.
QString AllHooksScript() {
  QString s;
  for (int Id = 1; Id <= SCRIPT_MAX_HOOK_ID; Id++) {
    const QString sName = SCRIPT_GetHookName(Id);
    s += QStringLiteral("void %1 (void) {\n  Util.Log(\"%1\");\n}\n").arg(sName);
  }
  return s;
}

TEST_F(ScriptHostTest, AllSeventeenHooksAreFoundAndCalled) {
  const QString sPath = WriteFile("all.tdebug", AllHooksScript().toUtf8());
  ASSERT_EQ(SCRIPT_LoadProjectFile(sPath), 0) << SCRIPT_GetLastErrorText().toStdString();
  QStringList Expected;
  for (int Id = 1; Id <= SCRIPT_MAX_HOOK_ID; Id++) {
    EXPECT_TRUE(SCRIPT_HasHook(Id)) << Id;
    EXPECT_EQ(SCRIPT_CallHook(Id), 0) << Id;
    Expected << SCRIPT_GetHookName(Id);
  }
  EXPECT_EQ(g_Logged, Expected);
  // The expected list comes from SCRIPT_GetHookName itself and would agree with any numbering, so
  // one name is pinned to its id.
  EXPECT_EQ(SCRIPT_GetHookName(4), "TargetReset");
  EXPECT_EQ(SCRIPT_GetProjectFilePath(), sPath);
  EXPECT_EQ(SCRIPT_GetProjectDir(), Dir.path());
  // -1 means that no script function is running.
  EXPECT_EQ(SCRIPT_GetRunningFunctionId(), -1);
}

// Two kinds of failure leave different states. A text that parses but lacks OnProjectLoad stays as
// a failed script, so hook 16 gives SCRIPT_ERR_FAILED although AfterTargetHalt is defined. A text
// that does not parse leaves no script, and calls give SCRIPT_ERR_NOT_LOADED.
TEST_F(ScriptHostTest, LoadFailuresGiveTheirTexts) {
  EXPECT_EQ(SCRIPT_LoadProjectFile(Dir.filePath("missing.tdebug")), -1);
  EXPECT_EQ(SCRIPT_GetLastErrorText(), "File not found");

  EXPECT_EQ(SCRIPT_LoadProjectFile(WriteFile("empty.tdebug", "")), -1);
  EXPECT_EQ(SCRIPT_GetLastErrorText(), "empty file");

  EXPECT_EQ(SCRIPT_LoadProjectFile(WriteFile("nohook.tdebug", "void AfterTargetHalt (void) { }\n")), -1);
  EXPECT_EQ(SCRIPT_GetLastErrorText(), "Required user function missing: void OnProjectLoad (void);");
  for (int Id = 1; Id <= SCRIPT_MAX_HOOK_ID; Id++) {
    EXPECT_FALSE(SCRIPT_HasHook(Id));
  }
  EXPECT_EQ(SCRIPT_CallHook(16), SCRIPT_ERR_FAILED);
  EXPECT_EQ(SCRIPT_GetLastErrorText(), "syntax error");

  EXPECT_EQ(SCRIPT_LoadProjectFile(WriteFile("syntax.tdebug", "void OnProjectLoad (void) {\n}\nint x = 1;\n")), -1);
  // Lines and columns count from 1 here: the '=' in "int x = 1;" is the seventh character.
  EXPECT_EQ(SCRIPT_GetLastErrorText(), "Expected a ';' at line 3, column 7");
  EXPECT_EQ(SCRIPT_CallHook(1), SCRIPT_ERR_NOT_LOADED);
  EXPECT_EQ(SCRIPT_GetLastErrorText(), "script interpreter not allocated");
}

TEST_F(ScriptHostTest, SyntaxErrorRunsNothing) {
  // The first function is complete, but the missing brace of the second rejects the whole text, so
  // neither can be called.
  EXPECT_EQ(SCRIPT_ParseText("void OnProjectLoad (void) { Util.Log(\"ran\"); }\nvoid f(void) {\n"), -1);
  EXPECT_EQ(SCRIPT_CallHook(1), SCRIPT_ERR_NOT_LOADED);
  EXPECT_TRUE(g_Logged.isEmpty());
}

TEST_F(ScriptHostTest, RuntimeErrorMarksTheScriptFailed) {
  ASSERT_EQ(SCRIPT_ParseText("void OnProjectLoad (void) {}\nvoid AfterTargetHalt (void) {\n  Nope(1);\n}\n"), 0);
  EXPECT_EQ(SCRIPT_CallHook(16), -1);
  EXPECT_EQ(SCRIPT_GetLastErrorText(), "unknown identifier \"Nope\" at line 3, column 3");
  // One runtime error blocks the whole script: OnProjectLoad is intact, yet it can no longer be
  // called and its hook is no longer reported.
  EXPECT_EQ(SCRIPT_CallHook(1), SCRIPT_ERR_FAILED);
  EXPECT_FALSE(SCRIPT_HasHook(1));
}

// A text is checked without becoming the loaded script: its declarations are parsed as a
// load parses them, and the bodies of its functions as a run parses them, each on its
// own, with nothing of them run.
TEST_F(ScriptHostTest, CheckingATextParsesItsFunctionBodiesAndRunsNothing) {
  ASSERT_EQ(SCRIPT_ParseText("void OnProjectLoad (void) { Util.Log(\"loaded\"); }\n"), 0);
  // The body holds an endless loop and a division by a parameter. The check comes back only
  // because it parses the bodies without executing them.
  const SCRIPT_CHECK Good = SCRIPT_CheckProject(
      "void OnProjectLoad (void) {\n  Util.Log(\"checked\");\n}\n"
      "int f(int a) {\n  int b;\n  b = 10 / a;\n  while (1) { b = b + 1; }\n  return b;\n}\n");
  EXPECT_TRUE(Good.IsParsed && Good.HasProjectLoad && Good.BrokenFunctions.isEmpty()) << Good.Error.sText.toStdString();
  // IsParsed concerns the declarations alone. A broken body leaves it true and is listed by
  // function name, while an error at the top level, such as a body without its end, makes it false
  // and lists no function.
  const struct {
    const char* sText;
    bool IsParsed;
    const char* sBroken;  // the function whose body does not parse, or null
    const char* sError;
  } aBroken[] = {
      {"void OnProjectLoad (void) {\n  Util.Log(\"x\");\n     kept here as a note. */\n}\n", true, "OnProjectLoad",
       "unknown identifier \"kept\" at line 3"},
      {"void OnProjectLoad (void) {\n  Util.Log(\"x\"\n  Util.Log(\"y\");\n}\n", true, "OnProjectLoad",
       "Expected a ')' at line 3"},
      // Each body on its own: the one after a broken one is checked too, and passes.
      {"void OnSnapshotLoad (void) {\n  Util.Log(\"x\";\n}\nvoid OnProjectLoad (void) {\n  Util.Log(\"y\");\n}\n", true,
       "OnSnapshotLoad", "Expected a ')' at line 2"},
      {"void OnProjectLoad (void) {\n  Util.Log(\"x\");\n", false, nullptr, "unexpected end of file"},
      // A load counts the braces of a body, those in texts too.
      {"void OnProjectLoad (void) {\n  File.Open (\"a}/b.elf\");\n}\n", false, nullptr, "expected an identifier at line 2"},
  };
  for (const auto& Broken : aBroken) {
    const SCRIPT_CHECK Check = SCRIPT_CheckProject(QString::fromUtf8(Broken.sText));
    EXPECT_EQ(Check.IsParsed, Broken.IsParsed) << Broken.sText;
    EXPECT_EQ(Check.BrokenFunctions.keys(),
              Broken.sBroken ? QStringList{QString::fromLatin1(Broken.sBroken)} : QStringList())
        << Broken.sText;
    // The expected texts stop after the line number, so only the start is compared and the column
    // stays open.
    EXPECT_TRUE(Check.Error.sText.startsWith(QLatin1String(Broken.sError))) << Check.Error.sText.toStdString();
    if (Broken.sBroken) {
      // A broken body does not hide the function: OnProjectLoad still counts as present.
      EXPECT_TRUE(Check.HasProjectLoad);
      EXPECT_EQ(Check.BrokenFunctions.value(QString::fromLatin1(Broken.sBroken)).sText, Check.Error.sText);
    }
  }
  EXPECT_TRUE(g_Logged.isEmpty());
  // The checks must not touch the script loaded at the start, which still runs and logs "loaded".
  EXPECT_FALSE(SCRIPT_IsScriptFailed());
  EXPECT_EQ(SCRIPT_CallHook(1), 0);
  EXPECT_EQ(g_Logged, QStringList{"loaded"});
}

TEST_F(ScriptHostTest, DivisionByZeroFailsTheCall) {
  ASSERT_EQ(SCRIPT_ParseText("void OnProjectLoad (void) {}\nint f(int a) {\n  return 10 / a;\n}\n"), 0);
  I64 Result = 0;
  const I64 Args[] = {0};
  EXPECT_EQ(SCRIPT_CallFunction("f", 1000, 1, Args, &Result), -1);
  EXPECT_EQ(SCRIPT_GetLastErrorText(), "division by zero at line 3, column 16");
}

// The refusals are tried from a valid script: seven arguments still work and sum to 28, and the
// eighth is too many. Hook 0 has no prototype, 18 lies past the last id, and 2 is a valid id whose
// function this script does not define.
TEST_F(ScriptHostTest, CallRefusalsInTheirOrder) {
  ASSERT_EQ(SCRIPT_ParseText("void OnProjectLoad (void) {}\n"
                             "int f(int a, int b, int c, int d, int e, int g, int h) { return a + b + c + d + e + g + h; }\n"),
            0);
  const I64 Args[8] = {1, 2, 3, 4, 5, 6, 7, 8};
  I64 Result = 0;
  EXPECT_EQ(SCRIPT_CallFunction("f", 100, 7, Args, &Result), 0);
  EXPECT_EQ(Result, 28);
  EXPECT_EQ(SCRIPT_CallFunction("f", 100, 8, Args, &Result), SCRIPT_ERR_TOO_MANY_ARGS);
  EXPECT_EQ(SCRIPT_GetLastErrorText(), "maximum amount of function parameters (7) exceeded");
  EXPECT_EQ(SCRIPT_CallFunction("", 100, 0, nullptr, &Result), SCRIPT_ERR_NO_FUNCTION);
  EXPECT_EQ(SCRIPT_GetLastErrorText(), "empty function name");
  EXPECT_EQ(SCRIPT_CallFunction("g", 100, 0, nullptr, &Result), SCRIPT_ERR_NO_FUNCTION);
  EXPECT_EQ(SCRIPT_CallHook(0), SCRIPT_ERR_BAD_PROTOTYPE);
  EXPECT_EQ(SCRIPT_GetLastErrorText(), "invalid function prototype:");
  EXPECT_EQ(SCRIPT_CallHook(18), SCRIPT_ERR_NO_FUNCTION);
  EXPECT_EQ(SCRIPT_GetLastErrorText(), "invalid function ID: 18");
  EXPECT_EQ(SCRIPT_CallHook(2), SCRIPT_ERR_NO_FUNCTION);

  // Comes last, because once the script is closing, calls are refused and even the defined
  // OnProjectLoad is no longer reported.
  SCRIPT_SetClosing(true);
  EXPECT_EQ(SCRIPT_CallFunction("f", 100, 1, Args, &Result), SCRIPT_ERR_CLOSING);
  EXPECT_EQ(SCRIPT_GetLastErrorText(), "script is closing");
  EXPECT_FALSE(SCRIPT_HasHook(1));
}

// Script and host call each other in turn: f(1) calls Util.Sleep, whose hook calls f(2), and so
// on. At n = 11 the call level is 11, and the call with 12 is refused. The hook then returns its
// own n, and this 11 passes back through the outer calls as the result.
TEST_F(ScriptHostTest, NestedHostCallsStopAtTheTwelfthLevel) {
  ASSERT_EQ(SCRIPT_ParseText("void OnProjectLoad (void) {}\nint f(int n) { return Util.Sleep(n); }\n"), 0);
  int Deepest = 0;
  int RefusedCode = 0;
  g_OnSleep = [&](I64 n) -> I64 {
    Deepest = std::max(Deepest, SCRIPT_GetCallLevel());
    I64 Result = 0;
    const I64 Args[] = {n + 1};
    const int Code = SCRIPT_CallFunction("f", 100, 1, Args, &Result);
    if (Code != 0) {
      RefusedCode = Code;
      return n;
    }
    return Result;
  };
  const I64 Args[] = {1};
  I64 Result = 0;
  EXPECT_EQ(SCRIPT_CallFunction("f", 100, 1, Args, &Result), 0);
  EXPECT_EQ(Deepest, 11);
  EXPECT_EQ(RefusedCode, SCRIPT_ERR_CALL_LEVEL);
  EXPECT_EQ(Result, 11);
  // The level must be back at 0, or later calls would reach the limit too early.
  EXPECT_EQ(SCRIPT_GetCallLevel(), 0);
}

TEST_F(ScriptHostTest, ParseInsideARunningCallIsRefusedAndStopsTheCall) {
  ASSERT_EQ(SCRIPT_ParseText("void OnProjectLoad (void) {}\n"
                             "void f(void) { Util.Sleep(1); Util.Log(\"after\"); }\n"),
            0);
  int ParseCode = 0;
  g_OnSleep = [&](I64) -> I64 {
    // Replacing the script now would pull the heap from under the running function, so the parse
    // is refused.
    ParseCode = SCRIPT_ParseText("void OnProjectLoad (void) {}\n");
    return 0;
  };
  // The refusal also ends the outer call: it returns -1, and the Util.Log after the sleep is not
  // reached. The script itself stays allocated, as the last check shows.
  EXPECT_EQ(SCRIPT_CallFunction("f", 100, 0, nullptr, nullptr), -1);
  EXPECT_EQ(ParseCode, -1);
  EXPECT_EQ(SCRIPT_GetLastErrorText(), "cannot parse script text: script function still executing");
  EXPECT_TRUE(g_Logged.isEmpty());
  EXPECT_EQ(SCRIPT_GetCallLevel(), 0);
  EXPECT_NE(SCRIPT_GetContext(), nullptr);
}

TEST_F(ScriptHostTest, StringArgumentMustEndInsideTheHeap) {
  ASSERT_EQ(SCRIPT_ParseText("void OnProjectLoad (void) {}\n"), 0);
  // The context lies at the start of the heap, so its address serves as the heap's base.
  auto* pHeap = reinterpret_cast<U8*>(SCRIPT_GetContext());
  EXPECT_TRUE(SCRIPT_CheckStringArg(pHeap + 100, "WexAPI::FileOpenGen"));
  // A text must have its terminator inside the heap. With 'x' in the last byte a reader would run
  // past the end, so the pointer is refused; with 0 there it is a valid empty text.
  U8* pLast = pHeap + SCRIPT_HEAP_SIZE - 1;
  *pLast = 'x';
  EXPECT_FALSE(SCRIPT_CheckStringArg(pLast, "WexAPI::FileOpenGen"));
  *pLast = 0;
  EXPECT_TRUE(SCRIPT_CheckStringArg(pLast, "WexAPI::FileOpenGen"));
  Log.Texts.clear();
  // Address 5 lies outside the heap. The message shortens "WexAPI::FileOpenGen" to "FileOpen" and
  // prints the pointer in hex and decimal; without a function name it leaves out the command part.
  EXPECT_FALSE(SCRIPT_CheckStringArg(reinterpret_cast<void*>(5), "WexAPI::FileOpenGen"));
  ASSERT_FALSE(Log.Texts.isEmpty());
  EXPECT_TRUE(Log.Texts.last().contains("Invalid command argument in command \"FileOpen\": 0x5 (5)"))
      << Log.Texts.last().toStdString();
  EXPECT_FALSE(SCRIPT_CheckStringArg(reinterpret_cast<void*>(5), ""));
  EXPECT_TRUE(Log.Texts.last().contains("Invalid command argument.: 0x5 (5)")) << Log.Texts.last().toStdString();
}

TEST_F(ScriptHostTest, WrittenFileReloadsOnlyAfterAnOutsideEdit) {
  const QString sPath = Dir.filePath("project.tdebug");
  const QString sText = SCRIPT_GenerateProjectText({"Util.Log (\"x\");"}, "project.tdebug");
  ASSERT_EQ(SCRIPT_ParseText(sText), 0) << SCRIPT_GetLastErrorText().toStdString();
  // An empty text means that the loaded script is written, so the parse has to come first.
  ASSERT_EQ(SCRIPT_WriteProjectFile(sPath, QString()), 0);
  QFile File(sPath);
  ASSERT_TRUE(File.open(QIODevice::ReadOnly));
  const QByteArray OnDisk = File.readAll();
  File.close();
  // The file gets CRLF line ends and no byte order mark.
  EXPECT_TRUE(OnDisk.contains("{\r\n  //\r\n"));
  EXPECT_FALSE(OnDisk.startsWith("\xEF\xBB\xBF"));
  // The host remembers what it wrote, so its own write does not count as a change and the reload
  // returns 0.
  EXPECT_FALSE(SCRIPT_IsProjectFileChanged());
  EXPECT_EQ(SCRIPT_ReloadProjectIfChanged(), 0);

  WriteFile("project.tdebug", OnDisk + "\r\nvoid AfterTargetHalt (void) { }\r\n");
  EXPECT_TRUE(SCRIPT_IsProjectFileChanged());
  // 1 means reloaded, which also makes the edited content the new reference for later checks.
  EXPECT_EQ(SCRIPT_ReloadProjectIfChanged(), 1);
  EXPECT_TRUE(SCRIPT_HasHook(16));
  EXPECT_FALSE(SCRIPT_IsProjectFileChanged());
}

TEST_F(ScriptHostTest, FailedWriteKeepsTheOldFileAndHash) {
  const QString sPath = Dir.filePath("keep.tdebug");
  ASSERT_EQ(SCRIPT_WriteProjectFile(sPath, "void OnProjectLoad (void) {}\n"), 0);
  // The directory does not exist, so the write fails. The path and the remembered content must
  // still describe the first file, or a later change check would compare against the wrong one.
  EXPECT_EQ(SCRIPT_WriteProjectFile(Dir.filePath("no/such/dir/x.tdebug"), "void OnProjectLoad (void) { }\n"), -1);
  EXPECT_EQ(SCRIPT_GetProjectFilePath(), sPath);
  EXPECT_FALSE(SCRIPT_IsProjectFileChanged());
  SCRIPT_ParseText(QString());
  EXPECT_EQ(SCRIPT_WriteProjectFile(sPath, QString()), -1);  // no text and no script: nothing is written
  QFile File(sPath);
  ASSERT_TRUE(File.open(QIODevice::ReadOnly));
  // Still the first text, with its line end turned into CRLF; neither failed write truncated the
  // file.
  EXPECT_EQ(File.readAll(), "void OnProjectLoad (void) {}\r\n");
}

}  // namespace
