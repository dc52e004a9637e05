// The core layer as the symbol database's program image: the loadable
// segments go into the core layer's image, the instruction alignment and the
// data items come from the loaded core. Without a core description the
// symbol database's own stand-in answers what needs the core.

#include <QFile>

#include <vector>

#include "base/Log.h"
#include "debuginfo/ElfReader.h"
#include "debuginfo/ProgramImage.h"
#include "target/CoreLayer.h"
#include "target/CorePluginHost.h"
#include "target/CoreProgram.h"

namespace {

PROGIMG_PROVIDER& StandIn() {
  static PROGIMG_PROVIDER s_StandIn{};
  return s_StandIn;
}

void _InitImage(int Count, const PROGIMG_SEGMENT* paSegments) {
  if (Count <= 0 || !paSegments) {
    CORE_FreeProgramImage();
    return;
  }
  std::vector<CORE_IMAGE_SEGMENT> aSegments;
  aSegments.reserve(static_cast<size_t>(Count));
  for (int i = 0; i < Count; ++i) {
    const PROGIMG_SEGMENT& s = paSegments[i];
    aSegments.push_back({s.LoadAddr, s.RunAddr, s.Size, static_cast<U32>(s.Machine), static_cast<U32>(s.Class), s.pData});
  }
  CORE_InitProgramImage(static_cast<U32>(aSegments.size()), aSegments.data());
}

U64 _LowestRunAddr() { return CORE_GetLowestLinkAddr(); }

U32 _MinInstAlignment() { return CORE_IsInitialized() ? CORE_GetInstAlign() : StandIn().GetMinInstAlignment(); }

bool _HasCoreDescription() { return CORE_IsInitialized(); }

void _PrepareProgramFile(const QString& sPath) {
  if (CORE_IsInitialized()) {
    ELF_SetInstAlignment(CORE_GetInstAlign());
  } else {
    StandIn().PrepareProgramFile(sPath);
  }
}

// The core plug-in looks at the program's ELF header; a program that does
// not suit the core is opened all the same, with a warning.
bool _AcceptProgramFile(const QString& sPath) {
  const CORE_PLUGIN_API* pApi = CORE_GetPluginApi();
  QFile File(sPath);
  if (!pApi || !pApi->pfCheckElfHeader || !File.open(QIODevice::ReadOnly)) {
    return true;
  }
  const QByteArray Header = File.read(52);
  if (Header.size() == 52 && pApi->pfCheckElfHeader(52, reinterpret_cast<const U8*>(Header.constData())) != 0) {
    LogWarning(QStringLiteral("Project Warning: the program file %1 does not suit the target core").arg(sPath));
  }
  return true;
}

bool _FindDataItem(U64 Addr, PROGIMG_DATA_ITEM* pOut) {
  char* sName = nullptr;
  U64 Start = 0;
  if (!pOut || CORE_GetMappingRegion(Addr, &sName, &Start, nullptr) != 0) {
    return false;
  }
  pOut->Address = Start;
  pOut->Name = QString::fromUtf8(sName ? sName : "");
  return true;
}

QStringList (*&RegNamesQuery())(int) {
  static QStringList (*s_pfQuery)(int) = nullptr;
  return s_pfQuery;
}

// The core plug-in names the register index of a debug-information register number.
int _MapDwarfRegister(U32 DwarfReg) {
  const CORE_PLUGIN_API* pApi = CORE_GetPluginApi();
  if (!pApi) {
    return StandIn().MapDwarfRegister(DwarfReg);
  }
  return pApi->pfGetTriloRegIndex ? pApi->pfGetTriloRegIndex(DwarfReg) : -1;
}
QStringList _GetRegNames(int RegIndex) {
  return RegNamesQuery() ? RegNamesQuery()(RegIndex) : StandIn().GetRegNames(RegIndex);
}

// The core plug-in's text of a mapping-symbol name, into 64 bytes with the terminating zero.
QString _GetMappingSymbolText(const QString& sName) {
  const CORE_PLUGIN_API* pApi = CORE_GetPluginApi();
  char acText[64] = {};
  if (!pApi || !pApi->pfClassifyMappingSymbol ||
      pApi->pfClassifyMappingSymbol(sName.toUtf8().constData(), nullptr, acText, sizeof(acText)) != 0) {
    return QString();
  }
  acText[sizeof(acText) - 1] = 0;
  return QString::fromUtf8(acText);
}

const PROGIMG_PROVIDER s_Provider = {_InitImage,         CORE_FreeProgramImage, _LowestRunAddr,     _MinInstAlignment,
                                     _HasCoreDescription, _PrepareProgramFile,  _AcceptProgramFile, _FindDataItem,
                                     _MapDwarfRegister,   _GetRegNames,         _GetMappingSymbolText};

}  // namespace

void CORE_InstallProgramImageProvider() {
  if (&PROGIMG_Get() != &s_Provider) {
    StandIn() = PROGIMG_Get();
  }
  PROGIMG_SetProvider(&s_Provider);
}

void CORE_SetRegNamesQuery(QStringList (*pfQuery)(int RegIndex)) { RegNamesQuery() = pfQuery; }
