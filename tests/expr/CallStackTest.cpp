// The call-stack unwinder and its frames on a synthetic machine.

#include <gtest/gtest.h>

#include <QSignalSpy>

#include "FakeUnwindTarget.h"
#include "expr/CallStack.h"

namespace {

// Drives an unwind the way the call-stack window does: the next frame after
// each announcement, until the unwind completes.
int RunUnwind(CFakeMachine& m) {
  CCallStack* cs = CCallStack::GetInstance();
  bool Complete = false;
  const auto c = QObject::connect(cs, &CCallStack::UnwindComplete, [&] { Complete = true; });
  cs->Unwind();
  for (int Guard = 0; !Complete && Guard < 1000; ++Guard) {
    cs->UnwindNextFrame();
    while (m.DeliverDeferred() > 0) {
    }
  }
  QObject::disconnect(c);
  return cs->GetNumFrames();
}

class CallStackTest : public ::testing::Test {
protected:
  CFakeMachine m;
  CCallStack* cs = CCallStack::GetInstance();
};

TEST_F(CallStackTest, UnwindsEveryFrameWithItsValues) {
  CFakeMachineScope Scope(m, 50);
  m.BuildStack({3, 2, 1, 0}, 16);
  ASSERT_EQ(RunUnwind(m), 4);
  const U64 Sp0 = m.aRegs[CFakeMachine::SP];
  for (int i = 0; i < 4; ++i) {
    const CCallFrame& f = *cs->GetFrame(i, 0);
    SCOPED_TRACE(i);
    EXPECT_EQ(f.Row, 0u);
    EXPECT_EQ(f.Column, static_cast<U32>(i));
    EXPECT_EQ(cs->GetFrame(i, 0)->GetFunctionText(), QStringLiteral("f%1").arg(3 - i));
    EXPECT_EQ(f.SP, Sp0 + 16u * i);
    EXPECT_EQ(f.SPState, VS_KNOWN);
    EXPECT_EQ(f.PC, i == 0 ? m.FuncAddr(3) + 0x20 : m.FuncAddr(3 - i) + 0x10);
    if (i < 3) {  // the outermost frame stops before its values are read
      EXPECT_EQ(f.FrameBase, f.SP + 16);
      EXPECT_EQ(f.FrameBaseState, VS_KNOWN);
      EXPECT_EQ(f.CFA, f.SP + 16);
      EXPECT_EQ(f.FrameSize, 16u);
      EXPECT_EQ(f.RetAddr, m.FuncAddr(2 - i) + 0x12);
      EXPECT_EQ(f.RetAddrState, VS_KNOWN);
    }
  }
  EXPECT_EQ(cs->GetStopReason(), USR_NO_PC_RULE);
  EXPECT_EQ(cs->GetUnwindStopText(), QStringLiteral("Top of stack - no unwinding symbols at 0x00001010"));
  EXPECT_EQ(cs->GetCallerAddrs(), QList<U64>({m.FuncAddr(2) + 0x10, m.FuncAddr(1) + 0x10, m.FuncAddr(0) + 0x10}));
  EXPECT_EQ(cs->GetCallerSrcLocs().size(), 3);
  EXPECT_EQ(cs->GetCallerSrcLocs()[0].Line, static_cast<I32>(m.FuncAddr(2) + 0x10 - CFakeMachine::CODE_BASE) / 2 + 1);
  EXPECT_EQ(cs->GetMaxFrameSize(), 16u);
  EXPECT_EQ(cs->GetSelectedIndex(), 0);
  EXPECT_EQ(cs->FindFrameOfFunc(m.GetFuncAtAddr(m.FuncAddr(1), true)), 2);
  EXPECT_EQ(cs->FindFrameOfFunc(0x999), -1);
  EXPECT_EQ(m.StepOutHint, m.FuncAddr(2) + 0x12);
  EXPECT_EQ(cs->GetFrame(0, 0)->GetSrcLocText(), QStringLiteral("fake.c:%1").arg((0x320 - 0) / 2 + 1));
  // Where the return address is kept: eight digits without prefix, as the frame's own address.
  EXPECT_EQ(cs->GetFrame(1, 0)->GetStackFrameText().remove(QChar(0x2008)),
            QStringLiteral("[%1]: 00001112").arg(Sp0 + 28, 8, 16, QLatin1Char('0')).toUpper());
}

// Reads answered later give the same stack as reads answered at once.
TEST_F(CallStackTest, DeferredReadsGiveTheSameStack) {
  CFakeMachineScope Scope(m, 50);
  m.BuildStack({5, 4, 3, 2, 1, 0}, 24);
  m.DeferReads = true;
  QSignalSpy Frames(cs, &CCallStack::UnwindNextFrameDone);
  ASSERT_EQ(RunUnwind(m), 6);
  EXPECT_EQ(Frames.count(), 5);
  EXPECT_EQ(cs->GetFrame(5, 0)->PC, m.FuncAddr(0) + 0x10);
  EXPECT_EQ(cs->GetFrame(4, 0)->CFA, cs->GetFrame(4, 0)->SP + 24);
  EXPECT_EQ(cs->GetStopReason(), USR_NO_PC_RULE);
}

TEST_F(CallStackTest, DepthLimit) {
  {
    CFakeMachineScope Scope(m, 1);
    m.BuildStack({3, 2, 1, 0}, 16);
    EXPECT_EQ(RunUnwind(m), 1);
    EXPECT_EQ(cs->GetUnwindStopText(), QStringLiteral("Top of stack - depth limit reached"));
  }
  {
    CFakeMachineScope Scope(m, 3);
    EXPECT_EQ(RunUnwind(m), 3);
    EXPECT_EQ(cs->GetStopReason(), USR_DEPTH_LIMIT);
  }
}

struct STOP_CASE {
  const char* sName;
  std::function<void(CFakeMachine&)> Setup;
  int NumFrames;
  U32 Reason;
  const char* sText;  // null: not checked
};

TEST_F(CallStackTest, StopReasonsAndTexts) {
  const STOP_CASE aCases[] = {
      {"no rules at the top PC", [](CFakeMachine& f) { f.NoRulesFunc = 3; }, 1, USR_NO_SP_RULE,
       "Top of stack - no unwinding symbols at 0x00001320"},
      {"return address outside the program",
       [](CFakeMachine& f) { f.Write32(f.aRegs[CFakeMachine::SP] + 16 + 16 - 4, 0x9000); }, 2, USR_PC_OUT_OF_IMAGE,
       "Top of stack - return address out of range: 9000"},
      {"return address 0", [](CFakeMachine& f) { f.Write32(f.aRegs[CFakeMachine::SP] + 16 - 4, 0); }, 1,
       USR_PC_OUT_OF_RANGE, "Top of stack - PC out of range"},
      {"stack outside memory", [](CFakeMachine& f) { f.aRegs[CFakeMachine::SP] = 0x30000000; }, 1,
       USR_RET_ADDR_UNREADABLE, "Top of stack - return address location out of range: [CFA - 4]"},
      {"CFA unreadable",
       [](CFakeMachine& f) {
         f.SpRule.NumPieces = 1;
         f.SpRule.Pieces[0].Kind = LK_ADDRESS;
         f.SpRule.Pieces[0].Address = 0x40000000;
       },
       1, USR_CFA_UNREADABLE, "Top of stack - stack pointer location out of range: [40000000]"},
      {"CFA rule not readable directly",
       [](CFakeMachine& f) {
         f.SpRule.NumPieces = 1;
         f.SpRule.Pieces[0].Kind = 13;
       },
       1, USR_SP_RULE_UNSUPPORTED, "Top of stack - unsupported stack pointer location: Parent value"},
      {"return-address rule not readable directly",
       [](CFakeMachine& f) {
         f.PcRule.NumPieces = 1;
         f.PcRule.Pieces[0].Kind = 14;
       },
       1, USR_PC_RULE_UNSUPPORTED, "Top of stack - unsupported return address location: Parent loc"},
      {"frame base unreadable: the unwind goes on", [](CFakeMachine& f) { f.FrameBaseInMemory = true; }, 4,
       USR_FRAME_BASE_UNREADABLE, "Top of stack - frame base pointer location out of range: [40000000]"},
  };
  for (const STOP_CASE& c : aCases) {
    SCOPED_TRACE(c.sName);
    CFakeMachine f;
    CFakeMachineScope Scope(f, 50);
    f.BuildStack({3, 2, 1, 0}, 16);
    c.Setup(f);
    EXPECT_EQ(RunUnwind(f), c.NumFrames);
    EXPECT_EQ(cs->GetStopReason(), c.Reason);
    if (c.sText) {
      EXPECT_EQ(cs->GetUnwindStopText().remove(QChar(0x2008)), QString::fromLatin1(c.sText));
    }
  }
}

TEST_F(CallStackTest, RegisterLocationsInCallerFrames) {
  CFakeMachineScope Scope(m, 50);
  m.BuildStack({3, 2, 1, 0}, 16);
  ASSERT_EQ(RunUnwind(m), 4);
  auto Reg = [](U32 Kind, U64 r, I64 Offset) {
    ELF_SYM_LOC_PIECE p{};
    p.Kind = Kind;
    p.Reg = r;
    p.Offset = Offset;
    return p;
  };
  const CCallFrame& Top = *cs->GetFrame(0, 0);
  const CCallFrame& F2 = *cs->GetFrame(2, 0);
  // The top frame: every register is the live one.
  EXPECT_EQ(Top.EvalRegister(Reg(LK_REGISTER, 7, 0)).Kind, static_cast<U32>(LK_REGISTER));
  // R7 saved by frame 1 on its stack: memory at frame 1's CFA - 8.
  ELF_SYM_LOC_PIECE r7 = F2.EvalRegister(Reg(LK_REGISTER, 7, 0));
  EXPECT_EQ(r7.Kind, static_cast<U32>(LK_ADDRESS));
  EXPECT_EQ(r7.Address, cs->GetFrame(1, 0)->CFA - 8);
  // With an offset the saved register becomes memory plus offset.
  r7 = F2.EvalRegister(Reg(LK_REG_OFFSET, 7, 12));
  EXPECT_EQ(r7.Kind, 3u);
  EXPECT_EQ(r7.Offset, 12);
  // R4 is left unchanged by every frame: the live register.
  EXPECT_EQ(F2.EvalRegister(Reg(LK_REGISTER, 4, 0)).Kind, static_cast<U32>(LK_REGISTER));
  EXPECT_EQ(F2.EvalRegister(Reg(LK_REGISTER, 4, 0)).Reg, 4u);
  // LR one frame up: where frame 1 saved it, beside its return address.
  const ELF_SYM_LOC_PIECE Lr = F2.EvalRegister(Reg(LK_REGISTER, CFakeMachine::LR, 0));
  EXPECT_EQ(Lr.Kind, static_cast<U32>(LK_ADDRESS));
  EXPECT_EQ(Lr.Address, cs->GetFrame(1, 0)->CFA - 4);
  // SP-relative memory with a known SP, and unchanged with an unknown one.
  ELF_SYM_LOC_PIECE s = Reg(10, 0, 8);
  EXPECT_EQ(F2.EvalRegister(s).Kind, static_cast<U32>(LK_ADDRESS));
  EXPECT_EQ(F2.EvalRegister(s).Address, F2.SP + 8);
  EXPECT_EQ(CCallFrame::Invalid().EvalRegister(s).Kind, 10u);

  // Registers of frame 2 for the register window.
  QSignalSpy Done(cs, &CCallStack::EvalFrameDone);
  cs->EvalFrameRegs(2);
  ASSERT_EQ(Done.count(), 1);
  EXPECT_EQ(Done[0][0].toInt(), 2);
  const CORE_REG_SET* pSet = CORE_GetFrameRegSet();
  EXPECT_EQ(pSet->paValues[7], 0x7001u);
  EXPECT_EQ(pSet->paStates[7], VS_KNOWN);
  EXPECT_EQ(pSet->paValues[4], 0x104u);
  // LR holds what frame 1 saved of it: the address frame 2 goes on at, not frame 2's own return address.
  EXPECT_EQ(pSet->paStates[CFakeMachine::LR], VS_KNOWN);
  EXPECT_EQ(pSet->paValues[CFakeMachine::LR], cs->GetFrame(1, 0)->RetAddr);
  EXPECT_NE(pSet->paValues[CFakeMachine::LR], F2.RetAddr);
  EXPECT_EQ(pSet->paValues[CFakeMachine::SP], F2.SP);
  cs->EvalFrameRegs(0);
  ASSERT_EQ(Done.count(), 3);
  EXPECT_EQ(Done[1][1].toUInt(), 0u);
  EXPECT_EQ(pSet->paValues[7], 0x107u);
  cs->EvalFrameRegs(9);
  EXPECT_EQ(Done.count(), 3);
}

// A frame chosen by the user stays chosen when the same stop is unwound again (another
// window's late unwind); frames that changed take the choice back to the top frame.
TEST_F(CallStackTest, AChosenFrameSurvivesAnotherUnwindOfTheSameStop) {
  CFakeMachineScope Scope(m, 50);
  m.BuildStack({3, 2, 1, 0}, 16);
  ASSERT_EQ(RunUnwind(m), 4);
  cs->SetSelectedIndex(2);
  ASSERT_EQ(RunUnwind(m), 4);
  EXPECT_EQ(cs->GetSelectedIndex(), 2);
  // Another caller at the chosen depth.
  m.BuildStack({3, 2, 4, 0}, 16);
  ASSERT_EQ(RunUnwind(m), 4);
  EXPECT_EQ(cs->GetSelectedIndex(), 0);
  // A stack too short for the choice.
  cs->SetSelectedIndex(3);
  m.BuildStack({3, 2}, 16);
  ASSERT_EQ(RunUnwind(m), 2);
  EXPECT_EQ(cs->GetSelectedIndex(), 0);
}

TEST_F(CallStackTest, RunningTargetKeepsTheStack) {
  CFakeMachineScope Scope(m, 50);
  m.BuildStack({3, 2, 1, 0}, 16);
  ASSERT_EQ(RunUnwind(m), 4);
  m.Halted = false;
  m.aRegs[CFakeMachine::PC] = m.FuncAddr(7);
  cs->Unwind();
  EXPECT_EQ(cs->GetFrame(0, 0)->PC, m.FuncAddr(3) + 0x20);
  EXPECT_EQ(cs->GetNested()->GetNumFrames(), 4);
}

TEST_F(CallStackTest, StackUsedRestartsAtAStackBreak) {
  CFakeMachineScope Scope(m, 50);
  m.BuildStack({3, 2, 1, 0}, 16);
  ASSERT_EQ(RunUnwind(m), 4);
  EXPECT_EQ(cs->GetStackUsed(0), 48u);  // the outermost frame's size is not known
  EXPECT_EQ(cs->GetStackUsed(-3), 48u);
  EXPECT_EQ(cs->GetStackUsed(2), 16u);
  EXPECT_EQ(cs->GetStackUsed(4), 0u);
  cs->GetFrame(2, 0)->IsStackBreak = 1;
  EXPECT_EQ(cs->GetStackUsed(0), 16u);
}

TEST_F(CallStackTest, WithoutTargetOrSymbolsNothingFails) {
  CORE_InitRegTable(50, 16);
  EXPECT_EQ(RunUnwind(m), 1);
  EXPECT_EQ(cs->GetFrame(0, 0)->PCState, VS_UNAVAILABLE);
  EXPECT_EQ(cs->GetFrame(5, 0), &CCallFrame::Invalid());
  EXPECT_EQ(cs->GetFrame(0, 0)->GetFunctionText().left(2), QStringLiteral("@ "));
  cs->EvalFrameRegs(0);
}

TEST(CallFrame, PreviousInstructionStart) {
  CFakeMachine m;
  CFakeMachineScope Scope(m, 50);
  EXPECT_EQ(CALLFRAME_PrevInstStart(~0ull, 5), 5u);
  EXPECT_EQ(CALLFRAME_PrevInstStart(0x1013, 1), 0x1010u);
  EXPECT_EQ(CALLFRAME_PrevInstStart(0x9000, 0x9000), 0x9000u);
}

}  // namespace

