/*
 * Allocates, copies and indexes the nodes of the register tree. Nodes of the exact item size come
 * from one shared pool, deep copies included. The tables keep plain pointers to nodes that
 * unique_ptrs own elsewhere, so a node has to leave them through Forget before it is destroyed.
 * The name index borrows its nodes too; its slots refer to entries by number and the entries to
 * their characters by offset, so the arrays can be reallocated without breaking either.
 */
#include "views/registers/RegisterItem.h"

#include "base/BlockPool.h"

#include <QHashFunctions>
#include <algorithm>

namespace {

CBlockPool& ItemPool() {
  // Never destroyed: items that static objects hold are freed after any
  // static pool would be.
  static CBlockPool* s_pPool = new CBlockPool(sizeof(REG_ITEM));
  return *s_pPool;
}

}  // namespace

// Allocation and release choose between pool and heap by the same size test; the two must stay in
// step, or a block would go back to the wrong place.
void* REG_ITEM::operator new(size_t Size) {
  return Size == sizeof(REG_ITEM) ? ItemPool().Allocate() : ::operator new(Size);
}

void REG_ITEM::operator delete(void* p, size_t Size) noexcept {
  if (Size == sizeof(REG_ITEM)) {
    ItemPool().Free(p);
  } else {
    ::operator delete(p);
  }
}

// Copying is deleted for the type, so each field is copied by hand here, and a new field must be
// added too. The top copy's pParent stays null.
std::unique_ptr<REG_ITEM> REG_CopyItem(const REG_ITEM& Item) {
  auto pCopy = std::make_unique<REG_ITEM>();
  REG_ITEM& c = *pCopy;
  c.Kind = Item.Kind;
  c.Name = Item.Name;
  c.Description = Item.Description;
  c.BaseType = Item.BaseType;
  c.Access = Item.Access;
  c.Row = Item.Row;
  c.NumRegisters = Item.NumRegisters;
  c.Size = Item.Size;
  c.IsCpuModeItem = Item.IsCpuModeItem;
  c.BaseAddress = Item.BaseAddress;
  if (Item.pNames) {
    c.pNames = std::make_unique<REG_NAMES>(*Item.pNames);
  }
  c.AddressOffset = Item.AddressOffset;
  c.Index = Item.Index;
  c.FieldMask = Item.FieldMask;
  c.FieldWidth = Item.FieldWidth;
  c.FieldLowBit = Item.FieldLowBit;
  c.AutoUpdate = Item.AutoUpdate;
  c.Selected = Item.Selected;
  c.WriteConstraint = Item.WriteConstraint;
  c.ModifiedWriteValues = Item.ModifiedWriteValues;
  c.ReadAction = Item.ReadAction;
  c.Mask = Item.Mask;
  c.BitWidth = Item.BitWidth;
  c.BitOffset = Item.BitOffset;
  c.EnumValues = Item.EnumValues;
  c.Children.reserve(Item.Children.size());
  for (const auto& pChild : Item.Children) {
    c.Children.push_back(REG_CopyItem(*pChild));
    c.Children.back()->pParent = pCopy.get();
  }
  return pCopy;
}

const QString& REG_ITEM::NoName() {
  static const QString s_sNone;
  return s_sNone;
}

// A size of 0 with a 32-bit core gives 0xFFFFFFFF; a width not listed, such as 12, gets the full
// 64-bit maximum.
REG_WRITE_CONSTRAINT REG_DefaultConstraint(U64 Bits, U64 CoreRegBits) {
  REG_WRITE_CONSTRAINT w;
  switch (Bits == 0 ? CoreRegBits : Bits) {
    case 8:
      w.Maximum = 0xFF;
      break;
    case 16:
      w.Maximum = 0xFFFF;
      break;
    case 32:
      w.Maximum = 0xFFFFFFFF;
      break;
    default:
      w.Maximum = ~0ull;
  }
  return w;
}

// Width 4 and Shift 8 give 0xF, then 0xF00. Shifting a U64 by 64 or more is undefined, hence both
// range tests.
U64 REG_MakeMask(U32 Width, U32 Shift) {
  const U64 Ones = (Width == 0 || Width >= 64) ? ~0ull : (~0ull >> (64 - Width));
  return Shift >= 64 ? 0 : Ones << Shift;
}

