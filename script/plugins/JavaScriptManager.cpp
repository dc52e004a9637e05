// Plug-in scripts: loading into a context with a time limit, the host objects,
// calls by function ID and the reports of their failures.

#include "script/plugins/JavaScriptManager.h"

#include <QElapsedTimer>
#include <QFile>

#include <memory>
#include <utility>

#include "base/FilesAndPaths.h"
#include "base/Log.h"
#include "base/SysVars.h"
#include "script/engine/ESNatives.h"
#include "script/plugins/ScriptHostObjects.h"
#include "script/plugins/ScriptSymbolValues.h"

// Loads a plug-in script into its own context, calls its functions and logs what goes wrong.
// LoadScript registers the context, installs the host objects, runs the file's text and asks for
// the OS name. Later calls turn a function ID and arguments into a line of script text for
// RunSource, which reports failures. The context times work from its outermost evaluation and
// turns an overrun into a thrown completion. The manager's maps own contexts and host classes; a
// count of running evaluations delays their deletion while script code may still use them.
const char* const JS_TIME_LIMIT_TEXT = "time limit exceeded";

namespace {

// Milliseconds of a clock that never goes back.
I64 NowMs() {
  static QElapsedTimer s_Clock;
  // The first call starts the clock, so a value means something only as the difference between two
  // calls.
  if (!s_Clock.isValid()) {
    s_Clock.start();
  }
  return s_Clock.elapsed();
}

// Whether the Error prototype is on the object's prototype chain (the object itself not counted).
bool IsErrorObject(ESContext* pCtx, const ESValue& v) {
  if (!v.IsObject()) {
    return false;
  }
  // Without an ESNativeError class or its prototype the answer is false, and the thrown value is
  // then reported by its own text.
  const auto* pErrorClass = dynamic_cast<const ESNativeError*>(pCtx->ErrorClass());
  ESObject* pProto = pErrorClass ? pErrorClass->Prototype() : nullptr;
  if (pProto == nullptr) {
    return false;
  }
  // Derived errors count too: when the Error prototype is two links up, the second round of the
  // loop finds it.
  for (ESObject* o = v.Obj->Proto; o != nullptr; o = o->Proto) {
    if (o == pProto) {
      return true;
    }
  }
  return false;
}

}  // namespace

// ---------------------------------------------------------------------------------------
// The context with a time limit

ES_COMPLETION CAbortableJSContext::Evaluate(const QString& FileName, const QString& Source) {
  // Only the outermost evaluation starts the clock: a host method that calls back into
  // the script must not give the running call more time.
  if (m_Depth == 0) {
    // Start time and flag are reset together: a flag left from an earlier stop would make
    // MarkTimedOut turn this evaluation's success into a throw.
    m_StartTime = NowMs();
    m_TimedOut = false;
  }
  ++m_Depth;
  ES_COMPLETION Done = ESContext::Evaluate(FileName, Source);
  --m_Depth;
  MarkTimedOut(Done);
  return Done;
}

// Unlike Evaluate, this leaves the clock alone even at depth 0. The raised depth also keeps an
// Evaluate called from Work from restarting it.
ES_COMPLETION CAbortableJSContext::Guard(const std::function<void(ES_COMPLETION&)>& Work) {
  ++m_Depth;
  ES_COMPLETION Done = ESContext::Guard(Work);
  --m_Depth;
  MarkTimedOut(Done);
  return Done;
}

void CAbortableJSContext::MarkTimedOut(ES_COMPLETION& Done) const {
  // The flag stays set until the next outermost Evaluate, so every enclosing level is overwritten
  // as well, even one whose completion came back as normal.
  if (m_TimedOut) {
    Done.Kind = ESC_THROW;
    Done.Value = ESValue::FromAtom(ES_Intern(QString::fromLatin1(JS_TIME_LIMIT_TEXT)));
    Done.Text = QString::fromLatin1(JS_TIME_LIMIT_TEXT);
  }
}

bool CAbortableJSContext::CheckContinue() {
  // The limit is an unsigned preference: values above 2^31 are long limits, not negative ones.
  const U64 Limit = static_cast<U32>(SYSVAR_GetValue(&SysVarTable[PREF_PLUGIN_FUNC_EXEC_TIME_LIMIT]));
  const I64 Elapsed = NowMs() - m_StartTime;
  // The limit itself is still allowed: with 5000, a script at 5000 ms goes on and one at 5001 ms
  // is stopped.
  if (Elapsed >= 0 && static_cast<U64>(Elapsed) <= Limit) {
    return true;
  }
  m_TimedOut = true;
  return false;
}

