#pragma once
// The nodes of the register tree (CPU registers from the core's register set
// file, peripheral registers from device description files) and the tables
// that the description reader fills: items by kind and name, the top items,
// the files read and the core registers by probe register index.

#include "base/Types.h"
#include "target/DeviceTypes.h"  // AT_READ_ONLY, AT_WRITE_ONLY, AT_READ_WRITE

#include <QHash>
#include <QList>
#include <QMap>
#include <QMultiHash>
#include <QString>
#include <memory>
#include <vector>

enum REG_ITEM_TYPES : I32 {
  RIT_CPU_ROOT = 1,
  RIT_CPU_GROUP = 2,
  RIT_REG_GROUP = 3,
  RIT_REGISTER = 5,
  RIT_FIELD = 6,
  RIT_PERIPH_ROOT = 7,
  RIT_PERIPH_GROUP = 8,
  RIT_PERIPHERAL = 9,
  RIT_DEVICE = 11,
};

enum REG_READ_ACTIONS : I32 { RA_NONE = 0, RA_SET = 1, RA_CLEAR = 2, RA_MODIFY = 3, RA_MODIFY_EXTERNAL = 4 };

enum REG_MODIFIED_WRITE_VALUES : I32 {
  MWV_MODIFY = 0,
  MWV_ONE_TO_CLEAR = 1,
  MWV_ONE_TO_SET = 2,
  MWV_ONE_TO_TOGGLE = 3,
  MWV_ZERO_TO_CLEAR = 4,
  MWV_ZERO_TO_SET = 5,
  MWV_ZERO_TO_TOGGLE = 6,
  MWV_CLEAR = 7,
  MWV_SET = 8,
};

struct REG_WRITE_CONSTRAINT {
  U8 WriteAsRead = 0;
  U8 UseEnumeratedValues = 0;
  U64 Minimum = 0;
  U64 Maximum = ~0ull;
};

struct REG_ENUM_VALUE {
  QString Name;
  QString Description;
};

// The base type code of "long ulong", the unsigned 64-bit type.
constexpr I32 REG_DEFAULT_BASE_TYPE = 10;

// The names only some items have (registers, and a peripheral's group name): apart,
// so that the many items without them (fields above all) stay small.
struct REG_NAMES {
  QString GroupName;
  QString DisplayName;
  QString AliasName;
  QString Id;
};

// One node of the register tree. Every kind has the common fields; the
// container fields serve containers and registers, the register fields
// registers and the field fields bit fields.
struct REG_ITEM {
  REG_ITEM() = default;
  REG_ITEM(const REG_ITEM&) = delete;
  REG_ITEM& operator=(const REG_ITEM&) = delete;
  // A device file makes hundreds of thousands of items: they come from a
  // pool of large chunks (few page faults), not one by one from the heap.
  static void* operator new(size_t Size);
  static void operator delete(void* p, size_t Size) noexcept;

  // (The members stand in order of size, so that the item has no gaps.)
  QString Name;
  QString Description;
  REG_ITEM* pParent = nullptr;
  std::vector<std::unique_ptr<REG_ITEM>> Children;
  I32 Kind = 0;
  I32 BaseType = REG_DEFAULT_BASE_TYPE;
  I32 Access = AT_READ_WRITE;
  I32 NumRegisters = 0;
  U16 Row = 0;
  U8 IsCpuModeItem = 0;  // containers and registers
  U8 BitWidth = 0;       // fields
  U8 BitOffset = 0;      // fields
  // Containers and registers.
  U64 Size = 0;  // bits
  // Peripherals.
  U64 BaseAddress = 0;
  // Registers.
  U64 AddressOffset = 0;
  U64 FieldMask = ~0ull;
  I32 Index = -1;
  U8 FieldWidth = 0;
  U8 FieldLowBit = 0;
  U8 AutoUpdate = 0;
  U8 Selected = 0;
  // Registers and fields.
  REG_WRITE_CONSTRAINT WriteConstraint;
  I32 ModifiedWriteValues = MWV_MODIFY;
  I32 ReadAction = RA_NONE;
  // Fields.
  U64 Mask = 0;
  QMap<U64, REG_ENUM_VALUE> EnumValues;  // implicitly shared between copies
  // Peripherals and registers: the names of REG_NAMES, none where null.
  std::unique_ptr<REG_NAMES> pNames;