REG_ITEM* REG_TABLES::Find(I32 Kind, const QString& sName) const {
  const auto it = Items.constFind(Kind);
  return it == Items.constEnd() ? nullptr : it->value(sName, nullptr);
}

void REG_TABLES::Enter(REG_ITEM* pItem) { Items[pItem->Kind].insert(pItem->Name, pItem); }

void REG_TABLES::EnterReplacing(REG_ITEM* pItem) { Items[pItem->Kind].replace(pItem->Name, pItem); }

// Removes only the pairs with this very pointer, so namesakes stay. Kind, name and index must
// still be those it was entered with.
void REG_TABLES::Forget(const REG_ITEM* pItem) {
  auto it = Items.find(pItem->Kind);
  if (it != Items.end()) {
    it->remove(pItem->Name, const_cast<REG_ITEM*>(pItem));
  }
  if (pItem->Kind == RIT_REGISTER) {
    CoreRegs.remove(pItem->Index, const_cast<REG_ITEM*>(pItem));
  }
  for (const auto& pChild : pItem->Children) {
    Forget(pChild.get());
  }
}

// The borrowed pointers go before their owners. CoreRegBits is kept.
void REG_TABLES::Clear() {
  Items.clear();
  CoreRegs.clear();
  Files.clear();
  TopItems.clear();
  Devices.clear();
  NumItems = 0;
}

void CRegNameIndex::Reset(size_t NumNames, size_t NumChars) {
  m_Chars = {};
  m_Chars.reserve(NumChars);
  m_Entries = {};
  m_Entries.reserve(NumNames);
  // At most half full, a power of two.
  size_t NumSlots = 16;
  // 100 names give 256 slots. SlotOf needs the power of two for its mask.
  while (NumSlots < 2 * NumNames) {
    NumSlots *= 2;
  }
  m_Slots.assign(NumSlots, 0);
}

U32 CRegNameIndex::Hash(QStringView sName) {
  return static_cast<U32>(qHash(sName, QHashSeed::globalSeed()));
}

// Probes linearly from the hash. The loop ends because at least half the slots are empty; the
// table must not have size 0.
size_t CRegNameIndex::SlotOf(QStringView sName, U32 Hash) const {
  const size_t Mask = m_Slots.size() - 1;
  for (size_t i = Hash & Mask;; i = (i + 1) & Mask) {
    const U32 n = m_Slots[i];
    if (n == 0) {
      return i;
    }
    const ENTRY& e = m_Entries[n - 1];
    if (e.Hash == Hash && e.Length == static_cast<size_t>(sName.size()) &&
        std::equal(sName.utf16(), sName.utf16() + sName.size(), m_Chars.data() + e.Offset)) {
      return i;
    }
  }
}

// Places entries by their stored hashes; names need no comparing, as they are distinct.
void CRegNameIndex::Grow() {
  std::vector<U32> Slots(std::max<size_t>(16, 2 * m_Slots.size()), 0);
  const size_t Mask = Slots.size() - 1;
  for (size_t n = 0; n < m_Entries.size(); n++) {
    size_t i = m_Entries[n].Hash & Mask;
    while (Slots[i] != 0) {
      i = (i + 1) & Mask;
    }
    Slots[i] = static_cast<U32>(n + 1);
  }
  m_Slots = std::move(Slots);
}

void CRegNameIndex::Enter(QStringView sName, REG_ITEM* pItem) {
  if (static_cast<U64>(sName.size()) > 0xFFFFFFFFull || m_Entries.size() >= 0x7FFFFFFFu) {
    return;
  }
  // 16 slots take 8 names; the ninth doubles them. This precedes SlotOf because growing moves the
  // slots.
  if (2 * (m_Entries.size() + 1) > m_Slots.size()) {
    Grow();
  }
  const U32 h = Hash(sName);
  const size_t i = SlotOf(sName, h);
  if (m_Slots[i] != 0) {
    return;
  }
  m_Entries.push_back({m_Chars.size(), pItem, static_cast<U32>(sName.size()), h});
  m_Chars.insert(m_Chars.end(), sName.utf16(), sName.utf16() + sName.size());
  m_Slots[i] = static_cast<U32>(m_Entries.size());
}

REG_ITEM* CRegNameIndex::Find(QStringView sName) const {
  if (m_Slots.empty()) {
    return nullptr;
  }
  const U32 n = m_Slots[SlotOf(sName, Hash(sName))];
  return n == 0 ? nullptr : m_Entries[n - 1].pItem;
}
