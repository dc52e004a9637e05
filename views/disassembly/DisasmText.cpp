// Address, encoding and comment texts of disassembly rows.
#include "views/disassembly/DisasmText.h"

#include "base/NumberFormat.h"
#include "base/SysVars.h"
#include "target/CoreLayer.h"
#include "target/CoreProgram.h"

QChar DASM_GetAddressSeparator() {
  const int Pref = static_cast<int>(SYSVAR_GetValue(&SysVarTable[PREF_HEX_BLOCK_SEPARATOR]));
  // The null QChar makes DASM_FormatAddress leave the digits ungrouped.
  return Pref == 1 ? QChar() : TEXT_BlockSeparatorFromPref(Pref);
}

QString DASM_FormatAddress(U64 Addr, int Digits, QChar Sep) {
  // A width of 16 must not reach the mask, because shifting a 64-bit value by 64 is undefined.
  if (Digits > 0 && Digits < 16) {
    Addr &= (1ull << (4 * Digits)) - 1;  // the address's own width: all ones is "FFFFFFFF" on a 32-bit core
  }
  QString s = QString::number(Addr, 16).toUpper().rightJustified(Digits, QLatin1Char('0'));
  if (!Sep.isNull() && Digits > 4) {
    // Working from the right keeps the remaining positions valid: 8 digits get one separator at 4,
    // and the loop stops at 0, so none leads.
    for (qsizetype i = s.size() - 4; i > 0; i -= 4) {
      s.insert(i, Sep);
    }
  }
  return s;
}

QString DASM_FormatAddress(U64 Addr) {
  return DASM_FormatAddress(Addr, 2 * static_cast<int>(CORE_GetStaticInfo().AddrSize), DASM_GetAddressSeparator());
}

QString DASM_FormatInstEncoding(U64 Addr) {
  char ac[512] = {};
  if (CORE_GetInstEncodingText(Addr, ac) < 0) {
    return QString();
  }
  QString s = QString::fromLatin1(ac);
  if (s.size() != 8 && s.size() != 16) {
    return s;
  }
  QChar Sep = TEXT_GetHexBlockSeparator();
  if (Sep.isNull()) {
    return s;
  }
  if (Sep.unicode() == TEXT_HALF_SPACE) {
    Sep = QLatin1Char(' ');
  }
  // A step covers four digits and the separator just inserted: 16 digits get theirs at 4, 9 and
  // 14.
  for (qsizetype i = 4; i < s.size(); i += 5) {
    s.insert(i, Sep);
  }
  return s;
}

QString DASM_AlignComment(const QString& sText) {
  qsizetype c = sText.indexOf(QLatin1String("//"));
  if (c < 0) {
    c = sText.indexOf(QLatin1Char(';'));
  }
  if (c < 0) {
    return sText;
  }
  // A comment found at 20 gets 25 blanks; from 44 on it gets one.
  return sText.left(c) + QString(std::max<qsizetype>(45 - c, 1), QLatin1Char(' ')) + sText.mid(c);
}
