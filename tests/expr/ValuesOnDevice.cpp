#include "ValuesOnDevice.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QTextStream>

#include "GdbFixtures.h"
#include "base/NumberFormat.h"
#include "expr/CTypeDesc.h"
#include "expr/CallStack.h"
#include "expr/ExprEval.h"
#include "expr/DeviceUnwindTarget.h"
#include "expr/UnwindRegTable.h"
#include "target/CoreLayer.h"
#include "target/CoreProgram.h"
#include "target/DeviceDataManager.h"
#include "tests/support/TestSupport.h"

using namespace DeviceTest;

namespace {

const CoreTarget& TargetFor(const QString& sCore, bool OnQemu) {
  static const CoreTarget s_Cm0{"cm0", "Cortex-M0", VEZOVUZE_TIF_SWD};
  if (sCore == QLatin1String("rv32")) return OnQemu ? kRiscvQemuTarget : kRiscvTarget;
  if (sCore == QLatin1String("cm0")) return s_Cm0;
  return OnQemu ? kArmQemuTarget : kArmTarget;
}

}  // namespace

void CValuesOnDevice::Start(const QString& sProgram, const QString& sCore, const QString& sOpt, int Dwarf,
                            U64 StopPC, bool OnQemu) {
  m_Started = true;
  CDeviceDataManager::GetInstance();  // keeps the caches in step with the target
  ASSERT_TRUE(Session.Open(sProgram.toUtf8().constData(), TargetFor(sCore, OnQemu), sOpt.toUtf8().constData(), Dwarf));
  ASSERT_TRUE(Session.ConnectDownloadReset());
  ASSERT_EQ(CORE_InitProgramImageFromElf(Session.pFile), 0);
  if (StopPC == 0) StopPC = CTargetSession::Sym("main");
  ASSERT_TRUE(Session.RunTo(StopPC));
  ASSERT_TRUE(Session.pDevice->IsHaltedPublished());

  const CORE_STATIC_INFO& Info = CORE_GetStaticInfo();
  // The unwinder reads the program the symbol database has open, so that
  // its frames name the functions whose locals the evaluator finds.
  ASSERT_EQ(CORE_ResetCoreParams(Session.pFile), 0);
  ASSERT_GT(CORE_AnalyzeProgram(), 0u);
  m_pSymbols = std::make_unique<CReaderUnwindSymbols>(Session.pFile, Info.SPRegIndex, Info.PCRegIndex);
  UNWIND_UseDeviceTarget();
  CTYPE_SetBaseTypeQuery(CORE_GetBaseTypeInfo);  // as at start-up: the core's base types
  UNWIND_SetSymbols(m_pSymbols.get());
  CORE_InitRegTable(50, Info.MaxUnwindRegIndex + 1);
  ASSERT_TRUE(UnwindWholeStack([](const std::function<bool()>& Done) { return PumpUntil(Done); }));
}

void CValuesOnDevice::Close() {
  if (!m_Started) return;
  m_Started = false;
  CCallStack::GetInstance()->SetSelectedIndex(0);
  CTYPE_SetBaseTypeQuery(nullptr);
  UNWIND_SetTarget(nullptr);
  UNWIND_SetSymbols(nullptr);
  m_pSymbols.reset();
  CORE_FreeProgramImage();
  Session.Close();
}

// The value of an evaluated expression as a signed number of its own size,
// as gdb's print/d shows it.
bool SignedValue(const CSymbol& s, I64* pValue) {
  bool Ok = false;
  U64 v = s.GetValueUnsigned(&Ok, true);
  if (!Ok) return false;
  const int Bits = static_cast<int>(s.ByteSize * 8);
  if (Bits > 0 && Bits < 64) {
    const U64 Sign = 1ull << (Bits - 1);
    v &= (Sign << 1) - 1;
    if (v & Sign) v |= ~((Sign << 1) - 1);
  }
  *pValue = static_cast<I64>(v);
  return true;
}

// gdb prints with the type of C's arithmetic, we compute at 64 bits: the low
// 32 bits agree, all 64 bits where gdb's number needs them. Where MayLack,
// having no value is accepted, a different one never.
void ExpectSameNumber(const QString& sExpr, I64 Gdb, bool MayLack) {
  CExpression e(sExpr);
  const int rc = e.Evaluate();
  I64 Ours = 0;
  if (MayLack && (rc < 0 || !SignedValue(e.GetResult(), &Ours))) return;
  ASSERT_GE(rc, 0) << sExpr.toStdString() << ": " << e.GetErrorText().toStdString();
  ASSERT_TRUE(SignedValue(e.GetResult(), &Ours)) << sExpr.toStdString();
  const bool Same = Ours == Gdb || (Gdb >= INT32_MIN && Gdb <= UINT32_MAX && static_cast<U32>(Ours) == static_cast<U32>(Gdb));
  EXPECT_TRUE(Same) << sExpr.toStdString() << " = " << Ours << ", gdb " << Gdb;
  if (Ours == Gdb) ExpectSignedTextAsGdb(sExpr, e.GetResult(), Gdb);
}

// gdb's print/d shows every number signed: only the texts of signed integer
// types compare.
void ExpectSignedTextAsGdb(const QString& sExpr, const CSymbol& s, I64 Gdb) {
  const CTypeInfo& t = s.TypeInfo;
  if (!t.IsSigned || !t.Declarators.isEmpty() || t.IsEnum() || t.BaseCode == CTYPE_VOID || t.BaseCode >= CTYPE_FLOAT) {
    return;
  }
  QString Text = s.GetValueText(DISPLAY_FORMAT_DEC, false);
  if (!TEXT_GetDecBlockSeparator().isNull()) Text.remove(TEXT_GetDecBlockSeparator());
  EXPECT_EQ(Text.toStdString(), std::to_string(Gdb)) << sExpr.toStdString() << " (" << t.GetText().toStdString() << ")";
}

QList<QStringList> ReadFixtureRows(const QString& sName, int NumFields) {
  QList<QStringList> Rows;
  QFile f(TestSupport::DataDir() + QLatin1Char('/') + sName);
  if (!f.open(QIODevice::ReadOnly | QIODevice::Text)) return Rows;
  QTextStream in(&f);
  while (!in.atEnd()) {
    const QString Line = in.readLine();
    if (Line.startsWith(QLatin1Char('#')) || Line.isEmpty()) continue;
    const QStringList p = Line.split(QLatin1Char('\t'));
    if (p.size() == NumFields) Rows.append(p);
  }
  return Rows;
}
