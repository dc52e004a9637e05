/*
 * Turns the text of a C-like expression into a list of token texts in postfix order.
 * CExpression::Parse drives the stages: the text is cut into tokens, the token list is rewritten
 * in place, and an operator stack then reorders it. The rewriting folds casts into a type text
 * plus "$", gives unary signs marker texts of their own, and joins file names before "::". Markers
 * are needed because the postfix stage builds its CExprToken from the text alone and cannot see
 * the neighbours. A failed stage ends the parse, and the first error is kept with the expression.
 */
#include "expr/ExprParser.h"

#include <QVector>

#include "base/NumberParse.h"
#include "debuginfo/DebugInfoLoader.h"
#include "debuginfo/ElfFile.h"
#include "debuginfo/SymbolLookup.h"
#include "debuginfo/SymbolScopes.h"
#include "expr/CTypeDesc.h"
#include "expr/ExprTokens.h"

namespace {

const QString s_OpenParen = QStringLiteral("(");
const QString s_CloseParen = QStringLiteral(")");
const QString s_OpenBracket = QStringLiteral("[");
const QString s_CloseBracket = QStringLiteral("]");

// Deliberately loose: it only decides how far a number may reach, and EXPR_GetNextToken then has
// TEXT_IsNumber judge the whole run.
bool _IsNumberRunChar(QChar c) {
  const char16_t u = c.unicode();
  return (u >= '0' && u <= '9') || (u >= 'A' && u <= 'F') || (u >= 'a' && u <= 'f') || u == 'X' || u == 'x' ||
         u == '.' || u == ',';
}

bool _IsSuffixChar(QChar c) {
  const char16_t u = c.unicode();
  return u == 'l' || u == 'L' || u == 'u' || u == 'U';
}

// Only ASCII letters and the underscore start a name; other letters fall through to the operator
// tests.
bool _IsIdentStart(QChar c) {
  const char16_t u = c.unicode();
  return (u >= 'A' && u <= 'Z') || (u >= 'a' && u <= 'z') || u == '_';
}

bool _IsIdentChar(QChar c) { return _IsIdentStart(c) || (c.unicode() >= '0' && c.unicode() <= '9'); }

// Gives an empty string outside the list, so callers can look behind or ahead at either end
// without bounds checks.
QString _At(const QStringList& List, qsizetype i) { return (i >= 0 && i < List.size()) ? List.at(i) : QString(); }

// The run of a number that starts at Pos. A sign belongs to the number only
// right after the exponent letter of a decimal number (1.5e-3); in any other
// place it is the operator that follows the number (1-x).
int _NumberRunEnd(const QString& sText, int Pos) {
  const int Len = static_cast<int>(sText.size());
  const bool IsHex = Pos + 1 < Len && sText.at(Pos) == QLatin1Char('0') &&
                     (sText.at(Pos + 1) == QLatin1Char('x') || sText.at(Pos + 1) == QLatin1Char('X'));
  ++Pos;  // the first character belongs to the run whatever it is
  while (Pos < Len) {
    const QChar c = sText.at(Pos);
    if (_IsNumberRunChar(c)) {
      ++Pos;
      continue;
    }
    const bool IsSign = c == QLatin1Char('+') || c == QLatin1Char('-');
    const QChar Prev = sText.at(Pos - 1);
    // In a hexadecimal number E is a digit, so 0x1E+2 splits into three tokens while 1E+2 is a
    // single number. Looking back at Pos - 1 is valid because the first character was already
    // passed.
    if (IsSign && !IsHex && (Prev == QLatin1Char('e') || Prev == QLatin1Char('E'))) {
      ++Pos;
      continue;
    }
    break;
  }
  while (Pos < Len && _IsSuffixChar(sText.at(Pos))) {
    ++Pos;
  }
  return Pos;
}

// Whether a single word names a type: a base-type keyword (or the short base
// names that type texts use), or a type the program defines: a typedef or
// base type, and in C++ also a class, structure, union or enumeration tag.
// A variable whose name merely ends like a type word is no type.
bool _IsTypeWord(const QString& sWord) {
  static const QStringList s_Keywords = {QStringLiteral("char"),   QStringLiteral("short"),  QStringLiteral("int"),
                                         QStringLiteral("long"),   QStringLiteral("float"),  QStringLiteral("double"),
                                         QStringLiteral("signed"), QStringLiteral("unsigned"), QStringLiteral("_Bool"),
                                         QStringLiteral("bool"),   QStringLiteral("uchar"),  QStringLiteral("ushort"),
                                         QStringLiteral("uint"),   QStringLiteral("ulong")};
  // Keywords are settled before the symbol search, so they count as types whatever the program
  // defines.
  if (s_Keywords.contains(sWord)) {
    return true;
  }
  constexpr U32 kTypedef = 0x16, kBaseType = 0x24;
  constexpr U32 kClass = 0x02, kEnum = 0x04, kStruct = 0x13, kUnion = 0x17;
  const ELF_FILE* f = ELF_GetProgramFile();
  // With no program file loaded the language counts as not C++, and tags alone do not make a type.
  const bool IsCpp = f && f->SrcLang == ELF_SRC_LANG_CPP;
  for (ELF_SYM_HANDLE h : ELFWRAP_FindSymsByName(sWord, false, false, true, false, true)) {
    const U32 Tag = ELFWRAP_GetSymTag(h);
    if (Tag == kTypedef || Tag == kBaseType ||
        (IsCpp && (Tag == kClass || Tag == kEnum || Tag == kStruct || Tag == kUnion))) {
      return true;
    }
  }
  return false;
}

}  // namespace

