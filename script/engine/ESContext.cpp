/*
 * Builds a script context and runs scripts in it. Setup makes the value stack, the class objects,
 * the prototypes and the built-ins; Evaluate then compiles a source into a code block and runs it
 * inside Guard, which turns C++ exceptions into a completion and puts the machine registers back.
 * Calls share one stack: arguments lie on top, RunCall makes them the new frame, and the answer
 * travels in m_Acc. Objects come from chunks that are released together when the context ends.
 * Atoms are shared by all contexts, so a collection has to mark what each live context still
 * holds.
 */
#include "script/engine/ESContext.h"

#include <QStringList>

#include <algorithm>
#include <cstdio>
#include <new>

#include "script/engine/ESBuiltins.h"
#include "script/engine/ESCode.h"
#include "script/engine/ESCompiler.h"
#include "script/engine/ESNatives.h"

namespace {

const QString& GlobalText() {
  static const QString s = QStringLiteral("[object global]");
  return s;
}

} // namespace

// Gives an empty string when the error is not an object or its name is not a string, so a thrown
// number or text has no error name.
QString ES_ErrorName(ESContext* pCtx, const ESValue& Error) {
  if (!Error.IsObject()) return QString();
  ESValue Name;
  ES_GetRaw(Name, Error.Obj, ES_Intern(QStringLiteral("name")));
  return Name.IsString() ? pCtx->ToText(Name) : QString();
}

//
// Set-up and destruction
//

namespace {

// Every live context, for the atom collection, and how deep scripts run now.
std::vector<ESContext*>& LiveContexts() {
  static std::vector<ESContext*> Contexts;
  return Contexts;
}

// Texts made by scripts are collected once this many wait, at the start of an
// evaluation; a context that ends collects at once.
constexpr I64 COLLECT_AFTER_ATOMS = 100000;

// Objects need no marking here, because MarkAtoms walks each pooled record directly instead of
// following references.
void MarkValue(const ESValue& v) {
  if (v.Type == ES_ATOM) ES_MarkAtom(v.Atom);
}

// Functions without script code pass null here.
void MarkCode(const ESCode* pCode) {
  if (!pCode) return;
  for (ESAtom* a : pCode->Atoms) ES_MarkAtom(a);
  for (const ESProperty& p : pCode->Variables) ES_MarkAtom(p.Name);
}

}  // namespace

namespace {
// Allocation, iteration and the deleter must all use this same count, since it also gives the byte
// size handed back to the pool.
constexpr size_t CHUNK_RECORDS = 64;
}  // namespace

// Also visits records of the last chunk that AllocObject has not handed out yet. They are already
// constructed, so a visitor meets them in their default state and must cope with null pointers.
template <class Visitor>
void ESContext::ForEachRecord(Visitor&& Visit) {
  for (const auto& Chunk : m_Chunks) {
    for (size_t i = 0; i < CHUNK_RECORDS; i++) Visit(&Chunk.get()[i]);
  }
}

ESContext::ESContext() { LiveContexts().push_back(this); }

bool ESContext::IsAnyScriptRunning() { return s_RunDepth > 0; }

void ESContext::MarkAllContexts() {
  for (ESContext* p : LiveContexts()) p->MarkAtoms();
}

void ESContext::MarkAtoms() {
  MarkValue(m_Acc);
  MarkValue(m_Side);
  MarkValue(m_Scratch);
  MarkValue(m_LastResult);
  // Slots from m_Top upwards hold leftovers and keep nothing alive. The test of m_Stack matters
  // because a context is registered by its constructor, before Setup has allocated the stack.
  for (I32 i = 0; m_Stack && i < m_Top && i < m_StackSize; i++) MarkValue(m_Stack[static_cast<size_t>(i)]);
  for (const PropertyHint& h : m_Hints) ES_MarkAtom(const_cast<ESAtom*>(h.Name));
  for (const auto& pCode : m_Templates) MarkCode(pCode.get());
  // Every record is marked, whether a script can still reach it or not, so an atom held by an
  // abandoned object stays until the context ends.
  ForEachRecord([](ESObject* o) {
    MarkValue(o->Value);
    for (const ESProperty& p : o->Props) {
      ES_MarkAtom(p.Name);
      MarkValue(p.Value);
    }
    for (const ESValue& e : o->Elems) MarkValue(e);
    if (o->Function) MarkCode(o->Function->Code);
    if (o->Construct) MarkCode(o->Construct->Code);
  });
}

