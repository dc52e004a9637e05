/*
 * Turns the argument list into a CMD_LINE_OPTIONS record and keeps the program's current record. A
 * table maps each option name to its kind and target field, and CMD_ParseArguments walks the
 * arguments against it, collecting problems as texts instead of stopping. Parsing does not store
 * its result: APP_SetOptions does, and the getters below read what was stored.
 */
#include "base/CommandLine.h"

#include <QCoreApplication>

#include "base/FilesAndPaths.h"

namespace {

CMD_LINE_OPTIONS& Options() {
  static CMD_LINE_OPTIONS s_Options;
  return s_Options;
}

enum OPTION_KINDS { OPT_TEXT, OPT_PATH, OPT_FLAG_OR_TEXT, OPT_FLAG };

struct OPTION_DESC {
  const char* sName;
  OPTION_KINDS Kind;
  QString CMD_LINE_OPTIONS::*pField;  // null for options with their own handling
};

// Names that share a field overwrite each other, so the later one on the command line wins. An
// entry with a null field needs its own branch in CMD_ParseArguments that ends before the general
// store, which would otherwise go through the null member pointer.
const OPTION_DESC s_aOptions[] = {
    {"device", OPT_TEXT, &CMD_LINE_OPTIONS::sDevice},
    {"select", OPT_TEXT, nullptr},
    {"usb", OPT_FLAG_OR_TEXT, &CMD_LINE_OPTIONS::sHostIFValue},
    {"ip", OPT_FLAG_OR_TEXT, &CMD_LINE_OPTIONS::sHostIFValue},
    {"if", OPT_TEXT, &CMD_LINE_OPTIONS::sTargetIF},
    {"speed", OPT_TEXT, &CMD_LINE_OPTIONS::sSpeed},
    {"datafile", OPT_PATH, &CMD_LINE_OPTIONS::sDataFile},
    {"programfile", OPT_PATH, &CMD_LINE_OPTIONS::sDataFile},
    {"project", OPT_PATH, &CMD_LINE_OPTIONS::sProjectFile},
    {"nobrin", OPT_FLAG, nullptr},
    {"logfile", OPT_PATH, &CMD_LINE_OPTIONS::sLogFile},
    {"loginterval", OPT_TEXT, &CMD_LINE_OPTIONS::sLogInterval},
    {"logtimestamps", OPT_PATH, &CMD_LINE_OPTIONS::sLogTimestampsFile},
    {"debug", OPT_FLAG, nullptr},
    {"triloscriptfile", OPT_TEXT, &CMD_LINE_OPTIONS::sTriloScriptFile},
    {"jtagconfig", OPT_TEXT, &CMD_LINE_OPTIONS::sJTAGConfig},
};

const OPTION_DESC* FindOption(const QString& sName) {
  for (const OPTION_DESC& Opt : s_aOptions) {
    if (sName.compare(QLatin1String(Opt.sName), Qt::CaseInsensitive) == 0) {
      return &Opt;
    }
  }
  return nullptr;
}

// One pair of surrounding double quotes removed, white space trimmed.
QString CleanValue(const QString& sArg) {
  QString s = sArg.trimmed();
  if (s.size() >= 2 && s.startsWith(QLatin1Char('"')) && s.endsWith(QLatin1Char('"'))) {
    s = s.mid(1, s.size() - 2);
  }
  return s.trimmed();
}


// Converts the path once and returns that copy from then on, so the pointer stays valid, but
// options set after the first conversion do not change the path. Gives null while the option is
// empty.
const char* CachedPath(const QString& sOption, QByteArray* pCache) {
  if (sOption.isEmpty()) {
    return nullptr;
  }
  if (pCache->isEmpty()) {
    *pCache = sOption.toLocal8Bit().left(2047);
  }
  return pCache->constData();
}

}  // namespace