// ---------------------------------------------------------------------------------------
// The manager

CJavaScriptManager* CJavaScriptManager::GetInstance() {
  static CJavaScriptManager* s_pManager = new CJavaScriptManager;
  return s_pManager;
}

CJavaScriptManager::~CJavaScriptManager() = default;

QString CJavaScriptManager::GetFunctionName(int FunctionId) {
  // The position in this table is the FUNCS value, so both must change together: FUNC_GETOSNAME is
  // 5 and picks "getOSName".
  static const char* const s_aNames[] = {"init",      "update",    "getregs",
                                         "gettls",    "getname",   "getOSName",
                                         "getContextSwitchAddrs",  "Threads.setActiveTask"};
  if (FunctionId < 0 || FunctionId >= static_cast<int>(sizeof(s_aNames) / sizeof(s_aNames[0]))) {
    return QString();
  }
  return QString::fromLatin1(s_aNames[FunctionId]);
}

QString CJavaScriptManager::GetOSName() const {
  // The name is empty both when no script supplied one and when getOSName returned something other
  // than a string.
  const QString sName = m_OSNames.value(SCRIPT_RTOS);
  return sName.isEmpty() ? QStringLiteral("RTOS") : sName;
}

void CJavaScriptManager::ReportScriptError(const QString& sMessage) {
  const CAbortableJSContext* pCtx = GetContext(SCRIPT_RTOS);
  if (pCtx != nullptr) {
    LogError(FILE_GetFileName(m_FilePaths.value(SCRIPT_RTOS)) + QLatin1Char(':') +
             QString::number(pCtx->CurrentLine()) + QStringLiteral(": ") + sMessage);
  } else {
    LogError(QStringLiteral("script error: ") + sMessage);
  }
}

int CJavaScriptManager::LoadScript(const QString& sFilePath, int Script) {
  Script = SCRIPT_RTOS;
  // A loaded script is not replaced here; the caller has to unload it first.
  if (IsLoaded(Script)) {
    ReportScriptError(QStringLiteral("script already loaded"));
    return -1;
  }
  auto* pCtx = new (std::nothrow) CAbortableJSContext;
  if (pCtx == nullptr) {
    ReportScriptError(QStringLiteral("failed to create script context"));
    return -1;
  }
  ES_SetupContext(pCtx);
  // Context and path are registered before the file is opened, because ReportScriptError needs
  // both to name the file in the failures below.
  m_Contexts.insert(Script, pCtx);
  m_FilePaths.insert(Script, sFilePath);
  // A script that failed to load is not left half-loaded: it is unloaded again.
  const auto Fail = [&](const char* sMessage) {
    if (sMessage != nullptr) {
      // The report comes before the unloading, which removes the path and context it reads.
      ReportScriptError(QString::fromLatin1(sMessage));
    }
    UnloadScript(Script);
    return -1;
  };
  QFile File(sFilePath);
  if (!File.open(QIODevice::ReadOnly | QIODevice::Text)) {
    return Fail("failed to open script file for reading");
  }
  QString sText = QString::fromUtf8(File.readAll());
  File.close();
  // Tested before the newline is added, since afterwards even an empty file would have text.
  if (sText.isEmpty()) {
    return Fail("script file is empty");
  }
  sText += QLatin1Char('\n');
  // The host objects go in first so that the script's top-level code can already use them.
  InstallHostObjects(Script);
  const int Result = RunSource(Script, sText, nullptr);
  if (Result != 0) {
    // RunSource has already reported the failure, so there is no second message.
    return Fail(nullptr);
  }
  // getOSName is optional: if it is missing or fails, the load still returns 0.
  if (HasFunction(Script, FUNC_GETOSNAME)) {
    QVariant Name;
    if (CallFunction(Script, FUNC_GETOSNAME, QString(), &Name) == 0) {
      m_OSNames.insert(Script, Name.typeId() == QMetaType::QString ? Name.toString() : QString());
    }
  }
  return Result;
}

