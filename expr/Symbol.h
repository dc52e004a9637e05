#pragma once
// The value object of one data item: a variable, function, member, array
// element, pointer target or expression result. It joins the item's symbol
// handle (or a name with a C type and a data location), its C type, where it
// lives on the target (evaluated in a call frame), the bytes last read for it
// and its children, which are made on demand from the debug information.

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <map>
#include <memory>

#include "base/NumberFormat.h"
#include "base/Types.h"
#include "debuginfo/ElfTypes.h"
#include "expr/CTypeDesc.h"
#include "expr/ExprTokens.h"

class CCallFrame;

// Kinds of location pieces that the value object makes or tests.
enum SYM_LOC_KINDS : U32 {
  SYM_LOC_VALUE = 1,
  SYM_LOC_MEMORY = 2,
  SYM_LOC_MEMORY_OFFSET = 3,
  SYM_LOC_REGISTER = 4,
  SYM_LOC_REGISTER_OFFSET = 5,
  SYM_LOC_INDIRECT = 6,
  SYM_LOC_PARENT_VALUE = 13,
  SYM_LOC_PARENT_LOC = 14,
};

// The root flag in the user data: an object carrying it has no parent.
constexpr int SYM_ROOT_FLAG = 0x400;

class CSymbol {
public:
  CSymbol();
  CSymbol(ELF_SYM_HANDLE H, U64 PC = ~0ull, int Index = 0, const CSymbol* pParentSym = nullptr);
  CSymbol(const QString& sName, const CTypeInfo& Type, const ELF_SYM_LOC& Loc);
  CSymbol(const CSymbol& Other);
  CSymbol& operator=(const CSymbol& Other);
  ~CSymbol();

  // A symbol of the global scope made in two steps, for long lists of which only a
  // few rows are ever looked at: first its handle, name and data location (what
  // tells rows apart); Complete() then makes it what CSymbol(H, ~0ull, Index)
  // makes, keeping its identifier and index.
  static std::unique_ptr<CSymbol> MakePending(ELF_SYM_HANDLE H, int Index);
  // Makes a symbol made by the default constructor pending, as MakePending does.
  void SetPending(ELF_SYM_HANDLE H, int Index);
  bool IsPending() const { return PendingHandle != 0; }
  void Complete();

  // Relations and flags
  bool IsValid() const { return !Name.isEmpty() || !TypeInfo.GetText().isEmpty(); }
  bool IsMember() const;
  bool CanBeWatched() const;
  bool IsUnderPointer() const;
  const CSymbol* GetParent() const;
  const CSymbol* GetRoot() const;
  bool IsLocal() const;
  void MarkAsRoot();
  bool IsRoot() const { return (UserData.toInt() & SYM_ROOT_FLAG) != 0; }
  QVariant GetUserData() const { return UserData; }
  void SetUserData(const QVariant& v) { UserData = v; }
  void SetParent(const CSymbol& Parent);
  void SetName(const QString& sName);
  CTypeInfo GetTypeInfo() const { return TypeInfo; }

  // Children
  const CSymbol& GetChild(int N);
  const CSymbol& FindMember(const QString& sPath);
  const CSymbol& FindDescendant(U64 Id);
  int GetNumChildren() const { return NumMembers + NumBases; }

  // Names
  QString GetName() const;
  U32 GetAnonymousIndex() const;
  QString GetExpression();
  QString BuildExpression(int Depth) const;

  // Locations and addresses
  int GetFrameIndex() const;
  ELF_SYM_LOC GetDataLoc() const;
  ELF_SYM_LOC EvalLocInFrame(const CCallFrame& Frame) const;
  bool HasDataLoc() const { return GetDataLoc().NumPieces != 0; }
  // A local of an active frame, in scope at the frame's PC, whose value the program keeps
  // nowhere there (its location list does not cover the PC, or gives only what cannot be
  // computed from the frame): "<optimized out>", not out of scope.
  bool IsOptimizedOut() const;
  U64 GetAddress() const;
  U64 GetTargetAddr() const;
  int GetLocOffset() const;

  // Values
  bool SetValueBytes(const QByteArray& Bytes);
  bool SetStringBytes(const QByteArray& Bytes);
  void ClearValues();
  int ReadValueFromTarget(U64 Address, U64 Size, U64 BufSize, const EXPR_ITEM& Image);
  bool HasValue() const;
  bool HasConstValue() const;
  bool HoldsValue() const { return !ValueBytes.isEmpty() || !ConstBytes.isEmpty(); }
  const QByteArray& CurrentBytes() const { return ValueBytes.isEmpty() ? ConstBytes : ValueBytes; }
  U64 GetValueUnsigned(bool* pOk, bool Extract) const;
  I64 GetValueSigned(bool* pOk) const;
  double GetValueDouble(bool* pOk) const;

