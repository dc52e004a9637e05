#pragma once
// The three host objects of a plug-in script: Threads builds the RTOS
// window's task list and delivers a task's registers, Debug evaluates C
// expressions of the target program and names functions by address,
// TargetInterface reads target memory and writes to the console.

#include <QList>
#include <QMap>

#include "script/engine/ESObject.h"

class CJavaScriptThreadsClass : public ESClass {
public:
  CJavaScriptThreadsClass() : ESClass("Threads") {}
  ~CJavaScriptThreadsClass() override = default;
  void Call(ESContext* pCtx, ESObject* pFunc, ESObject* pThis, I32 ArgCount, ESValue* pArgs) override;
  ESObject* Install(ESContext* pCtx) override;

  const QMap<I32, QList<U32>>& GetRegLists() const { return m_RegLists; }
  const QMap<I32, I32>& GetHandles() const { return m_Handles; }

private:
  void Add(ESContext* pCtx, I32 ArgCount, ESValue* pArgs);
  void Add2(ESContext* pCtx, I32 ArgCount, ESValue* pArgs);
  void SetColumns(ESContext* pCtx, I32 ArgCount, const ESValue* pArgs);
  void SetActiveTask(ESContext* pCtx, I32 ArgCount, ESValue* pArgs);

  QMap<I32, QList<U32>> m_RegLists;
  QMap<I32, I32> m_Handles;
};

class CJavaScriptDebugClass : public ESClass {
public:
  CJavaScriptDebugClass() : ESClass("Debug") {}
  void Call(ESContext* pCtx, ESObject* pFunc, ESObject* pThis, I32 ArgCount, ESValue* pArgs) override;
  ESObject* Install(ESContext* pCtx) override;
};

class CJavaScriptTargetInterfaceClass : public ESClass {
public:
  // The most bytes one read of a script may ask for.
  static constexpr U32 MAX_READ_SIZE = 1u << 20;

  CJavaScriptTargetInterfaceClass() : ESClass("TargetInterface") {}
  void Call(ESContext* pCtx, ESObject* pFunc, ESObject* pThis, I32 ArgCount, ESValue* pArgs) override;
  ESObject* Install(ESContext* pCtx) override;

private:
  void PeekBytes(ESContext* pCtx, I32 ArgCount, ESValue* pArgs);
  void FindByte(ESContext* pCtx, I32 ArgCount, ESValue* pArgs, bool IsEqual);

  ESObject* m_pByteArray = nullptr;
};