// Only spaces are skipped. On success the position moves past the token, by at least one
// character, which is what ends the loop in EXPR_Tokenize. At the end or on an error the token is
// empty and the position stays where scanning stopped, so it can be reported.
int EXPR_GetNextToken(const QString& sText, int* pPosition, QString* psToken) {
  psToken->clear();
  int Pos = *pPosition < 0 ? 0 : *pPosition;
  const int Len = static_cast<int>(sText.size());
  while (Pos < Len && sText.at(Pos) == QLatin1Char(' ')) {
    ++Pos;
  }
  *pPosition = Pos;
  if (Pos >= Len) {
    return EXPR_END;
  }
  const QChar c = sText.at(Pos);
  if (c.isNumber()) {
    const int End = _NumberRunEnd(sText, Pos);
    const QString Run = sText.mid(Pos, End - Pos);
    if (!TEXT_IsNumber(Run, true)) {
      return EXPR_SYNTAX_ERROR;
    }
    *psToken = Run;
    *pPosition = End;
    return EXPR_OK;
  }
  if (_IsIdentStart(c)) {
    int End = Pos + 1;
    while (End < Len && _IsIdentChar(sText.at(End))) {
      ++End;
    }
    *psToken = sText.mid(Pos, End - Pos);
    *pPosition = End;
    return EXPR_OK;
  }
  // Two characters are tried before one, otherwise ">=" would be cut after ">".
  if (Pos + 1 < Len) {
    const QString Two = sText.mid(Pos, 2);
    if (EXPR_IsOperatorText(Two)) {
      *psToken = Two;
      *pPosition = Pos + 2;
      return EXPR_OK;
    }
  }
  const QString One(c);
  if (EXPR_IsOperatorText(One)) {
    *psToken = One;
    *pPosition = Pos + 1;
    return EXPR_OK;
  }
  return EXPR_SYNTAX_ERROR;
}

int EXPR_Tokenize(const QString& sText, QStringList* pTokens, int* pErrorPos) {
  pTokens->clear();
  int Pos = 0;
  QString Token;
  for (;;) {
    const int r = EXPR_GetNextToken(sText, &Pos, &Token);
    if (r == EXPR_OK) {
      pTokens->append(Token);
      continue;
    }
    if (pErrorPos) {
      *pErrorPos = r == EXPR_END ? -1 : Pos;
    }
    return r == EXPR_END ? EXPR_OK : EXPR_SYNTAX_ERROR;
  }
}

bool EXPR_IsCastAt(const QString& t0, const QString& t1, const QString& t2) {
  // A star directly before ")" has no right operand, so it cannot be a multiplication and must end
  // a pointer type.
  if (t0 == QLatin1String("*") && t1 == s_CloseParen) {
    return true;
  }
  // The token after ")" tells a cast to an array type from a parenthesized subscript: in "(a[1]) +
  // 2" an operator follows, so it is no cast.
  if (t0 == s_CloseBracket && t1 == s_CloseParen && !EXPR_IsOperatorText(t2)) {
    return true;
  }
  if (t0 == s_OpenParen && t2 == s_CloseParen) {
    return _IsTypeWord(t1);
  }
  return false;
}

bool EXPR_IsFileScopeAt(const QString&, const QString& t1, const QString&, const QString& t3) {
  return t1 == QLatin1String(".") && t3 == QLatin1String("::");
}

namespace {

// Whether the tokens from an opening parenthesis at i to the next closing one name a type of
// several words, as "(unsigned char)" or "(long long *)": type words, then pointer stars.
bool _IsMultiWordCastAt(const QStringList& Tokens, qsizetype i) {
  if (_At(Tokens, i) != s_OpenParen) {
    return false;
  }
  qsizetype NumWords = 0;
  qsizetype k = i + 1;
  for (; k < Tokens.size() && _IsTypeWord(Tokens.at(k)); ++k) {
    ++NumWords;
  }
  while (k < Tokens.size() && Tokens.at(k) == QLatin1String("*")) {
    ++k;
  }
  // A single type word is left to EXPR_IsCastAt; the closing parenthesis found here also
  // guarantees that the search loop in EXPR_ResolveCasts stops.
  return NumWords >= 2 && _At(Tokens, k) == s_CloseParen;
}

}  // namespace

