// The host objects Threads, Debug and TargetInterface of plug-in scripts.

#include "script/plugins/ScriptHostObjects.h"

#include <memory>
#include <new>

#include "base/Log.h"
#include "base/TextUtils.h"
#include "commands/ActionRegistry.h"
#include "commands/ScriptWaits.h"
#include "debuginfo/SymbolDatabase.h"
#include "debuginfo/SymbolLookup.h"
#include "debuginfo/SymbolScopes.h"
#include "expr/ExprEval.h"
#include "script/engine/ESBuiltins.h"
#include "script/plugins/JavaScriptManager.h"
#include "script/plugins/ScriptSymbolValues.h"
#include "script/windows/RTOSWindow.h"
#include "target/CoreProgram.h"

namespace {

constexpr int kActionUtilLog = 75;

enum HOST_IDS : I32 {
  ID_THREADS_CLEAR = 1000,
  ID_THREADS_NEWQUEUE,
  ID_THREADS_NEWQUEUE2,
  ID_THREADS_ADD,
  ID_THREADS_ADD2,
  ID_THREADS_SETCOLUMNS,
  ID_THREADS_SETCOLUMNS2,
  ID_THREADS_SETSORTBYNUMBER,
  ID_THREADS_SETCOLOR,
  ID_THREADS_SHOWN,
  ID_THREADS_SETACTIVETASK,
  ID_DEBUG_EVALUATE = 2000,
  ID_DEBUG_GETFUNCTION,
  ID_TI_PEEKWORD = 3000,
  ID_TI_PEEKBYTES,
  ID_TI_FINDBYTE,
  ID_TI_FINDNOTBYTE,
  ID_TI_MESSAGE,
};

struct HOST_METHOD {
  const char* sName;
  I32 Length;
  I32 Id;
};

void Report(const QString& sMessage) { CJavaScriptManager::GetInstance()->ReportScriptError(sMessage); }

void ReportArgCount() { Report(QStringLiteral("invalid number of function argument(s)")); }

void ReportArgType(I32 Index, const ESValue& v) {
  Report(QStringLiteral("function argument %1 has invalid type %2").arg(Index).arg(JS_TypeName(v.Type)));
}

bool IsNumber(const ESValue& v) { return v.Type == ES_NUMBER; }

// A plain object on the global object under the class's name, with the methods.
ESObject* InstallHost(ESClass* pCls, ESContext* pCtx, const HOST_METHOD* paMethods, size_t Count) {
  const QString sName = QString::fromLatin1(pCls->Name());
  ESObject* pObj = pCtx->NewObject(pCtx->ObjectPrototype(), pCtx->ObjectClass());
  pCtx->Global()->Cls->Put(pCtx, pCtx->Global(), ES_Intern(sName), ESValue::FromObject(pObj));
  for (size_t i = 0; i < Count; ++i) {
    const QString sMethod = QString::fromLatin1(paMethods[i].sName);
    const ES_NATIVE_FUNC Desc{ES_Intern(sMethod), ES_Intern(sName + QStringLiteral(".prototype.") + sMethod),
                              paMethods[i].Length, paMethods[i].Id};
    pCtx->MakeNativeFunction(pObj, Desc, pCtx->FunctionPrototype(), pCls);
  }
  return pObj;
}

void ReportNotImplemented(ESContext* pCtx, ESObject* pFunc) {
  Report(QStringLiteral("function not implemented ") + pCtx->ToText(pFunc->Value));
}

QString TextOf(ESContext* pCtx, const ESValue& v) {
  QString s;
  return pCtx->ToString(s, v, 10);
}

// A string argument that names a table: true when usable; reports otherwise.
bool TableNameArg(ESContext* pCtx, I32 ArgCount, const ESValue* pArgs, bool ExactlyOne, QString* psName) {
  if (ArgCount < 1 || (ExactlyOne && ArgCount != 1) || !pArgs[0].IsString()) {
    ReportArgCount();
    return false;
  }
  *psName = TextOf(pCtx, pArgs[0]);
  if (psName->isEmpty()) {
    Report(QStringLiteral("empty function argument"));
    return false;
  }
  return true;
}

}  // namespace

// ---------------------------------------------------------------------------------------
// Threads

