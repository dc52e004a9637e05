#pragma once
// The register model: the tree of CPU and peripheral registers read from the
// register description files, in five columns (name, auto-update check box,
// value, address, description), and the lookups that the rest of the program
// makes (register by name, model index by name, names by probe register
// index, loaded files). Values come from the data manager's caches or from
// the selected call frame; reads are posted to the device and their results
// mark the rows current; an edited value is checked against the register's
// write constraint and written by the Target.* commands. GUI thread only.

#include "gui/TableModel.h"
#include "views/registers/RegisterItem.h"

#include <QHash>
#include <QList>
#include <QStringList>

class CModelViewWindow;

// The model's own roles: the item's kind (REG_ITEM_TYPES) and its address as
// U64 (invalid without one).
constexpr int REG_ROLE_KIND = 48;
constexpr int REG_ROLE_ADDRESS = 57;
constexpr int REG_NUM_COLUMNS = 5;

// The register value to write so that, with the side effects of the
// register's fields on writes, the bits of Mask take the value (shifted left
// by Shift) and every other bit keeps its current value Cur.
U64 REG_ComposeWriteValue(const REG_ITEM& Reg, U64 Value, U64 Mask, U32 Shift, U64 Cur);
// The bits to write into Mask so that bits with the write side effect Mwv
// (REG_MODIFIED_WRITE_VALUES) hold New afterwards, where they hold Cur now.
U64 REG_WritePattern(U64 Mask, U64 New, U64 Cur, I32 Mwv);

class CRegistersDataModel : public CTableModel {
  Q_OBJECT

public:
  explicit CRegistersDataModel(CModelViewWindow* pWindow);
  ~CRegistersDataModel() override;

  // ---- Item model ----
  QModelIndex index(int Row, int Col, const QModelIndex& Parent = QModelIndex()) const override;
  QModelIndex parent(const QModelIndex& Index) const override;
  int rowCount(const QModelIndex& Parent = QModelIndex()) const override;
  int columnCount(const QModelIndex& Parent = QModelIndex()) const override;
  bool hasChildren(const QModelIndex& Parent = QModelIndex()) const override;
  QVariant data(const QModelIndex& Index, int Role = Qt::DisplayRole) const override;
  bool setData(const QModelIndex& Index, const QVariant& Value, int Role = Qt::EditRole) override;
  QVariant headerData(int Section, Qt::Orientation Orientation, int Role = Qt::DisplayRole) const override;
  Qt::ItemFlags flags(const QModelIndex& Index) const override;

  // ---- Loading ----
  // Loads the description files: only the new ones while every loaded file
  // stays in the list, else all of them afresh.
  void SetSvdFiles(const QStringList& Files);
  void Clear() override;
  // With a name: whether that file is loaded as a CPU (device) file; with an
  // empty name: whether any such file is.
  bool HasCpuSvdFile(const QString& sFileName) const;
  bool HasPeripheralSvdFile(const QString& sFileName) const;
  const QStringList& GetSvdFiles() const { return m_Files; }
  const REG_TABLES& GetTables() const { return m_Tables; }
  // The core's register size in bits, the default size of items; set before loading.
  void SetCoreRegBits(U64 Bits) { m_Tables.CoreRegBits = Bits; }

  // ---- Lookups ----
  // By name, display name, alias, id or full name ("CPU.Core.R13"); parts in
  // parentheses are ignored.
  REG_ITEM* FindItem(const QString& sName, Qt::CaseSensitivity Case) const;
  REG_ITEM* FindRegister(const QString& sName, Qt::CaseSensitivity Case) const;
  QModelIndex GetModelIndex(const QString& sName, Qt::CaseSensitivity Case) const;
  QModelIndex IndexOf(const REG_ITEM* pItem, int Col = 0) const;
  // The name and the alias of the core register with that probe index.
  QStringList GetRegNames(U32 TriloRegIdx) const;
  QList<REG_ITEM*> GetRegisters(REG_ITEM* pItem, bool Recursive) const;
  static QString GetDisplayName(const REG_ITEM* pItem);
  static QString GetFullName(const REG_ITEM* pItem);
  // Fills the application's tooltip for the item; its title.
  QString GetTooltipText(const REG_ITEM* pItem) const;
  QString GetValueText(const REG_ITEM* pItem, const QModelIndex& Index) const;

