#pragma once
// One script world: the value stack with its accumulator, the scope chain
// and call frame, the prototypes, class objects and global object, the
// object pool and the table of compiled function bodies. Evaluate compiles
// and runs a source text; script errors travel as ESException up to it.

#include <QString>

#include <functional>
#include <memory>
#include <vector>

#include "script/engine/ESObject.h"

// Compiled code blocks are known here by name only, so that hosts of the engine need not
// see its opcodes.
struct ESCode;

enum ES_COMPLETION_KIND : I32 { ESC_NORMAL = 0, ESC_THROW = 4 };

struct ES_COMPLETION {
  I32 Kind = ESC_NORMAL;
  ESValue Value;
  QString Text;
};

class ESContext {
public:
  static constexpr I32 STACK_SIZE = 1024;

  ESContext();
  virtual ~ESContext();
  ESContext(const ESContext&) = delete;
  ESContext& operator=(const ESContext&) = delete;

  // True while the running script may go on. The interpreter asks it once
  // on entry of every block and then once every CheckInterval instructions
  // (and after every call); a false answer stops every script level.
  virtual bool CheckContinue() { return true; }
  void SetCheckInterval(I32 n) { m_CheckInterval = n > 0 ? n : 1; }
  I32 CheckInterval() const { return m_CheckInterval; }

  // The completion's value is the context's: a text in it stays valid until the next
  // evaluation of any context or the end of this one, so a host copies what it keeps.
  ES_COMPLETION Evaluate(const QString& FileName, const QString& Source);
  // Reads a script file (UTF-8) and evaluates it under its path; false when
  // the file cannot be opened.
  bool LoadFile(const QString& Path, ES_COMPLETION& Out);
  // Runs a host's step that may call into the script (a conversion of a script's value)
  // as an evaluation runs its code: a script error, a stop or an internal error ends it
  // as a completion of kind ESC_THROW, and the context is as it was before.
  virtual ES_COMPLETION Guard(const std::function<void(ES_COMPLETION&)>& Work);
  // The text of a value (ToString), guarded: on success the completion's Text.
  ES_COMPLETION TextOf(const ESValue& v);

  // The continuation check inside native loops: counts down like the
  // interpreter and answers false once the running script was stopped.
  // A stop also ends the countdown, so that the interpreter leaves at its next
  // check instead of running on to the end of an interval.
  bool NativeContinue() {
    if (--m_CheckCountdown <= 0) {
      m_CheckCountdown = m_CheckInterval;
      if (!CheckContinue()) StopHere();
    }
    return !m_Stopped;
  }
  // The same check between the large steps of a native loop (a window of a long
  // text): asked at every step, since each one stands for many instructions.
  bool NativeContinueNow() {
    m_CheckCountdown = m_CheckInterval;
    if (!m_Stopped && !CheckContinue()) StopHere();
    return !m_Stopped;
  }
  bool Stopped() const { return m_Stopped; }

  void Call(ESObject* pFunc, ESObject* pThis, I32 ArgCount);
  void CallFunction(ESObject* pFunc, ESObject* pThis, I32 ArgCount, const ESValue* pArgs, ESValue& Result);
  ESObject* Construct(ESObject* pCtor, I32 ArgCount, ESValue* pArgs);
  [[noreturn]] void ThrowError(ESObject* pErrorCtor, const QString& Message);
  ESObject* NewArray(I32 Count, const ESValue* pValues);

  void Push(const ESValue& v);
  void Pop(ESValue& Out);
  ESValue& GetArg(I32 Index);

  ESObject* LookupName(ESAtom* pName, ESValue& Out);
  void AssignName(ESAtom* pName, const ESValue& v);
  bool DeleteName(ESAtom* pName);

  I32 AddFunctionTemplate(ESCode* pCode);
  ESCode* FunctionTemplate(I32 Index) const { return m_Templates[static_cast<size_t>(Index)].get(); }

  // Object pool.
  ESObject* AllocObject();
  ESObject* NewObject(ESObject* pProto, ESClass* pCls);
  ESObject* NewObjectWithValue(ESObject* pProto, ESClass* pCls, const ESValue& v);
  void GrowObjectPool();
  ESObject* MakeNativeFunction(ESObject* pHolder, const ES_NATIVE_FUNC& Desc, ESObject* pProto, ESClass* pCls);
  ESObject* InstallObject(const QString& Name);
  I64 PooledObjectCount() const { return m_PooledCount; }