ESObject* CJavaScriptThreadsClass::Install(ESContext* pCtx) {
  static const HOST_METHOD s_aMethods[] = {
      {"clear", 0, ID_THREADS_CLEAR},           {"newqueue", 1, ID_THREADS_NEWQUEUE},
      {"newqueue2", 1, ID_THREADS_NEWQUEUE2},   {"add", 1, ID_THREADS_ADD},
      {"add2", 1, ID_THREADS_ADD2},             {"setColumns", 1, ID_THREADS_SETCOLUMNS},
      {"setColumns2", 1, ID_THREADS_SETCOLUMNS2}, {"setSortByNumber", 1, ID_THREADS_SETSORTBYNUMBER},
      {"setColor", 1, ID_THREADS_SETCOLOR},     {"shown", 1, ID_THREADS_SHOWN},
      {"setActiveTask", 1, ID_THREADS_SETACTIVETASK}};
  return InstallHost(this, pCtx, s_aMethods, sizeof(s_aMethods) / sizeof(s_aMethods[0]));
}

void CJavaScriptThreadsClass::Call(ESContext* pCtx, ESObject* pFunc, ESObject* pThis, I32 ArgCount, ESValue* pArgs) {
  (void)pThis;
  const I32 Id = pFunc->NativeId;
  if (Id < ID_THREADS_CLEAR || Id > ID_THREADS_SETACTIVETASK) {
    ReportNotImplemented(pCtx, pFunc);
    return;
  }
  if (ArgCount == 0) {
    pArgs[0] = ESValue();  // the call's value when the method writes none
  }
  if (Id == ID_THREADS_CLEAR) {
    m_RegLists.clear();
    m_Handles.clear();
  }
  CRTOSWindow* w = RTOS_Window;
  if (w == nullptr) {
    return;
  }
  QString sName;
  switch (Id) {
    case ID_THREADS_CLEAR: w->Clear(); break;
    case ID_THREADS_NEWQUEUE:
    case ID_THREADS_NEWQUEUE2:
      if (TableNameArg(pCtx, ArgCount, pArgs, true, &sName)) {
        w->CreateTable(sName, true);
        w->ShowTable(sName, true);
      }
      break;
    case ID_THREADS_ADD: Add(pCtx, ArgCount, pArgs); break;
    case ID_THREADS_ADD2: Add2(pCtx, ArgCount, pArgs); break;
    case ID_THREADS_SETCOLUMNS:
      if (ArgCount < 1) {
        ReportArgCount();
      } else {
        SetColumns(pCtx, ArgCount, pArgs);
      }
      break;
    case ID_THREADS_SETCOLUMNS2:
      if (TableNameArg(pCtx, ArgCount, pArgs, false, &sName)) {
        w->CreateTable(sName, false);
        if (ArgCount < 2) {
          ReportArgCount();
        } else {
          SetColumns(pCtx, ArgCount - 1, pArgs + 1);
        }
      }
      break;
    case ID_THREADS_SETSORTBYNUMBER:
      if (ArgCount < 1 || !pArgs[0].IsString()) {
        ReportArgCount();
      } else {
        w->SetColumnValueFont(TextOf(pCtx, pArgs[0]), true);
      }
      break;
    case ID_THREADS_SETCOLOR: {
      if (ArgCount < 2) {
        ReportArgCount();
        break;
      }
      QList<QRegularExpression> aPatterns;
      for (I32 i = 0; i < ArgCount; ++i) {
        aPatterns << QRegularExpression(TextOf(pCtx, pArgs[i]), QRegularExpression::CaseInsensitiveOption);
      }
      w->SetStatePatterns(aPatterns);
      break;
    }
    case ID_THREADS_SHOWN:
      if (TableNameArg(pCtx, ArgCount, pArgs, true, &sName)) {
        pArgs[0] = ESValue::Boolean(w->IsTableVisible(sName));
      }
      break;
    case ID_THREADS_SETACTIVETASK: SetActiveTask(pCtx, ArgCount, pArgs); break;
    default: break;
  }
}

void CJavaScriptThreadsClass::SetColumns(ESContext* pCtx, I32 ArgCount, const ESValue* pArgs) {
  CRTOSWindow* w = RTOS_Window;
  w->RemoveAllColumns();
  for (I32 i = 0; i < ArgCount; ++i) {
    if (!pArgs[i].IsString()) {
      ReportArgType(i, pArgs[i]);
      return;
    }
  }
  for (I32 i = 0; i < ArgCount; ++i) {
    w->AddColumn(TextOf(pCtx, pArgs[i]));
  }
}

