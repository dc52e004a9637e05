// The values of the register model: where a register's value comes from,
// the reads posted to the device and their results, and the writes of
// edited values through the Target.* commands.

#include "views/registers/RegistersDataModel.h"

#include "base/Log.h"
#include "base/NumberFormat.h"
#include "base/NumberParse.h"
#include "base/TextUtils.h"
#include "commands/ActionRegistry.h"
#include "expr/CallStack.h"
#include "gui/ModelViewWindow.h"
#include "gui/WindowDevice.h"
#include "target/CoreLayer.h"
#include "target/Device.h"
#include "target/DeviceDataManager.h"
#include "target/MemCache.h"
#include "target/RegCache.h"

#include <bit>
#include <cstring>

namespace {

// The most core registers one group read asks for.
constexpr U32 MAX_GROUP_READ = 999;

U32 ReadFlags() { return CDevice::GetInstance()->GetCapability(DEVICE_CAP_BMA) == 1 ? 0x12 : 0x1A; }

// Bytes of a memory-mapped register (8 for 64 bits and more).
U32 NumBytesOf(const REG_ITEM* pReg) { return pReg->Size >= 64 ? 8 : static_cast<U32>(pReg->Size / 8); }

// The value of NumBytes bytes in the target's byte order.
U64 BytesToValue(const U8* p, U32 NumBytes) {
  const bool IsBig = CDevice::GetInstance()->GetDataEndian() == 1;
  U64 v = 0;
  for (U32 i = 0; i < NumBytes; i++) {
    const U32 k = IsBig ? i : NumBytes - 1 - i;
    v = (v << 8) | p[k];
  }
  return v;
}

bool IsRegGroup(const REG_ITEM* p) { return p->Kind == RIT_CPU_GROUP || p->Kind == RIT_REG_GROUP; }

// The probe indexes that one read of the group asks for: its direct core
// registers with an index, never those whose reading has a side effect.
QList<U32> GroupReadList(const REG_ITEM* pGroup) {
  QList<U32> Out;
  for (const auto& c : pGroup->Children) {
    if (c->Kind == RIT_REGISTER && REG_IsCoreReg(c.get()) && c->Index >= 0 && c->ReadAction == RA_NONE) {
      Out.append(static_cast<U32>(c->Index));
    }
  }
  return Out;
}

int CommandId(const char* sName) { return ACTION_FindIdByCommandName(QString::fromLatin1(sName)); }

QString Hex(U64 v) { return TEXT_FormatHex(v, 0, true); }

}  // namespace

// ---- Write patterns ----

U64 REG_WritePattern(U64 Mask, U64 New, U64 Cur, I32 Mwv) {
  switch (Mwv) {
    case MWV_ONE_TO_CLEAR: return Cur & ~New & Mask;
    case MWV_ONE_TO_SET: return New & ~Cur & Mask;
    case MWV_ONE_TO_TOGGLE: return (Cur ^ New) & Mask;
    case MWV_ZERO_TO_CLEAR: return ~(Cur & ~New) & Mask;
    case MWV_ZERO_TO_SET: return ~(New & ~Cur) & Mask;
    case MWV_ZERO_TO_TOGGLE: return ~(Cur ^ New) & Mask;
    case MWV_CLEAR:
    case MWV_SET: return Cur & Mask;  // any write clears or sets these bits
    default: return New & Mask;
  }
}

U64 REG_ComposeWriteValue(const REG_ITEM& Reg, U64 Value, U64 Mask, U32 Shift, U64 Cur) {
  const U64 d = Shift >= 64 ? 0 : (Value << Shift) & Mask;
  const U64 New = (Cur & ~Mask) | d;
  U64 Out = 0;
  U64 Covered = 0;
  for (const auto& f : Reg.Children) {
    if (f->Kind == RIT_FIELD) {
      Out |= REG_WritePattern(f->Mask & ~Covered, New, Cur, f->ModifiedWriteValues);
      Covered |= f->Mask;
    }
  }
  Out |= REG_WritePattern(~Covered, New, Cur, Reg.ModifiedWriteValues);
  return Reg.Size >= 64 || Reg.Size == 0 ? Out : Out & REG_MakeMask(static_cast<U32>(Reg.Size), 0);
}

// ---- Addresses and values ----

