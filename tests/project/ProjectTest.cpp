// The project object: deferred opening and its signals, a missing file, closing,
// saving (also when writing fails), new projects, command-line projects and the names of
// the files beside the project file.
#include <QDir>
#include <QSignalSpy>
#include <QTest>

#include "ProjectTestSupport.h"
#include "commands/ProjectFileText.h"
#include "commands/ScriptHost.h"
#include "project/Project.h"
#include "support/TestSupport.h"

using namespace ProjectTesting;

namespace {

// Drives the shared project object through opening, closing, creating and saving, then compares
// what it signals, what it logs and what is on disk. Each fixture test starts from a closed
// project with its own temporary folder. Open only prepares a load that the event loop finishes,
// so tests using it wait with QTRY_VERIFY, while ProjectLoadNow serves where the file must be
// loaded before the next statement. RecordSignals is called after any setup whose signals would
// blur the expected list.
const char* const MinimalProject =
    "void OnProjectLoad (void) {\n"
    "  //\n  // Dialog-generated settings\n  //\n"
    "\n"
    "  //\n  // User settings\n  //\n"
    "}\n";

class ProjectTest : public ::testing::Test {
protected:
  void SetUp() override {
    ASSERT_TRUE(Dir.isValid());
    pProject = CProject::GetInstance();
    // The object comes from GetInstance and is not owned by the fixture, so it is closed here and
    // again in TearDown to keep one test's project out of the next.
    pProject->Close();
  }
  void TearDown() override { pProject->Close(); }

  QString MakeProject(const QString& sName) {
    const QString sPath = Dir.filePath(sName);
    WriteFile(sPath, MinimalProject);
    return sPath;
  }

  // Records the signals of the project object in the order they come.
  void RecordSignals() {
    // The bool is formatted as a number, so false is recorded as "ModifiedChanged(0)", the form
    // the expected lists use.
    QObject::connect(pProject, &CProject::ModifiedChanged, &Receiver,
                     [this](bool b) { Events << QString("ModifiedChanged(%1)").arg(b); });
    QObject::connect(pProject, &CProject::AboutToOpen, &Receiver, [this](QString s) { Events << "AboutToOpen " + s; });
    QObject::connect(pProject, &CProject::AboutToClose, &Receiver,
                     [this](QString s) { Events << "AboutToClose " + s; });
    QObject::connect(pProject, &CProject::Opened, &Receiver, [this](QString s) { Events << "Opened " + s; });
    QObject::connect(pProject, &CProject::Closed, &Receiver, [this](QString s) { Events << "Closed " + s; });
  }

  QTemporaryDir Dir;
  CProject* pProject = nullptr;
  // Context object of the connections: when it is destroyed with the fixture, Qt drops them, so no
  // lambda holding this is called afterwards.
  QObject Receiver;
  QStringList Events;
};

}  // namespace

TEST_F(ProjectTest, OpeningBWhileAIsOpenSignalsInOrder) {
  const QString sA = MakeProject("a.tdebug");
  const QString sB = MakeProject("b.tdebug");
  // Loaded before RecordSignals, so the signals of opening the first file do not appear in Events.
  pProject->ProjectLoadNow(sA);
  ASSERT_TRUE(pProject->IsValid());
  ASSERT_EQ(PROJECT_GetFilePath(), sA);
  RecordSignals();

  pProject->Open(sB);
  EXPECT_EQ(Events, QStringList{"AboutToOpen " + sB});  // the load waits for the timer
  // Runs the event loop until the pending path is cleared, which is how the deferred load shows
  // that it has been taken up.
  QTRY_VERIFY(pProject->GetPendingPath().isEmpty());
  // The first file is closed completely before the second is reported open. The modified flag is
  // signalled twice, once within the close and once within the load, so listeners must accept a
  // repeated value.
  EXPECT_EQ(Events, (QStringList{"AboutToOpen " + sB, "AboutToClose " + sA, "ModifiedChanged(0)", "Closed " + sA,
                                 "ModifiedChanged(0)", "Opened " + sB}));
  EXPECT_EQ(PROJECT_GetFilePath(), sB);
  EXPECT_TRUE(pProject->IsValid());
  EXPECT_FALSE(pProject->IsModified());
}

TEST_F(ProjectTest, TwoOpensBeforeTheTimerLoadOnlyTheSecond) {
  const QString sA = MakeProject("a.tdebug");
  const QString sB = MakeProject("b.tdebug");
  RecordSignals();
  pProject->Open(sA);
  // Replaces the path still pending from the first call. Both calls announce AboutToOpen at once,
  // hence two of those, but one Opened.
  pProject->Open(sB);
  QTRY_VERIFY(pProject->GetPendingPath().isEmpty());
  EXPECT_EQ(Events.filter("Opened"), QStringList{"Opened " + sB});
  EXPECT_EQ(Events.filter("AboutToOpen").size(), 2);
}