// A null argument creates a new context, which the caller then owns. A context that is already set
// up comes back unchanged.
ESContext* ES_SetupContext(ESContext* pCtx) {
  if (!pCtx) pCtx = new ESContext;
  pCtx->Setup();
  return pCtx;
}

void ESContext::Setup() {
  if (m_Ready) return;
  m_Ready = true;
  // Must come first, because the steps below intern texts and ask for well-known atoms.
  ES_InitAtoms();
  m_pObjectClass = std::make_unique<ESNativeObject>();
  m_pBooleanClass = std::make_unique<ESNativeBoolean>();
  m_pArrayClass = std::make_unique<ESNativeArray>();
  m_pGlobalClass = std::make_unique<ESNativeGlobal>();
  m_pErrorClass = std::make_unique<ESNativeError>();
  m_pRangeErrorClass = std::make_unique<ESNativeRangeError>();
  m_pReferenceErrorClass = std::make_unique<ESNativeReferenceError>();
  m_pSyntaxErrorClass = std::make_unique<ESNativeSyntaxError>();
  m_pTypeErrorClass = std::make_unique<ESNativeTypeError>();
  m_pEvalErrorClass = std::make_unique<ESNativeEvalError>();
  m_pNumberClass = std::make_unique<ESNativeNumber>();
  m_pMathClass = std::make_unique<ESNativeMath>();
  m_pStringClass = std::make_unique<ESNativeString>();
  m_pFunctionClass = std::make_unique<ESNativeFunction>();
  m_pDateClass = std::make_unique<ESNativeDate>();
  m_pActivationClass = std::make_unique<ESActivation>();

  // The stack is allocated once, with the size m_StackSize has now. The bounds checks compare with
  // that same field, so raising it later would let them accept slots that do not exist.
  m_Stack = std::make_unique<ESValue[]>(static_cast<size_t>(m_StackSize));
  m_Top = 0;
  m_pScope = nullptr;
  m_FrameBase = 0;
  m_ArgCount = 0;

  // The global object is made before Object.prototype exists, so it starts without a prototype and
  // is linked once the prototypes are there.
  m_pGlobal = NewObjectWithValue(nullptr, m_pGlobalClass.get(), ESValue::FromAtom(ES_Intern(GlobalText())));
  m_pThis = m_pGlobal;
  m_pObjectProto = NewObject(nullptr, m_pObjectClass.get());
  m_pFunctionProto = NewObject(m_pObjectProto, m_pFunctionClass.get());
  m_pArrayProto = NewObject(m_pObjectProto, m_pArrayClass.get());
  m_pStringProto = NewObject(m_pObjectProto, m_pStringClass.get());
  m_pNumberProto = NewObject(m_pObjectProto, m_pNumberClass.get());
  m_pBooleanProto = NewObject(m_pObjectProto, m_pBooleanClass.get());
  m_pDateProto = NewObject(m_pObjectProto, m_pDateClass.get());
  m_pGlobal->Proto = m_pObjectProto;

  // The built-ins, in this order: the error kinds need Error.prototype.
  ES_InitObject(m_pObjectClass.get(), this);
  ES_InitBoolean(m_pBooleanClass.get(), this);
  ES_InitArray(m_pArrayClass.get(), this);
  ES_InitGlobal(m_pGlobalClass.get(), this);
  m_pErrorCtor = ES_InitError(m_pErrorClass.get(), this);
  m_pRangeErrorCtor = ES_InitRangeError(m_pRangeErrorClass.get(), this);
  m_pReferenceErrorCtor = ES_InitReferenceError(m_pReferenceErrorClass.get(), this);
  m_pSyntaxErrorCtor = ES_InitSyntaxError(m_pSyntaxErrorClass.get(), this);
  m_pTypeErrorCtor = ES_InitTypeError(m_pTypeErrorClass.get(), this);
  m_pEvalErrorCtor = ES_InitEvalError(m_pEvalErrorClass.get(), this);
  ES_InitNumber(m_pNumberClass.get(), this);
  ES_InitMath(m_pMathClass.get(), this);
  ES_InitString(m_pStringClass.get(), this);
  ES_InitFunction(m_pFunctionClass.get(), this);
  ES_InitDate(m_pDateClass.get(), this);

  // Function.prototype gets a function record without code. That lets it pass the test in Call,
  // and RunCall then answers undefined.
  ESFunction* f = new ESFunction;
  f->Scope = m_pScope;
  m_pFunctionProto->Function = f;
  m_pFunctionProto->Value = ESValue::FromAtom(ES_Intern(QStringLiteral("Function.prototype")));
  ES_PutRaw(m_pFunctionProto, ES_WellKnown(ESA_LENGTH), ESValue::Number(0));
}

