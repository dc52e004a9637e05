#include "views/registers/RegisterSelectionDialog.h"

#include "target/CoreLayer.h"
#include "target/CorePluginHost.h"
#include "target/Device.h"

#include <QDialogButtonBox>
#include <QFile>
#include <QFileInfo>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <QXmlStreamReader>

namespace {

bool IsDefaultGroup(const QString& sGroup) {
  return sGroup.compare(QLatin1String("Core"), Qt::CaseInsensitive) == 0 ||
         sGroup.compare(QLatin1String("FPU"), Qt::CaseInsensitive) == 0;
}

}  // namespace

CRegisterSelectionDialog::CRegisterSelectionDialog(QWidget* pParent) : CDialog(pParent) {
  setObjectName(QStringLiteral("RegisterSelectionDialog"));
  setWindowTitle(QStringLiteral("Select Registers"));
  auto* pLayout = new QVBoxLayout(this);
  m_pTree = new QTreeWidget(this);
  m_pTree->setObjectName(QStringLiteral("treeRegisters"));
  m_pTree->setHeaderLabels({QStringLiteral("Register")});
  pLayout->addWidget(m_pTree);
  m_pButtonBox = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Save | QDialogButtonBox::Cancel, this);
  m_pButtonBox->button(QDialogButtonBox::Save)->setText(QStringLiteral("Save to Project"));
  pLayout->addWidget(m_pButtonBox);
  connect(m_pButtonBox, &QDialogButtonBox::clicked, this, [this](QAbstractButton* pButton) {
    m_ClosingButton = m_pButtonBox->standardButton(pButton);
    if (m_ClosingButton == QDialogButtonBox::Cancel) {
      FillTree();  // the checks go back to the selection
      reject();
    } else {
      ReadTree();
      accept();
    }
  });
  resize(320, 420);
}

QList<REG_SEL_ENTRY> CRegisterSelectionDialog::ReadCpuRegisterFile(const QString& sPath) {
  QList<REG_SEL_ENTRY> Entries;
  QFile File(sPath);
  if (!File.open(QIODevice::ReadOnly)) {
    return Entries;
  }
  QXmlStreamReader Xml(&File);
  QString sGroup;
  REG_SEL_ENTRY Entry{};
  bool InRegister = false;
  bool HasIndex = false;
  while (!Xml.atEnd()) {
    Xml.readNext();
    if (Xml.isStartElement()) {
      const auto Name = Xml.name();
      if (Name == QLatin1String("register")) {
        InRegister = true;
        HasIndex = false;
        Entry = REG_SEL_ENTRY{QString(), sGroup, 0, 32, true};
      } else if (Name == QLatin1String("name")) {
        const QString sText = Xml.readElementText();
        if (InRegister) {
          Entry.Name = sText;
        } else {
          sGroup = sText;
        }
      } else if (InRegister && Name == QLatin1String("size")) {
        Entry.BitSize = Xml.readElementText().toUInt();
      } else if (InRegister && Name == QLatin1String("index")) {
        Entry.Index = Xml.readElementText().toUInt(&HasIndex, 0);
      }
    } else if (Xml.isEndElement() && Xml.name() == QLatin1String("register")) {
      InRegister = false;
      if (HasIndex && !Entry.Name.isEmpty()) {
        Entries.append(Entry);
      }
    }
  }
  return Entries;
}

// Loads the list of the core plug-in in use, again when another core came.
void CRegisterSelectionDialog::LoadCoreRegisters() {
  const CORE_PLUGIN_API* pApi = CORE_GetPluginApi();
  const char* sPlugin = COREHOST_GetPluginPath();
  char acFile[256] = {};
  if (!pApi || !pApi->pfGetCpuSvdFileName || !sPlugin || !*sPlugin ||
      pApi->pfGetCpuSvdFileName(static_cast<int32_t>(CDevice::GetInstance()->GetCoreId()), acFile, sizeof(acFile)) <
          0) {
    return;
  }
  const QString sPath = QFileInfo(QString::fromUtf8(sPlugin)).absolutePath() + QLatin1Char('/') +
                        QString::fromUtf8(acFile);
  if (sPath == m_sLoadedPath) {
    return;
  }
  const QList<REG_SEL_ENTRY> Entries = ReadCpuRegisterFile(sPath);
  if (!Entries.isEmpty()) {
    SetRegisterList(Entries);
    m_sLoadedPath = sPath;
  }
}

