/*
 * Runs argument lists through the command-line parser and checks the resulting options and the
 * problems it reports. A small helper supplies the program name, so the tests list just the real
 * arguments. Most option checks come from a table that pairs an argument list with one option
 * field. The last test works on the process-wide options instead and puts them back afterwards.
 */
#include <gtest/gtest.h>

#include <QDir>

#include "base/CommandLine.h"

namespace {

CMD_LINE_OPTIONS Parse(const QStringList& aArgs, QStringList* pProblems = nullptr) {
  // The first list element stands for the program name, as in argv, so the arguments under test
  // start at index 1.
  return CMD_ParseArguments(QStringList{"tavro"} + aArgs, pProblems);
}

TEST(CommandLine, Options) {
  struct CASE {
    QStringList aArgs;
    // A member pointer selects the field to compare. Each row checks one field, which is why some
    // argument lists appear twice.
    QString CMD_LINE_OPTIONS::*pField;
    QString sExpected;
  } aCases[] = {
      {{"--Device", "STM32F407VG"}, &CMD_LINE_OPTIONS::sDevice, "STM32F407VG"},
      {{"-DEVICE", "  \"My Dev\"  "}, &CMD_LINE_OPTIONS::sDevice, "My Dev"},
      {{"-device", "-debug"}, &CMD_LINE_OPTIONS::sDevice, ""},
      {{"-usb"}, &CMD_LINE_OPTIONS::sHostIF, "USB"},
      {{"-usb"}, &CMD_LINE_OPTIONS::sHostIFValue, ""},
      {{"-ip", "192.168.1.5"}, &CMD_LINE_OPTIONS::sHostIF, "IP"},
      {{"-ip", "192.168.1.5"}, &CMD_LINE_OPTIONS::sHostIFValue, "192.168.1.5"},
      {{"-select", "USB"}, &CMD_LINE_OPTIONS::sHostIF, "USB"},
      {{"-select", "USB=123456"}, &CMD_LINE_OPTIONS::sHostIFValue, "123456"},
      {{"-select", "IP=host.lan"}, &CMD_LINE_OPTIONS::sHostIF, "IP"},
      {{"-if", "SWD"}, &CMD_LINE_OPTIONS::sTargetIF, "SWD"},
      {{"-speed", "4000"}, &CMD_LINE_OPTIONS::sSpeed, "4000"},
      {{"-logfile", "\"/tmp/a/../b/log.txt\""}, &CMD_LINE_OPTIONS::sLogFile, "/tmp/b/log.txt"},
      {{"-logfile", "C:\\logs\\\\x.txt"}, &CMD_LINE_OPTIONS::sLogFile, "C:/logs/x.txt"},
      {{"-programfile", "a.elf", "-datafile", "b.hex"}, &CMD_LINE_OPTIONS::sDataFile, "b.hex"},
      {{"-project", "./p/../x.tdebug"}, &CMD_LINE_OPTIONS::sProjectFile, "x.tdebug"},
      {{"-loginterval", "100"}, &CMD_LINE_OPTIONS::sLogInterval, "100"},
      {{"-logtimestamps", "ts.log"}, &CMD_LINE_OPTIONS::sLogTimestampsFile, "ts.log"},
      {{"-triloscriptfile", "s.trilo"}, &CMD_LINE_OPTIONS::sTriloScriptFile, "s.trilo"},
      {{"-jtagconfig", "1,4"}, &CMD_LINE_OPTIONS::sJTAGConfig, "1,4"},
      {{"-nobrin", "-if", "JTAG"}, &CMD_LINE_OPTIONS::sDevice, "MK66FN2M0XXX18"},
      {{"-nobrin", "-if", "JTAG"}, &CMD_LINE_OPTIONS::sTargetIF, "JTAG"},
      {{"-nobrin"}, &CMD_LINE_OPTIONS::sSpeed, "2000"},
      {{"project.tdebug", "-speed", "1000"}, &CMD_LINE_OPTIONS::sSpeed, "1000"},
  };
  // The rows fix several rules: option names ignore case and take one or two dashes, and values
  // lose outer blanks and quotes. "-select" splits at "=", so "USB=123456" gives the interface USB
  // and the value 123456. Paths are normalized, as "/tmp/a/../b/log.txt" becomes "/tmp/b/log.txt".
  for (const CASE& Case : aCases) {
    EXPECT_EQ(Parse(Case.aArgs).*(Case.pField), Case.sExpected) << Case.aArgs.join(' ').toStdString();
  }
}

TEST(CommandLine, DebugFlag) {
  EXPECT_FALSE(Parse({}).IsDebug);
  // "-debug" is not swallowed as the device name; it still acts as a flag.
  EXPECT_TRUE(Parse({"-device", "-debug"}).IsDebug);
  EXPECT_TRUE(Parse({"--DEBUG"}).IsDebug);
}

TEST(CommandLine, MalformedInputIsReportedAndIgnored) {
  QStringList aProblems;
  const CMD_LINE_OPTIONS Options =
      Parse({"-bogus", "value", "-speed", "1000", "-logfile", "-", "-select"}, &aProblems);
  EXPECT_EQ(Options.sSpeed, "1000");
  EXPECT_TRUE(Options.sLogFile.isEmpty());
  // The four problems come in argument order: the unknown option, "-logfile" without a value, the
  // lone "-" that was not accepted as that value, and "-select" at the end of the list. "-speed"
  // in between is still parsed.
  ASSERT_EQ(aProblems.size(), 4) << aProblems.join('\n').toStdString();
  EXPECT_TRUE(aProblems[0].contains("\"-bogus\""));
  EXPECT_TRUE(aProblems[1].contains("\"-logfile\" needs a value"));
  EXPECT_TRUE(aProblems[2].contains("\"-\""));
  EXPECT_TRUE(aProblems[3].contains("\"-select\" needs a value"));

  aProblems.clear();
  Parse({"-loginterval", "abc"}, &aProblems);
  ASSERT_EQ(aProblems.size(), 1);
  EXPECT_TRUE(aProblems[0].contains("512"));

  aProblems.clear();
  // A project file without an option name and flags without values are valid input and raise no
  // problem.
  Parse({"my.tdebug", "-usb", "-debug", "-nobrin"}, &aProblems);
  EXPECT_TRUE(aProblems.isEmpty());
}

TEST(CommandLine, LogPathsAreNullWithoutOption) {
  // The options are shared by the whole process, so they are saved here and restored at the end
  // for the other tests.
  const CMD_LINE_OPTIONS Saved = APP_GetOptions();
  APP_SetOptions(CMD_LINE_OPTIONS());
  EXPECT_EQ(APP_GetLogFilePath(), nullptr);
  EXPECT_EQ(APP_GetLogTimestampsPath(), nullptr);
  APP_SetOptions(Saved);
}

}  // namespace