ESContext::~ESContext() {
  std::vector<ESContext*>& Contexts = LiveContexts();
  // Leaving the list first keeps the collection at the end from marking this context, so the atoms
  // only it held can go.
  Contexts.erase(std::remove(Contexts.begin(), Contexts.end(), this), Contexts.end());
  m_Stack.reset();
  m_pObjectClass.reset();
  m_pBooleanClass.reset();
  m_pArrayClass.reset();
  m_pGlobalClass.reset();
  m_pErrorClass.reset();
  m_pRangeErrorClass.reset();
  m_pReferenceErrorClass.reset();
  m_pSyntaxErrorClass.reset();
  m_pTypeErrorClass.reset();
  m_pEvalErrorClass.reset();
  m_pNumberClass.reset();
  m_pMathClass.reset();
  m_pStringClass.reset();
  m_pFunctionClass.reset();
  m_pDateClass.reset();
  m_pActivationClass.reset();
  // Construct may point to the same record as Function, hence the comparison before deleting. A
  // function record owns its Code: a block that m_Templates also owns must not be stored there, or
  // it would be deleted twice.
  ForEachRecord([](ESObject* o) {
    if (o->Construct && o->Construct != o->Function) {
      delete o->Construct->Code;
      delete o->Construct;
    }
    if (o->Function) {
      delete o->Function->Code;
      delete o->Function;
    }
  });
  m_Chunks.clear();
  m_Templates.clear();
  // The texts that only this context held go with it.
  if (!IsAnyScriptRunning() && ES_ScriptAtomsMade() > 0) ES_CollectAtoms();
}

//
// Object pool
//


void ESContext::ChunkDeleter::operator()(ESObject* p) const {
  // The records were built by placement new in raw memory, so their destructors are run by hand
  // before the memory goes back.
  for (size_t i = 0; i < CHUNK_RECORDS; i++) p[i].~ESObject();
  ES_FreeProperties(p, CHUNK_RECORDS * sizeof(ESObject));
}

void ESContext::GrowObjectPool() {
  // One allocation for the 64 records, from the pool that property vectors come from;
  // they are freed together with the context.
  auto* pChunk = static_cast<ESObject*>(ES_AllocateProperties(CHUNK_RECORDS * sizeof(ESObject)));
  for (size_t i = 0; i < CHUNK_RECORDS; i++) new (&pChunk[i]) ESObject();
  // Ownership is taken only after all records are constructed, because the deleter destroys the
  // full chunk.
  std::unique_ptr<ESObject, ChunkDeleter> Chunk(pChunk);
  m_Chunks.push_back(std::move(Chunk));
  m_Taken = 0;
  m_PooledCount += CHUNK_RECORDS;
}

ESObject* ESContext::AllocObject() {
  // m_Taken counts within the last chunk only, so the 65th object opens a second chunk. Growing
  // the vector moves the chunk owners, not the records, and object pointers stay valid.
  if (m_Chunks.empty() || m_Taken == CHUNK_RECORDS) GrowObjectPool();
  return &m_Chunks.back().get()[m_Taken++];
}

ESObject* ESContext::NewObject(ESObject* pProto, ESClass* pCls) {
  ESObject* o = AllocObject();
  o->Proto = pProto;
  o->Cls = pCls;
  return o;
}

ESObject* ESContext::NewObjectWithValue(ESObject* pProto, ESClass* pCls, const ESValue& v) {
  ESObject* o = NewObject(pProto, pCls);
  o->Value = v;
  return o;
}