TEST_F(ProjectTest, MissingFileLogsTheCatalogueMessageAndOpensNothing) {
  CLogCapture Log;
  RecordSignals();
  const QString sMissing = Dir.filePath("missing.tdebug");
  pProject->Open(sMissing);
  // Opened arrives even though the load failed, so it marks the end of the attempt and not its
  // success; a listener has to ask IsValid.
  QTRY_VERIFY(Events.contains("Opened " + sMissing));
  EXPECT_TRUE(Log.Contains("File not found"));
  EXPECT_FALSE(pProject->IsValid());
  EXPECT_EQ(PROJECT_GetFilePath(), "");
}

TEST_F(ProjectTest, ScriptErrorsAreLoggedOnce) {
  const QString sBad = Dir.filePath("bad.tdebug");
  WriteFile(sBad, "void Other (void) {\n}\n");  // OnProjectLoad is required
  CLogCapture Log;
  pProject->ProjectLoadNow(sBad);
  EXPECT_FALSE(pProject->IsValid());
  EXPECT_EQ(Log.Lines.filter("Script interpretation failure").size(), 1);
  // The load has already logged the error, so asking again returns false and adds no second line.
  EXPECT_FALSE(pProject->ReportScriptError());
  EXPECT_EQ(Log.Lines.filter("Script interpretation failure").size(), 1);
}

TEST_F(ProjectTest, CloseWithoutAFileSignalsOnlyTheModifiedFlag) {
  RecordSignals();
  pProject->Close();
  // With no file open there is no path to report, so AboutToClose and Closed are left out while
  // the flag is still signalled.
  EXPECT_EQ(Events, QStringList{"ModifiedChanged(0)"});
  // A closed project counts as valid, so IsValid alone does not tell that a file is open.
  EXPECT_TRUE(pProject->IsValid());
}

TEST_F(ProjectTest, NewProjectIsModifiedAndItsFirstSaveAddsTheProgram) {
  pProject->CreateFromCommands({});
  EXPECT_TRUE(pProject->IsModified());
  // The program file has to exist before SetProgramFile, or there would be no file time to check.
  WriteFile(Dir.filePath("prog.elf"), "ELF");
  pProject->SetProgramFile(Dir.filePath("prog.elf"));
  EXPECT_TRUE(pProject->GetProgramFileTime().isValid());

  const QString sPath = Dir.filePath("new.tdebug");
  ASSERT_TRUE(pProject->Save(sPath));
  EXPECT_FALSE(pProject->IsModified());
  const QByteArray Bytes = ReadFile(sPath);
  // Equal counts mean that no line feed stands without a carriage return, whatever the platform.
  EXPECT_EQ(Bytes.count("\r\n"), Bytes.count('\n'));
  // The program lies in the project's folder, so its absolute path is written relative to
  // $(ProjectDir).
  EXPECT_TRUE(Bytes.contains("File.Open (\"$(ProjectDir)/prog.elf\");"));
  EXPECT_TRUE(Bytes.contains("Project.AddPathSubstitute (\"" + Dir.path().toUtf8() + "\", \"$(ProjectDir)\");"));
  EXPECT_EQ(PROJECT_GetFilePath(), sPath);
}

TEST_F(ProjectTest, FailedSaveKeepsTheModifiedFlagAndReports) {
  pProject->CreateFromCommands({});
  CLogCapture Log;
  // Created after CreateFromCommands, so it counts signals of the failed save alone.
  QSignalSpy Spy(pProject, &CProject::ModifiedChanged);
  EXPECT_FALSE(pProject->Save(Dir.filePath("no/such/folder/p.tdebug")));
  EXPECT_TRUE(pProject->IsModified());
  EXPECT_EQ(Spy.count(), 0);
  EXPECT_TRUE(Log.Contains("Error writing project settings"));
}

// A write cut short by the file-size limit (as on a full disk) fails the save: the old
// file, the project's path and hash and the modified flag stay, and the failure is shown.
TEST_F(ProjectTest, ShortWriteFailsTheSaveAndKeepsTheOldFile) {
  const QString sPath = Dir.filePath("p.tdebug");
  WriteFile(sPath, MinimalProject);
  pProject->CreateFromCommands({"Project.SetDevice (\"STM32F407IG\");"});
  const size_t Hash = SCRIPT_GetProjectFileHash();
  CLogCapture Log;
  // Starts as true so that the check below can pass only through the result of Save.
  bool Saved = true;
  {
    TestSupport::CFileSizeLimit Limit(512);
    // Counted in UTF-8 bytes, since the limit applies to bytes. A shorter text would fit under 512
    // and the write would not be cut.
    ASSERT_GT(SCRIPT_GetScriptText().toUtf8().size(), 512);
    Saved = pProject->Save(sPath);
  }
  EXPECT_FALSE(Saved);
  EXPECT_EQ(ReadFile(sPath), QByteArray(MinimalProject));
  EXPECT_TRUE(pProject->IsModified());
  EXPECT_EQ(PROJECT_GetFilePath(), QString()) << "still the new, unsaved project";
  EXPECT_EQ(SCRIPT_GetProjectFileHash(), Hash);
  EXPECT_TRUE(Log.Contains("Error writing project settings"));
  EXPECT_EQ(QDir(Dir.path()).entryList(QDir::Files), QStringList{"p.tdebug"}) << "no temporary file left";
}