void CJavaScriptThreadsClass::Add(ESContext* pCtx, I32 ArgCount, ESValue* pArgs) {
  CRTOSWindow* w = RTOS_Window;
  if (ArgCount < 1) {
    ReportArgCount();
    return;
  }
  if (w->GetMainView() != nullptr) {
    w->SetCurrentTable(QStringLiteral("Task List"));
  }
  const I32 Row = w->GetRowCount();
  const ESValue& Last = pArgs[ArgCount - 1];
  switch (Last.Type) {
    case ES_UNDEFINED:
      m_Handles.insert(Row, -1);
      w->SetTaskHandle(Row, -1);
      break;
    case ES_NULL: break;
    case ES_NUMBER: {
      const I32 Handle = pCtx->ToInt32(Last);
      m_Handles.insert(Row, Handle);
      w->SetTaskHandle(Row, Handle);
      break;
    }
    case ES_OBJECT: m_RegLists.insert(Row, JS_UIntListFromArray(pCtx, Last)); break;
    default: ReportArgType(ArgCount - 1, Last); return;
  }
  for (I32 j = 0; j < ArgCount - 1; ++j) {
    if (!IsNumber(pArgs[j]) && !pArgs[j].IsString()) {
      ReportArgType(j, pArgs[j]);
      return;
    }
  }
  w->AddRow();
  for (I32 j = 0; j < ArgCount - 1; ++j) {
    w->SetValue(Row, j, TextOf(pCtx, pArgs[j]));
  }
}

void CJavaScriptThreadsClass::Add2(ESContext* pCtx, I32 ArgCount, ESValue* pArgs) {
  CRTOSWindow* w = RTOS_Window;
  if (ArgCount < 1 || !pArgs[0].IsString()) {
    ReportArgCount();
    return;
  }
  const QString sName = TextOf(pCtx, pArgs[0]);
  if (w->GetTableView(sName) == nullptr) {
    Report(QStringLiteral("invalid function argument ") + sName);
    return;
  }
  w->SetCurrentTable(sName);
  const I32 Row = w->GetRowCount();
  for (I32 j = 1; j < ArgCount; ++j) {
    if (!IsNumber(pArgs[j]) && !pArgs[j].IsString()) {
      ReportArgType(j, pArgs[j]);
      return;
    }
  }
  w->AddRow();
  for (I32 j = 1; j < ArgCount; ++j) {
    w->SetValue(Row, j - 1, TextOf(pCtx, pArgs[j]));
  }
}

void CJavaScriptThreadsClass::SetActiveTask(ESContext* pCtx, I32 ArgCount, ESValue* pArgs) {
  CRTOSWindow* w = RTOS_Window;
  if (ArgCount != 1 || !IsNumber(pArgs[0])) {
    ReportArgCount();
    return;
  }
  const I32 Row = static_cast<I32>(pCtx->ToUint32(pArgs[0]));
  w->SetTaskRegs({});
  if (m_RegLists.contains(Row)) {
    w->SetTaskRegs(m_RegLists.value(Row));
    return;
  }
  if (!m_Handles.contains(Row)) {
    Report(QStringLiteral("cannot activate task with undefined handle"));
    return;
  }
  const I32 Handle = m_Handles.value(Row);
  if (Handle == 0 || Handle == -1) {
    return;
  }
  ES_COMPLETION Done;
  CJavaScriptManager* pManager = CJavaScriptManager::GetInstance();
  if (pManager->ExecFunction(CJavaScriptManager::SCRIPT_RTOS, CJavaScriptManager::FUNC_GETREGS,
                             QString::number(static_cast<U32>(Handle)), &Done) != 0) {
    return;
  }
  if (!Done.Value.IsObject()) {
    Report(QStringLiteral("function return value must be a register list"));
    return;
  }
  w->SetTaskRegs(JS_UIntListFromArray(pCtx, Done.Value));
}

// ---------------------------------------------------------------------------------------
// Debug

ESObject* CJavaScriptDebugClass::Install(ESContext* pCtx) {
  static const HOST_METHOD s_aMethods[] = {{"evaluate", 1, ID_DEBUG_EVALUATE}, {"getfunction", 1, ID_DEBUG_GETFUNCTION}};
  return InstallHost(this, pCtx, s_aMethods, sizeof(s_aMethods) / sizeof(s_aMethods[0]));
}

