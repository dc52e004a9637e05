/*
 * Answers whether a name belongs to a register of the loaded core and which index it has. Both
 * queries go through CurrentNames, which keeps one table and rebuilds it from the plug-in's XML
 * file when the plug-in or core differs from the last call. Keys are stored in upper case, so
 * lookups must convert theirs too.
 */
#include "gui/CoreRegisterNames.h"

#include <QHash>

#include "base/FilesAndPaths.h"
#include "base/XmlDocument.h"
#include "target/CorePluginHost.h"

namespace {

struct REGISTER_NAMES {
  const CORE_PLUGIN_API* pApi = nullptr;
  I32 CoreId = 0;
  QHash<QString, int> Names;  // upper case -> register index
};

// Descends into every element that is not a register, so registers are found at whatever depth
// groups nest them.
void AddNames(XML_NODE* pNode, QHash<QString, int>& Names) {
  for (XML_NODE* p = pNode ? pNode->first_node() : nullptr; p; p = p->next_sibling()) {
    const QLatin1String Tag(p->name(), static_cast<qsizetype>(p->name_size()));
    if (Tag == QLatin1String("register")) {
      XML_NODE* pIndex = p->first_node("index");
      if (!pIndex) continue;
      bool Ok = false;
      // Base 0 takes the C prefixes: 0x10 gives 16, while 010 is octal and gives 8. If the text is
      // no number, the names are still entered, with index -1.
      const int Index = QString::fromUtf8(pIndex->value()).trimmed().toInt(&Ok, 0);
      for (const char* sTag : {"name", "aliasName"}) {
        if (XML_NODE* pName = p->first_node(sTag)) {
          Names.insert(QString::fromUtf8(pName->value()).trimmed().toUpper(), Ok ? Index : -1);
        }
      }
    } else {
      AddNames(p, Names);
    }
  }
}

QHash<QString, int> ReadNames(const CORE_PLUGIN_API* pApi, I32 CoreId) {
  char acName[256] = {};
  if (!pApi || !pApi->pfGetCpuSvdFileName || pApi->pfGetCpuSvdFileName(CoreId, acName, sizeof(acName)) != 0) {
    return {};
  }
  const QString sPath = FILE_GetDirectory(QString::fromUtf8(COREHOST_GetPluginPath())) + '/' + QString::fromUtf8(acName);
  XML_DOCUMENT Doc;
  XML_ParseFile(&Doc, sPath);
  QHash<QString, int> Names;
  AddNames(Doc.Doc.first_node(), Names);
  XML_FreeDocument(&Doc);
  return Names;
}

// The names of the loaded core, read again when the plug-in or the core changed; null
// without a plug-in.
const QHash<QString, int>* CurrentNames() {
  static REGISTER_NAMES s_Names;
  const CORE_PLUGIN_API* pApi = CORE_GetPluginApi();
  if (!pApi) return nullptr;
  if (pApi != s_Names.pApi || COREHOST_GetCoreId() != s_Names.CoreId) {
    s_Names.pApi = pApi;
    s_Names.CoreId = COREHOST_GetCoreId();
    // An empty result is kept as well, so a failed read is not repeated until the plug-in or core
    // changes.
    s_Names.Names = ReadNames(pApi, s_Names.CoreId);
  }
  return &s_Names.Names;
}

}  // namespace

bool GUI_IsCoreRegisterName(const QString& sName) {
  const QHash<QString, int>* pNames = CurrentNames();
  return pNames && pNames->contains(sName.toUpper());
}

int GUI_GetCoreRegisterIndex(const QString& sName) {
  const QHash<QString, int>* pNames = CurrentNames();
  return pNames ? pNames->value(sName.trimmed().toUpper(), -1) : -1;
}
