#pragma once
// The classes every context creates. Their built-in methods are installed by
// each class's set-up; the error classes already construct error objects
// with a message, which is all that raising script errors needs.

#include "script/engine/ESObject.h"

class ESNativeObject : public ESClass {
public:
  ESNativeObject() : ESClass("Object") {}
};
class ESNativeBoolean : public ESClass {
public:
  ESNativeBoolean() : ESClass("Boolean") {}
};
class ESNativeArray : public ESClass {
public:
  ESNativeArray() : ESClass("Array") {}
};
class ESNativeGlobal : public ESClass {
public:
  ESNativeGlobal() : ESClass("global") {}
};
class ESNativeNumber : public ESClass {
public:
  ESNativeNumber() : ESClass("Number") {}
};
class ESNativeMath : public ESClass {
public:
  ESNativeMath() : ESClass("Math") {}
};
class ESNativeString : public ESClass {
public:
  ESNativeString() : ESClass("String") {}
};
class ESNativeFunction : public ESClass {
public:
  ESNativeFunction() : ESClass("Function") {}
};
class ESNativeDate : public ESClass {
public:
  ESNativeDate() : ESClass("Date") {}
};
class ESActivation : public ESClass {
public:
  ESActivation() : ESClass("activation") {}
};

// The error classes: constructing one makes an object whose prototype is the
// constructor's "prototype" and whose "message" is the first argument's text.
class ESNativeError : public ESClass {
public:
  explicit ESNativeError(const char* sErrorName = "Error") : ESClass("Error"), m_sErrorName(sErrorName) {}
  ESObject* Construct(ESContext* pCtx, ESObject* pCtor, I32 ArgCount, ESValue* pArgs) override;
  void Call(ESContext* pCtx, ESObject* pFunc, ESObject* pThis, I32 ArgCount, ESValue* pArgs) override;
  // Makes the constructor and its prototype on the global object.
  ESObject* Install(ESContext* pCtx) override;
  const char* ErrorName() const { return m_sErrorName; }

private:
  const char* m_sErrorName;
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