U64 CRegistersDataModel::GetItemAddress(const REG_ITEM* pItem, bool* pIsValid) const {
  *pIsValid = false;
  if (pItem->Kind == RIT_PERIPHERAL) {
    *pIsValid = true;
    return pItem->BaseAddress;
  }
  const REG_ITEM* pReg = REG_RegisterOf(pItem);
  if (!pReg || !REG_IsMemoryMapped(pReg)) {
    return 0;
  }
  const REG_ITEM* p = pReg->pParent;
  while (p->Kind != RIT_PERIPHERAL) {
    p = p->pParent;
  }
  *pIsValid = true;
  return p->BaseAddress + pReg->AddressOffset;
}

// The CPU's own registers, unless a caller's frame is selected or the RTOS window shows a task's
// context (then frame 0 holds the task's registers).
bool CRegistersDataModel::IsLiveRegisterContext() {
  return CCallStack::GetInstance()->GetSelectedIndex() <= 0 && UNWIND_GetActiveTaskId() == 0;
}

namespace {

U64 _ReadLiveReg(U32 Idx, bool* pIsValid) {
  if (!REGCACHE_IsEnabled() || Idx >= REGCACHE_GetNumRegs()) {
    return 0;
  }
  U64* paValues = nullptr;
  U8* paStates = nullptr;
  const int State = REGCACHE_Read(1, &Idx, &paValues, &paStates);
  *pIsValid = paValues && (State == CS_VALID || State == CS_PENDING);
  return paValues ? paValues[0] : 0;
}

// Whether the frames inside the given one all came from calls: no exception frame among them, whose
// stacked registers would stand between the caller and the live ones.
bool _OnlyCallsBelow(CCallStack* pStack, int Frame) {
  for (int i = 0; i < Frame; ++i) {
    if (pStack->GetFrame(i, 0)->RulesFromPlugin) {
      return false;
    }
  }
  return true;
}

U64 _RegMask(U64 Value) {
  const U32 Len = std::min<U32>(std::max<U32>(CORE_GetStaticInfo().RegSize, 1), 8);
  return Value & REG_MakeMask(Len * 8, 0);
}

// A register of the shown task's own context (as its RTOS plug-in delivered it); false while the CPU's
// context is shown or the register is none of the task's.
bool _ReadTaskReg(I32 RegNo, U64* pValue, bool* pIsValid) {
  U64 Value = 0;
  U8 State = CS_INVALID;
  if (RegNo < 0 || DATAMGR_ReadTaskReg(static_cast<U32>(RegNo), &Value, &State) != 0) {
    return false;
  }
  *pIsValid = State == 0;
  *pValue = *pIsValid ? _RegMask(Value) : 0;
  return true;
}

// The current value of a register in the context shown: the task's while a task's context is shown,
// else the CPU's.
U64 _ReadCurrentReg(U32 Idx, I32 RegNo, bool* pIsValid) {
  U64 Value = 0;
  return _ReadTaskReg(RegNo, &Value, pIsValid) ? Value : _ReadLiveReg(Idx, pIsValid);
}

}  // namespace

U64 CRegistersDataModel::ReadCoreRegValue(I32 TriloIdx, bool* pIsValid) const {
  *pIsValid = false;
  if (TriloIdx < 0) {
    return 0;
  }
  const U32 Idx = static_cast<U32>(TriloIdx);
  if (IsLiveRegisterContext()) {
    return _ReadLiveReg(Idx, pIsValid);
  }
  if (Idx > CORE_GetStaticInfo().MaxTriloRegIndex) {
    return 0;
  }
  const I32 RegNo = CORE_GetCoreRegNo(Idx);
  CCallStack* pStack = CCallStack::GetInstance();
  const int Selected = pStack->GetSelectedIndex();
  U64 TaskValue = 0;
  if (Selected <= 0 && _ReadTaskReg(RegNo, &TaskValue, pIsValid)) {
    // The innermost frame of a task's context holds the registers the task saved, each of them: the
    // unwinder's cell of that frame keeps only those it unwinds, and its return-address register
    // holds where the frame returns to, not what the task left in it.
    return TaskValue;
  }
  const CCallFrame* pSel = pStack->GetSelectedFrame();
  const CORE_REG_SET* pSelCell = pSel ? pSel->GetCell() : nullptr;
  if (pSelCell && (RegNo < 0 || static_cast<U32>(RegNo) >= pSelCell->NumRegs) && _OnlyCallsBelow(pStack, Selected)) {
    // A register the unwinder keeps no rule for (a status or control register): no call saves it, so the
    // caller's frame shows its current value, as for any register its callees leave unchanged.
    return _ReadCurrentReg(Idx, RegNo, pIsValid);
  }
  if (RegNo >= 0 && static_cast<U32>(RegNo) == CORE_GetStaticInfo().PCRegIndex && Selected > 0 &&
      Selected < pStack->GetNumFrames()) {
    // A caller's PC as a debugger shows it: where the frame goes on, the return address of the frame it
    // called (without Thumb's mode bit), not the call instruction the call stack names the frame by.
    const CCallFrame* pCallee = pStack->GetFrame(Selected - 1, 0);
    *pIsValid = pCallee->RetAddrState == VS_KNOWN;
    const U64 Align = std::max<U32>(CORE_GetInstAlign(), 1);
    return *pIsValid ? pCallee->RetAddr & ~(Align - 1) : 0;
  }
  const CCallFrame* pFrame = pStack->GetSelectedFrame();
  const CORE_REG_SET* pCell = (pFrame && RegNo >= 0) ? pFrame->GetCell() : nullptr;
  if (!pCell || static_cast<U32>(RegNo) >= pCell->NumRegs || !pCell->paValues || !pCell->paStates) {
    return 0;
  }
  *pIsValid = pCell->paStates[RegNo] == 0;
  return _RegMask(pCell->paValues[RegNo]);
}

