// The register questions of the lower layers, answered by Registers window 0.
#include "views/registers/RegisterServices.h"

#include "expr/Symbol.h"
#include "project/ProjectHost.h"
#include "target/CoreProgram.h"
#include "target/ProbeInfo.h"
#include "views/registers/RegisterWindow.h"

namespace {

// The window is looked up on each call, not captured at installation, so the hooks can be
// installed before window 0 exists; until then the answer is an empty list.
QStringList RegNames(int ProbeIndex) {
  CRegisterWindow* p = CRegisterWindow::GetInstance(0);
  return p ? p->GetRegNames(ProbeIndex) : QStringList();
}

ELF_SYM_LOC RegDataLoc(const QString& sName) {
  CRegisterWindow* p = CRegisterWindow::GetInstance(0);
  return p ? p->GetRegDataLoc(sName, Qt::CaseInsensitive) : ELF_SYM_LOC{};
}

// Visits windows from index 0 up to the first null instance, so a window behind a gap in the
// numbering is not reached.
template <typename F>
void ForEachWindow(F f) {
  for (int i = 0; CRegisterWindow* p = CRegisterWindow::GetInstance(i); ++i) {
    f(p);
  }
}

}  // namespace

void REGWIN_InstallServices() {
  SYM_SetRegisterHooks({RegNames, RegDataLoc});
  CORE_SetRegNamesQuery(RegNames);
  // Host is a local copy: entries not assigned below keep their values, and nothing takes effect
  // until PROJECT_SetHost.
  PROJECT_HOST Host = PROJECT_GetHost();
  Host.pfGetCpuSvdFileForDevice = [](const QString& sDevice) {
    U32 CoreId = 0;
    CRegisterWindow* p = CRegisterWindow::GetInstance(0);
    // A failed lookup and a core ID left at 0 both give an empty file name.
    if (!p || GetDeviceInfo(sDevice.toUtf8().constData(), &CoreId) != 0 || CoreId == 0) {
      return QString();
    }
    return p->GetCpuSVDFileForCore(static_cast<int>(CoreId));
  };
  Host.pfHasCpuSvdFile = [] {
    CRegisterWindow* p = CRegisterWindow::GetInstance(0);
    return p && p->HasCpuSvdFile();
  };
  // A callback already set by another installer stays in place.
  if (!Host.pfHasDefaultCpuSvdFile) {
    Host.pfHasDefaultCpuSvdFile = [] {
      CRegisterWindow* p = CRegisterWindow::GetInstance(0);
      return p && !p->GetDefaultCpuSvdFile().isEmpty();
    };
  }
  Host.pfReloadRegisterWindows = [] { ForEachWindow([](CRegisterWindow* p) { p->Init(); }); };
  Host.pfClearRegisterWindows = [] { ForEachWindow([](CRegisterWindow* p) { p->Clear(); }); };
  PROJECT_SetHost(Host);
}
