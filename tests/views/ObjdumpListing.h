#pragma once
// The instructions that the toolchain's objdump -d lists for a program file:
// address -> encoding (hexadecimal digits, upper case, no blanks) and length.
#include <QProcess>
#include <QRegularExpression>
#include <QString>

#include <map>

#include "base/Types.h"

struct OBJDUMP_ITEM {
  QString Encoding;
  U32 Length;
};

inline std::map<U64, OBJDUMP_ITEM> RunObjdump(const QString& sTool, const QString& sPath) {
  QProcess p;
  p.start(sTool, {QStringLiteral("-d"), sPath});
  p.waitForFinished(60000);
  static const QRegularExpression s_Line(QStringLiteral(R"(^\s*([0-9a-f]+):\t([0-9a-f ]+?)\s*\t)"));
  std::map<U64, OBJDUMP_ITEM> Items;
  for (const QString& s : QString::fromUtf8(p.readAllStandardOutput()).split('\n')) {
    const QRegularExpressionMatch m = s_Line.match(s);
    if (m.hasMatch()) {
      const QString sEnc = m.captured(2).remove(' ');
      Items[m.captured(1).toULongLong(nullptr, 16)] = {sEnc.toUpper(), static_cast<U32>(sEnc.size() / 2)};
    }
  }
  return Items;
}
