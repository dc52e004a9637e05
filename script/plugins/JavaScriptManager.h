#pragma once
// The plug-in script manager: the RTOS awareness script (script ID 0) in a
// script context of its own whose evaluations stop after a time limit, the
// host objects installed into that context, and the calls of the script's
// well-known functions by function ID. Every failure goes to the log as the
// script's file name, its current line and the message. Created on first
// use and kept until exit; GUI thread only.

#include <QMap>
#include <QMultiMap>
#include <QObject>
#include <QString>
#include <QVariant>

#include "base/Types.h"
#include "script/engine/ESContext.h"

class ESClass;

// A script context whose evaluations stop once they have run longer than the
// time limit preference. Nested evaluations (a host method calling back into
// the script) share the deadline of the outermost one.
class CAbortableJSContext : public ESContext {
public:
  ES_COMPLETION Evaluate(const QString& FileName, const QString& Source);
  bool CheckContinue() override;
  // A step on the value of an evaluation (its text, its list of numbers) counts against
  // that evaluation's time: the clock goes on, and a stop ends it as a script error.
  ES_COMPLETION Guard(const std::function<void(ES_COMPLETION&)>& Work) override;
  // True while an evaluation is running.
  bool IsEvaluating() const { return m_Depth > 0; }

  I64 m_StartTime = 0;

private:
  // A completion stopped by the time limit becomes a thrown "time limit exceeded".
  void MarkTimedOut(ES_COMPLETION& Done) const;

  I32 m_Depth = 0;
  bool m_TimedOut = false;
};

class CJavaScriptManager : public QObject {
public:
  enum SCRIPTS : int { SCRIPT_RTOS = 0 };
  enum FUNCS : int {
    FUNC_INIT = 0,
    FUNC_UPDATE = 1,
    FUNC_GETREGS = 2,
    FUNC_GETTLS = 3,
    FUNC_GETNAME = 4,
    FUNC_GETOSNAME = 5,
    FUNC_GETCONTEXTSWITCHADDRS = 6,
    FUNC_SETACTIVETASK = 7,
  };

  static CJavaScriptManager* GetInstance();
  ~CJavaScriptManager() override;

  // 0 when the file was loaded and its top-level code ran without error, else -1
  // (the script is unloaded again).
  int LoadScript(const QString& sFilePath, int Script = SCRIPT_RTOS);
  int UnloadScript(int Script);
  int UnloadAll();
  int InstallHostObjects(int Script);
  // Evaluates a text in the script's context: 0, or -1 when it threw, was stopped
  // by the time limit or the script has no context.
  int RunSource(int Script, const QString& sSource, ES_COMPLETION* pCompletion);
  int CallByName(int Script, int FunctionId, const QString& sArgs, ES_COMPLETION* pCompletion);
  int ExecFunction(int Script, int FunctionId, const QString& sArgs, ES_COMPLETION* pCompletion);
  // Calls a function: -1 when the script is not loaded, the call threw or it was
  // stopped, else 0. An array result becomes a list of unsigned numbers, a string
  // result a text; other results leave the variant invalid.
  int CallFunction(int Script, int FunctionId, const QString& sArgs, QVariant* pResult);
  bool HasFunction(int Script, int FunctionId);
  static QString GetFunctionName(int FunctionId);

  bool IsLoaded(int Script) const { return m_Contexts.contains(Script); }
  QString GetOSName() const;
  QString GetScriptFilePath() const { return m_FilePaths.value(SCRIPT_RTOS); }
  CAbortableJSContext* GetContext(int Script) const { return m_Contexts.value(Script, nullptr); }

  void ReportScriptError(const QString& sMessage);
  // The text that reports a thrown value: an Error's message, else the value's text.
  static QString FailureText(CAbortableJSContext* pCtx, const ESValue& Thrown);
  // Reports a failed evaluation or step: a thrown value's text, or the stop by the time limit.
  void ReportFailure(CAbortableJSContext* pCtx, const ES_COMPLETION& Done);

private:
  CJavaScriptManager() = default;
  // A script evaluation in progress keeps its context: one unloaded meanwhile (by a hook
  // run while the script waited for the target) is deleted once every evaluation ended.
  class CEvaluation;
  struct RETIRED_SCRIPT {
    CAbortableJSContext* pCtx;
    QList<ESClass*> aHosts;
  };
  static void DeleteScript(CAbortableJSContext* pCtx, const QList<ESClass*>& aHosts);

  int m_NumEvaluations = 0;
  QList<RETIRED_SCRIPT> m_aRetired;
  QMap<I32, QString> m_FilePaths;
  QMap<I32, CAbortableJSContext*> m_Contexts;
  QMultiMap<I32, ESClass*> m_HostObjects;
  QMap<I32, QString> m_OSNames;
};

// The text of a time-limit stop, reported as the script's error.
extern const char* const JS_TIME_LIMIT_TEXT;