int EXPR_ResolveCasts(QStringList& Tokens) {
  for (qsizetype i = 0; i < Tokens.size(); ++i) {
    if (_IsMultiWordCastAt(Tokens, i)) {
      // The words and stars up to the ")" become one type text, as the cases below do.
      qsizetype g = i + 1;
      while (Tokens.at(g) != s_CloseParen) {
        ++g;
      }
      QString TypeText;
      for (qsizetype k = i + 1; k < g; ++k) {
        TypeText += Tokens.at(k) + QLatin1Char(' ');
      }
      TypeText = TypeText.trimmed();
      Tokens.erase(Tokens.begin() + i, Tokens.begin() + g + 1);
      // Both insertions use the same index, so the type text added second ends up before "$": "(
      // unsigned char ) x" becomes "unsigned char", "$", "x".
      Tokens.insert(i, QStringLiteral("$"));
      Tokens.insert(i, TypeText);
      continue;
    }
    if (!EXPR_IsCastAt(_At(Tokens, i), _At(Tokens, i + 1), _At(Tokens, i + 2))) {
      continue;
    }
    // A match on a star or "]" lies near the end of the cast, so the opening parenthesis is
    // searched backwards. For "( int * ) p" the match is at index 2, e is 0 and g is 3.
    qsizetype e = i;
    while (e >= 0 && Tokens.at(e) != s_OpenParen) {
      --e;
    }
    if (e >= 0) {
      qsizetype g = e;
      while (g < Tokens.size() && Tokens.at(g) != s_CloseParen) {
        ++g;
      }
      // The test guarantees a ")" after the "(" (at i + 1 or i + 2).
      Tokens.removeAt(e);
      QString TypeText;
      // After the "(" is removed, the g - e - 1 tokens of the type all come up at index e in turn:
      // two in the example, giving "int *".
      for (qsizetype k = 0; k < g - e - 1; ++k) {
        TypeText += Tokens.takeAt(e) + QLatin1Char(' ');
      }
      TypeText = TypeText.trimmed();
      if (e < Tokens.size()) {
        Tokens.removeAt(e);
      }
      Tokens.insert(e, QStringLiteral("$"));
      Tokens.insert(e, TypeText);
      i = e;
    } else if (i > 0) {
      Tokens[i - 1] += QLatin1Char('*');
      Tokens.removeAt(i);
    }
  }
  return 0;
}

int EXPR_ResolveAmbiguousOps(QStringList& Tokens) {
  for (qsizetype i = 0; i < Tokens.size(); ++i) {
    const QString p = _At(Tokens, i - 1);
    // Closing brackets are operator texts too, since the tokenizer accepts them by that test, but
    // they end an operand. Without this check the minus in "(a)-b" would be taken for a sign.
    if (p == s_CloseParen || p == s_CloseBracket) {
      continue;
    }
    // A sign is unary at the start or after an operator. The list changes as it is scanned, so for
    // the second star of "**p" the previous token is already the marker, which EXPR_IsOperatorText
    // has to recognise.
    if (i != 0 && !EXPR_IsOperatorText(p)) {
      continue;
    }
    QString& t = Tokens[i];
    if (t == QLatin1String("*")) {
      t = QStringLiteral("`");
    } else if (t == QLatin1String("&")) {
      t = QStringLiteral("@");
    } else if (t == QLatin1String("+")) {
      t = QStringLiteral("#");
    } else if (t == QLatin1String("-")) {
      t = QStringLiteral("'");
    }
  }
  return 0;
}

int EXPR_ResolveFileScopes(QStringList& Tokens) {
  for (qsizetype i = 0; i + 1 < Tokens.size(); ++i) {
    if (EXPR_IsFileScopeAt(_At(Tokens, i), _At(Tokens, i + 1), _At(Tokens, i + 2), _At(Tokens, i + 3))) {
      // "main . c :: count" becomes "main.c :: count", so that "::" gets the whole file name as
      // its left operand and no member access is seen.
      const QString Joined = Tokens.at(i) + QLatin1Char('.') + Tokens.at(i + 2);
      Tokens.remove(i, 3);
      Tokens.insert(i, Joined);
    }
  }
  return 0;
}

