// Texts of data locations and register rules.
#include "debuginfo/RegRuleText.h"

#include <cstdio>
#include <cstdlib>

#include "base/NumberFormat.h"
#include "debuginfo/DebugInfoLoader.h"
#include "debuginfo/ElfFile.h"
#include "debuginfo/LazyIndexes.h"

namespace {

// Address digits: two per byte of the target's address size.
int AddrDigits() {
  // Eight bytes give 16 digits. Without a program file, or with an address size of 0, the width
  // falls back to 4 bytes, so 8 digits.
  const ELF_FILE* pFile = ELF_GetProgramFile();
  const int Size = pFile && pFile->AddrSize ? pFile->AddrSize : 4;
  return 2 * Size;
}

QString AddrText(U64 Addr) {
  // A null separator means that digit groups are switched off, so the last argument turns grouping
  // on only when there is one.
  const QChar Sep = TEXT_GetHexBlockSeparator();
  return TEXT_FormatHex(Addr, AddrDigits(), false, !Sep.isNull());
}

}  // namespace

QString ELFWRAP_FormatRegRule(const ELF_SYM_LOC& Loc) {
  // NumPieces is not consulted, so the caller must pass a location whose first piece is set.
  const ELF_SYM_LOC_PIECE& p = Loc.Pieces[0];
  const I64 Off = p.Offset;
  const char* S = Off > 0 ? "+" : "-";
  // Sign and magnitude are split so that the text can have blanks between them: -16 becomes "-"
  // and 16, giving "CFA - 16". An offset of 0 would get "-", so each case that prints an offset
  // tests for 0 first.
  const long long N = Off < 0 ? -static_cast<long long>(static_cast<U64>(Off)) : static_cast<long long>(Off);
  auto R = [&]() { return QString::fromUtf8(ELFWRAP_GetRegNameText(static_cast<U32>(p.Reg), p.Kind - 1)); };
  char acBuf[2048];
  // The format must take a string, the sign and a long long, in this order.
  auto Fmt = [&](const char* sFormat, const char* sWhat) {
    std::snprintf(acBuf, sizeof(acBuf), sFormat, sWhat, S, N);
    return QString::fromUtf8(acBuf);
  };
  switch (p.Kind) {
    case 1: return QStringLiteral("const");
    case 2: return QStringLiteral("[") + AddrText(p.Address) + QStringLiteral("]");
    // The offset follows the bracket without blanks, as in "]+8", unlike the spaced form of the
    // later kinds.
    case 3: {
      QString s = QStringLiteral("[") + AddrText(p.Address) + QStringLiteral("]");
      if (Off != 0) {
        s += QString::fromLatin1(S) + QString::number(N);
      }
      return s;
    }
    case 4: return R();
    // The temporary byte array behind constData lives until the full expression ends, which is
    // after Fmt has copied the text.
    case 5: return Off == 0 ? R() : Fmt("%s %s %lld", R().toUtf8().constData());
    case 6:
      if (Off == 0) {
        return QStringLiteral("[%1]").arg(R());
      }
      std::snprintf(acBuf, sizeof(acBuf), "[R%u] %s %lld", static_cast<U32>(p.Reg), S, N);
      return QString::fromUtf8(acBuf);
    case 7: return Off == 0 ? QStringLiteral("SP") : Fmt("%s %s %lld", "SP");
    case 8: return Off == 0 ? QStringLiteral("BP") : Fmt("%s %s %lld", "BP");
    case 9: return Off == 0 ? QStringLiteral("CFA") : Fmt("%s %s %lld", "CFA");
    // Kinds 10 to 12 put the offset inside the brackets: an offset of 8 gives "[SP + 8]", where
    // kind 7 gives "SP + 8".
    case 10: return Off == 0 ? QStringLiteral("[SP]") : Fmt("[%s %s %lld]", "SP");
    case 11: return Off == 0 ? QStringLiteral("[BP]") : Fmt("[%s %s %lld]", "BP");
    case 12: return Off == 0 ? QStringLiteral("[CFA]") : Fmt("[%s %s %lld]", "CFA");
    case 13: return Off == 0 ? QStringLiteral("Parent value") : Fmt("%s %s %lld", "Parent value");
    case 14: return Off == 0 ? QStringLiteral("Parent loc") : Fmt("%s %s %lld", "Parent loc");
    case 15: return QStringLiteral("? (on entry)");
    default: return QStringLiteral("N/A");
  }
}