// Makes a function without Code, which RunCall dispatches through its class by NativeId.
// Desc.Length also becomes Params, so a native of length 2 called with one argument finds
// undefined as its second.
ESObject* ESContext::MakeNativeFunction(ESObject* pHolder, const ES_NATIVE_FUNC& Desc, ESObject* pProto, ESClass* pCls) {
  ESFunction* f = new ESFunction;
  f->Params = Desc.Length;
  ESObject* o = NewObjectWithValue(pProto, pCls, ESValue::FromAtom(Desc.FuncName));
  o->Function = f;
  o->NativeId = Desc.NativeId;
  o->Cls->Put(this, o, ES_WellKnown(ESA_LENGTH), ESValue::Number(Desc.Length));
  pHolder->Cls->Put(this, pHolder, Desc.PropName, ESValue::FromObject(o));
  return o;
}

ESObject* ESContext::InstallObject(const QString& Name) {
  ESObject* o = NewObject(m_pObjectProto, m_pObjectClass.get());
  m_pGlobal->Cls->Put(this, m_pGlobal, ES_Intern(Name), ESValue::FromObject(o));
  return o;
}

// Takes ownership of the block and returns its index; the first template gets 0.
I32 ESContext::AddFunctionTemplate(ESCode* pCode) {
  m_Templates.emplace_back(pCode);
  return static_cast<I32>(m_Templates.size()) - 1;
}

// pValues is not read when Count is 0, so it may be null for an empty array.
ESObject* ESContext::NewArray(I32 Count, const ESValue* pValues) {
  // The length, then the values in order as the elements (what putting each one makes).
  ESObject* a = NewObject(m_pArrayProto, m_pArrayClass.get());
  a->Props.push_back(ESProperty{ES_WellKnown(ESA_LENGTH), 0, ESValue::Number(Count)});
  if (Count > 0) {
    a->Elems.reserve(static_cast<size_t>(Count));
    a->Elems.append(pValues, static_cast<size_t>(Count));
  }
  return a;
}

//
// Stack primitives
//

void ESContext::Push(const ESValue& v) {
  if (m_Top < m_StackSize) m_Stack[static_cast<size_t>(m_Top++)] = v;
}

void ESContext::Pop(ESValue& Out) {
  if (m_Top > 0) m_Top--;
  Out = m_Top < m_StackSize ? m_Stack[static_cast<size_t>(m_Top)] : (m_Scratch = ESValue());
}

// Index counts from the current frame's first argument and is checked against the stack's size,
// not against m_ArgCount. Outside the stack the caller gets the scratch value, reset to undefined
// each time, so anything written there is lost.
ESValue& ESContext::GetArg(I32 Index) {
  const I32 i = m_FrameBase + Index;
  if (i < 0 || i >= m_StackSize) return m_Scratch = ESValue();
  return m_Stack[static_cast<size_t>(i)];
}

void ESContext::StackOverflow() { throw ESFatalError{QStringLiteral("virtual machine stack too small")}; }

//
// Names
//

ESObject* ESContext::LookupName(ESAtom* pName, ESValue& Out) {
  // Scopes are chained through nodes: a node's Value is the scope object and its Proto is the next
  // outer node. The inner loop searches the scope object and its prototypes, but Get is asked of
  // the scope object itself, which is also what is returned. A name found nowhere is left to the
  // global object.
  for (ESObject* n = m_pScope; n; n = n->Proto) {
    ESObject* s = n->Value.Obj;
    for (ESObject* o = s; o; o = o->Proto) {
      if (o->FindOwn(pName)) {
        s->Cls->Get(Out, this, s, pName);
        return s;
      }
    }
  }
  m_pGlobal->Cls->Get(Out, this, m_pGlobal, pName);
  return m_pGlobal;
}

void ESContext::AssignName(ESAtom* pName, const ESValue& v) {
  // Walks like LookupName. Put goes to the scope object even when one of its prototypes holds the
  // name, and an unknown name is assigned on the global object.
  for (ESObject* n = m_pScope; n; n = n->Proto) {
    ESObject* s = n->Value.Obj;
    for (ESObject* o = s; o; o = o->Proto) {
      if (o->FindOwn(pName)) {
        s->Cls->Put(this, s, pName, v);
        return;
      }
    }
  }
  m_pGlobal->Cls->Put(this, m_pGlobal, pName, v);
}