  void SetSelectionMode(bool On) { m_IsSelectionMode = On; }
  bool IsSelectionMode() const { return m_IsSelectionMode; }
  void SetFieldDisplayFormat(U8 Format) { m_FieldDisplayFormat = Format; }
  U8 GetFieldDisplayFormat() const { return m_FieldDisplayFormat; }

  // ---- Values ----
  U64 GetItemAddress(const REG_ITEM* pItem, bool* pIsValid) const;
  // From the caches or the selected frame; never reads the target.
  U64 ReadItemValue(const REG_ITEM* pItem, bool* pIsValid) const;
  // Reads the target through the data manager's synchronous reads.
  bool ReadItemValueSync(const REG_ITEM* pItem, U64* pValue) const;
  // No task context selected and the top call frame (or none) selected.
  static bool IsLiveRegisterContext();
  void RequestItemRead(const REG_ITEM* pReg);
  void RequestGroupRead(const REG_ITEM* pGroup);
  void InvalidateItem(const QModelIndex& Index) override;
  void RefreshItem(const QModelIndex& Index);
  void ReadItem(const QModelIndex& Index) override { RefreshItem(Index); }
  // Result handlers, called by the owning window's device-event slots.
  void OnMemRead(U64 Addr, U32 Size, const U8* paData);
  void OnRegsRead(U32 Cnt, const U32* paTriloRegIdxs);
  void OnSysRegRead(const char* sReg);
  // Parses the text and writes it; false when the text was not accepted.
  bool WriteItemValue(const QModelIndex& Index, const QVariant& Text);
  // False (with a warning naming the register when it breaks a constraint) when the
  // value must not be written: the value it has already, or one that the register's
  // write constraint refuses. A field's value must also fulfil the field's own
  // constraint (pField: the edited field, null for a register edit).
  bool CheckWriteConstraint(const REG_ITEM* pReg, U64 NewValue, U64 OldValue,
                            const REG_ITEM* pField = nullptr) const;
  // Whether the value cannot be accessed now.
  bool IsInaccessible(const QModelIndex& Index) const;

private:
  static REG_ITEM* ItemOf(const QModelIndex& Index) { return static_cast<REG_ITEM*>(Index.internalPointer()); }
  const std::vector<std::unique_ptr<REG_ITEM>>& ChildrenOf(const QModelIndex& Parent) const;
  void Empty();
  void Link();
  void BuildNameIndex();
  void EnterName(const QString& sText, REG_ITEM* pItem);
  bool HasCheckBox(const REG_ITEM* pItem) const;
  int CheckState(const REG_ITEM* pItem) const;
  void SetChecked(const QModelIndex& Index, bool Checked);
  void SetCheckedTree(REG_ITEM* p, bool Checked);
  int DisplayRadix(const REG_ITEM* pItem, const QModelIndex& Index) const;
  QString FormatValue(const REG_ITEM* pItem, U64 Value, int Radix, int Digits) const;
  QString FlagText(const REG_ITEM* pReg, U64 Value) const;
  U64 ReadCoreRegValue(I32 TriloIdx, bool* pIsValid) const;
  bool WriteRegisterValue(const QModelIndex& RegIndex, const REG_ITEM* pEdited, U64 Value, U64 Mask, U32 Shift);
  void SetReadState(const QModelIndex& Index, U32 State, bool Recursive, bool Notify);
  QModelIndexList ShownRows(int Col) const;

  REG_TABLES m_Tables;
  // Lower-cased and original texts -> the first item entered under them.
  CRegNameIndex m_Names;
  QStringList m_Files;
  bool m_IsSelectionMode = false;
  U8 m_FieldDisplayFormat = 2;
};

// Register classes by parent and id.
bool REG_IsMemoryMapped(const REG_ITEM* pReg);
bool REG_IsNamedSysReg(const REG_ITEM* pReg);
bool REG_IsCoreReg(const REG_ITEM* pReg);
// The item of a model index; null for an invalid index.
REG_ITEM* REG_ItemOf(const QModelIndex& Index);
// The register of a register or field, else null.
const REG_ITEM* REG_RegisterOf(const REG_ITEM* p);