U64 CRegistersDataModel::ReadItemValue(const REG_ITEM* pItem, bool* pIsValid) const {
  *pIsValid = false;
  const REG_ITEM* pReg = REG_RegisterOf(pItem);
  if (!pReg) {
    return 0;
  }
  U64 v = 0;
  if (REG_IsMemoryMapped(pReg)) {
    bool HasAddr = false;
    const U64 Addr = GetItemAddress(pReg, &HasAddr);
    const U32 n = NumBytesOf(pReg);
    U8 aData[8] = {};
    if (!HasAddr || n == 0) {
      return 0;
    }
    const int State = MEMCACHE_Read(nullptr, Addr, n, aData, nullptr);
    if (State != CS_VALID && State != CS_PENDING) {
      return 0;
    }
    v = BytesToValue(aData, n);
  } else if (!pReg->Id().isEmpty()) {
    if (REGCACHE_ReadNamed(pReg->Id().toUtf8().constData(), &v) != CS_VALID) {
      return 0;
    }
  } else {
    bool IsValid = false;
    v = ReadCoreRegValue(pReg->Index, &IsValid);
    if (!IsValid) {
      return 0;
    }
  }
  *pIsValid = true;
  return pItem == pReg ? v : (v & pItem->Mask) >> pItem->BitOffset;
}

bool CRegistersDataModel::ReadItemValueSync(const REG_ITEM* pItem, U64* pValue) const {
  const REG_ITEM* pReg = REG_RegisterOf(pItem);
  if (!pReg || pReg->ReadAction != RA_NONE) {
    return false;
  }
  CDeviceDataManager* pData = CDeviceDataManager::GetInstance();
  if (REG_IsMemoryMapped(pReg)) {
    bool HasAddr = false;
    const U64 Addr = GetItemAddress(pReg, &HasAddr);
    const U32 n = NumBytesOf(pReg);
    U8 aData[8] = {};
    U8 aStatus[8] = {};
    if (!HasAddr || n == 0 || pData->ReadMem(Addr, nullptr, n, 0, AW_ANY, ReadFlags(), aData, aStatus) <= 0) {
      return false;
    }
    *pValue = BytesToValue(aData, n);
    return true;
  }
  if (!pReg->Id().isEmpty()) {
    return pData->ReadSysReg(pReg->Id().toUtf8().constData(), pValue) == 0;
  }
  if (pReg->Index < 0) {
    return false;
  }
  const U32 Idx = static_cast<U32>(pReg->Index);
  U8 Status = 1;
  return pData->ReadRegs(&Idx, pValue, &Status) == 0;
}

// ---- Reads ----