int CJavaScriptManager::InstallHostObjects(int Script) {
  CAbortableJSContext* pCtx = GetContext(Script);
  if (pCtx == nullptr) {
    ReportScriptError(QStringLiteral("script not loaded"));
    return -1;
  }
  std::unique_ptr<ESClass> apClasses[] = {std::make_unique<CJavaScriptThreadsClass>(),
                                          std::make_unique<CJavaScriptDebugClass>(),
                                          std::make_unique<CJavaScriptTargetInterfaceClass>()};
  for (std::unique_ptr<ESClass>& pClass : apClasses) {
    pClass->Install(pCtx);
    // Ownership passes from the unique_ptr to the map here; DeleteScript later frees the class.
    m_HostObjects.insert(Script, pClass.release());
  }
  return 0;
}

class CJavaScriptManager::CEvaluation {
 public:
  explicit CEvaluation(CJavaScriptManager* pManager) : m_pManager(pManager) { ++m_pManager->m_NumEvaluations; }
  ~CEvaluation() {
    // Only the end of the last running evaluation frees the retired scripts; inner ones just lower
    // the count.
    if (--m_pManager->m_NumEvaluations > 0) return;
    // The list is emptied before the deletions, so the loop walks a list that nothing else can
    // change.
    for (const RETIRED_SCRIPT& r : std::exchange(m_pManager->m_aRetired, {})) {
      DeleteScript(r.pCtx, r.aHosts);
    }
  }
  CEvaluation(const CEvaluation&) = delete;
  CEvaluation& operator=(const CEvaluation&) = delete;

 private:
  CJavaScriptManager* m_pManager;
};

void CJavaScriptManager::DeleteScript(CAbortableJSContext* pCtx, const QList<ESClass*>& aHosts) {
  delete pCtx;  // the context's objects refer to the host classes: they go first
  qDeleteAll(aHosts);
}

int CJavaScriptManager::UnloadScript(int Script) {
  // The maps forget the script at once, even if its context must live on, so another script can be
  // loaded while the old one is still returning. An unknown ID deletes nothing.
  m_FilePaths.remove(Script);
  const QList<ESClass*> aHosts = m_HostObjects.values(Script);
  m_HostObjects.remove(Script);
  CAbortableJSContext* pCtx = m_Contexts.take(Script);
  if (m_NumEvaluations > 0) {
    m_aRetired.append({pCtx, aHosts});
  } else {
    DeleteScript(pCtx, aHosts);
  }
  return 0;
}

int CJavaScriptManager::UnloadAll() {
  // keys() returns a copy, which lets UnloadScript remove entries from the map during the loop.
  for (const I32 Script : m_Contexts.keys()) {
    UnloadScript(Script);
  }
  return 0;
}

int CJavaScriptManager::RunSource(int Script, const QString& sSource, ES_COMPLETION* pCompletion) {
  CAbortableJSContext* pCtx = GetContext(Script);
  if (pCtx == nullptr) {
    return -1;
  }
  // Keeps pCtx valid to the end of this method, even if the evaluated code leads to UnloadScript.
  const CEvaluation Running(this);
  const bool IsNested = pCtx->IsEvaluating();
  ES_COMPLETION Done = pCtx->Evaluate(m_FilePaths.value(Script), sSource);
  if (Done.Kind != ESC_THROW && Done.Value.Type != ES_UNDEFINED) {
    // The value's text can run the script's own conversions, which fail as its code does.
    const ES_COMPLETION Text = pCtx->TextOf(Done.Value);
    if (Text.Kind == ESC_THROW) {
      Done = Text;
    } else {
      LogToFileOnly(Text.Text);
    }
  }
  if (pCompletion != nullptr) {
    *pCompletion = Done;
  }
  if (Done.Kind != ESC_THROW) {
    return 0;
  }
  // The outermost evaluation reports a stop by the time limit once.
  if (!IsNested || Done.Text != QLatin1String(JS_TIME_LIMIT_TEXT)) {
    ReportFailure(pCtx, Done);
  }
  return -1;
}

void CJavaScriptManager::ReportFailure(CAbortableJSContext* pCtx, const ES_COMPLETION& Done) {
  if (Done.Text == QLatin1String(JS_TIME_LIMIT_TEXT)) {
    // At the line where the script stopped.
    pCtx->SetCurrentLine(pCtx->StopLine());
    ReportScriptError(Done.Text);
  } else {
    ReportScriptError(FailureText(pCtx, Done.Value));
  }
}