bool ESContext::DeleteName(ESAtom* pName) {
  for (ESObject* n = m_pScope; n; n = n->Proto) {
    // Looks at own properties only, unlike LookupName. The slot found is blanked rather than
    // removed, so the other properties keep their positions, on which the layout of activation
    // objects rests.
    if (ESProperty* p = n->Value.Obj->FindOwn(pName)) {
      if (p->Attrs & ESP_DONTDELETE) return false;
      *p = ESProperty();
      return true;
    }
  }
  return false;
}

//
// Calls and construction
//

void ESContext::Call(ESObject* pFunc, ESObject* pThis, I32 ArgCount) {
  if (m_Top >= m_StackSize) StackOverflow();
  ESFunction* f = pFunc->Function;
  if (!f) ThrowError(m_pTypeErrorCtor, QStringLiteral("can only call function objects"));
  RunCall(pFunc, pThis, ArgCount);
}

// Expects the arguments as the top ArgCount stack slots. On return they are gone, m_Top is back at
// First and the answer is in m_Acc.
void ESContext::RunCall(ESObject* pFunc, ESObject* pThis, I32 ArgCount) {
  ESFunction* f = pFunc->Function;
  const I32 First = m_Top - ArgCount;
  // Room for the padding (and the stack locals) is checked before any push.
  const I32 Pad = f->Params > ArgCount ? f->Params - ArgCount : 0;
  // Locals live either on the stack or as properties of an activation object, so only the first
  // kind needs stack room.
  const bool Activation = f->Code && f->Code->ActivationFlag;
  const I32 StackLocals = f->Code && !Activation ? f->Locals : 0;
  // With Params 3, one argument and 2 stack locals, Pad is 2 and four more slots are needed. The
  // comparison leaves one slot spare, so m_Stack[First] exists even for a native called without
  // arguments on an otherwise full stack.
  if (m_Top + Pad + StackLocals >= m_StackSize) StackOverflow();
  for (I32 i = 0; i < Pad; i++) m_Stack[static_cast<size_t>(m_Top++)] = ESValue();
  ArgCount += Pad;

  if (pFunc->NativeId >= 0 || !f->Code) {
    if (pFunc->NativeId >= 0) {
      // The native reads its arguments from this slot on, and its answer is taken from the same
      // slot.
      pFunc->Cls->Call(this, pFunc, pThis, ArgCount, &m_Stack[static_cast<size_t>(First)]);
      m_Acc = m_Stack[static_cast<size_t>(First)];
    } else {
      m_Acc = ESValue();  // Function.prototype: no code, the answer is undefined
    }
    m_Top = First;
    return;
  }

  ESObject* pSavedThis = m_pThis;
  const I32 SavedBase = m_FrameBase;
  const I32 SavedArgs = m_ArgCount;
  ESObject* pSavedScope = m_pScope;
  m_FrameBase = First;
  m_ArgCount = ArgCount;
  // The scope stored in the function is used, not the caller's, which is what makes closures work.
  m_pScope = f->Scope;
  ESCode* c = f->Code;
  if (Activation) {
    ESObject* a = NewObject(nullptr, m_pActivationClass.get());
    // The node's Proto is the function's outer scope and its Value the activation object, the pair
    // that LookupName walks.
    ESObject* n = NewObjectWithValue(m_pScope, nullptr, ESValue::FromObject(a));
    m_pScope = n;
    const I32 Params = f->Params;
    a->Props.reserve(static_cast<size_t>(ArgCount + f->Locals));
    // Every argument gets a property, and those beyond the declared parameters get one without a
    // name. With 2 parameters, 1 local and 4 arguments, positions 0 and 1 are named, 2 and 3 are
    // nameless, and the local lands at 4, that is at ArgCount plus its index.
    for (I32 i = 0; i < ArgCount; i++) {
      if (i < Params && i < static_cast<I32>(c->Variables.size()))
        a->Props.push_back(c->Variables[static_cast<size_t>(i)]);
      else
        a->Props.push_back(ESProperty{nullptr, ESP_DONTENUM, ESValue()});
      a->Props.back().Value = m_Stack[static_cast<size_t>(First + i)];
    }
    for (I32 i = 0; i < f->Locals; i++) {
      const size_t v = static_cast<size_t>(Params + i);
      a->Props.push_back(v < c->Variables.size() ? c->Variables[v] : ESProperty());
      // The entry copied from Variables supplies name and attributes; the value always starts as
      // undefined.
      a->Props.back().Value = ESValue();
    }
  } else {
    for (I32 i = 0; i < StackLocals; i++) m_Stack[static_cast<size_t>(m_Top++)] = ESValue();
  }
  m_pThis = pThis;
  Run(c);
  // An exception out of Run skips these lines; Guard then restores the registers from its own
  // copies.
  m_pThis = pSavedThis;
  m_FrameBase = SavedBase;
  m_ArgCount = SavedArgs;
  m_pScope = pSavedScope;
  m_Top = First;
}

