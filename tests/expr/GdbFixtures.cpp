#include "GdbFixtures.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QObject>
#include <QRegularExpression>
#include <QTextStream>

#include "expr/CallStack.h"
#include "support/TestSupport.h"

static U64 Hex(const QString& s) { return s.toULongLong(nullptr, 16); }

QString GdbUnqualifiedName(const QString& sName) {
  QString s = sName;
  if (s.endsWith(QLatin1String(" const"))) {
    s.chop(6);
  }
  // The last top-level "::" ends the scope; a closing parameter list that
  // follows a name (not the "()" of "operator()") is dropped.
  int Depth = 0;
  qsizetype ScopeEnd = 0;
  qsizetype LastGroup = -1;
  for (qsizetype i = 0; i < s.size(); ++i) {
    const QChar c = s[i];
    if (c == QLatin1Char('<') || c == QLatin1Char('(')) {
      if (Depth == 0 && c == QLatin1Char('(')) {
        LastGroup = i;
      }
      ++Depth;
    } else if (c == QLatin1Char('>') || c == QLatin1Char(')')) {
      --Depth;
    } else if (Depth == 0 && c == QLatin1Char(':') && s.mid(i, 2) == QLatin1String("::")) {
      ScopeEnd = i + 2;
      ++i;
    }
  }
  if (LastGroup > ScopeEnd && s.endsWith(QLatin1Char(')')) && !s.mid(ScopeEnd, LastGroup - ScopeEnd).endsWith(QLatin1String("operator"))) {
    s.truncate(LastGroup);
  }
  return s.mid(ScopeEnd);
}

QList<GDB_CASE> ReadGdbFixtures() {
  QList<GDB_CASE> Cases;
  QFile f(TestSupport::DataDir() + QStringLiteral("/expr/gdb_frames.txt"));
  if (!f.open(QIODevice::ReadOnly | QIODevice::Text)) {
    return Cases;
  }
  QTextStream In(&f);
  const QRegularExpression Frame(QStringLiteral(
      R"(^frame (\d+) func=(.+) file=(\S+) line=(\d+) pc=0x([0-9a-f]+) cfa=(\?|0x[0-9a-f]+)$)"));
  while (!In.atEnd()) {
    const QString Line = In.readLine();
    const QStringList w = Line.split(QLatin1Char(' '));
    if (w.value(0) == QLatin1String("case") && w.size() == 8) {
      GDB_CASE c;
      c.Name = w[1];
      c.Program = w[2];
      c.Core = w[3];
      c.Opt = w[4];
      c.Dwarf = w[5].toInt();
      c.Where = w[6];
      c.Hits = w[7].toInt();
      Cases.append(c);
    } else if (w.value(0) == QLatin1String("stop") && !Cases.isEmpty()) {
      Cases.last().StopPC = Hex(w.value(1).mid(5));
      Cases.last().StopSP = Hex(w.value(2).mid(5));
    } else if (const auto m = Frame.match(Line); m.hasMatch() && !Cases.isEmpty()) {
      GDB_FRAME g;
      g.Func = m.captured(2);
      g.File = m.captured(3);
      g.Line = m.captured(4).toInt();
      g.PC = Hex(m.captured(5));
      g.CFA = m.captured(6) == QLatin1String("?") ? ~0ull : Hex(m.captured(6).mid(2));
      Cases.last().Frames.append(g);
    }
  }
  return Cases;
}

// A name without its template arguments: the debug information spells them
// as the compiler prints them ("std::vector<Item>", "const Item&"), gdb as it
// reads them from the mangled name ("std::vector<Item, std::allocator<Item> >",
// "Item const&").
static std::string WithoutTemplateArgs(const QString& sName) {
  QString Out;
  int Depth = 0;
  for (const QChar c : sName) {
    if (c == QLatin1Char('<')) {
      ++Depth;
    } else if (c == QLatin1Char('>')) {
      --Depth;
    } else if (Depth == 0) {
      Out += c;
    }
  }
  return Out.toStdString();
}

bool UnwindWholeStack(const GDB_WAIT_FUNC& WaitUntil) {
  CCallStack* cs = CCallStack::GetInstance();
  bool Complete = false;
  int NumDone = 0;
  const auto Conn = QObject::connect(cs, &CCallStack::UnwindComplete, [&] { Complete = true; });
  const auto ConnFrame = QObject::connect(cs, &CCallStack::UnwindNextFrameDone, [&] { ++NumDone; });
  cs->Unwind();
  for (int i = 0; i < 200 && !Complete; ++i) {
    const int Before = NumDone;
    cs->UnwindNextFrame();
    // A frame whose values the target answers later is done when they came.
    if (WaitUntil && !WaitUntil([&] { return Complete || NumDone > Before; })) {
      break;
    }
  }
  QObject::disconnect(Conn);
  QObject::disconnect(ConnFrame);
  return Complete;
}

void ExpectFramesAgreeWithGdb(const GDB_CASE& c, U32 InstAlign) {
  CCallStack* cs = CCallStack::GetInstance();
  ASSERT_GE(cs->GetNumFrames(), c.Frames.size()) << cs->GetUnwindStopText().toStdString();
  bool AfterException = false;
  for (int i = 0; i < c.Frames.size(); ++i) {
    const GDB_FRAME& g = c.Frames[i];
    const CCallFrame& f = *cs->GetFrame(i, 0);
    SCOPED_TRACE(QStringLiteral("frame %1 (%2)").arg(i).arg(g.Func).toStdString());
    const bool IsException = g.Func == QLatin1String("<signal handler called>");
    // The frame shows the function's unqualified name, where gdb qualifies it.
    if (IsException) {
      EXPECT_EQ(f.GetFunctionText().toStdString(), "<exception frame>");
    } else {
      EXPECT_EQ(WithoutTemplateArgs(f.GetFunctionText()), WithoutTemplateArgs(GdbUnqualifiedName(g.Func)));
    }
    // The caller of an inlined instance stands at the same place; every
    // other caller's place is where its callee returns to.
    const bool CallerOfInline = i > 0 && cs->GetFrame(i - 1, 0)->IsInline;
    // Where an interrupt hit depends on the timing of the two emulators.
    if (i == 0) {
      EXPECT_EQ(f.PC, g.PC);
    } else if (!CallerOfInline && !AfterException) {
      const U64 Ret = cs->GetFrame(i - 1, 0)->RetAddr;
      const U64 Align = InstAlign;  // without the Thumb bit, but for an exception return value
      EXPECT_EQ(IsException ? Ret : Ret / Align * Align, g.PC);
    }
    if (!IsException && !AfterException) {
      EXPECT_EQ(f.GetSrcLoc().Line, g.Line);
    }
    // gdb gives an inlined instance the frame address of its caller; ours
    // is its stack pointer.
    if (g.CFA != ~0ull && !f.IsInline) {
      EXPECT_EQ(f.CFA, g.CFA);
      EXPECT_EQ(f.CFAState, VS_KNOWN);
    }
    AfterException = AfterException || IsException;
  }
}