void CRegisterSelectionDialog::SetRegisterList(const QList<REG_SEL_ENTRY>& Entries) {
  m_Entries = Entries;
  m_sLoadedPath.clear();
  m_IsLoaded = true;
  if (m_WantsDefaults) {
    m_WantsDefaults = false;
    CheckDefaultRegisters();
  }
  FillTree();
}

void CRegisterSelectionDialog::FillTree() {
  m_pTree->clear();
  QTreeWidgetItem* pGroup = nullptr;
  for (const REG_SEL_ENTRY& e : m_Entries) {
    if (!pGroup || pGroup->text(0) != e.Group) {
      pGroup = new QTreeWidgetItem(m_pTree, {e.Group});
      pGroup->setFlags(pGroup->flags() | Qt::ItemIsAutoTristate | Qt::ItemIsUserCheckable);
      pGroup->setExpanded(true);
    }
    auto* pItem = new QTreeWidgetItem(pGroup, {e.Name});
    pItem->setFlags(pItem->flags() | Qt::ItemIsUserCheckable);
    pItem->setCheckState(0, m_Selected.contains(e.Name) ? Qt::Checked : Qt::Unchecked);
  }
}

void CRegisterSelectionDialog::ReadTree() {
  QStringList Selected;
  for (int g = 0; g < m_pTree->topLevelItemCount(); g++) {
    const QTreeWidgetItem* pGroup = m_pTree->topLevelItem(g);
    for (int i = 0; i < pGroup->childCount(); i++) {
      if (pGroup->child(i)->checkState(0) == Qt::Checked) {
        Selected.append(pGroup->child(i)->text(0));
      }
    }
  }
  m_Selected = Selected;
}

void CRegisterSelectionDialog::showEvent(QShowEvent* pEvent) {
  LoadCoreRegisters();
  FillTree();
  CDialog::showEvent(pEvent);
}

void CRegisterSelectionDialog::UncheckAll() {
  m_Selected.clear();
  m_WantsDefaults = false;
  FillTree();
}

void CRegisterSelectionDialog::CheckDefaultRegisters() {
  LoadCoreRegisters();
  if (!m_IsLoaded) {
    m_WantsDefaults = true;  // applied once the core's registers are known
    return;
  }
  for (const REG_SEL_ENTRY& e : m_Entries) {
    if (IsDefaultGroup(e.Group) && !m_Selected.contains(e.Name)) {
      m_Selected.append(e.Name);
    }
  }
  FillTree();
}

void CRegisterSelectionDialog::SetSelectedRegisters(const QStringList& Names) {
  m_WantsDefaults = false;
  for (const QString& s : Names) {
    if (!s.isEmpty() && !m_Selected.contains(s)) {
      m_Selected.append(s);
    }
  }
  FillTree();
}

QStringList CRegisterSelectionDialog::GetSelectedRegisters() {
  LoadCoreRegisters();
  if (m_IsLoaded) {
    QStringList Ordered;
    for (const REG_SEL_ENTRY& e : m_Entries) {
      if (m_Selected.contains(e.Name)) {
        Ordered.append(e.Name);
      }
    }
    return Ordered;
  }
  return m_Selected;
}

QList<U32> CRegisterSelectionDialog::GetSelectedCpuRegs() {
  LoadCoreRegisters();
  QList<U32> Indexes;
  for (const REG_SEL_ENTRY& e : m_Entries) {
    if (e.IsCpu && m_Selected.contains(e.Name)) {
      Indexes.append(e.Index);
    }
  }
  return Indexes;
}

QList<MMR_SEL> CRegisterSelectionDialog::GetSelectedMmrs() {
  LoadCoreRegisters();
  QList<MMR_SEL> Mmrs;
  for (const REG_SEL_ENTRY& e : m_Entries) {
    if (!e.IsCpu && m_Selected.contains(e.Name)) {
      Mmrs.append({e.Index, e.BitSize / 8});
    }
  }
  return Mmrs;
}
