#pragma once
// Test host for our core support plug-ins: loads a plug-in with dlopen, hands
// it a host table that reads a program image of the test (an ELF file or
// plain bytes) and answers symbols from it.

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "platform/coreplugins/CorePluginApi.h"

namespace CorePluginTest {

struct ELF_SYMBOL {
  std::string Name;
  uint64_t Value;
  uint64_t Size;
  uint8_t Type;
  bool InCode;  // defined in a section that holds instructions
};

// The allocated sections of an ELF file (32- or 64-bit, little endian) and its symbols.
class CTestImage {
 public:
  bool LoadElf(const std::string& Path);
  void AddBytes(uint64_t Addr, const std::vector<uint8_t>& Bytes);
  int Read(uint64_t Addr, uint32_t Len, uint8_t* pOut) const;
  const std::vector<ELF_SYMBOL>& Symbols() const { return m_Symbols; }
  uint16_t Machine() const { return m_Machine; }
  const std::vector<uint8_t>& Header() const { return m_Header; }

 private:
  std::map<uint64_t, std::vector<uint8_t>> m_Blocks;
  std::vector<ELF_SYMBOL> m_Symbols;
  std::vector<uint8_t> m_Header;
  uint16_t m_Machine = 0;
};

class CLoadedPlugin {
 public:
  // Loads Name ("CoralinARM", "CoralinRISCV") from the build's plug-in folder.
  CLoadedPlugin(const std::string& Name, uint32_t CoreId);
  ~CLoadedPlugin();
  CLoadedPlugin(const CLoadedPlugin&) = delete;
  CLoadedPlugin& operator=(const CLoadedPlugin&) = delete;

  bool Ok() const { return m_Ok; }
  const CORE_PLUGIN_API& Api() const { return m_Api; }
  void* Handle() const { return m_pHandle; }
  static std::string PluginPath(const std::string& Name);

  // The image that the host callbacks read (not owned).
  static void SetImage(const CTestImage* pImage);
  static std::vector<std::string>& LogLines();

  // Convenience: text and info of one address.
  std::string Disassemble(uint64_t Addr, int* pLen = nullptr) const;
  INST_INFO InstInfo(uint64_t Addr, int* pResult = nullptr) const;

 private:
  void* m_pHandle = nullptr;
  CORE_PLUGIN_API m_Api{};
  bool m_Ok = false;
};

}  // namespace CorePluginTest