void CJavaScriptDebugClass::Call(ESContext* pCtx, ESObject* pFunc, ESObject* pThis, I32 ArgCount, ESValue* pArgs) {
  (void)pThis;
  switch (pFunc->NativeId) {
    case ID_DEBUG_EVALUATE: {
      if (ArgCount != 1) {
        ReportArgCount();
        pArgs[0] = ESValue();
        return;
      }
      const QString sExpr = TextOf(pCtx, pArgs[0]);
      const CSymbol Sym = EXPR_Evaluate(sExpr, CSrcLoc());
      const ESValue v = BuildJavaScriptObjectRec(pCtx, ESValue(), Sym, 0, 0);
      if (v.Type == ES_UNDEFINED) {
        LogToFileOnly(QStringLiteral("could not evaluate expression: ") + TEXT_Quote(sExpr));
      }
      pArgs[0] = v;
      return;
    }
    case ID_DEBUG_GETFUNCTION: {
      if (ArgCount != 1 || !IsNumber(pArgs[0])) {
        ReportArgType(0, ArgCount > 0 ? pArgs[0] : ESValue());
        pArgs[0] = ES_Text(QStringLiteral("?"));
        return;
      }
      const U64 Addr = pCtx->ToUint64(pArgs[0]);
      QString sName;
      {
        ELFWRAP_LOCK();
        sName = ELFWRAP_GetSymName(ELFWRAP_GetFuncAtAddr(Addr, false), 0);
      }
      pArgs[0] = ES_Text(sName);
      return;
    }
    default: ReportNotImplemented(pCtx, pFunc); return;
  }
}

// ---------------------------------------------------------------------------------------
// TargetInterface

ESObject* CJavaScriptTargetInterfaceClass::Install(ESContext* pCtx) {
  static const HOST_METHOD s_aMethods[] = {{"peekWord", 0, ID_TI_PEEKWORD},
                                           {"peekBytes", 0, ID_TI_PEEKBYTES},
                                           {"findByte", 0, ID_TI_FINDBYTE},
                                           {"findNotByte", 0, ID_TI_FINDNOTBYTE},
                                           {"message", 0, ID_TI_MESSAGE}};
  ESObject* pObj = InstallHost(this, pCtx, s_aMethods, sizeof(s_aMethods) / sizeof(s_aMethods[0]));
  m_pByteArray = pCtx->NewObject(pCtx->ArrayPrototype(), pCtx->ArrayClass());
  m_pByteArray->Cls->Put(pCtx, m_pByteArray, ES_WellKnown(ESA_LENGTH), ESValue::Number(0));
  pCtx->Global()->Cls->Put(pCtx, pCtx->Global(), ES_Intern(QStringLiteral("PeekBytesData")),
                           ESValue::Boolean(m_pByteArray != nullptr));
  return pObj;
}

void CJavaScriptTargetInterfaceClass::Call(ESContext* pCtx, ESObject* pFunc, ESObject* pThis, I32 ArgCount,
                                           ESValue* pArgs) {
  (void)pThis;
  if (ArgCount == 0) {
    pArgs[0] = ESValue();
  }
  switch (pFunc->NativeId) {
    case ID_TI_PEEKWORD: {
      if (ArgCount != 1 || !IsNumber(pArgs[0])) {
        ReportArgType(0, ArgCount > 0 ? pArgs[0] : ESValue());
        pArgs[0] = ESValue::Number(0);
        return;
      }
      const U64 Addr = pCtx->ToUint64(pArgs[0]);
      U8 Size = static_cast<U8>(CORE_GetAddressSize(Addr));
      if (Size != 1 && Size != 2 && Size != 8) {
        Size = 4;
      }
      const U64 Mask = Size == 8 ? ~0ull : (1ull << (8 * Size)) - 1;
      const U64 v = static_cast<U64>(WexAPI::TargetReadUInt(Addr, Size, true)) & Mask;
      pArgs[0] = ESValue::Number(static_cast<double>(v));
      return;
    }
    case ID_TI_PEEKBYTES: PeekBytes(pCtx, ArgCount, pArgs); return;
    case ID_TI_FINDBYTE: FindByte(pCtx, ArgCount, pArgs, true); return;
    case ID_TI_FINDNOTBYTE: FindByte(pCtx, ArgCount, pArgs, false); return;
    case ID_TI_MESSAGE:
      if (ArgCount == 1 && pArgs[0].IsString()) {
        ACTION_Perform(kActionUtilLog, TextOf(pCtx, pArgs[0]));
      } else {
        ReportArgType(0, ArgCount > 0 ? pArgs[0] : ESValue());
        pArgs[0] = ESValue::Number(0);
      }
      return;
    default: ReportNotImplemented(pCtx, pFunc); return;
  }
}

