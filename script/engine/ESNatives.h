#pragma once
// The classes every context creates. Each built-in's call operation switches
// on the native id of the function object called; its construct operation
// makes the built-in's objects. The installers (ES_Init*) are declared in
// ESBuiltins.h.

#include <QStringList>

#include <limits>

#include "script/engine/ESObject.h"

// The number value NaN, for the built-ins that answer it.
inline constexpr double ES_NAN = std::numeric_limits<double>::quiet_NaN();

class ESNativeObject : public ESClass {
public:
  ESNativeObject() : ESClass("Object") {}
  void Call(ESContext* pCtx, ESObject* pFunc, ESObject* pThis, I32 ArgCount, ESValue* pArgs) override;
  ESObject* Construct(ESContext* pCtx, ESObject* pCtor, I32 ArgCount, ESValue* pArgs) override;
};
class ESNativeBoolean : public ESClass {
public:
  ESNativeBoolean() : ESClass("Boolean") {}
  void Call(ESContext* pCtx, ESObject* pFunc, ESObject* pThis, I32 ArgCount, ESValue* pArgs) override;
  ESObject* Construct(ESContext* pCtx, ESObject* pCtor, I32 ArgCount, ESValue* pArgs) override;
};
class ESNativeArray : public ESClass {
public:
  ESNativeArray() : ESClass("Array") {}
  void Put(ESContext* pCtx, ESObject* pObj, ESAtom* pName, const ESValue& v) override;
  void Call(ESContext* pCtx, ESObject* pFunc, ESObject* pThis, I32 ArgCount, ESValue* pArgs) override;
  ESObject* Construct(ESContext* pCtx, ESObject* pCtor, I32 ArgCount, ESValue* pArgs) override;
};
struct ES_COMPLETION;
class ESNativeGlobal : public ESClass {
public:
  ESNativeGlobal() : ESClass("global") {}
  void Call(ESContext* pCtx, ESObject* pFunc, ESObject* pThis, I32 ArgCount, ESValue* pArgs) override;
  ESObject* Construct(ESContext* pCtx, ESObject* pCtor, I32 ArgCount, ESValue* pArgs) override;
  // Loads and runs a script file: the name as given, then in each search
  // directory. False when no file could be opened.
  bool Load(ESContext* pCtx, const QString& Name, ES_COMPLETION& Out);

private:
  QStringList m_SearchDirs;  // searched by load after the plain name; empty
};
class ESNativeNumber : public ESClass {
public:
  ESNativeNumber() : ESClass("Number") {}
  void Call(ESContext* pCtx, ESObject* pFunc, ESObject* pThis, I32 ArgCount, ESValue* pArgs) override;
  ESObject* Construct(ESContext* pCtx, ESObject* pCtor, I32 ArgCount, ESValue* pArgs) override;
};
class ESNativeMath : public ESClass {
public:
  ESNativeMath() : ESClass("Math") {}
  void Call(ESContext* pCtx, ESObject* pFunc, ESObject* pThis, I32 ArgCount, ESValue* pArgs) override;
  ESObject* Construct(ESContext* pCtx, ESObject* pCtor, I32 ArgCount, ESValue* pArgs) override;
};
class ESNativeString : public ESClass {
public:
  ESNativeString() : ESClass("String") {}
  void Get(ESValue& Out, ESContext* pCtx, ESObject* pObj, ESAtom* pName) override;
  void Put(ESContext* pCtx, ESObject* pObj, ESAtom* pName, const ESValue& v) override;
  void Call(ESContext* pCtx, ESObject* pFunc, ESObject* pThis, I32 ArgCount, ESValue* pArgs) override;
  ESObject* Construct(ESContext* pCtx, ESObject* pCtor, I32 ArgCount, ESValue* pArgs) override;
};
class ESNativeFunction : public ESClass {
public:
  ESNativeFunction() : ESClass("Function") {}
  void Call(ESContext* pCtx, ESObject* pFunc, ESObject* pThis, I32 ArgCount, ESValue* pArgs) override;
  ESObject* Construct(ESContext* pCtx, ESObject* pCtor, I32 ArgCount, ESValue* pArgs) override;
};
class ESNativeDate : public ESClass {
public:
  ESNativeDate() : ESClass("Date") {}
  void Call(ESContext* pCtx, ESObject* pFunc, ESObject* pThis, I32 ArgCount, ESValue* pArgs) override;
  ESObject* Construct(ESContext* pCtx, ESObject* pCtor, I32 ArgCount, ESValue* pArgs) override;
};
class ESActivation : public ESClass {
public:
  ESActivation() : ESClass("activation") {}
};

// The error classes. Every error object has the Error class object as its
// class and the prototype of its kind, which the kind's class object keeps
// together with its constructor.
class ESNativeError : public ESClass {
public:
  explicit ESNativeError(const char* sErrorName = "Error") : ESClass("Error"), m_sErrorName(sErrorName) {}
  ESObject* Construct(ESContext* pCtx, ESObject* pCtor, I32 ArgCount, ESValue* pArgs) override;
  void Call(ESContext* pCtx, ESObject* pFunc, ESObject* pThis, I32 ArgCount, ESValue* pArgs) override;
  // Makes the prototype (under Base, or Object.prototype) and the
  // constructor on the global object; answers the constructor.
  ESObject* InstallKind(ESContext* pCtx, ESObject* pBaseProto);
  virtual void Prepare(ESContext*) {}
  const char* ErrorName() const { return m_sErrorName; }
  ESObject* Prototype() const { return m_pProto; }
  ESObject* Constructor() const { return m_pCtor; }

private:
  const char* m_sErrorName;
  ESObject* m_pProto = nullptr;
  ESObject* m_pCtor = nullptr;
};
class ESNativeRangeError : public ESNativeError {
public:
  ESNativeRangeError() : ESNativeError("RangeError") {}
};
class ESNativeReferenceError : public ESNativeError {
public:
  ESNativeReferenceError() : ESNativeError("ReferenceError") {}
};
class ESNativeSyntaxError : public ESNativeError {
public:
  ESNativeSyntaxError() : ESNativeError("SyntaxError") {}
};
class ESNativeTypeError : public ESNativeError {
public:
  ESNativeTypeError() : ESNativeError("TypeError") {}
};
class ESNativeEvalError : public ESNativeError {
public:
  ESNativeEvalError() : ESNativeError("EvalError") {}
};