// Save As to a place that cannot be written leaves the project with its own file.
TEST_F(ProjectTest, FailedSaveAsKeepsTheProjectPath) {
  const QString sA = MakeProject("a.tdebug");
  pProject->ProjectLoadNow(sA);
  CLogCapture Log;
  EXPECT_FALSE(pProject->Save(Dir.filePath("no/such/folder/b.tdebug")));
  EXPECT_EQ(PROJECT_GetFilePath(), sA);
  EXPECT_EQ(PROJECT_GetDirectory(), Dir.path());
  // The state remembered for the first file still matches it on disk, so the failed save does not
  // look like an outside change.
  EXPECT_FALSE(SCRIPT_IsProjectFileChanged());
}

TEST_F(ProjectTest, SavingUnderAnotherNameWritesTheTextOnDisk) {
  const QString sA = MakeProject("a.tdebug");
  pProject->ProjectLoadNow(sA);
  // Changes the file behind the loaded project. The closing brace line occurs once in the text, so
  // the new line lands inside OnProjectLoad.
  WriteFile(sA, QByteArray(MinimalProject).replace("}\n", "  Project.SetDevice (\"DISK\");\n}\n"));
  const QString sCopy = Dir.filePath("copy.tdebug");
  ASSERT_TRUE(pProject->Save(sCopy));
  EXPECT_TRUE(ReadFile(sCopy).contains("Project.SetDevice (\"DISK\");"));
  EXPECT_EQ(PROJECT_GetFilePath(), sCopy);
}

TEST_F(ProjectTest, CommandLineOptionsGiveTheProjectLines) {
  CLogCapture Log;
  CMD_LINE_OPTIONS Options;
  QStringList Lines;
  EXPECT_FALSE(pProject->CreateFromCommandLine(Options, Lines));
  EXPECT_TRUE(Log.Contains("required argument \"device\" is missing."));
  Options.sDevice = "STM32F407";
  Options.sHostIF = "USB";
  // The device is now present, so the check moves on to the next missing argument.
  EXPECT_FALSE(pProject->CreateFromCommandLine(Options, Lines));
  EXPECT_TRUE(Log.Contains("required argument \"target interface\" is missing."));
  Options.sTargetIF = "SWD";
  Options.sJTAGConfig = "1,2";
  Options.sDataFile = "/work/a \"b\".elf";
  ASSERT_TRUE(pProject->CreateFromCommandLine(Options, Lines));
  // Lines was also passed to the two failed calls, yet holds just these five. "1,2" becomes two
  // arguments, and quotes in the path are escaped with a backslash.
  EXPECT_EQ(Lines, (QStringList{"Project.SetDevice (\"STM32F407\");", "Project.SetHostIF (\"USB\", \"\");",
                                "Project.SetTargetIF (\"SWD\");", "Project.SetJTAGConfig (1, 2);",
                                "File.Open (\"/work/a \\\"b\\\".elf\");"}));
}

// The cut ignores folder borders: "/p/my.dir/board" has its last dot in the folder name, so it
// becomes "/p/my" plus ".tdebug.user". A path without a dot gives a null string.
TEST(ProjectFileNames, UserFileIsCutAtTheLastDotOfThePath) {
  struct CASE {
    const char* sPath;
    const char* sExpected;  // null: no name
  } const Cases[] = {
      {"/p/board.tdebug", "/p/board.tdebug.user"},
      {"/p/board.cfg", "/p/board.tdebug.user"},
      {"/p/my.dir/board", "/p/my.tdebug.user"},
      {"C:\\my.dir\\board", "C:\\my.tdebug.user"},
      {"/p/board", nullptr},
      {"", nullptr},
  };
  for (const CASE& c : Cases) {
    const QString sName = PROJECT_GetUserFileName(c.sPath);
    if (c.sExpected) {
      EXPECT_EQ(sName, c.sExpected) << c.sPath;
    } else {
      EXPECT_TRUE(sName.isNull()) << c.sPath << " gave " << sName.toStdString();
    }
  }
}

TEST_F(ProjectTest, ProbeSettingsFileReplacesOnlyTheExtension) {
  // The folder's name contains the extension's text, so replacing it throughout the path would
  // point to a wrong folder.
  QDir(Dir.path()).mkdir("tdebug.files");
  const QString sProject = Dir.filePath("tdebug.files/board.tdebug");
  WriteFile(sProject, MinimalProject);
  pProject->ProjectLoadNow(sProject);
  // The name is null until the file exists beside the project.
  EXPECT_TRUE(PROJECT_GetProbeSettingsFile().isNull());
  WriteFile(Dir.filePath("tdebug.files/board.trilo"), "<TriloSettings/>");
  EXPECT_EQ(PROJECT_GetProbeSettingsFile(), Dir.filePath("tdebug.files/board.trilo"));
  EXPECT_TRUE(PROJECT_ContainsText("User settings"));
  // The file does contain this line, but the search does not cover the function's header.
  EXPECT_FALSE(PROJECT_ContainsText("void OnProjectLoad"));
}