void CRegistersDataModel::RequestItemRead(const REG_ITEM* pReg) {
  if (pReg->Kind != RIT_REGISTER || pReg->ReadAction != RA_NONE) {
    return;
  }
  CDeviceDataManager* pData = CDeviceDataManager::GetInstance();
  if (REG_IsMemoryMapped(pReg)) {
    bool HasAddr = false;
    const U64 Addr = GetItemAddress(pReg, &HasAddr);
    if (HasAddr && NumBytesOf(pReg) > 0) {
      pData->ReadMemAsync(GetWindow(), Addr, NumBytesOf(pReg), nullptr, 0, AW_ANY, ReadFlags());
    }
  } else if (!pReg->Id().isEmpty()) {
    pData->ReadSysRegAsync(GetWindow(), pReg->Id().toUtf8().constData());
  } else if (pReg->pParent) {
    RequestGroupRead(pReg->pParent);
  }
}

void CRegistersDataModel::RequestGroupRead(const REG_ITEM* pGroup) {
  const IWindowDevice& Dev = WINDOW_GetDevice();
  if ((Dev.IsConnected() && !Dev.IsHalted()) || !IsLiveRegisterContext() || !IsRegGroup(pGroup)) {
    return;
  }
  const QList<U32> List = GroupReadList(pGroup);
  if (List.isEmpty() || static_cast<U32>(List.size()) > MAX_GROUP_READ) {
    return;
  }
  U32* paIdx = CDeviceDataManager::GetRegRequestList();
  std::copy(List.begin(), List.end(), paIdx);
  CDeviceDataManager::GetInstance()->ReadRegsAsync(GetWindow(), static_cast<U32>(List.size()));
}

// Sets the value state of the item (and of everything beneath it), with
// dataChanged for each item whose state changes when Notify is set.
void CRegistersDataModel::SetReadState(const QModelIndex& Index, U32 State, bool Recursive, bool Notify) {
  if (!Index.isValid()) {
    return;
  }
  const QModelIndex i = Index.siblingAtColumn(0);
  if (data(i, ITEM_ROLE_READ_STATE).toUInt() != State) {
    CTableModel::setData(i, State, ITEM_ROLE_READ_STATE);
    if (Notify) {
      NotifyDataChanged(i, i);
    }
  } else if (Notify && State == 1) {
    NotifyDataChanged(i, i);
  }
  if (Recursive) {
    for (const auto& c : ItemOf(i)->Children) {
      SetReadState(IndexOf(c.get()), State, true, Notify);
    }
  }
}

void CRegistersDataModel::InvalidateItem(const QModelIndex& Index) {
  if (!Index.isValid() || !WINDOW_GetDevice().IsConnected()) {
    return;
  }
  const REG_ITEM* pReg = REG_RegisterOf(ItemOf(Index));
  if (!pReg) {
    return;
  }
  if (REG_IsCoreReg(pReg) && pReg->Index >= 0 && REGCACHE_IsEnabled() &&
      static_cast<U32>(pReg->Index) < REGCACHE_GetNumRegs()) {
    REGCACHE_SetState(static_cast<U32>(pReg->Index), CS_INVALID);
  }
  const QModelIndex RegIndex = IndexOf(pReg);
  CTableModel::setData(RegIndex, 0u, ITEM_ROLE_READ_STATE);
  NotifyDataChanged(RegIndex, RegIndex);
}

void CRegistersDataModel::RefreshItem(const QModelIndex& Index) {
  const REG_ITEM* pReg = Index.isValid() ? REG_RegisterOf(ItemOf(Index)) : nullptr;
  // A caller's frame or another task's context holds its core registers already: the
  // row is current without a read of the target.
  const bool IsAtHand = pReg && REG_IsCoreReg(pReg) && !IsLiveRegisterContext();
  if (WINDOW_GetDevice().IsConnected() && pReg && pReg->ReadAction == RA_NONE && !IsAtHand) {
    if (REG_IsCoreReg(pReg) && pReg->pParent) {
      SetReadState(IndexOf(pReg->pParent), 2, true, false);
    } else {
      SetReadState(IndexOf(pReg), 2, false, true);
    }
    RequestItemRead(pReg);
    return;
  }
  // Nothing to read (a register whose reading has a side effect is only shown).
  SetReadState(Index, 1, false, true);
}

QModelIndexList CRegistersDataModel::ShownRows(int Col) const {
  if (GetWindow()) {
    return GetWindow()->GetViewportItems(Col);
  }
  QModelIndexList Out;
  std::function<void(const REG_ITEM*)> Walk = [&](const REG_ITEM* p) {
    Out << IndexOf(p, Col);
    for (const auto& c : p->Children) {
      Walk(c.get());
    }
  };
  for (const auto& p : m_Tables.TopItems) {
    Walk(p.get());
  }
  return Out;
}

