/*
 * Classifies operator texts by looking them up in a constant table. The constant rows are turned
 * once into ready-made tokens with QString texts; constructing a token from text finds its row and
 * copies the classification. Lookups share one static hash that grows as operator texts are met.
 * The memory image lookup is independent of this and maps a target address to a position in a
 * packed buffer.
 */
#include "expr/ExprTokens.h"

#include <QHash>

namespace {

struct OPERATOR_ROW {
  I32 Id;
  const char* sText;
  U8 IsBinary;
  U8 IsLeftToRight;
  I32 Precedence;
};

// Precedence 1 binds tightest. A lookup by text finds the first row, so "++"
// and "--" always come out as the postfix operators.
constexpr OPERATOR_ROW s_aRows[EXPR_NUM_OPERATORS] = {
    {OP_SCOPE, "::", 1, 1, 1},        {OP_POST_INC, "++", 0, 1, 2},     {OP_POST_DEC, "--", 0, 1, 2},
    {OP_OPEN_BRACKET, "[", 1, 1, 2},  {OP_CLOSE_BRACKET, "]", 0, 0, 2}, {OP_SUBSCRIPT, "[]", 1, 1, 2},
    {OP_MEMBER, ".", 1, 1, 2},        {OP_ARROW, "->", 1, 1, 2},        {OP_OPEN_PAREN, "(", 0, 1, 2},
    {OP_CLOSE_PAREN, ")", 0, 1, 2},   {OP_CAST, "$", 1, 1, 3},          {OP_ADDR_OF, "@", 0, 0, 3},
    {OP_PRE_INC, "++", 0, 1, 4},      {OP_PRE_DEC, "--", 0, 1, 4},      {OP_COMPL, "~", 0, 0, 4},
    {OP_NOT, "!", 0, 0, 4},           {OP_DEREF, "`", 0, 0, 4},         {OP_SIZEOF, "sizeof", 0, 0, 4},
    {OP_PLUS, "#", 0, 0, 4},          {OP_MINUS, "'", 0, 0, 4},         {OP_MUL, "*", 1, 1, 5},
    {OP_DIV, "/", 1, 1, 5},           {OP_MOD, "%", 1, 1, 5},           {OP_ADD, "+", 1, 1, 6},
    {OP_SUB, "-", 1, 1, 6},           {OP_SHL, "<<", 1, 1, 7},          {OP_SHR, ">>", 1, 1, 7},
    {OP_LT, "<", 1, 1, 8},            {OP_LE, "<=", 1, 1, 8},           {OP_GT, ">", 1, 1, 8},
    {OP_GE, ">=", 1, 1, 8},           {OP_EQ, "==", 1, 1, 9},           {OP_NE, "!=", 1, 1, 9},
    {OP_BIT_AND, "&", 1, 1, 10},      {OP_BIT_XOR, "^", 1, 1, 11},      {OP_BIT_OR, "|", 1, 1, 12},
    {OP_LOG_AND, "&&", 1, 1, 13},     {OP_LOG_OR, "||", 1, 1, 14},
};

struct OPERATOR_TABLE {
  CExprToken aRows[EXPR_NUM_OPERATORS];
  OPERATOR_TABLE() {
    for (int i = 0; i < EXPR_NUM_OPERATORS; ++i) {
      CExprToken& t = aRows[i];
      t.Id = s_aRows[i].Id;
      t.IsBinary = s_aRows[i].IsBinary;
      t.IsLeftToRight = s_aRows[i].IsLeftToRight;
      t.Precedence = s_aRows[i].Precedence;
      t.Text = QString::fromLatin1(s_aRows[i].sText);
    }
  }
};

const OPERATOR_TABLE& _Table() {
  static const OPERATOR_TABLE s_Table;
  return s_Table;
}

// Operator text -> row; only texts found in the table are remembered.
QHash<QString, int>& _Index() {
  static QHash<QString, int> s_Index;
  return s_Index;
}

// Tries the hash first, then scans the rows in order. Misses are not stored, so operand names
// cannot swell the hash: it holds at most 36 texts, since two of the 38 rows repeat "++" and "--".
int _FindRow(const QString& sText) {
  QHash<QString, int>& Index = _Index();
  auto it = Index.constFind(sText);
  if (it != Index.constEnd() && *it >= 0 && *it < EXPR_NUM_OPERATORS) {
    return *it;
  }
  const OPERATOR_TABLE& Table = _Table();
  for (int i = 0; i < EXPR_NUM_OPERATORS; ++i) {
    if (Table.aRows[i].Text == sText) {
      Index.insert(sText, i);
      return i;
    }
  }
  return -1;
}

void _CopyClassification(CExprToken& Dst, const CExprToken& Src) {
  Dst.Id = Src.Id;
  Dst.IsBinary = Src.IsBinary;
  Dst.IsLeftToRight = Src.IsLeftToRight;
  Dst.Precedence = Src.Precedence;
  Dst.Text = Src.Text;
}

}  // namespace

// Offset sums the sizes of the ranges passed so far. With ranges 0x100 (size 0x10) and 0x200 (size
// 0x20), 4 bytes at 0x204 lie at 0x10 + 4 = 0x14. A request that runs across two ranges gives
// null, even if they adjoin.
const U8* EXPR_ITEM::Find(U64 Address, U64 Size) const {
  if (!pData) {
    return nullptr;
  }
  U64 Offset = 0;
  for (const CAddrRange& r : Ranges) {
    // Testing Size first keeps r.Size - Size from wrapping, and no sum of address and size is
    // formed that could overflow.
    if (Address >= r.Start && Size <= r.Size && Address - r.Start <= r.Size - Size) {
      U64 Pos = Offset + (Address - r.Start);
      // The ranges may promise more bytes than the buffer holds, so NumBytes is checked too.
      return (Pos <= NumBytes && Size <= NumBytes - Pos) ? pData + Pos : nullptr;
    }
    Offset += r.Size;
  }
  return nullptr;
}

// A text that is no operator leaves the defaults: OP_NONE and an empty Text, so the caller must
// keep the operand's text itself.
CExprToken::CExprToken(const QString& sText) {
  int Row = _FindRow(sText);
  if (Row >= 0) {
    _CopyClassification(*this, _Table().aRows[Row]);
  }
}

CExprToken::CExprToken(const CExprToken& Other) { _CopyClassification(*this, Other); }

CExprToken& CExprToken::operator=(const CExprToken& Other) {
  if (this != &Other) {
    _CopyClassification(*this, Other);
    // The target may hold state from an earlier evaluation, which must not outlive its old
    // operator.
    ReadRanges.clear();
    MemImage = EXPR_ITEM();
    FaultIndex = 0;
  }
  return *this;
}

const CExprToken& EXPR_GetOperatorRow(int Row) {
  static const CExprToken s_Empty;
  return (Row >= 0 && Row < EXPR_NUM_OPERATORS) ? _Table().aRows[Row] : s_Empty;
}

bool EXPR_IsOperatorText(const QString& sText) { return CExprToken(sText).Id != OP_NONE; }

int EXPR_GetOperatorIndexSize() { return _Index().size(); }