void ESContext::CallFunction(ESObject* pFunc, ESObject* pThis, I32 ArgCount, const ESValue* pArgs, ESValue& Result) {
  const ES_RUN_DEPTH_GUARD Running;  // a host's call: its arguments are held by the host
  if (m_StackSize < m_Top + ArgCount + 1) StackOverflow();
  // The accumulator is saved beneath the arguments. With m_Top at 10 and two arguments it goes to
  // slot 10 and they to 11 and 12; RunCall leaves m_Top at 11, so the Pop below fetches slot 10.
  // The extra 1 in the room check is this slot.
  Push(m_Acc);
  for (I32 i = 0; i < ArgCount; i++) Push(pArgs[i]);
  Call(pFunc, pThis, ArgCount);
  Result = m_Acc;
  Pop(m_Acc);
}

ESObject* ESContext::Construct(ESObject* pCtor, I32 ArgCount, ESValue* pArgs) {
  const ES_RUN_DEPTH_GUARD Running;
  ESObject* pNew = nullptr;
  if (pCtor->NativeId >= 0) {
    pNew = pCtor->Cls->Construct(this, pCtor, ArgCount, pArgs);
  } else {
    ESValue Proto;
    pCtor->Cls->Get(Proto, this, pCtor, ES_WellKnown(ESA_PROTOTYPE));
    // A prototype property that is not an object is ignored in favour of Object.prototype.
    pNew = NewObject(Proto.IsObject() ? Proto.Obj : m_pObjectProto, m_pObjectClass.get());
    ESValue Result;
    CallFunction(pCtor, pNew, ArgCount, pArgs, Result);
    // An object returned by the constructor replaces the new one; any other answer is dropped.
    if (Result.IsObject()) pNew = Result.Obj;
  }
  if (!pNew) {
    QString Name;
    ThrowError(m_pErrorCtor, ToString(Name, pCtor->Value) + QStringLiteral(" failed to generate an object"));
  }
  return pNew;
}

void ESContext::ThrowError(ESObject* pErrorCtor, const QString& Message) {
  const QStringList Lines = m_Source.split(QLatin1Char('\n'));
  ESValue Arg = ESValue::FromAtom(ES_Intern(Message));
  ESObject* e = pErrorCtor->Cls->Construct(this, pErrorCtor, 1, &Arg);
  if (!e) e = NewObject(m_pObjectProto, m_pObjectClass.get());
  if (!m_FileName.isEmpty()) e->Cls->Put(this, e, ES_Intern(QStringLiteral("fileName")), ESValue::FromAtom(ES_Intern(m_FileName)));
  if (m_Line != 0 && static_cast<qsizetype>(m_Line) <= Lines.size()) {
    e->Cls->Put(this, e, ES_Intern(QStringLiteral("lineNumber")), ESValue::Number(m_Line));
    e->Cls->Put(this, e, ES_Intern(QStringLiteral("sourceLine")),
                ESValue::FromAtom(ES_Intern(Lines[static_cast<qsizetype>(m_Line) - 1])));
  }
  throw ESException{ESValue::FromObject(e)};
}

//
// Evaluation
//

