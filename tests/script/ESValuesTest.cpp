// Script values, objects, the context's calls and errors, and conversions.

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "script/engine/ESContext.h"
#include "script/engine/ESNatives.h"
#include "tests/script/ScriptRun.h"

namespace {

TEST(ESAtoms, InterningAnswersOneAtomPerTextAndCachesSmallIntegers) {
  ES_InitAtoms();
  ESAtom* a = ES_Intern(QStringLiteral("length"));
  EXPECT_EQ(a, ES_WellKnown(ESA_LENGTH));
  EXPECT_EQ(ES_Intern(QStringLiteral("some name")), ES_Intern(QStringLiteral("some name")));
  EXPECT_EQ(ES_AtomForIndex(7), ES_Intern(QStringLiteral("7")));
  EXPECT_EQ(ES_AtomForIndex(123)->Text, QStringLiteral("123"));
  EXPECT_EQ(ES_AtomByIndex(a->Index), a);

  // Index texts are found by number, however they were interned.
  ESAtom* Late = ES_Intern(QStringLiteral("987123"));
  EXPECT_EQ(ES_FindIndexAtom(987123), Late);
  EXPECT_EQ(ES_AtomForIndex(987123), Late);
  // A look-up interns nothing (a number that no earlier test of the process made).
  U32 Fresh = 987125;
  while (ES_FindAtom(QString::number(Fresh))) Fresh++;
  EXPECT_EQ(ES_FindIndexAtom(Fresh), nullptr);
  EXPECT_EQ(ES_FindAtom(QString::number(Fresh)), nullptr);
  EXPECT_EQ(ES_AtomForIndex(Fresh), ES_Intern(QString::number(Fresh)));
  EXPECT_EQ(ES_AtomForIndex(5000000000), ES_Intern(QStringLiteral("5000000000")));
  // An atom knows the array index its text stands for.
  const struct {
    const char* Text;
    I64 Index;
  } Indexes[] = {{"0", 0},   {"42", 42},   {"2147483646", 2147483646}, {"2147483647", -1},
                 {"007", -1}, {"-1", -1}, {"1e3", -1},                {"", -1}};
  for (const auto& c : Indexes) EXPECT_EQ(ES_Intern(QString::fromLatin1(c.Text))->ArrayIndex, c.Index) << c.Text;
}

// Enough texts to make the table grow several times: each keeps its atom,
// whether it is interned whole, from a view into a longer text or by hash.
TEST(ESAtoms, TextsKeepTheirAtomsAsTheTableGrows) {
  ES_InitAtoms();
  const QString Prefix = QStringLiteral("grow-");
  const QString Long = QStringLiteral("<") + Prefix + QStringLiteral("77>");
  EXPECT_EQ(ES_FindAtom(QStringView(Long).mid(1, Prefix.size() + 2)), nullptr);
  std::vector<ESAtom*> Atoms;
  for (int i = 0; i < 20000; i++) {
    Atoms.push_back(ES_Intern(Prefix + QString::number(i)));
    // Found at once, also while the table grows and its atoms move over a few at a time.
    ASSERT_EQ(ES_FindAtom(Prefix + QString::number(i / 2)), Atoms[static_cast<size_t>(i / 2)]) << i;
  }
  const I32 Count = ES_AtomCount();
  for (int i = 0; i < 20000; i++) {
    const QString Text = Prefix + QString::number(i);
    ASSERT_EQ(ES_FindAtom(Text), Atoms[static_cast<size_t>(i)]) << i;
    ASSERT_EQ(ES_InternHashed(Text, ES_AtomHash(Text)), Atoms[static_cast<size_t>(i)]) << i;
    ASSERT_EQ(Atoms[static_cast<size_t>(i)]->Text, Text);
  }
  EXPECT_EQ(ES_Intern(QStringView(Long).mid(1, Prefix.size() + 2)), Atoms[77]);
  EXPECT_EQ(ES_AtomCount(), Count);  // nothing interned twice
  ESAtom* Fresh = ES_Intern(QStringView(Long).mid(1, 3));  // "gro": made from a view, its own text
  EXPECT_EQ(Fresh->Text, QStringLiteral("gro"));
  EXPECT_EQ(ES_AtomCount(), Count + 1);
}

// Long texts built by appends share their buffers, yet every value keeps its own text:
// appending to an older value, building a text again, or appending what the buffer
// holds already gives the texts a script expects, and equal texts are one atom.
TEST(ESAtoms, TextsBuiltByAppendsKeepTheirValues) {
  const ScriptRun::Case Cases[] = {
      {"var s = ''; for (var i = 0; i < 1000; i++) s += 'x'; var a = s; s += 'y'; var b = a + 'z';\n"
       "[a.length, s.length, b.length, s.charAt(1000), b.charAt(1000), a.charAt(999)].join()",
       "\"1000,1001,1001,y,z,x\""},
      {"function build(n) { var s = ''; for (var i = 0; i < n; i++) s += i % 10; return s; }\n"
       "var p = build(3000), q = build(3000), r = build(2999) + '9', t = build(2999) + '8';\n"
       "[p == q, p == r, p == t, p.slice(-3), t.slice(-3)].join()",
       "\"true,true,false,789,788\""},
      // Appends to one value from two places, and a text as a property name.
      {"var base = ''; for (var i = 0; i < 600; i++) base += 'ab';\n"
       "var l = base + 'left', r = base + 'right', o = {}; o[l] = 1; o[base + 'left'] = 2;\n"
       "[l.slice(-5), r.slice(-6), o[l], (base + 'right') == r, l < r].join()",
       "\"bleft,bright,2,true,true\""},
  };
  ScriptRun::ExpectResults(Cases, std::size(Cases));
}

TEST(ESObjects, PutGetDeleteFollowTheVectorAndItsAttributes) {
  auto Ctx = ScriptRun::NewContext();
  ESObject* Base = Ctx->NewObject(nullptr, Ctx->ObjectClass());
  ESObject* Mid = Ctx->NewObject(Base, Ctx->ObjectClass());
  ESObject* Mid2 = Ctx->NewObject(Mid, Ctx->ObjectClass());
  ESObject* o = Ctx->NewObject(Mid2, Ctx->ObjectClass());
  ESAtom* x = ES_Intern(QStringLiteral("x"));
  ESAtom* y = ES_Intern(QStringLiteral("y"));
  ESValue v;
  Base->Cls->Put(Ctx.get(), Base, x, ESValue::Number(1));
  o->Cls->Get(v, Ctx.get(), o, x);
  EXPECT_EQ(v.Num, 1);  // three links away
  o->Cls->Put(Ctx.get(), o, x, ESValue::Number(2));
  o->Cls->Get(v, Ctx.get(), o, x);
  EXPECT_EQ(v.Num, 2);  // own value first
  o->Cls->Get(v, Ctx.get(), o, y);
  EXPECT_EQ(v.Type, ES_UNDEFINED);

  // Read-only keeps its value silently; don't-delete refuses deletion.
  o->Props.push_back(ESProperty{y, ESP_READONLY | ESP_DONTDELETE, ESValue::Number(5)});
  o->Cls->Put(Ctx.get(), o, y, ESValue::Number(6));
  o->Cls->Get(v, Ctx.get(), o, y);
  EXPECT_EQ(v.Num, 5);
  EXPECT_FALSE(o->DeleteProperty(y));
  EXPECT_TRUE(o->DeleteProperty(ES_Intern(QStringLiteral("absent"))));

  // Deletion leaves a hole; putting again appends at the end.
  ASSERT_TRUE(o->DeleteProperty(x));
  EXPECT_EQ(o->Props[0].Name, nullptr);
  o->Cls->Get(v, Ctx.get(), o, x);
  EXPECT_EQ(v.Num, 1);  // the prototype's again
  o->Cls->Put(Ctx.get(), o, x, ESValue::Number(3));
  EXPECT_EQ(o->Props.back().Name, x);
  EXPECT_EQ(o->Props.size(), 3u);

  // A script's member reads and writes see the same entries, read-only
  // included, also when they repeat.
  Ctx->Global()->Cls->Put(Ctx.get(), Ctx->Global(), ES_Intern(QStringLiteral("host")), ESValue::FromObject(o));
  const ES_COMPLETION c = Ctx->Evaluate(QString(), QStringLiteral("host.y = 7; host.y = 8; host.x = host.x + 1; '' + host.y + host.x"));
  EXPECT_EQ(ScriptRun::Show(*Ctx, c), QStringLiteral("\"54\""));
}

// Long vectors find their entries by position (an element written in order
// sits at its index + 1) or through the name index, which catches up with
// appends and deletes. Whatever the order of appends, deletes and re-adds, an
// own look-up finds what a scan of the vector finds.
TEST(ESObjects, OwnLookUpsFindWhatAScanFinds) {
  auto Ctx = ScriptRun::NewContext();
  std::vector<ESAtom*> Names;
  for (int i = 0; i < 40; i++) Names.push_back(ES_AtomForIndex(i));
  for (const char* t : {"x", "y", "length", "z"}) Names.push_back(ES_Intern(QString::fromLatin1(t)));
  const auto Scan = [](ESObject* o, const ESAtom* n) -> ESProperty* {
    for (ESProperty& p : o->Props) {
      if (p.Name == n) return &p;
    }
    return nullptr;
  };
  // Each run: a first name (a text, an element or none), then appends and
  // deletes picked by a fixed sequence; look-ups in between keep the index
  // catching up at every stage.
  U32 Seed = 12345;
  const auto Next = [&Seed](U32 n) {
    Seed = Seed * 1103515245u + 12345u;
    return (Seed >> 16) % n;
  };
  for (int Run = 0; Run < 60; Run++) {
    ESObject* o = Ctx->NewObject(nullptr, Ctx->ObjectClass());
    if (Run % 3 == 0) ES_PutRaw(o, Names[40], ESValue::Number(-1));
    if (Run % 3 == 1) ES_PutRaw(o, Names[0], ESValue::Number(-1));
    I32 InOrder = 0;
    for (int Step = 0; Step < 120; Step++) {
      const U32 Op = Next(10);
      ESAtom* n = Names[Next(static_cast<U32>(Names.size()))];
      if (Op < 4) {
        // The next element in order, as push and a[i] = i write it.
        if (!Scan(o, Names[static_cast<size_t>(InOrder % 40)])) ES_PutRaw(o, Names[static_cast<size_t>(InOrder % 40)], ESValue::Number(Step));
        InOrder++;
      } else if (Op < 7) {
        ES_PutRaw(o, n, ESValue::Number(Step));
      } else {
        o->DeleteProperty(n);
      }
      if (Step % 7 != 0 && Op >= 4) continue;
      for (ESAtom* m : Names) ASSERT_EQ(o->FindOwn(m), Scan(o, m)) << "run " << Run << " step " << Step << " " << m->Text.toStdString();
    }
    for (ESAtom* m : Names) ASSERT_EQ(o->FindOwn(m), Scan(o, m)) << "run " << Run << " " << m->Text.toStdString();
  }

  // Thousands of text names: the index grows while names are deleted and put
  // again; every name is checked against where it was put, during the growth too.
  {
    ESObject* o = Ctx->NewObject(nullptr, Ctx->ObjectClass());
    std::vector<ESAtom*> Many;
    for (int i = 0; i < 20000; i++) Many.push_back(ES_Intern(QStringLiteral("many-%1").arg(i)));
    std::vector<I64> Where(Many.size(), -1);
    size_t Fresh = 0;
    for (int Step = 0; Step < 40000; Step++) {
      const bool Any = Step % 3 == 0 || Fresh == Many.size();
      const size_t k = Any ? Next(static_cast<U32>(std::max<size_t>(Fresh, 1))) : Fresh++;
      if (Any && Where[k] >= 0 && Next(2) == 0) {
        o->DeleteProperty(Many[k]);
        Where[k] = -1;
      } else if (Where[k] < 0) {
        ES_PutRaw(o, Many[k], ESValue::Number(Step));
        Where[k] = static_cast<I64>(o->Props.size()) - 1;
      }
      if (Step % 4000 != 3999 && Step != 6200 && Step != 12500 && Step != 25000) continue;
      for (size_t j = 0; j < Many.size(); j++) {
        ESProperty* Expected = Where[j] < 0 ? nullptr : &o->Props[static_cast<size_t>(Where[j])];
        ASSERT_EQ(o->FindOwn(Many[j]), Expected) << "step " << Step << " name " << j;
      }
    }
  }

  // An element found by its position keeps its attributes.
  ESObject* o = Ctx->NewObject(nullptr, Ctx->ObjectClass());
  ES_PutRaw(o, ES_WellKnown(ESA_LENGTH), ESValue::Number(20));
  for (int i = 0; i < 20; i++) o->Props.push_back(ESProperty{Names[static_cast<size_t>(i)], i == 15 ? ESP_READONLY | ESP_DONTDELETE : 0u, ESValue::Number(i)});
  ES_PutRaw(o, Names[15], ESValue::Number(99));
  ESValue v;
  ES_GetRaw(v, o, Names[15]);
  EXPECT_EQ(v.Num, 15);
  EXPECT_FALSE(o->DeleteProperty(Names[15]));
  EXPECT_TRUE(o->DeleteProperty(Names[14]));
  ES_GetRaw(v, o, Names[14]);
  EXPECT_EQ(v.Type, ES_UNDEFINED);
}

// The same through scripts: arrays and objects grown in order, backwards,
// sparsely, with deletes and re-adds at and away from an element's place,
// read back, and their own names (but the length) listed by for-in in the
// order their entries were made.
TEST(ESObjects, ElementsReadBackAndListInOrderHoweverTheyWereWritten) {
#define KEYS "function keys(o) { var s = ''; for (var k in o) if (o.hasOwnProperty(k) && k != 'length') s += k + ' '; return s; } "
  const ScriptRun::Case Cases[] = {
      {KEYS "var a = []; for (var i = 0; i < 20; i++) a.push(i); a[0] + a[7] + a[19] + ':' + a.length + ':' + a[20]",
       "\"26:20:undefined\""},
      {KEYS "var a = []; for (var i = 19; i >= 0; i--) a[i] = i * 2; a[0] + a[10] + a[19] + ':' + a.length + ':' + keys(a)",
       "\"58:20:19 18 17 16 15 14 13 12 11 10 9 8 7 6 5 4 3 2 1 0 \""},
      {KEYS "var a = []; for (var i = 0; i < 40; i += 3) a[i] = i; a[39] + ':' + a[38] + ':' + a.length + ':' + keys(a)",
       "\"39:undefined:40:0 3 6 9 12 15 18 21 24 27 30 33 36 39 \""},
      // Deleted at its place, then written again at the end.
      {KEYS "var a = []; for (var i = 0; i < 20; i++) a[i] = i; delete a[5]; var r = a[5] + ':' + a.hasOwnProperty('5');"
            " a[5] = 'x'; r + ':' + a[5] + ':' + a.length + ':' + keys(a)",
       "\"undefined:false:x:20:0 1 2 3 4 6 7 8 9 10 11 12 13 14 15 16 17 18 19 5 \""},
      // Indexed away from its place, deleted, written again at its place, deleted and written again away from it.
      {KEYS "var a = []; a[13] = 'p'; for (var i = 0; i < 10; i++) a['n' + i] = i; var r = a[13]; delete a[13];"
            " a.n10 = 10; a.n11 = 11; a[13] = 'q'; r += a[13]; delete a[13]; r += a[13]; r += a.hasOwnProperty(13); a[13] = 'r';"
            " r + a[13] + ':' + a.length + ':' + keys(a)",
       "\"pqundefinedfalser:14:n0 n1 n2 n3 n4 n5 n6 n7 n8 n9 n10 n11 13 \""},
      // Arrays whose length is set first.
      {KEYS "var a = new Array(20); for (var i = 0; i < 20; i++) a[i] = i; a.length = 30; a[25] = 'z';"
            " a[19] + ':' + a[25] + ':' + a.length + ':' + keys(a)",
       "\"19:z:30:0 1 2 3 4 5 6 7 8 9 10 11 12 13 14 15 16 17 18 19 25 \""},
      {KEYS "var a = []; a.length = 20; for (var i = 19; i >= 0; i--) a[i] = i; a[0] + a[19] + ':' + a.length",
       "\"19:20\""},
      // A named property before the elements.
      {KEYS "var a = []; a.tag = 't'; for (var i = 0; i < 20; i++) a.push(i); a[0] + a[19] + a.tag + ':' + a.length + ':' + keys(a)",
       "\"19t:20:tag 0 1 2 3 4 5 6 7 8 9 10 11 12 13 14 15 16 17 18 19 \""},
      // pop, push, shift, reverse and sort over more entries than are scanned.
      {KEYS "var a = []; for (var i = 0; i < 20; i++) a.push(i); for (var j = 0; j < 3; j++) a.push(a.pop() + 100);"
            " a[19] + ':' + a.length + ':' + keys(a)",
       "\"319:20:0 1 2 3 4 5 6 7 8 9 10 11 12 13 14 15 16 17 18 19 \""},
      {"var a = []; for (var i = 0; i < 20; i++) a.push(i); a.shift(); a.reverse(); a.join()",
       "\"19,18,17,16,15,14,13,12,11,10,9,8,7,6,5,4,3,2,1\""},
      {"var a = []; for (var i = 0; i < 20; i++) a.push((i * 7) % 20); a.sort(function (x, y) { return x - y; }); a.join()",
       "\"0,1,2,3,4,5,6,7,8,9,10,11,12,13,14,15,16,17,18,19\""},
      // An array made by split, with an element deleted and written again.
      {KEYS "var a = 'a b c d e f g h i j k l m n o p q r s t u v w x y z'.split(' '); delete a[1]; a[1] = 'B'; a.join('') + ':' + a.length + ':' + keys(a)",
       "\"aBcdefghijklmnopqrstuvwxyz:26:0 2 3 4 5 6 7 8 9 10 11 12 13 14 15 16 17 18 19 20 21 22 23 24 25 1 \""},
      // Plain objects with number names: first, and after a named property.
      {KEYS "var o = {}; for (var i = 0; i < 20; i++) o[i] = i; delete o[3]; o[3] = 'x';"
            " o[0] + ':' + o[3] + ':' + o[19] + ':' + o.length + ':' + keys(o)",
       "\"0:x:19:undefined:0 1 2 4 5 6 7 8 9 10 11 12 13 14 15 16 17 18 19 3 \""},
      {KEYS "var o = {x: 1}; for (var i = 0; i < 20; i++) o[i] = 'v' + i; delete o[0]; var r = o[0]; o[0] = 'w';"
            " r + ':' + o[0] + o[19] + o.x + ':' + keys(o)",
       "\"undefined:wv191:x 1 2 3 4 5 6 7 8 9 10 11 12 13 14 15 16 17 18 19 0 \""},
      // Names of prototypes come after the own ones, unless an own name hides them.
      {"var P = {a: 1, b: 2}; function F() {} F.prototype = P; var o = new F(); o.b = 3;"
       " for (var i = 0; i < 15; i++) o['x' + i] = i; o.c = 4; var s = ''; for (var k in o) if (k.length == 1) s += k; s",
       "\"bca\""},
      // Copies by slice leave out holes (or take what the prototype holds there) and
      // list as they were copied; holes at the end go before the next element in order.
      {KEYS "var a = [0, 1, 2, 3, 4]; delete a[1]; var b = a.slice(0); b.length + ':' + b.hasOwnProperty('1') + ':' + keys(b) + ':' + b.join()",
       "\"5:false:0 2 3 4 :0,,2,3,4\""},
      {KEYS "var a = [0, 1, 2, 3, 4]; delete a[1]; a[1] = 'x'; var b = a.slice(1, 4); b.length + ':' + keys(b) + ':' + b.join()",
       "\"3:0 1 2 :x,2,3\""},
      {KEYS "Array.prototype[1] = 'p'; var a = [0, 1, 2]; delete a[1]; var b = a.slice(0); a[1] + ':' + keys(b) + ':' + b[1] + ':' + a.hasOwnProperty(1)",
       "\"p:0 1 2 :p:false\""},
      {KEYS "var a = [1, 2, 3]; delete a[2]; a.push(9); a.length + ':' + keys(a) + ':' + a.join()", "\"4:0 1 3 :1,2,,9\""},
      {KEYS "var a = [1, 2, 3]; a.x = 1; delete a[2]; a[2] = 5; keys(a) + ':' + a.join()", "\"0 1 x 2 :1,2,5\""},
      {KEYS "var a = [1, 2, 3]; a.length = 1; a[2] = 7; a.length + ':' + a.slice(0).join() + ':' + keys(a.slice(0, 5))",
       "\"3:1,2,7:0 1 2 \""},
      {KEYS "var a = []; for (var i = 0; i < 5; i++) a[i] = i; var n = 0; for (var j = 0; j < 5; j++) { a.pop(); n += a.length; }"
            " a.push('z'); n + ':' + keys(a) + ':' + a[0]",
       "\"10:0 :z\""},
      // for-in past the iterator's first hundred names.
      {"var a = []; for (var i = 0; i < 150; i++) a.push(i); var n = 0, s = 0; for (var k in a) if (a.hasOwnProperty(k) && k != 'length') { n++; s += a[k]; } n + ':' + s",
       "\"150:11175\""},
  };
#undef KEYS
  ScriptRun::ExpectResults(Cases, std::size(Cases));
}

TEST(ESObjects, PoolGrowsBy64AndNativeFunctionsCarryLengthAndName) {
  auto Ctx = ScriptRun::NewContext();
  const I64 Before = Ctx->PooledObjectCount();
  for (int i = 0; i < 65; i++) Ctx->AllocObject();
  EXPECT_GE(Ctx->PooledObjectCount(), Before + 64);
  EXPECT_EQ(Ctx->PooledObjectCount() % 64, 0);

  const ES_NATIVE_FUNC Desc = {ES_Intern(QStringLiteral("f")), ES_Intern(QStringLiteral("fname")), 3, 7};
  ESObject* f = Ctx->MakeNativeFunction(Ctx->Global(), Desc, Ctx->FunctionPrototype(), Ctx->ObjectClass());
  ESValue v;
  f->Cls->Get(v, Ctx.get(), f, ES_WellKnown(ESA_LENGTH));
  EXPECT_EQ(v.Num, 3);
  EXPECT_EQ(f->Value.Atom->Text, QStringLiteral("fname"));
  EXPECT_EQ(f->NativeId, 7);
  Ctx->Global()->Cls->Get(v, Ctx.get(), Ctx->Global(), ES_Intern(QStringLiteral("f")));
  EXPECT_EQ(v.Obj, f);
}

// A native class whose call answers the sum of its arguments and the count.
class SumClass : public ESClass {
public:
  SumClass() : ESClass("Sum") {}
  void Call(ESContext* pCtx, ESObject*, ESObject*, I32 ArgCount, ESValue* pArgs) override {
    double s = 0;
    for (I32 i = 0; i < ArgCount; i++) {
      if (pArgs[i].Type != ES_UNDEFINED) s += pCtx->NumberOf(pArgs[i]);
    }
    pArgs[0] = ESValue::Number(s * 100 + ArgCount);
  }
};

TEST(ESContextCalls, NativeCallsPadArgumentsAndKeepTheAccumulator) {
  auto Ctx = ScriptRun::NewContext();
  SumClass Sum;
  const ES_NATIVE_FUNC Desc = {ES_Intern(QStringLiteral("sum")), ES_Intern(QStringLiteral("sum")), 3, 0};
  ESObject* f = Ctx->MakeNativeFunction(Ctx->Global(), Desc, Ctx->FunctionPrototype(), &Sum);
  Ctx->m_Acc = ESValue::Number(42);
  const I32 Top = Ctx->Top();
  const ESValue Args[] = {ESValue::Number(1), ESValue::Number(2)};
  ESValue r;
  Ctx->CallFunction(f, Ctx->Global(), 2, Args, r);
  EXPECT_EQ(r.Num, 303);  // padded to 3 arguments
  EXPECT_EQ(Ctx->m_Acc.Num, 42);
  EXPECT_EQ(Ctx->Top(), Top);

  // A script function called from native code, with fewer arguments.
  ASSERT_EQ(Ctx->Evaluate(QString(), QStringLiteral("function g(a, b) { return b; }")).Kind, ESC_NORMAL);
  ESValue g;
  Ctx->LookupName(ES_Intern(QStringLiteral("g")), g);
  Ctx->CallFunction(g.Obj, Ctx->Global(), 1, Args, r);
  EXPECT_EQ(r.Type, ES_UNDEFINED);
  EXPECT_EQ(Ctx->Top(), Top);

  // Calling an object without a call record.
  ESObject* Plain = Ctx->NewObject(Ctx->ObjectPrototype(), Ctx->ObjectClass());
  try {
    Ctx->CallFunction(Plain, Ctx->Global(), 0, nullptr, r);
    FAIL() << "no error";
  } catch (const ESException& e) {
    EXPECT_EQ(ES_ErrorName(Ctx.get(), e.Value), QStringLiteral("TypeError"));
    ES_COMPLETION c;
    c.Kind = ESC_THROW;
    c.Value = e.Value;
    EXPECT_EQ(ScriptRun::Message(*Ctx, c), QStringLiteral("can only call function objects"));
  }
}

TEST(ESContextCalls, CallFunctionRefusesArgumentsThatDoNotFit) {
  auto Ctx = ScriptRun::NewContext();
  ASSERT_EQ(Ctx->Evaluate(QString(), QStringLiteral("function g(a) { return a; }")).Kind, ESC_NORMAL);
  ESValue g;
  Ctx->LookupName(ES_Intern(QStringLiteral("g")), g);
  std::vector<ESValue> Many(ESContext::STACK_SIZE, ESValue::Number(1));
  ESValue r;
  EXPECT_THROW(Ctx->CallFunction(g.Obj, Ctx->Global(), ESContext::STACK_SIZE, Many.data(), r), ESFatalError);
  // One value less than the stack still fails: the accumulator needs its slot too.
  EXPECT_THROW(Ctx->CallFunction(g.Obj, Ctx->Global(), ESContext::STACK_SIZE - 1, Many.data(), r), ESFatalError);
}

TEST(ESContextErrors, ErrorsCarryLineSourceLineAndFileName) {
  auto Ctx = ScriptRun::NewContext();
  ES_COMPLETION c = Ctx->Evaluate(QString(), QStringLiteral("a = 1;\nb = 2;\nnull.x"));
  ASSERT_EQ(c.Kind, ESC_THROW);
  EXPECT_EQ(ScriptRun::Show(*Ctx, c), QStringLiteral("TypeError: can't convert null to an object"));
  EXPECT_EQ(ScriptRun::LineOf(*Ctx, c), 3);
  ESValue v;
  ES_GetRaw(v, c.Value.Obj, ES_Intern(QStringLiteral("sourceLine")));
  EXPECT_EQ(v.Text(), QStringLiteral("null.x"));
  ES_GetRaw(v, c.Value.Obj, ES_Intern(QStringLiteral("fileName")));
  EXPECT_EQ(v.Type, ES_UNDEFINED);

  c = Ctx->Evaluate(QStringLiteral("rtos.js"), QStringLiteral("x = ;"));
  ES_GetRaw(v, c.Value.Obj, ES_Intern(QStringLiteral("fileName")));
  EXPECT_EQ(v.Text(), QStringLiteral("rtos.js"));
  EXPECT_EQ(ScriptRun::Show(*Ctx, c), QStringLiteral("SyntaxError: expected an expression, found ;"));
}

TEST(ESContextErrors, FailedEvaluationLeavesTheContextAsItWas) {
  auto Ctx = ScriptRun::NewContext();
  const I32 Top = Ctx->Top();
  ASSERT_EQ(Ctx->Evaluate(QString(), QStringLiteral("function f(n) { return g(n) + 1; } function g(n) { return null.x; }")).Kind,
            ESC_NORMAL);
  EXPECT_EQ(Ctx->Evaluate(QString(), QStringLiteral("v = 5; f(1)")).Kind, ESC_THROW);
  EXPECT_EQ(Ctx->Top(), Top);
  EXPECT_EQ(Ctx->ScopeChain(), nullptr);
  EXPECT_EQ(Ctx->This(), Ctx->Global());
  const ES_COMPLETION c = Ctx->Evaluate(QString(), QStringLiteral("v + 1"));
  EXPECT_EQ(ScriptRun::Show(*Ctx, c), QStringLiteral("6"));
}

TEST(ESContextErrors, ConstructorsAnswerTheirObjectOrTheNewOne) {
  EXPECT_EQ(ScriptRun::Eval(QStringLiteral("function C() { this.a = 1; return {a: 2}; } (new C()).a")), QStringLiteral("2"));
  EXPECT_EQ(ScriptRun::Eval(QStringLiteral("function C() { this.a = 1; return 5; } (new C()).a")), QStringLiteral("1"));
  EXPECT_EQ(ScriptRun::Eval(QStringLiteral("function C() {} C.prototype.k = 3; var o = new C(); o.k")), QStringLiteral("3"));
  // The argument list belongs to the member chain: this constructs the value of C().a.
  EXPECT_EQ(ScriptRun::Eval(QStringLiteral("function C() { return {a: 2}; } new C().a")),
            QStringLiteral("TypeError: new must be given a constructor object"));
}

// Conversions.

QString NumberText(ESContext& Ctx, double d, int Radix = 10) {
  QString s;
  return Ctx.ToString(s, ESValue::Number(d), Radix);
}

TEST(ESConversions, TextsBecomeNumbers) {
  auto Ctx = ScriptRun::NewContext();
  const struct {
    const char* Text;
    double Value;
  } Cases[] = {
      {" 42 ", 42}, {"", NAN}, {"  ", NAN}, {"0x1F", 31}, {"0X1f", 31}, {"0xFFFFFFFF", 4294967295.0},
      {"0x100000000", NAN}, {"-0x10", NAN}, {"0x", NAN}, {"1e3", 1000}, {"abc", NAN}, {"-2.5", -2.5},
  };
  for (const auto& c : Cases) {
    ESValue v = ESValue::FromAtom(ES_Intern(QString::fromLatin1(c.Text)));
    Ctx->ToNumber(v);
    ASSERT_EQ(v.Type, ES_NUMBER);
    if (std::isnan(c.Value))
      EXPECT_TRUE(std::isnan(v.Num)) << c.Text;
    else
      EXPECT_EQ(v.Num, c.Value) << c.Text;
  }
}

TEST(ESConversions, NumbersBecomeTexts) {
  auto Ctx = ScriptRun::NewContext();
  EXPECT_EQ(NumberText(*Ctx, 1.0 / 3), QStringLiteral("0.333333"));
  EXPECT_EQ(NumberText(*Ctx, 1234567.5), QStringLiteral("1.23457e+06"));
  EXPECT_EQ(NumberText(*Ctx, 255, 16), QStringLiteral("ff"));
  EXPECT_EQ(NumberText(*Ctx, -255, 16), QStringLiteral("ffffffffffffff01"));
  EXPECT_EQ(NumberText(*Ctx, -7), QStringLiteral("-7"));
  EXPECT_EQ(NumberText(*Ctx, -0.0), QStringLiteral("0"));
  EXPECT_EQ(NumberText(*Ctx, NAN), QStringLiteral("NaN"));
  EXPECT_EQ(NumberText(*Ctx, -INFINITY), QStringLiteral("-Infinity"));
  EXPECT_EQ(NumberText(*Ctx, 1e20), QStringLiteral("1e+20"));
  EXPECT_EQ(NumberText(*Ctx, 123456789012.0), QStringLiteral("123456789012"));
}

TEST(ESConversions, IntegersWrapAndBooleansFollowThePayload) {
  auto Ctx = ScriptRun::NewContext();
  EXPECT_EQ(Ctx->ToUint32(ESValue::Number(-1)), 4294967295u);
  EXPECT_EQ(Ctx->ToUint32(ESValue::Number(-3000000000.0)), 1294967296u);
  EXPECT_EQ(Ctx->ToInt32(ESValue::Number(3000000000.0)), -1294967296);
  EXPECT_EQ(Ctx->ToInt32(ESValue::Number(NAN)), 0);
  EXPECT_EQ(Ctx->ToUint64(ESValue::Number(-1)), ~U64(0));
  EXPECT_EQ(Ctx->ToInteger(ESValue::Number(-2.7)), -2);
  EXPECT_TRUE(ESValue::Number(NAN).ToBoolean());
  EXPECT_FALSE(ESValue::Number(-0.0).ToBoolean());
  EXPECT_FALSE(ESValue::FromAtom(ES_Intern(QString())).ToBoolean());
  EXPECT_EQ(Ctx->ToAtom(ESValue::Number(7)), Ctx->ToAtom(ESValue::FromAtom(ES_Intern(QStringLiteral("7")))));
  EXPECT_EQ(Ctx->ToAtom(ESValue::Number(1.5))->Text, QStringLiteral("1.5"));
}

TEST(ESConversions, DefaultValueOrderAndObjectConversions) {
  // valueOf first for plain objects; undefined from valueOf falls back to toString.
  EXPECT_EQ(ScriptRun::Eval(QStringLiteral("o = {valueOf: function() { return 2; }, toString: function() { return 'x'; }}; o * 3")),
            QStringLiteral("6"));
  EXPECT_EQ(ScriptRun::Eval(QStringLiteral("o = {valueOf: function() { }, toString: function() { return '4'; }}; o * 3")),
            QStringLiteral("12"));
  EXPECT_EQ(ScriptRun::Eval(QStringLiteral("o = {valueOf: function() { return {}; }, toString: function() { return {}; }}; o * 3")),
            QStringLiteral("TypeError: type error: no default value"));
  EXPECT_EQ(ScriptRun::Eval(QStringLiteral("x = undefined; x.y")),
            QStringLiteral("TypeError: can't convert undefined to an object"));

  auto Ctx = ScriptRun::NewContext();
  ESValue v = ESValue::Number(5);
  Ctx->ToObject(v);
  ASSERT_TRUE(v.IsObject());
  EXPECT_EQ(v.Obj->Proto, Ctx->NumberPrototype());
  EXPECT_EQ(v.Obj->Value.Num, 5);
  const ESValue Str = ESValue::FromAtom(ES_Intern(QStringLiteral("s")));
  EXPECT_EQ(Ctx->ObjectFromValue(1, &Str)->Proto, Ctx->StringPrototype());
  EXPECT_EQ(Ctx->ObjectFromValue(0, nullptr)->Proto, Ctx->ObjectPrototype());
  ESValue g = ESValue::FromObject(Ctx->Global());
  Ctx->ToPrimitive(g, ES_HINT_DEFAULT);
  EXPECT_EQ(g.Type, ES_STRING);
  EXPECT_EQ(g.Text(), QStringLiteral("[object global]"));
}

TEST(ESConversions, ArraysBecomeIntegerLists) {
  auto Ctx = ScriptRun::NewContext();
  const ESValue Items[] = {ESValue::Number(1), ESValue::Number(-1), ESValue::FromAtom(ES_Intern(QStringLiteral("0x10")))};
  ESObject* a = Ctx->NewArray(3, Items);
  I32 n = 0;
  std::unique_ptr<U32[]> u = Ctx->ToUintArray(ESValue::FromObject(a), n);
  ASSERT_EQ(n, 3);
  EXPECT_EQ(u[0], 1u);
  EXPECT_EQ(u[1], 0xFFFFFFFFu);
  EXPECT_EQ(u[2], 16u);
  EXPECT_THROW(Ctx->ToUintArray(ESValue::Number(1), n), ESException);
}

}  // namespace
