/*
 * Runs readelf on a program and turns its printed text into records that tests can compare with
 * the reader's answers. The parsers go through the output line by line with regular expressions
 * and pass over lines that match none of them. Records are built in print order, so an attribute
 * or a row belongs to the last entry begun above it. RegNumber then turns register names from such
 * output into numbers.
 */
#include "DwarfDump.h"

#include "ReaderTestSupport.h"

#include <QRegularExpression>

namespace ReaderTest {

// readelf puts a note before a string held in a string section, as in "(indirect string, offset:
// 0x1f): main"; cutting just past the last "): " leaves "main". A value without a note is returned
// whole, and an entry without a name gives an empty string.
std::string DumpDie::Name() const {
  auto it = Attrs.find("DW_AT_name");
  if (it == Attrs.end()) return std::string();
  const std::string& v = it->second;
  size_t p = v.rfind("): ");
  return p == std::string::npos ? v : v.substr(p + 3);
}

std::vector<DumpDie> ReadelfDies(const QString& Core, const QString& Path) {
  QString out = RunTool(ToolPrefix(Core) + "readelf", {"--debug-dump=info", Path});
  std::vector<DumpDie> dies;
  // The tag in parentheses is required, so the null entries that end a list of children, printed
  // without one, make no record.
  QRegularExpression dieRe(R"(^\s*<(\d+)><([0-9a-f]+)>: Abbrev Number: \d+ \((\w+)\))");
  QRegularExpression attrRe(R"(^\s*<[0-9a-f]+>\s+(DW_AT_\w+)\s*:\s?(.*)$)");
  for (const QString& line : out.split('\n')) {
    auto m = dieRe.match(line);
    if (m.hasMatch()) {
      DumpDie d;
      d.Depth = m.captured(1).toInt();
      d.Offset = m.captured(2).toULongLong(nullptr, 16);
      d.Tag = m.captured(3).toStdString();
      dies.push_back(d);
      continue;
    }
    auto a = attrRe.match(line);
    if (a.hasMatch() && !dies.empty()) dies.back().Attrs[a.captured(1).toStdString()] = a.captured(2).trimmed().toStdString();
  }
  return dies;
}

std::vector<LocEntry> ReadelfLocList(const QString& Core, const QString& Path, unsigned long long Offset) {
  QString out = RunTool(ToolPrefix(Core) + "readelf", {"--debug-dump=loc", "-W", Path});
  std::vector<LocEntry> entries;
  QRegularExpression startRe(R"(^ {4}([0-9a-f]{8}) )");
  QRegularExpression entryRe(R"(^\s*(?:[0-9a-f]{8} )?([0-9a-f]{8}) ([0-9a-f]{8}) \((DW_OP.*)\)\s*$)");
  bool inList = false;
  for (const QString& line : out.split('\n')) {
    if (!inList) {
      auto s = startRe.match(line);
      // The line with the list's offset also holds its first entry, so a match falls through to
      // the parsing below.
      if (s.hasMatch() && s.captured(1).toULongLong(nullptr, 16) == Offset) inList = true;
      else continue;
    }
    if (line.contains("<End of list>")) break;
    auto e = entryRe.match(line);
    if (e.hasMatch()) {
      entries.push_back({e.captured(1).toULongLong(nullptr, 16), e.captured(2).toULongLong(nullptr, 16),
                         e.captured(3).toStdString()});
    }
  }
  return entries;
}

std::vector<FrameFde> ReadelfFrames(const QString& Core, const QString& Path) {
  QString out = RunTool(ToolPrefix(Core) + "readelf", {"--debug-dump=frames-interp", "-W", Path});
  std::vector<FrameFde> fdes;
  QRegularExpression cieRe(R"(CIE .* ra=(\d+))");
  QRegularExpression fdeRe(R"(FDE cie=[0-9a-f]+ pc=([0-9a-f]+)\.\.([0-9a-f]+))");
  QRegularExpression rowRe(R"(^([0-9a-f]{8,16}) (.*)$)");
  int ra = -1;
  QStringList header;
  bool inFde = false;
  for (const QString& line : out.split('\n')) {
    auto c = cieRe.match(line);
    if (c.hasMatch()) {
      ra = c.captured(1).toInt();
      inFde = false;
      continue;
    }
    auto f = fdeRe.match(line);
    if (f.hasMatch()) {
      fdes.push_back({f.captured(1).toULongLong(nullptr, 16), f.captured(2).toULongLong(nullptr, 16), ra, {}});
      inFde = true;
      // Columns differ between FDEs; clearing them keeps rows from being filed under the previous
      // FDE's names.
      header.clear();
      continue;
    }
    if (!inFde) continue;
    if (line.trimmed().startsWith("LOC")) {
      header = line.trimmed().split(QRegularExpression("\\s+"));
      continue;
    }
    auto r = rowRe.match(line);
    if (r.hasMatch() && !header.isEmpty()) {
      QStringList cols = r.captured(2).trimmed().split(QRegularExpression("\\s+"));
      FrameRow row{r.captured(1).toULongLong(nullptr, 16), {}};
      // header[0] is LOC, which rowRe captures apart, so value i belongs to header i + 1: under
      // "LOC CFA ra", the row "08000100 sp+8 c-4" gives CFA = sp+8 and ra = c-4.
      for (int i = 0; i < cols.size() && i + 1 < header.size(); ++i) {
        row.Cols[header[i + 1].toStdString()] = cols[i].toStdString();
      }
      fdes.back().Rows.push_back(row);
    }
  }
  return fdes;
}

int RegNumber(const QString& Core, const std::string& Name) {
  if (Core != "rv32") {
    if (Name.size() > 1 && Name[0] == 'r') return std::stoi(Name.substr(1));
    return -1;
  }
  // The index is the register number, so the order matters: s0 and s1 are 8 and 9, but s2 comes
  // after a7 as 18.
  static const char* const kAbi[] = {"zero", "ra", "sp", "gp", "tp", "t0", "t1", "t2", "s0", "s1", "a0",
                                     "a1",   "a2", "a3", "a4", "a5", "a6", "a7", "s2", "s3", "s4", "s5",
                                     "s6",   "s7", "s8", "s9", "s10", "s11", "t3", "t4", "t5", "t6"};
  for (int i = 0; i < 32; ++i) {
    if (Name == kAbi[i]) return i;
  }
  if (Name.size() > 1 && Name[0] == 'x') return std::stoi(Name.substr(1));
  return -1;
}

}  // namespace ReaderTest