namespace {

// The driver may stop early: the frames found so far are taken over.
TEST(CallStackDriver, FinishingEarlyKeepsTheFramesFoundSoFar) {
  CFakeMachine m;
  CFakeMachineScope Scope(m, 50);
  m.BuildStack({5, 4, 3, 2, 1, 0}, 16);
  CCallStack* cs = CCallStack::GetInstance();
  QSignalSpy Frames(cs, &CCallStack::UnwindNextFrameDone);
  QSignalSpy Complete(cs, &CCallStack::UnwindComplete);
  cs->Unwind();
  cs->UnwindNextFrame();
  cs->UnwindNextFrame();
  EXPECT_EQ(Frames.count(), 2);
  EXPECT_EQ(Complete.count(), 0);
  EXPECT_EQ(cs->GetNested()->GetNumFrames(), 3);
  cs->FinishUnwind();
  EXPECT_EQ(Complete.count(), 1);
  EXPECT_EQ(cs->GetNumFrames(), 3);
  EXPECT_EQ(cs->GetStopReason(), USR_NONE);
  EXPECT_EQ(cs->GetUnwindStopText(), QStringLiteral("Top of stack"));
  EXPECT_EQ(cs->GetFrame(2, 0)->GetFunctionText(), QStringLiteral("f3"));
  EXPECT_EQ(cs->GetFrame(2, 0)->Row, 0u);
}

}  // namespace