  // Texts
  bool IsShownAsString() const;
  // Whether the decimal text of the value needs the sign of a signed char that the core's
  // plain char, being unsigned, would not give it.
  bool IsSignedCharOnUnsignedCore(int DisplayFormat) const;
  QString GetValueText(int DisplayFormat, bool IsString) const;
  QString GetLocationText(bool Group) const;
  QString GetSizeText(bool Unit) const;
  QString GetTypeName() const;
  QString GetScopeText() const;
  QString GetAccessText() const;
  QString GetEnumeratorName(int Value) const;
  // The title of the value tooltip; the labels ("Dec", "Hex", "Character", "Location",
  // "Size", "Type", "Scope") and texts of its rows that have a text.
  QString GetToolTipText(bool ShowScope, QStringList* pLabels, QStringList* pTexts);

  U32 SymID = 0;
  ELF_SYM_HANDLE Handle = 0;
  QString Name;
  QString Expression;
  I32 SymTag = 0;
  I32 TypeTag = 0;
  CTypeInfo TypeInfo;
  U32 FileClass = 0;
  U64 ByteSize = 0;
  U64 BitSize = 0;
  U64 BitOffset = 0;
  I32 Index = 0;
  I32 NumMembers = 0;
  I32 NumBases = 0;
  std::map<int, std::unique_ptr<CSymbol>> Children;
  std::unique_ptr<CSymbol> OwnedParent;
  const CSymbol* pParent = nullptr;
  QByteArray ValueBytes;
  QByteArray ConstBytes;
  QByteArray StringBytes;
  std::map<I64, QString> Enumerators;
  QVariant UserData;
  ELF_SYM_LOC DataLoc{};
  ELF_SYM_HANDLE PendingHandle = 0;  // of a symbol not yet completed

private:
  // The string text of bytes read at the string's address (see SetStringBytes). IsWhole:
  // they are all of the object's bytes, so nothing of it was left unread.
  QByteArray MakeStringText(const QByteArray& Bytes, bool IsWhole) const;
  // The text that the value texts quote: the string read, else that of the constant bytes.
  QByteArray GetShownString() const;
  // The handle, tag, name, file class and data location of a symbol handle and
  // its constant value (where ConstIfNotInMemory, only of an object not in memory);
  // the resolved type when the handle is a typedef's.
  ELF_SYM_HANDLE SetIdentity(ELF_SYM_HANDLE H, U64 PC, bool ConstIfNotInMemory = false);
  void SetTypeDetails(ELF_SYM_HANDLE T);
  // The counts of members and bases of type T by the tag; false for an array
  // whose dimensions only its type text gives.
  bool SetChildCounts(ELF_SYM_HANDLE T);
  void SetDataBitOffset();
  CSymbol MakeMember(int N) const;
  CSymbol MakeUnionMember(int N) const;
  CSymbol MakeBaseEntry(int B) const;
  CSymbol MakeElement(int N, bool IsPointer) const;
  static U32 NextId();
};

using QSymbolList = QList<CSymbol>;

// Module functions of the value object
const CSymbol& SYM_GetInvalidSymbol();
void SYM_CheckCacheStamp();
int SYM_GetCacheSize();
void SYM_ClearCache();
ELF_SYM_HANDLE SYM_FindTypeByName(const QString& sText);
QString SYM_ArrayIndexText(const CTypeInfo& ArrayType, int N);
QByteArray SYM_GetConstValueBytes(ELF_SYM_HANDLE Handle);
// The piece of a location that holds byte *pOffset of the value (-1: none);
// *pOffset becomes the offset within that piece.
int SYM_FindPieceAt(const ELF_SYM_LOC& L, I64* pOffset);
QString EXPR_QualifyName(const QString& sName, ELF_SYM_HANDLE Handle);
// The low n bytes of a value, least significant first.
QByteArray SYM_U64Bytes(U64 Value, int n = 8);
// A location of one piece.
ELF_SYM_LOC SYM_MakeLoc(U32 Kind, U64 Address = 0, U64 Value = 0, I64 Offset = 0);

// What the value object needs of the register window: names of a probe
// register index and the location of a register name. Registered by the
// window layer; without it registers have no names.
struct SYM_REGISTER_HOOKS {
  QStringList (*pfGetRegNames)(int ProbeIndex);
  ELF_SYM_LOC (*pfGetRegDataLoc)(const QString& sName);
};
void SYM_SetRegisterHooks(const SYM_REGISTER_HOOKS& Hooks);
const SYM_REGISTER_HOOKS& SYM_GetRegisterHooks();
// Probe register index of a debug-information register number (-1 without a core plug-in).
int SYM_GetProbeRegIndex(U64 Reg);
