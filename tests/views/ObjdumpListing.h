#pragma once
// The instructions that the toolchain's objdump -d lists for a program file:
// address -> encoding (hexadecimal digits, upper case, no blanks), length and
// mnemonic; and the symbols it heads its blocks of code with.
#include <QProcess>
#include <QRegularExpression>
#include <QString>

#include <map>

#include "base/Types.h"

struct OBJDUMP_ITEM {
  QString Encoding;
  U32 Length;
  QString Mnemonic;
};

struct OBJDUMP_LISTING {
  std::map<U64, OBJDUMP_ITEM> Items;
  std::map<U64, QString> Labels;  // "<name>:" lines: the start of each function
};

inline OBJDUMP_LISTING RunObjdumpListing(const QString& sTool, const QString& sPath) {
  QProcess p;
  p.start(sTool, {QStringLiteral("-d"), sPath});
  p.waitForFinished(60000);
  static const QRegularExpression s_Line(QStringLiteral(R"(^\s*([0-9a-f]+):\t([0-9a-f ]+?)\s*\t(?:(\S+))?)"));
  static const QRegularExpression s_Label(QStringLiteral(R"(^([0-9a-f]+) <(.+)>:$)"));
  OBJDUMP_LISTING Listing;
  for (const QString& s : QString::fromUtf8(p.readAllStandardOutput()).split('\n')) {
    if (const QRegularExpressionMatch m = s_Line.match(s); m.hasMatch()) {
      const QString sEnc = m.captured(2).remove(' ');
      Listing.Items[m.captured(1).toULongLong(nullptr, 16)] = {sEnc.toUpper(), static_cast<U32>(sEnc.size() / 2),
                                                                m.captured(3)};
    } else if (const QRegularExpressionMatch l = s_Label.match(s); l.hasMatch()) {
      Listing.Labels[l.captured(1).toULongLong(nullptr, 16)] = l.captured(2);
    }
  }
  return Listing;
}

inline std::map<U64, OBJDUMP_ITEM> RunObjdump(const QString& sTool, const QString& sPath) {
  return RunObjdumpListing(sTool, sPath).Items;
}