void CJavaScriptTargetInterfaceClass::PeekBytes(ESContext* pCtx, I32 ArgCount, ESValue* pArgs) {
  if (ArgCount != 2 || !IsNumber(pArgs[0]) || !IsNumber(pArgs[1])) {
    Report(QStringLiteral("invalid function argument(s). All arguments must have numeric type"));
    pArgs[0] = ESValue();
    return;
  }
  const double Size = pArgs[1].Num;
  if (!(Size >= 1)) {
    Report(QStringLiteral("invalid function argument(s). Positive size expected."));
    pArgs[0] = ESValue();
    return;
  }
  if (Size > MAX_READ_SIZE) {
    Report(QStringLiteral("invalid function argument(s). Size exceeds %1 bytes.").arg(MAX_READ_SIZE));
    pArgs[0] = ESValue();
    return;
  }
  const U32 n = static_cast<U32>(Size);
  std::unique_ptr<U8[]> pBuffer(new (std::nothrow) U8[n]);
  if (!pBuffer || m_pByteArray == nullptr ||
      WexAPI::TargetReadMemory(pCtx->ToUint64(pArgs[0]), n, pBuffer.get(), true) < 0) {
    pArgs[0] = ESValue();
    return;
  }
  // The one array is reused: elements of an earlier, longer read are removed.
  ESValue OldLength;
  m_pByteArray->Cls->Get(OldLength, pCtx, m_pByteArray, ES_WellKnown(ESA_LENGTH));
  for (U32 i = n; i < pCtx->ToUint32(OldLength); ++i) {
    m_pByteArray->DeleteIndex(static_cast<I32>(i));
  }
  for (U32 i = 0; i < n; ++i) {
    ES_PutIndex(pCtx, m_pByteArray, i, ESValue::Number(pBuffer[i]));
  }
  ES_PutRaw(m_pByteArray, ES_WellKnown(ESA_LENGTH), ESValue::Number(n));
  pArgs[0] = ESValue::FromObject(m_pByteArray);
}

void CJavaScriptTargetInterfaceClass::FindByte(ESContext* pCtx, I32 ArgCount, ESValue* pArgs, bool IsEqual) {
  if (ArgCount != 3 || !IsNumber(pArgs[0]) || !IsNumber(pArgs[1]) || !IsNumber(pArgs[2])) {
    Report(QStringLiteral("invalid function argument(s). All arguments must have numeric type"));
    pArgs[0] = ESValue::Number(0);
    return;
  }
  const U64 Size = pCtx->ToUint64(pArgs[1]);
  pArgs[0] = ESValue::Number(0);
  if (Size == 0) {
    Report(QStringLiteral("expected a positive function argument at position 1"));
    return;
  }
  if (Size > MAX_READ_SIZE) {
    Report(QStringLiteral("invalid function argument(s). Size exceeds %1 bytes.").arg(MAX_READ_SIZE));
    return;
  }
  std::unique_ptr<U8[]> pBuffer(new (std::nothrow) U8[Size]());
  if (!pBuffer) {
    Report(QStringLiteral("out of memory"));
    return;
  }
  const U8 Byte = static_cast<U8>(pCtx->ToUint32(pArgs[2]) & 0xFF);
  const U64 Addr = pCtx->ToUint64(pArgs[0]);
  if (WexAPI::TargetReadMemory(Addr, static_cast<U32>(Size), pBuffer.get(), true) < 0) {
    Report(QStringLiteral("target memory readout failed"));
    return;
  }
  for (U64 i = 0; i < Size; ++i) {
    if ((pBuffer[i] == Byte) == IsEqual) {
      pArgs[0] = ESValue::Number(static_cast<double>(i));
      return;
    }
  }
}
