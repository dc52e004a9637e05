#include "views/memory/MemMapConfigDialog.h"

#include "debuginfo/DebugInfoLoader.h"
#include "debuginfo/ElfReader.h"
#include "target/Device.h"

#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

namespace {

constexpr U32 kShfAlloc = 0x2;

QString HexText(U64 v) { return QStringLiteral("0x") + QString::number(v, 16).toUpper(); }

U64 ParseHex(const QString& sText, bool* pOk) {
  QString s = sText.trimmed();
  if (s.startsWith(QLatin1String("0x"), Qt::CaseInsensitive)) {
    s = s.mid(2);
  }
  return s.toULongLong(pOk, 16);
}

}  // namespace

CMemMapConfigDialog::CMemMapConfigDialog(QWidget* pParent) : CDialog(pParent) {
  setObjectName(QStringLiteral("MemMapConfigDialog"));
  setWindowTitle(QStringLiteral("Edit Memory Regions"));
  auto* pLayout = new QVBoxLayout(this);
  m_pTable = new QTableWidget(0, 3, this);
  m_pTable->setObjectName(QStringLiteral("tableRegions"));
  m_pTable->setHorizontalHeaderLabels({QStringLiteral("Name"), QStringLiteral("Start"), QStringLiteral("Size")});
  m_pTable->horizontalHeader()->setStretchLastSection(true);
  m_pTable->verticalHeader()->hide();
  pLayout->addWidget(m_pTable);
  auto* pRow = new QHBoxLayout();
  auto* pAdd = new QPushButton(QStringLiteral("Add"), this);
  auto* pRemove = new QPushButton(QStringLiteral("Remove"), this);
  pAdd->setObjectName(QStringLiteral("buttonAdd"));
  pRemove->setObjectName(QStringLiteral("buttonRemove"));
  pRow->addWidget(pAdd);
  pRow->addWidget(pRemove);
  pRow->addStretch();
  pLayout->addLayout(pRow);
  m_pButtonBox = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Save | QDialogButtonBox::Cancel, this);
  m_pButtonBox->button(QDialogButtonBox::Save)->setText(QStringLiteral("  Save to Project  "));
  pLayout->addWidget(m_pButtonBox);
  connect(pAdd, &QPushButton::clicked, this, &CMemMapConfigDialog::OnButtonAddClicked);
  connect(pRemove, &QPushButton::clicked, this, &CMemMapConfigDialog::OnButtonRemoveClicked);
  connect(m_pButtonBox, &QDialogButtonBox::clicked, this, [this](QAbstractButton* pButton) {
    m_ClosingButton = m_pButtonBox->standardButton(pButton);
    if (m_ClosingButton == QDialogButtonBox::Cancel) {
      reject();
    } else {
      accept();
    }
  });
  resize(460, 320);
}

QList<MEM_REGION> CMemMapConfigDialog::GetRegions() const {
  QList<MEM_REGION> Regions;
  for (int r = 0; r < m_pTable->rowCount(); r++) {
    bool OkStart = false, OkSize = false;
    const U64 Start = ParseHex(m_pTable->item(r, 1) ? m_pTable->item(r, 1)->text() : QString(), &OkStart);
    const U64 Size = ParseHex(m_pTable->item(r, 2) ? m_pTable->item(r, 2)->text() : QString(), &OkSize);
    if (OkStart && OkSize && Size > 0) {
      Regions.append({Start, Size});
    }
  }
  return Regions;
}

QStringList CMemMapConfigDialog::GetRegionNames() const {
  QStringList Names;
  for (int r = 0; r < m_pTable->rowCount(); r++) {
    bool OkStart = false, OkSize = false;
    ParseHex(m_pTable->item(r, 1) ? m_pTable->item(r, 1)->text() : QString(), &OkStart);
    const U64 Size = ParseHex(m_pTable->item(r, 2) ? m_pTable->item(r, 2)->text() : QString(), &OkSize);
    if (OkStart && OkSize && Size > 0) {
      Names.append(m_pTable->item(r, 0) ? m_pTable->item(r, 0)->text() : QString());
    }
  }
  return Names;
}

void CMemMapConfigDialog::AddRegion(const QString& sName, U64 Start, U64 Size) {
  const int r = m_pTable->rowCount();
  m_pTable->insertRow(r);
  m_pTable->setItem(r, 0, new QTableWidgetItem(sName));
  m_pTable->setItem(r, 1, new QTableWidgetItem(HexText(Start)));
  m_pTable->setItem(r, 2, new QTableWidgetItem(HexText(Size)));
}

void CMemMapConfigDialog::RemoveAll() { m_pTable->setRowCount(0); }

void CMemMapConfigDialog::AddAutoRegions() {
  const CDevice* pDevice = CDevice::GetInstance();
  for (int i = 0; i < pDevice->GetNumFlashAreas(); i++) {
    AddRegion(QStringLiteral("FLASH (auto)"), pDevice->GetFlashAreas()[i].Addr, pDevice->GetFlashAreas()[i].Size);
  }
  for (int i = 0; i < pDevice->GetNumRamAreas(); i++) {
    AddRegion(QStringLiteral("RAM (auto)"), pDevice->GetRamAreas()[i].Addr, pDevice->GetRamAreas()[i].Size);
  }
}

void CMemMapConfigDialog::AddElfRegions() {
  const ELF_FILE* pFile = ELF_GetProgramFile();
  if (!pFile) {
    return;
  }
  for (U32 n = 1; n < ELF_GetNumSections(pFile); n++) {
    const U64 Size = ELF_GetSectionSize(pFile, n);
    if ((ELF_GetSectionFlags(pFile, n) & kShfAlloc) == 0 || Size == 0 || ELF_GetSectionType(pFile, n) == 0) {
      continue;
    }
    const char* sName = ELF_GetSectionName(pFile, n);
    AddRegion(QString::fromUtf8(sName ? sName : "") + QStringLiteral(" (ELF)"), ELF_GetSectionAddr(pFile, n), Size);
  }
}

void CMemMapConfigDialog::OnButtonAddClicked() { AddRegion(QStringLiteral("Region"), 0, 0x100); }

void CMemMapConfigDialog::OnButtonRemoveClicked() {
  const int r = m_pTable->currentRow();
  if (r >= 0) {
    m_pTable->removeRow(r);
  }
}