ES_COMPLETION ESContext::Evaluate(const QString& FileName, const QString& Source) {
  Setup();
  // Collecting waits until no script runs, because C++ code in the middle of a run may hold atoms
  // in local variables that MarkAtoms cannot see.
  if (!IsAnyScriptRunning() && ES_ScriptAtomsMade() >= COLLECT_AFTER_ATOMS) ES_CollectAtoms();
  m_FileName = FileName;
  m_Source = Source;
  ES_COMPLETION Result = Guard([&](ES_COMPLETION& Done) {
    std::unique_ptr<ESCode> pMain;
    {
      // The inner block ends the compiler, and with it the syntax tree, before the script starts
      // to run.
      ESCompiler Compiler(this);
      Compiler.SetSource(Source);
      pMain.reset(Compiler.CompileProgram());
    }
    if (m_Listing) ListProgram(pMain.get());
    m_CheckCountdown = m_CheckInterval;
    Run(pMain.get());
    // The answer has to be copied here, since Guard puts the old accumulator back as soon as this
    // work ends.
    Done.Value = m_Acc;
  });
  // Keeps the result's atom marked for the host, until the next evaluation replaces it.
  m_LastResult = Result.Value;
  return Result;
}

// Can be nested: each level saves the registers it found and puts them back on success and on the
// failures caught here. Exceptions of other types pass through.
ES_COMPLETION ESContext::Guard(const std::function<void(ES_COMPLETION&)>& Work) {
  Setup();
  const ES_RUN_DEPTH_GUARD Running;
  ES_COMPLETION Result;
  const I32 SavedTop = m_Top;
  ESObject* pSavedScope = m_pScope;
  ESObject* pSavedThis = m_pThis;
  const I32 SavedBase = m_FrameBase;
  const I32 SavedArgs = m_ArgCount;
  const ESValue SavedAcc = m_Acc;
  const bool SavedStopped = m_Stopped;
  auto Restore = [&]() {
    m_Top = SavedTop;
    m_pScope = pSavedScope;
    m_pThis = pSavedThis;
    m_FrameBase = SavedBase;
    m_ArgCount = SavedArgs;
    m_Acc = SavedAcc;
  };
  // A script error other than a thrown value (an internal error, exhausted memory):
  // an Error object with its text, so that hosts report it like any other.
  auto Fail = [&](const QString& sText) {
    // A compilation cut short leaves function nodes in this shared list while their memory goes
    // with the compiler. Without the clearing, the next compilation would find dangling pointers.
    ES_PendingFunctions().clear();
    // Comes before the Error object is built, so that its constructor runs with the stack depth
    // from before the failure, not with a full stack.
    Restore();
    Result.Kind = ESC_THROW;
    ESValue Arg = ESValue::FromAtom(ES_Intern(sText));
    ESObject* pErr = m_pErrorCtor->Cls->Construct(this, m_pErrorCtor, 1, &Arg);
    // Without an error object the text itself becomes the thrown value.
    Result.Value = pErr ? ESValue::FromObject(pErr) : Arg;
    Result.Text = sText;
  };
  m_Stopped = false;
  try {
    Work(Result);
    Restore();
  } catch (const ESException& e) {
    ES_PendingFunctions().clear();
    Restore();
    Result.Kind = ESC_THROW;
    Result.Value = e.Value;
  } catch (const std::bad_alloc&) {
    // Memory ran out outside a built-in (a built-in reports it itself).
    Fail(QStringLiteral("out of memory"));
  } catch (const ESFatalError& e) {
    Fail(e.Message);
  }
  m_Stopped = SavedStopped && m_Stopped;
  return Result;
}

ES_COMPLETION ESContext::TextOf(const ESValue& v) {
  // Guarded so that an error raised during the conversion comes back as a completion of kind
  // ESC_THROW instead of an exception in the host.
  return Guard([&](ES_COMPLETION& Done) {
    ToString(Done.Text, v);
    Done.Value = v;
  });
}

void ESContext::ListProgram(ESCode* pCode) {
  auto List = [this](const char* sTitle, ESCode* c) {
    std::printf("%s\n", sTitle);
    for (I32 Pos = 0; Pos < c->Length();) {
      // Instructions differ in length, so the next position comes from the lister.
      Pos = ES_ListInstruction(m_pGlobal, c, Pos);
      std::printf("\n");
    }
  };
  for (size_t i = 0; i < m_Templates.size(); i++) {
    // The byte array must outlive the List call, which receives only a pointer into it.
    const QByteArray Title = QStringLiteral("function #%1").arg(i).toLocal8Bit();
    List(Title.constData(), m_Templates[i].get());
  }
  List("main", pCode);
  std::fflush(stdout);
}
