#pragma once
// The values program on the emulated target through the device, halted at a
// stop and set up for the evaluator as at start-up: the device's unwind
// target, the core's base types, the unwinder's symbols from the program the
// symbol database has open and the call stack unwound.

#include <QString>
#include <QStringList>

#include <memory>

#include "../target/TargetSession.h"
#include "base/Types.h"
#include "expr/ReaderUnwindSymbols.h"

class CSymbol;

class CValuesOnDevice {
public:
  ~CValuesOnDevice() { Close(); }
  // Opens the program on the core (cm0, cm3 or rv32; cm3 and rv32 also on
  // QEMU), downloads it, runs to StopPC (0: main's entry) and unwinds (gtest
  // assertions; use with ASSERT_NO_FATAL_FAILURE).
  void Start(const QString& sProgram, const QString& sCore, const QString& sOpt, int Dwarf, U64 StopPC = 0,
             bool OnQemu = false);
  void Close();

  DeviceTest::CTargetSession Session;

private:
  std::unique_ptr<CReaderUnwindSymbols> m_pSymbols;
  bool m_Started = false;
};

// The value of an evaluated expression as a signed number of its own size,
// as gdb's print/d shows it.
bool SignedValue(const CSymbol& s, I64* pValue);

// Evaluates the expression and compares it with the number gdb printed
// (gtest expectations). Where MayLack, having no value is accepted, a
// different one never.
void ExpectSameNumber(const QString& sExpr, I64 Gdb, bool MayLack = false);

// The decimal value text of a result of a signed integer type compared with
// the number gdb printed (gtest expectations; other types are not compared).
void ExpectSignedTextAsGdb(const QString& sExpr, const CSymbol& s, I64 Gdb);

// The rows of a tab-separated fixture under tests/data/ with NumFields fields
// each, without comments and blank lines.
QList<QStringList> ReadFixtureRows(const QString& sName, int NumFields);