void CRegistersDataModel::OnMemRead(U64 Addr, U32 Size, const U8* paData) {
  if (!paData || (Size != 1 && Size != 2 && Size != 4 && Size != 8)) {
    return;
  }
  for (const QModelIndex& Row : ShownRows(0)) {
    if (!Row.isValid() || Row.model() != this) {
      continue;
    }
    const REG_ITEM* pReg = REG_RegisterOf(ItemOf(Row));
    bool HasAddr = false;
    if (!pReg || GetItemAddress(pReg, &HasAddr) != Addr || !HasAddr) {
      continue;
    }
    const QModelIndex RegIndex = IndexOf(pReg);
    SetReadState(RegIndex, 1, false, true);
    if (GetWindow() && GetWindow()->IsItemExpanded(GetWindow()->MapFromSource(RegIndex))) {
      for (const auto& c : pReg->Children) {
        SetReadState(IndexOf(c.get()), 1, false, true);
      }
    }
  }
}

void CRegistersDataModel::OnRegsRead(U32 Cnt, const U32* paTriloRegIdxs) {
  if (!paTriloRegIdxs || Cnt == 0) {
    return;
  }
  const bool IsLive = IsLiveRegisterContext();
  QList<const REG_ITEM*> aDone;
  for (const QModelIndex& Row : ShownRows(2)) {
    if (!Row.isValid() || Row.model() != this) {
      continue;
    }
    if (!IsLive) {
      SetReadState(Row, 1, false, true);
      continue;
    }
    // A register row stands for the group that was read for it: the group's own row may
    // lie above the view, scrolled out.
    const REG_ITEM* p = ItemOf(Row);
    while (p && !IsRegGroup(p)) {
      p = p->Kind == RIT_REGISTER || p->Kind == RIT_FIELD ? p->pParent : nullptr;
    }
    if (!p || aDone.contains(p)) {
      continue;
    }
    aDone.append(p);
    const QList<U32> List = GroupReadList(p);
    if (static_cast<U32>(List.size()) == Cnt && List.first() == paTriloRegIdxs[0]) {
      SetReadState(IndexOf(p), 1, true, true);
    }
  }
}

void CRegistersDataModel::OnSysRegRead(const char* sReg) {
  if (!sReg) {
    return;
  }
  const QString sName = QString::fromUtf8(sReg);
  for (const QModelIndex& Row : ShownRows(2)) {
    if (Row.isValid() && Row.model() == this && ItemOf(Row)->Kind == RIT_REGISTER && ItemOf(Row)->Id() == sName) {
      SetReadState(Row, 1, true, true);
    }
  }
}

// ---- Accessibility ----

bool CRegistersDataModel::IsInaccessible(const QModelIndex& Index) const {
  if (!Index.isValid()) {
    return true;
  }
  const REG_ITEM* p = ItemOf(Index);
  if (WINDOW_GetDevice().IsConnected()) {
    if (Index.column() == 1) {
      return p->Kind == RIT_FIELD;
    }
    for (const REG_ITEM* q = p; q; q = q->pParent) {
      if (q->Kind == RIT_PERIPH_ROOT || q->Kind == RIT_PERIPHERAL) {
        if (CDevice::GetInstance()->HasBMACapability()) {
          return false;
        }
        break;
      }
    }
    return (CTableModel::flags(Index) & ITEM_FLAGS_DIMMED) == ITEM_FLAGS_DIMMED;
  }
  if (p->Kind == RIT_REGISTER) {
    bool IsValid = false;
    ReadItemValue(p, &IsValid);
    return !IsValid;
  }
  for (const auto& c : p->Children) {
    if (!IsInaccessible(IndexOf(c.get(), Index.column()))) {
      return false;
    }
  }
  return true;
}

// ---- Writes ----

namespace {

bool IsWritable(const REG_WRITE_CONSTRAINT& w, U64 Value) {
  return !w.WriteAsRead && w.Minimum <= Value && Value <= w.Maximum;
}

}  // namespace

bool CRegistersDataModel::CheckWriteConstraint(const REG_ITEM* pReg, U64 NewValue, U64 OldValue,
                                               const REG_ITEM* pField) const {
  if (NewValue == OldValue) {
    return false;
  }
  if (IsWritable(pReg->WriteConstraint, NewValue) && (!pField || IsWritable(pField->WriteConstraint, NewValue))) {
    return true;
  }
  LogWarning(QStringLiteral("Cannot write register ") + TEXT_Quote(pReg->Name) + QStringLiteral(": value ") +
             TEXT_FormatHex(NewValue) + QStringLiteral(" does not fulfill write constraint."));
  return false;
}

