#pragma once
// The command line of the process: parsed once at start-up into the
// process-wide options record, read everywhere afterwards.

#include <QString>
#include <QStringList>

struct CMD_LINE_OPTIONS {
  QString sDevice;            // "device"
  QString sHostIF;            // "USB" or "IP"
  QString sHostIFValue;       // USB serial number or network host
  QString sTargetIF;          // "if"
  QString sSpeed;             // "speed"
  QString sDataFile;          // "programfile" or "datafile" (one field)
  QString sProjectFile;       // "project"
  QString sLogFile;           // "logfile"
  QString sLogInterval;       // "loginterval"
  QString sTriloScriptFile;   // "triloscriptfile"
  QString sJTAGConfig;        // "jtagconfig"
  QString sLogTimestampsFile; // "logtimestamps"
  bool IsDebug = false;       // "debug"
  QString sFirstArgument;     // the first argument after the program path, whatever it is
};

// Parses an argument list whose first entry is the program path. Malformed
// input never fails the parse: every unknown option or option without its
// value is ignored and described in *pProblems (when given).
CMD_LINE_OPTIONS CMD_ParseArguments(const QStringList& Args, QStringList* pProblems = nullptr);
// Parses the arguments of the running application.
CMD_LINE_OPTIONS ParseCommandLine(QStringList* pProblems = nullptr);

// The process-wide options record.
const CMD_LINE_OPTIONS& APP_GetOptions();
void APP_SetOptions(const CMD_LINE_OPTIONS& Options);

// "logfile" and "logtimestamps" as 8-bit texts (at most 2,047 characters),
// or null when the option is empty.
const char* APP_GetLogFilePath();
const char* APP_GetLogTimestampsPath();