namespace {

// The main window hands the unwinder a maker of the program's symbols: built at the first unwind, once,
// and dropped unbuilt when the program closes before.
TEST(CallStackDriver, SymbolsAreMadeAtTheFirstUnwind) {
  CFakeMachine m;
  CFakeMachineScope Scope(m, 50);
  m.BuildStack({5, 4, 3, 2, 1, 0}, 16);
  int Made = 0;
  UNWIND_SetSymbolsMaker([&]() -> IUnwindSymbols* {
    ++Made;
    return &m;
  });
  EXPECT_EQ(Made, 0);
  EXPECT_EQ(RunUnwind(m), 6);
  EXPECT_EQ(Made, 1);
  EXPECT_EQ(CCallStack::GetInstance()->GetFrame(2, 0)->GetFunctionText(), QStringLiteral("f3"));
  EXPECT_EQ(RunUnwind(m), 6);
  EXPECT_EQ(Made, 1);

  UNWIND_SetSymbolsMaker([&]() -> IUnwindSymbols* {
    ++Made;
    return &m;
  });
  UNWIND_SetSymbols(nullptr);  // the program closed
  EXPECT_EQ(UNWIND_Symbols().GetFuncAtAddr(m.FuncAddr(5), false), 0u);
  EXPECT_EQ(Made, 1);
}

}  // namespace