CMD_LINE_OPTIONS CMD_ParseArguments(const QStringList& Args, QStringList* pProblems) {
  static const CMD_LINE_OPTIONS s_Empty;
  CMD_LINE_OPTIONS Result = s_Empty;
  // Taken as it stands, even when it is an option; empty when there are no arguments.
  Result.sFirstArgument = Args.value(1);
  // A working copy, because "select" rewrites the argument that follows it.
  QStringList aArgs = Args;
  auto Report = [pProblems](const QString& sText) {
    if (pProblems) {
      pProblems->append(sText);
    }
  };
  for (int i = 0; i < aArgs.size(); ++i) {
    const QString& sArg = aArgs[i];
    if (!sArg.startsWith(QLatin1Char('-'))) {
      continue;
    }
    QString sName = sArg;
    // The number of dashes does not matter: "-device" and "--device" are the same.
    while (sName.startsWith(QLatin1Char('-'))) {
      sName.remove(0, 1);
    }
    // A "select" rewrite may leave "name value" in one argument.
    QString sInlineValue;
    bool HasInlineValue = false;
    const int Blank = sName.indexOf(QLatin1Char(' '));
    if (Blank >= 0) {
      sInlineValue = sName.mid(Blank + 1);
      sName = sName.left(Blank);
      HasInlineValue = true;
    }
    const OPTION_DESC* pOpt = FindOption(sName);
    if (pOpt == nullptr) {
      Report(QStringLiteral("Unknown command line option \"%1\" ignored").arg(sArg));
      continue;
    }
    // The following argument is read as a value without being skipped; the next round passes over
    // it because it has no leading dash. One that starts with a dash is not taken as a value.
    bool HasValue = HasInlineValue;
    QString sValue;
    if (HasInlineValue) {
      sValue = CleanValue(sInlineValue);
    } else if (i + 1 < aArgs.size() && !aArgs[i + 1].startsWith(QLatin1Char('-'))) {
      HasValue = true;
      sValue = CleanValue(aArgs[i + 1]);
    }
    const QString sLower = sName.toLower();
    // Rewrites the next argument into an option for the next round: "-select USB=123" turns
    // "USB=123" into "-usb 123", which is then split at the blank into the name "usb" and the
    // value "123".
    if (sLower == QLatin1String("select")) {
      if (i + 1 < aArgs.size()) {
        QString sNext = aArgs[i + 1].toLower();
        sNext.replace(QLatin1Char('='), QLatin1Char(' '));
        aArgs[i + 1] = QLatin1Char('-') + sNext;
      } else {
        Report(QStringLiteral("Command line option \"%1\" needs a value").arg(sArg));
      }
      continue;
    }
    // Presets three fields at once. Options further right can still replace them, while those
    // further left are overwritten.
    if (sLower == QLatin1String("nobrin")) {
      Result.sDevice = QStringLiteral("MK66FN2M0XXX18");
      Result.sTargetIF = QStringLiteral("SWD");
      Result.sSpeed = QStringLiteral("2000");
      continue;
    }
    if (sLower == QLatin1String("debug")) {
      Result.IsDebug = true;
      continue;
    }
    if (pOpt->Kind == OPT_FLAG_OR_TEXT) {
      Result.sHostIF = sLower == QLatin1String("usb") ? QStringLiteral("USB") : QStringLiteral("IP");
      // Without a value the field is cleared, so "-ip host -usb" does not leave "host" behind as
      // the USB value.
      Result.*(pOpt->pField) = HasValue ? sValue : QString();
      continue;
    }
    // The field keeps what it had before when the value is missing.
    if (!HasValue) {
      Report(QStringLiteral("Command line option \"%1\" needs a value").arg(sArg));
      continue;
    }
    Result.*(pOpt->pField) = pOpt->Kind == OPT_PATH ? FILE_CleanPath(sValue) : sValue;
    // This check adds a report; the text has already been stored.
    if (sLower == QLatin1String("loginterval")) {
      bool IsNumber = false;
      const int Interval = sValue.toInt(&IsNumber);
      if (!IsNumber || Interval < 1) {
        Report(QStringLiteral("Invalid log interval \"%1\": the log file is written in blocks of 512 bytes").arg(sValue));
      }
    }
  }
  return Result;
}

// Needs the application object, which supplies the arguments.
CMD_LINE_OPTIONS ParseCommandLine(QStringList* pProblems) {
  return CMD_ParseArguments(QCoreApplication::arguments(), pProblems);
}

// Refers to the stored record itself, so a later APP_SetOptions shows through a reference already
// held.
const CMD_LINE_OPTIONS& APP_GetOptions() { return Options(); }

void APP_SetOptions(const CMD_LINE_OPTIONS& NewOptions) { Options() = NewOptions; }

const char* APP_GetLogFilePath() {
  static QByteArray s_Cache;
  return CachedPath(Options().sLogFile, &s_Cache);
}

const char* APP_GetLogTimestampsPath() {
  static QByteArray s_Cache;
  return CachedPath(Options().sLogTimestampsFile, &s_Cache);
}