  // Conversions.
  void ToNumber(ESValue& v);
  double NumberOf(ESValue v) { ToNumber(v); return v.Num; }
  double ToInteger(ESValue v);
  I32 ToInt32(ESValue v);
  U32 ToUint32(ESValue v);
  U64 ToUint64(ESValue v);
  QString& ToString(QString& Out, ESValue v, int Radix = 10);
  QString ToText(const ESValue& v) { QString s; return ToString(s, v); }
  void ToObject(ESValue& v);
  ESObject* ObjectFromValue(I32 ArgCount, const ESValue* pArgs);
  void ToPrimitive(ESValue& v, I32 Hint);
  void DefaultValue(ESObject* pObj, I32 Hint, ESValue& Out);
  ESAtom* ToAtom(const ESValue& v);
  std::unique_ptr<U32[]> ToUintArray(const ESValue& v, I32& Count);
  bool StrictEquals(const ESValue& a, const ESValue& b);

  // Runs a code block until RET or RETU, or until the continuation check
  // answers false.
  void Run(ESCode* pCode);

  // Accessors for the compiler, the built-ins and the host.
  ESObject* Global() const { return m_pGlobal; }
  ESObject* ObjectPrototype() const { return m_pObjectProto; }
  ESObject* FunctionPrototype() const { return m_pFunctionProto; }
  ESObject* ArrayPrototype() const { return m_pArrayProto; }
  ESObject* StringPrototype() const { return m_pStringProto; }
  ESObject* NumberPrototype() const { return m_pNumberProto; }
  ESObject* BooleanPrototype() const { return m_pBooleanProto; }
  ESObject* DatePrototype() const { return m_pDateProto; }
  ESClass* ObjectClass() const { return m_pObjectClass.get(); }
  ESClass* FunctionClass() const { return m_pFunctionClass.get(); }
  ESClass* ArrayClass() const { return m_pArrayClass.get(); }
  ESClass* ActivationClass() const { return m_pActivationClass.get(); }
  ESClass* BooleanClass() const { return m_pBooleanClass.get(); }
  ESClass* NumberClass() const { return m_pNumberClass.get(); }
  ESClass* StringClass() const { return m_pStringClass.get(); }
  ESClass* DateClass() const { return m_pDateClass.get(); }
  ESClass* MathClass() const { return m_pMathClass.get(); }
  ESClass* GlobalClass() const { return m_pGlobalClass.get(); }
  ESClass* ErrorClass() const { return m_pErrorClass.get(); }
  // The error constructors on the global object.
  ESObject* ErrorCtor() const { return m_pErrorCtor; }
  ESObject* TypeErrorCtor() const { return m_pTypeErrorCtor; }
  ESObject* SyntaxErrorCtor() const { return m_pSyntaxErrorCtor; }
  ESObject* RangeErrorCtor() const { return m_pRangeErrorCtor; }
  ESObject* ReferenceErrorCtor() const { return m_pReferenceErrorCtor; }
  ESObject* EvalErrorCtor() const { return m_pEvalErrorCtor; }
  ESObject* ScopeChain() const { return m_pScope; }
  ESObject* This() const { return m_pThis; }
  I32 Top() const { return m_Top; }
  const ESValue& Accumulator() const { return m_Acc; }
  U32 CurrentLine() const { return m_Line; }
  void SetCurrentLine(U32 Line) { m_Line = Line; }
  // The line where the last stop by the continuation check fell.
  U32 StopLine() const { return m_StopLine; }
  const QString& Source() const { return m_Source; }
  const QString& FileName() const { return m_FileName; }

  // Debug aid: when set, every main block compiled by Evaluate and every
  // function template it fills is listed on standard output.
  // Marks the atoms that every live context holds (atom collection).
  static void MarkAllContexts();
  // True while a script of any context runs (no atom may be collected then).
  static bool IsAnyScriptRunning();
  inline static int s_RunDepth = 0;  // evaluations and code blocks running now