void EXPR_ResolveTokens(QStringList& Tokens) {
  // Casts must go first: in "(int)-1" the ")" would make the minus binary, but once the cast is
  // folded the minus follows "$".
  EXPR_ResolveCasts(Tokens);
  EXPR_ResolveAmbiguousOps(Tokens);
  EXPR_ResolveFileScopes(Tokens);
}

int EXPR_ToPostfix(const QStringList& Tokens, QStringList* pPostfix) {
  pPostfix->clear();
  QVector<CExprToken> Stack;
  auto IsBracket = [](const CExprToken& t) {
    return t.Id == OP_OPEN_PAREN || t.Id == OP_CLOSE_PAREN || t.Id == OP_OPEN_BRACKET || t.Id == OP_CLOSE_BRACKET;
  };
  for (const QString& Text : Tokens) {
    const CExprToken Cur(Text);
    if (Cur.Id == OP_OPEN_PAREN) {
      Stack.append(Cur);
    } else if (Cur.Id == OP_CLOSE_PAREN) {
      while (!Stack.isEmpty() && Stack.last().Id != OP_OPEN_PAREN) {
        pPostfix->append(Stack.takeLast().Text);
      }
      if (Stack.isEmpty()) {
        return EXPR_SYNTAX_ERROR;
      }
      Stack.removeLast();
    } else if (Cur.Id == OP_CLOSE_BRACKET) {
      // A "(" opened inside the brackets and not closed there leaves the "]"
      // unmatched as well.
      while (!Stack.isEmpty() && Stack.last().Id != OP_OPEN_BRACKET && Stack.last().Id != OP_OPEN_PAREN) {
        pPostfix->append(Stack.takeLast().Text);
      }
      // The brackets themselves are not output; one "[]" after the index stands for the subscript,
      // so a[i+1] becomes a i 1 + [].
      if (Stack.isEmpty() || Stack.last().Id == OP_OPEN_PAREN) {
        return EXPR_SYNTAX_ERROR;
      }
      Stack.removeLast();
      pPostfix->append(QStringLiteral("[]"));
    } else if (Cur.IsOperator()) {
      // A larger Precedence number binds more loosely, so tighter operators leave the stack first.
      // On a tie only left-to-right operators pop: a-b-c gives a b - c -. An opening bracket stops
      // the popping, which keeps the inner part separate.
      while (!Stack.isEmpty() && !IsBracket(Stack.last()) &&
             (Cur.Precedence > Stack.last().Precedence ||
              (Cur.IsLeftToRight && Cur.Precedence == Stack.last().Precedence))) {
        pPostfix->append(Stack.takeLast().Text);
      }
      Stack.append(Cur);
    } else {
      pPostfix->append(Text);
    }
  }
  while (!Stack.isEmpty()) {
    const CExprToken Top = Stack.takeLast();
    // A "(" still on the stack was never closed.
    if (Top.Id == OP_OPEN_PAREN || Top.Id == OP_CLOSE_PAREN) {
      return EXPR_SYNTAX_ERROR;
    }
    pPostfix->append(Top.Text);
  }
  return EXPR_OK;
}

// Code and text are each kept from the first call that sets them, so a later error cannot hide the
// original cause.
void CExpression::SetError(int Code, const QString& sText) {
  if (ErrorCode == 0) {
    ErrorCode = Code;
  }
  if (ErrorText.isEmpty()) {
    ErrorText = sText;
  }
}

int CExpression::Parse(const QString& sText) {
  Text = sText;
  Tokens.clear();
  Postfix.clear();
  ErrorText.clear();
  ErrorCode = 0;
  // An empty text is valid and leaves both lists empty.
  if (sText.isEmpty()) {
    return EXPR_OK;
  }
  if (sText.size() > EXPR_MAX_TEXT_LEN) {
    SetError(EXPR_SYNTAX_ERROR, QStringLiteral("expression longer than %1 characters").arg(EXPR_MAX_TEXT_LEN));
    return EXPR_SYNTAX_ERROR;
  }
  int ErrorPos = -1;
  if (EXPR_Tokenize(sText, &Tokens, &ErrorPos) != EXPR_OK) {
    // The zero-based position is shown counting from 1.
    SetError(EXPR_SYNTAX_ERROR, QStringLiteral("syntax error at position %1").arg(ErrorPos + 1));
    return EXPR_SYNTAX_ERROR;
  }
  EXPR_ResolveTokens(Tokens);
  // The conversion fills a local list, so a failure partway leaves Postfix empty instead of half
  // filled. Tokens, by contrast, keeps its rewritten form with the markers.
  QStringList Out;
  if (EXPR_ToPostfix(Tokens, &Out) != EXPR_OK) {
    SetError(EXPR_SYNTAX_ERROR, QStringLiteral("error converting expression to postfix notation"));
    return EXPR_SYNTAX_ERROR;
  }
  Postfix = Out;
  return EXPR_OK;
}
