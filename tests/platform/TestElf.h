#pragma once
// A small ELF32 reader for the probe tests: the loadable segments and the
// symbols of a built target program.

#include <QString>

#include <cstdint>
#include <map>
#include <string>
#include <vector>

struct TestElf {
  struct Segment {
    uint32_t addr;  // load (physical) address
    std::vector<uint8_t> bytes;
  };
  bool ok = false;
  uint32_t entry = 0;
  std::vector<Segment> segments;
  std::map<std::string, uint32_t> symbols;

  static TestElf Load(const QString& path);
  // The symbol's address without the Thumb bit; all ones when missing.
  uint32_t Addr(const std::string& name) const;
};