  const QString& GroupName() const { return pNames ? pNames->GroupName : NoName(); }
  const QString& DisplayName() const { return pNames ? pNames->DisplayName : NoName(); }
  const QString& AliasName() const { return pNames ? pNames->AliasName : NoName(); }
  const QString& Id() const { return pNames ? pNames->Id : NoName(); }
  // The names to change, made when the item has none.
  REG_NAMES& Names() {
    if (!pNames) {
      pNames = std::make_unique<REG_NAMES>();
    }
    return *pNames;
  }

private:
  static const QString& NoName();
};

// A deep copy: the children are copied, the parent is cleared.
std::unique_ptr<REG_ITEM> REG_CopyItem(const REG_ITEM& Item);
// The default write constraint of a register or field of Bits bits (0: the
// core's register size).
REG_WRITE_CONSTRAINT REG_DefaultConstraint(U64 Bits, U64 CoreRegBits);
// All ones shifted right by (64 - Width) and left by Shift; a width of 0 or
// 64 and more covers all 64 bits before the shift.
U64 REG_MakeMask(U32 Width, U32 Shift);

// The tables of one register tree.
struct REG_TABLES {
  // Per kind, name -> item; a lookup by name finds the one entered last.
  QHash<I32, QMultiHash<QString, REG_ITEM*>> Items;
  // The top items, "CPU" first, then "Peripherals".
  std::vector<std::unique_ptr<REG_ITEM>> TopItems;
  // Device items live only in the item table; they are owned here.
  std::vector<std::unique_ptr<REG_ITEM>> Devices;
  // Lower-cased path of each file read -> 0 for a CPU register set file,
  // 1 for a device file.
  QHash<QString, int> Files;
  // Probe register index -> the core register items with that index.
  QMultiHash<I32, REG_ITEM*> CoreRegs;
  // The core's register size in bits (the default size of items).
  U64 CoreRegBits = 32;
  // The number of items made so far; reading stops adding at a limit.
  U64 NumItems = 0;

  REG_ITEM* Find(I32 Kind, const QString& sName) const;
  // Adds an entry beside those of the same name.
  void Enter(REG_ITEM* pItem);
  // Replaces the newest entry of the same name (or adds one).
  void EnterReplacing(REG_ITEM* pItem);
  // Removes the item and its subtree from the item table and the core
  // register index (before the items are destroyed).
  void Forget(const REG_ITEM* pItem);
  void Clear();
};

// Names -> items, where the first item entered under a name keeps it: one flat
// table sized once for the names expected and the names' characters kept end to
// end, so that a few hundred thousand names cost no allocation each. Lookups
// compare whole names.
class CRegNameIndex {
public:
  // Empties the index and makes room for about NumNames names of NumChars characters.
  void Reset(size_t NumNames, size_t NumChars = 0);
  // Enters the name unless it is in the index already.
  void Enter(QStringView sName, REG_ITEM* pItem);
  REG_ITEM* Find(QStringView sName) const;

private:
  struct ENTRY {
    size_t Offset;  // of the name in m_Chars
    REG_ITEM* pItem;
    U32 Length;
    U32 Hash;
  };
  static U32 Hash(QStringView sName);
  // The slot holding the name, or the empty slot where it would go.
  size_t SlotOf(QStringView sName, U32 Hash) const;
  void Grow();

  std::vector<char16_t> m_Chars;
  std::vector<ENTRY> m_Entries;
  std::vector<U32> m_Slots;  // entry number + 1; 0 for an empty slot
};