bool CRegistersDataModel::WriteItemValue(const QModelIndex& Index, const QVariant& Text) {
  if (!Index.isValid()) {
    return false;
  }
  const REG_ITEM* p = ItemOf(Index);
  const REG_ITEM* pReg = REG_RegisterOf(p);
  if (!pReg) {
    return false;
  }
  const int Radix = DisplayRadix(p, Index.siblingAtColumn(0));
  QString s = Text.toString();
  s.remove(QLatin1Char(' '));
  for (const char* sPart : {"[0.]", "[1.]", "[.]"}) {
    s.remove(QLatin1String(sPart));
  }
  bool Ok = false;
  U64 Value = 0;
  if (p->Kind == RIT_REGISTER && p->BaseType == BT_FLOAT && Radix == 10) {
    const float f = s.toFloat(&Ok);
    Value = std::bit_cast<U32>(f);
  } else if (p->Kind == RIT_REGISTER && p->BaseType == BT_DOUBLE && Radix == 10) {
    const double d = s.toDouble(&Ok);
    Value = std::bit_cast<U64>(d);
  } else {
    Value = static_cast<U64>(TEXT_ParseInteger(s, Radix, &Ok));
  }
  if (!Ok) {
    return false;
  }
  if (p->Kind == RIT_FIELD) {
    WriteRegisterValue(IndexOf(pReg), p, Value, p->Mask, p->BitOffset);
  } else {
    WriteRegisterValue(IndexOf(pReg), p, Value, ~0ull, 0);
  }
  return true;
}

// The register's write constraint applies to the value of a register edit and of a
// field edit alike; a field edit also meets the field's own.
bool CRegistersDataModel::WriteRegisterValue(const QModelIndex& RegIndex, const REG_ITEM* pEdited, U64 Value,
                                             U64 Mask, U32 Shift) {
  const REG_ITEM* pReg = RegIndex.isValid() ? ItemOf(RegIndex) : nullptr;
  if (!pReg || pReg->Kind != RIT_REGISTER) {
    return false;
  }
  bool IsValid = false;
  U64 Cur = ReadItemValue(pReg, &IsValid);
  if (!IsValid) {
    Cur = 0;
  }
  const U64 Old = Shift >= 64 ? 0 : (Cur & Mask) >> Shift;
  if (!CheckWriteConstraint(pReg, Value, Old, pEdited != pReg ? pEdited : nullptr)) {
    return false;
  }
  const U64 New = REG_ComposeWriteValue(*pReg, Value, Mask, Shift, Cur);
  const U32 NumBytes = NumBytesOf(pReg);
  const bool IsMemoryMapped = REG_IsMemoryMapped(pReg);
  if (IsMemoryMapped && NumBytes != 1 && NumBytes != 2 && NumBytes != 4 && NumBytes != 8) {
    LogWarning(QStringLiteral("Cannot write register ") + TEXT_Quote(pReg->Name) +
               QStringLiteral(": a register of %1 bits cannot be written.").arg(pReg->Size));
    return false;
  }
  if (pReg->pParent) {
    SetReadState(IndexOf(pReg->pParent), 2, true, true);
  }
  if (IsMemoryMapped) {
    bool HasAddr = false;
    const U64 Addr = GetItemAddress(pReg, &HasAddr);
    const char* sCommand = NumBytes == 8   ? "Target.WriteU64"
                           : NumBytes == 4 ? "Target.WriteU32"
                           : NumBytes == 2 ? "Target.WriteU16"
                                           : "Target.WriteU8";
    const int Id = CommandId(sCommand);
    ACTION_SetArgValues(Id, Hex(Addr), Hex(New));
    return ACTION_Trigger(Id) == 0;
  }
  const int Id = CommandId("Target.SetReg");
  if (!pReg->Id().isEmpty()) {
    ACTION_SetArgValues(Id, pReg->Id(), Hex(New));
    return ACTION_Perform(Id) == 0;
  }
  // A name such as "R13 (SP)" is written under its first part.
  ACTION_SetArgValues(Id, TEXT_RemoveDelimited(pReg->Name, QStringLiteral("()")).trimmed(), Hex(New));
  return ACTION_Trigger(Id) == 0;
}
