#include "views/registers/RegisterItem.h"

#include "base/BlockPool.h"

namespace {

CBlockPool& ItemPool() {
  // Never destroyed: items that static objects hold are freed after any
  // static pool would be.
  static CBlockPool* s_pPool = new CBlockPool(sizeof(REG_ITEM));
  return *s_pPool;
}

}  // namespace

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
  c.GroupName = Item.GroupName;
  c.BaseAddress = Item.BaseAddress;
  c.DisplayName = Item.DisplayName;
  c.AliasName = Item.AliasName;
  c.Id = Item.Id;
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

void REG_TABLES::Clear() {
  Items.clear();
  CoreRegs.clear();
  Files.clear();
  TopItems.clear();
  Devices.clear();
  NumItems = 0;
}