  void SetListing(bool On) { m_Listing = On; }
  bool Listing() const { return m_Listing; }

private:
  friend ESContext* ES_SetupContext(ESContext* pCtx);

// Counts a running evaluation or code block for as long as it lives.
struct ES_RUN_DEPTH_GUARD {
  ES_RUN_DEPTH_GUARD() { ESContext::s_RunDepth++; }
  ~ES_RUN_DEPTH_GUARD() { ESContext::s_RunDepth--; }
  ES_RUN_DEPTH_GUARD(const ES_RUN_DEPTH_GUARD&) = delete;
  ES_RUN_DEPTH_GUARD& operator=(const ES_RUN_DEPTH_GUARD&) = delete;
};
  void Setup();
  void StopHere() {
    if (!m_Stopped) m_StopLine = m_Line;
    m_Stopped = true;
    m_CheckCountdown = 0;
  }
  [[noreturn]] void StackOverflow();
  void RunCall(ESObject* pFunc, ESObject* pThis, I32 ArgCount);
  void Enumerate(ESValue& v);
  bool Next();
  void MakeClosure(I32 Template);
  void CompoundProperty(U8 Op);
  void IncDecName(U8 Op);
  void IncDecProperty(U8 Op);
  void Binary(U8 Op, ESValue& Left, ESValue& Right, ESValue& Out);
  void Add(ESValue& Left, ESValue& Right, ESValue& Out);
  ESValue Less(ESValue Left, ESValue Right, bool OrEqual, bool* pUnordered);
  bool LooseEquals(ESValue a, ESValue b);
  void CallValue(const ESValue& Callee, ESObject* pThis, I32 ArgCount);
  void ConstructValue(const ESValue& Ctor, I32 ArgCount);
  void ListProgram(ESCode* pCode);
  void MarkAtoms();
  ESProperty* FindOwnHinted(ESObject* pObj, const ESAtom* pName);

public:
  // Registers; public for the interpreter's helpers and the tests.
  ESValue m_Acc;
  ESValue m_Side;

private:
  std::unique_ptr<ESValue[]> m_Stack;
  I32 m_StackSize = STACK_SIZE;
  I32 m_Top = 0;
  ESObject* m_pScope = nullptr;
  ESObject* m_pObjectProto = nullptr;
  ESObject* m_pFunctionProto = nullptr;
  ESObject* m_pStringProto = nullptr;
  ESObject* m_pNumberProto = nullptr;
  ESObject* m_pBooleanProto = nullptr;
  ESObject* m_pArrayProto = nullptr;
  ESObject* m_pDateProto = nullptr;
  ESObject* m_pGlobal = nullptr;
  ESObject* m_pThis = nullptr;
  I32 m_FrameBase = 0;
  I32 m_ArgCount = 0;
  std::unique_ptr<ESClass> m_pObjectClass, m_pBooleanClass, m_pArrayClass, m_pGlobalClass, m_pErrorClass,
      m_pRangeErrorClass, m_pReferenceErrorClass, m_pSyntaxErrorClass, m_pTypeErrorClass, m_pEvalErrorClass,
      m_pNumberClass, m_pMathClass, m_pStringClass, m_pFunctionClass, m_pDateClass, m_pActivationClass;
  ESObject* m_pErrorCtor = nullptr;
  ESObject* m_pTypeErrorCtor = nullptr;
  ESObject* m_pSyntaxErrorCtor = nullptr;
  ESObject* m_pRangeErrorCtor = nullptr;
  ESObject* m_pReferenceErrorCtor = nullptr;
  ESObject* m_pEvalErrorCtor = nullptr;
  I64 m_PooledCount = 0;
  // Batches of 64 records, each a block of the property pool (ES_AllocateProperties):
  // records are taken in order from the newest batch, and walking the batches visits
  // every record (those of the newest batch not taken yet are empty).
  struct ChunkDeleter {
    void operator()(ESObject* p) const;
  };
  std::vector<std::unique_ptr<ESObject, ChunkDeleter>> m_Chunks;
  size_t m_Taken = 0;  // records taken from the newest batch
  // Calls Visit with every record of the context.
  template <class Visitor>
  void ForEachRecord(Visitor&& Visit);
  U32 m_Line = 0;
  U32 m_StopLine = 0;
  QString m_Source;
  QString m_FileName;
  std::vector<std::unique_ptr<ESCode>> m_Templates;
  ESValue m_Scratch;
  // Where GETF and PUTF last found an own property of a plain object, by
  // object and name; a hint is trusted only while its slot holds the name.
  struct PropertyHint {
    const ESObject* Obj = nullptr;
    const ESAtom* Name = nullptr;
    size_t Slot = 0;
  };
  PropertyHint m_Hints[256];
  I32 m_CheckInterval = 1024;
  I32 m_CheckCountdown = 1024;
  bool m_Stopped = false;
  bool m_Listing = false;
  bool m_Ready = false;
  ESValue m_LastResult;  // the value of the last evaluation, held for its host
};

// Sets up a context; given none, allocates a plain one. Interns the
// well-known atoms, creates the classes, the stack, the global object and
// the prototypes, and runs the classes' set-up.
ESContext* ES_SetupContext(ESContext* pCtx);

// The name of the error class of an error constructor ("TypeError", ...).
QString ES_ErrorName(ESContext* pCtx, const ESValue& Error);
