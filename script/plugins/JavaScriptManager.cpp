// Plug-in scripts run in the ECMAScript engine, one context per script slot.

#include "script/plugins/JavaScriptManager.h"

#include <QFile>

#include "base/Log.h"
#include "script/engine/ESContext.h"

CJavaScriptManager* CJavaScriptManager::GetInstance() {
  static CJavaScriptManager s_Manager;
  return &s_Manager;
}

CJavaScriptManager::~CJavaScriptManager() = default;

int CJavaScriptManager::LoadScript(const QString& sPath, SCRIPTS Script) {
  if (Script < 0 || Script >= SCRIPT_COUNT) {
    return -1;
  }
  LOADED_SCRIPT& s = m_aScripts[static_cast<size_t>(Script)];
  if (s.pContext && s.sPath == sPath) {
    LogError(QStringLiteral("script already loaded: ") + sPath);
    return -1;
  }
  QFile File(sPath);
  if (!File.open(QIODevice::ReadOnly)) {
    LogError(QStringLiteral("failed to open script file for reading: ") + sPath);
    return -1;
  }
  const QString sSource = QString::fromUtf8(File.readAll());
  if (sSource.trimmed().isEmpty()) {
    LogError(QStringLiteral("script file is empty: ") + sPath);
    return -1;
  }
  std::unique_ptr<ESContext> pContext(new ESContext);
  ES_SetupContext(pContext.get());
  const ES_COMPLETION Done = pContext->Evaluate(sPath, sSource);
  if (Done.Kind == ESC_THROW) {
    LogError(QStringLiteral("failed to load script ") + sPath + QStringLiteral(": ") +
             (Done.Text.isEmpty() ? pContext->ToText(Done.Value) : Done.Text));
    return -1;
  }
  s.pContext = std::move(pContext);
  s.sPath = sPath;
  return 0;
}

int CJavaScriptManager::UnloadScript(SCRIPTS Script) {
  if (Script < 0 || Script >= SCRIPT_COUNT) {
    return -1;
  }
  LOADED_SCRIPT& s = m_aScripts[static_cast<size_t>(Script)];
  const bool WasLoaded = static_cast<bool>(s.pContext);
  s.pContext.reset();
  s.sPath.clear();
  return WasLoaded ? 0 : -1;
}

void CJavaScriptManager::UnloadAll() {
  for (int i = 0; i < SCRIPT_COUNT; ++i) {
    UnloadScript(static_cast<SCRIPTS>(i));
  }
}

bool CJavaScriptManager::IsLoaded(SCRIPTS Script) const {
  return Script >= 0 && Script < SCRIPT_COUNT && m_aScripts[static_cast<size_t>(Script)].pContext;
}

QString CJavaScriptManager::GetFilePath(SCRIPTS Script) const {
  return IsLoaded(Script) ? m_aScripts[static_cast<size_t>(Script)].sPath : QString();
}

QString CJavaScriptManager::GetFunctionName(int FunctionId) {
  switch (FunctionId) {
    case FUNC_INIT:
      return QStringLiteral("init");
    case FUNC_GET_NAME:
      return QStringLiteral("getname");
    default:
      return QString();
  }
}

bool CJavaScriptManager::HasFunction(SCRIPTS Script, int FunctionId) {
  const QString sName = GetFunctionName(FunctionId);
  if (!IsLoaded(Script) || sName.isEmpty()) {
    return false;
  }
  ESContext* pCtx = m_aScripts[static_cast<size_t>(Script)].pContext.get();
  const ES_COMPLETION Type = pCtx->Evaluate(QString(), QStringLiteral("typeof ") + sName);
  return Type.Kind == ESC_NORMAL && pCtx->ToText(Type.Value) == QLatin1String("function");
}

int CJavaScriptManager::CallFunction(SCRIPTS Script, int FunctionId, const QString& sArgs, QVariant* pResult) {
  if (!HasFunction(Script, FunctionId)) {
    return -1;
  }
  ESContext* pCtx = m_aScripts[static_cast<size_t>(Script)].pContext.get();
  ESValue Func;
  pCtx->LookupName(ES_Intern(GetFunctionName(FunctionId)), Func);
  const ESValue aArgs[] = {ESValue::FromAtom(ES_Intern(sArgs))};
  ESValue Result;
  try {
    pCtx->CallFunction(Func.Obj, pCtx->Global(), 1, aArgs, Result);
  } catch (...) {
    LogError(QStringLiteral("script function ") + GetFunctionName(FunctionId) + QStringLiteral(" failed"));
    return -1;
  }
  if (pResult != nullptr) {
    *pResult = Result.Type == ES_NUMBER ? QVariant(Result.Num) : QVariant(pCtx->ToText(Result));
  }
  return 0;
}