QString CJavaScriptManager::FailureText(CAbortableJSContext* pCtx, const ESValue& Thrown) {
  const U32 Line = pCtx->CurrentLine();
  // Reading "message" and converting it can run script code, so both are guarded and can
  // themselves throw or time out.
  const ES_COMPLETION Text = pCtx->Guard([&](ES_COMPLETION& Done) {
    ESValue Message = Thrown;
    if (IsErrorObject(pCtx, Thrown)) {
      Thrown.Obj->Cls->Get(Message, pCtx, Thrown.Obj, ES_Intern(QStringLiteral("message")));
    }
    pCtx->ToString(Done.Text, Message);
  });
  // The report names the line of the failure, not one of the conversion's.
  pCtx->SetCurrentLine(Line);
  if (Text.Kind != ESC_THROW) {
    return Text.Text;
  }
  // The conversion failed: its own error text stands in, or a fixed text if that is empty.
  return Text.Text.isEmpty() ? QStringLiteral("uncaught exception") : Text.Text;
}

int CJavaScriptManager::CallByName(int Script, int FunctionId, const QString& sArgs, ES_COMPLETION* pCompletion) {
  // The arguments are pasted in as script source: ID 2 with "16" evaluates getregs(16). A string
  // argument must therefore arrive already quoted.
  return RunSource(Script, GetFunctionName(FunctionId) + QLatin1Char('(') + sArgs + QStringLiteral(")\n"), pCompletion);
}

int CJavaScriptManager::ExecFunction(int Script, int FunctionId, const QString& sArgs, ES_COMPLETION* pCompletion) {
  // Checked here to name the function in the log, since RunSource returns -1 without a report when
  // there is no context.
  if (!IsLoaded(Script)) {
    ReportScriptError(QStringLiteral("failed to execute function ") + GetFunctionName(FunctionId) +
                      QStringLiteral(": script not loaded"));
    return -1;
  }
  return CallByName(Script, FunctionId, sArgs, pCompletion);
}

int CJavaScriptManager::CallFunction(int Script, int FunctionId, const QString& sArgs, QVariant* pResult) {
  // The result's values live in the context the call ran in, also when the script was
  // replaced during the call.
  const CEvaluation Running(this);
  // Fetched before the call, because afterwards the map may hold another context or none.
  CAbortableJSContext* pCtx = GetContext(Script);
  ES_COMPLETION Done;
  const int Result = ExecFunction(Script, FunctionId, sArgs, &Done);
  if (pResult != nullptr) {
    *pResult = QVariant();
  }
  if (Result != 0 || Done.Kind == ESC_THROW) {
    return -1;
  }
  // Numbers, booleans and other remaining types match neither branch: the call returns 0 and the
  // variant stays invalid.
  if (Done.Value.Type == ES_OBJECT && pCtx != nullptr) {
    QVariantList aValues;
    // The elements' conversions can run the script's code: guarded like the call.
    const ES_COMPLETION Listed =
        pCtx->Guard([&](ES_COMPLETION&) { aValues = JS_VariantListFromArray(pCtx, Done.Value); });
    if (Listed.Kind == ESC_THROW) {
      ReportFailure(pCtx, Listed);
      return -1;
    }
    if (pResult != nullptr) {
      *pResult = aValues;
    }
  } else if (Done.Value.Type == ES_ATOM && pResult != nullptr) {
    *pResult = Done.Value.Atom->Text;
  }
  return 0;
}

bool CJavaScriptManager::HasFunction(int Script, int FunctionId) {
  CAbortableJSContext* pCtx = GetContext(Script);
  const QString sName = GetFunctionName(FunctionId);
  if (pCtx == nullptr || sName.isEmpty()) {
    return false;
  }
  const CEvaluation Running(this);
  // Evaluates the bare name without calling it. This bypasses RunSource, so a missing function is
  // not logged as a script error.
  const ES_COMPLETION Done = pCtx->Evaluate(QString(), sName + QLatin1Char('\n'));
  return Done.Kind != ESC_THROW && Done.Value.Type != ES_UNDEFINED;
}
