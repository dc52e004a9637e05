#pragma once
// The debugging-information entries of a program as readelf prints them,
// and its call-frame rows: the expectations of the reader tests.

#include <QString>

#include <map>
#include <string>
#include <vector>

namespace ReaderTest {

struct DumpDie {
  unsigned long long Offset = 0;
  int Depth = 0;
  std::string Tag;
  std::map<std::string, std::string> Attrs;  // attribute name -> value text
  std::string Name() const;
};

std::vector<DumpDie> ReadelfDies(const QString& Core, const QString& Path);

struct LocEntry {
  unsigned long long Begin;
  unsigned long long End;
  std::string Expr;
};
// Entries of the location list at Offset (readelf --debug-dump=loc).
std::vector<LocEntry> ReadelfLocList(const QString& Core, const QString& Path, unsigned long long Offset);

struct FrameRow {
  unsigned long long Loc;
  std::map<std::string, std::string> Cols;  // "CFA", register names, "ra"
};
struct FrameFde {
  unsigned long long Low;
  unsigned long long High;
  int ReturnReg;
  std::vector<FrameRow> Rows;
};
std::vector<FrameFde> ReadelfFrames(const QString& Core, const QString& Path);
// DWARF register number of a register name as readelf prints it (r13, sp, s0).
int RegNumber(const QString& Core, const std::string& Name);

}  // namespace ReaderTest
