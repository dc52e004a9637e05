#include "gui/CoreRegisterNames.h"

#include <QSet>

#include "base/FilesAndPaths.h"
#include "base/XmlDocument.h"
#include "target/CorePluginHost.h"

namespace {

struct REGISTER_NAMES {
  const CORE_PLUGIN_API* pApi = nullptr;
  I32 CoreId = 0;
  QSet<QString> Names;  // upper case
};

void AddNames(XML_NODE* pNode, QSet<QString>& Names) {
  for (XML_NODE* p = pNode ? pNode->first_node() : nullptr; p; p = p->next_sibling()) {
    const QLatin1String Tag(p->name(), static_cast<qsizetype>(p->name_size()));
    if (Tag == QLatin1String("register")) {
      if (!p->first_node("index")) continue;
      for (const char* sTag : {"name", "aliasName"}) {
        if (XML_NODE* pName = p->first_node(sTag)) Names.insert(QString::fromUtf8(pName->value()).trimmed().toUpper());
      }
    } else {
      AddNames(p, Names);
    }
  }
}

QSet<QString> ReadNames(const CORE_PLUGIN_API* pApi, I32 CoreId) {
  char acName[256] = {};
  if (!pApi || !pApi->pfGetCpuSvdFileName || pApi->pfGetCpuSvdFileName(CoreId, acName, sizeof(acName)) != 0) {
    return {};
  }
  const QString sPath = FILE_GetDirectory(QString::fromUtf8(COREHOST_GetPluginPath())) + '/' + QString::fromUtf8(acName);
  XML_DOCUMENT Doc;
  XML_ParseFile(&Doc, sPath);
  QSet<QString> Names;
  AddNames(Doc.Doc.first_node(), Names);
  XML_FreeDocument(&Doc);
  return Names;
}

}  // namespace

bool GUI_IsCoreRegisterName(const QString& sName) {
  static REGISTER_NAMES s_Names;
  const CORE_PLUGIN_API* pApi = CORE_GetPluginApi();
  if (!pApi) return false;
  if (pApi != s_Names.pApi || COREHOST_GetCoreId() != s_Names.CoreId) {
    s_Names.pApi = pApi;
    s_Names.CoreId = COREHOST_GetCoreId();
    s_Names.Names = ReadNames(pApi, s_Names.CoreId);
  }
  return s_Names.Names.contains(sName.toUpper());
}
