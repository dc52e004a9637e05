#pragma once
// The register selection dialog: the CPU registers of the connected core, by
// the groups of the core's register description file, each with a check
// box. The snapshot dialog keeps one as its choice of registers. The checked
// names are kept also while the core's registers are not known yet; they are
// applied when the list is loaded. It remembers the button that last closed
// it, Save ("Save to Project") among them.

#include "base/Types.h"
#include "gui/Dialog.h"

#include <QList>
#include <QSet>
#include <QStringList>

class QDialogButtonBox;
class QTreeWidget;

struct REG_SEL_ENTRY {
  QString Name;
  QString Group;
  U32 Index;  // probe register index
  U32 BitSize;
  bool IsCpu;
};

struct MMR_SEL {
  U64 Addr;
  U32 NumBytes;
};

class CRegisterSelectionDialog : public CDialog {
  Q_OBJECT
public:
  explicit CRegisterSelectionDialog(QWidget* pParent = nullptr);

  void UncheckAll();
  // The base and floating-point CPU registers.
  void CheckDefaultRegisters();
  void SetSelectedRegisters(const QStringList& Names);
  QStringList GetSelectedRegisters();
  QList<U32> GetSelectedCpuRegs();
  QList<MMR_SEL> GetSelectedMmrs();
  int GetClosingButton() const { return m_ClosingButton; }
  // The registers of the loaded core plug-in's description file (none
  // without a plug-in); tests give their own list.
  void SetRegisterList(const QList<REG_SEL_ENTRY>& Entries);
  static QList<REG_SEL_ENTRY> ReadCpuRegisterFile(const QString& sPath);
  QTreeWidget* GetTree() const { return m_pTree; }
  QDialogButtonBox* GetButtonBox() const { return m_pButtonBox; }

protected:
  void showEvent(QShowEvent* pEvent) override;

private:
  void LoadCoreRegisters();
  void FillTree();
  void ReadTree();

  QTreeWidget* m_pTree;
  QDialogButtonBox* m_pButtonBox;
  QList<REG_SEL_ENTRY> m_Entries;
  bool m_IsLoaded = false;
  QString m_sLoadedPath;  // the description file the list came from
  bool m_WantsDefaults = false;
  QStringList m_Selected;
  int m_ClosingButton = 0;
};
