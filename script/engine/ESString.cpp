// The String built-in: String objects with their computed length, the
// constructor, String.fromCharCode and the String.prototype methods. Texts
// are plain: there are no regular expressions.

#include <sys/mman.h>

#include <QThreadPool>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <limits>
#include <memory>
#include <mutex>

#include "script/engine/ESBuiltins.h"
#include "script/engine/ESNatives.h"

namespace {

I32 PositionOf(ESContext* pCtx, const ESValue& v) { return ES_DoubleToInt(pCtx->ToInteger(v)); }

const QString& TextOf(ESContext* pCtx, ESObject* pThis, QString& Buffer) {
  return pCtx->ToString(Buffer, ES_This(pThis));
}

// Builds a result from the text a window at a time, each window passed through
// Each, and asks the continuation check before every window, so that a long
// text is copied or converted no longer than one window past a stop. False when
// the script was stopped: the result is then incomplete and must not be used.
// The end of the window that starts at From; a window never splits a surrogate pair.
qsizetype WindowEnd(QStringView Text, qsizetype From) {
  qsizetype End = std::min(Text.size(), From + ES_TEXT_WINDOW);
  if (End < Text.size() && Text[End - 1].isHighSurrogate()) End++;
  return End;
}

template <class EachWindow>
bool BuildInWindows(ESContext* pCtx, QStringView Text, QString& Out, EachWindow&& Each) {
  for (qsizetype From = 0; From < Text.size();) {
    if (!pCtx->NativeContinueNow()) return false;
    const qsizetype End = WindowEnd(Text, From);
    Each(Out, Text.mid(From, End - From));
    From = End;
  }
  return true;
}

// The answer for a text result: this itself when the result is its own text
// unchanged (found again without hashing it), else the interned result.
ESValue TextResult(ESContext* pCtx, ESObject* pThis, QString r) {
  if (pThis && pThis->Cls == pCtx->StringClass() && pThis->Value.Type == ES_ATOM) {
    const QString& Own = pThis->Value.Atom->Text;
    if (r.size() == Own.size() && r.constData() == Own.constData()) return pThis->Value;
  }
  return ES_Text(pCtx, std::move(r));
}

// The part of the text copied a window at a time; an empty text when stopped.
QString CopyInWindows(ESContext* pCtx, QStringView Text) {
  if (Text.size() <= ES_TEXT_WINDOW) return Text.toString();
  QString r;
  return ES_AppendChecked(pCtx, r, Text) ? r : QString();
}

// The window in upper or lower case; the window's own characters (not copied)
// when nothing changes.
QString CaseOf(QStringView w, bool Upper) {
  const QString Raw = QString::fromRawData(w.data(), w.size());
  return Upper ? Raw.toUpper() : Raw.toLower();
}

// A text already in the asked case is answered itself: the windows are only
// looked at up to the first one that changes, and copying starts there.
QString CaseInWindows(ESContext* pCtx, const QString& S, bool Upper) {
  if (S.size() <= ES_TEXT_WINDOW) return Upper ? S.toUpper() : S.toLower();
  const QStringView Text(S);
  qsizetype From = 0;
  qsizetype End = 0;
  QString First;
  for (; From < Text.size(); From = End) {
    if (!pCtx->NativeContinueNow()) return QString();
    End = WindowEnd(Text, From);
    const QStringView w = Text.mid(From, End - From);
    First = CaseOf(w, Upper);
    if (First.constData() != w.data() && First != w) break;
  }
  if (From >= Text.size()) return S;
  QString r;
  r.reserve(S.size());
  if (!ES_AppendChecked(pCtx, r, Text.left(From))) return QString();
  r.append(First);
  const bool Done = BuildInWindows(pCtx, Text.mid(End), r,
                                   [Upper](QString& Out, QStringView w) { Out.append(CaseOf(w, Upper)); });
  return Done ? r : QString();
}

// Searching a long text: the first place at or after From (the last at or
// before From, Backward) where the needle starts, -1 for none or when the
// script was stopped. The continuation check is asked before each window of
// places. A needle up to a window long is looked for window by window, each
// search reaching one needle past its window; a longer one with a rolling hash
// over the places, checking a candidate a window at a time.
qsizetype FindRolling(ESContext* pCtx, QStringView S, QStringView T, qsizetype From, bool Backward) {
  // Places are counted from the text's start, or from its end when Backward.
  const qsizetype n = S.size();
  const qsizetype m = T.size();
  const auto TextAt = [&](qsizetype k) -> U64 { return (Backward ? S[n - 1 - k] : S[k]).unicode(); };
  const auto NeedleAt = [&](qsizetype j) -> U64 { return (Backward ? T[m - 1 - j] : T[j]).unicode(); };
  const qsizetype First = Backward ? n - From - m : From;
  constexpr U64 BASE = 0x100000001B3ull;
  U64 Shift = 1;  // BASE to the power m: takes the place's first character out
  for (U64 b = BASE, e = static_cast<U64>(m); e; e >>= 1, b *= b)
    if (e & 1) Shift *= b;
  U64 Want = 0;
  U64 Have = 0;
  for (qsizetype j = 0; j < m; j++) {
    if (j % ES_TEXT_WINDOW == 0 && !pCtx->NativeContinueNow()) return -1;
    Want = Want * BASE + NeedleAt(j);
    Have = Have * BASE + TextAt(First + j);
  }
  for (qsizetype k = First;; k++) {
    if (Have == Want) {
      const qsizetype At = Backward ? n - k - m : k;
      const int Equal = ES_EqualInWindows(S.mid(At, m), T, pCtx);
      if (Equal < 0) return -1;
      if (Equal) return At;
    }
    if (k + m >= n) return -1;
    if ((k - First) % ES_TEXT_WINDOW == ES_TEXT_WINDOW - 1 && !pCtx->NativeContinueNow()) return -1;
    Have = Have * BASE - TextAt(k) * Shift + TextAt(k + m);
  }
}

qsizetype FindInWindows(ESContext* pCtx, QStringView S, QStringView T, qsizetype From, bool Backward) {
  const qsizetype n = S.size();
  const qsizetype m = T.size();
  if (Backward) From = std::min(From, n - m);
  if (From < 0 || From > n - m) return -1;
  if (m > ES_TEXT_WINDOW) return FindRolling(pCtx, S, T, From, Backward);
  if (!Backward) {
    for (qsizetype Scan = From; Scan <= n - m; Scan += ES_TEXT_WINDOW) {
      if (!pCtx->NativeContinueNow()) return -1;
      const qsizetype End = std::min(n, Scan + ES_TEXT_WINDOW + m - 1);
      const qsizetype At = S.mid(Scan, End - Scan).indexOf(T);
      if (At >= 0) return Scan + At;
    }
    return -1;
  }
  for (qsizetype Last = From; Last >= 0; Last -= ES_TEXT_WINDOW) {
    if (!pCtx->NativeContinueNow()) return -1;
    const qsizetype Lo = std::max<qsizetype>(0, Last - ES_TEXT_WINDOW + 1);
    const qsizetype At = S.mid(Lo, Last + m - Lo).lastIndexOf(T);
    if (At >= 0) return Lo + At;
  }
  return -1;
}

// indexOf and search (Backward false) and lastIndexOf: a short text or an empty
// needle is searched in one go.
qsizetype Find(ESContext* pCtx, const QString& S, const QString& T, qsizetype From, bool Backward) {
  if (S.size() <= ES_TEXT_WINDOW || T.isEmpty()) return Backward ? S.lastIndexOf(T, From) : S.indexOf(T, From);
  return FindInWindows(pCtx, S, T, From, Backward);
}

// The text without white space at its ends and with every inner run of white
// space made one blank, built a window at a time. A text already in that form
// is answered itself; an empty text when the script was stopped.
QString SimplifyInWindows(ESContext* pCtx, const QString& S) {
  if (S.size() <= ES_TEXT_WINDOW) return S.simplified();
  QString r;
  r.reserve(S.size());
  bool IsBlankDue = false;  // white space seen after some text
  const bool Done = BuildInWindows(pCtx, QStringView(S), r, [&IsBlankDue](QString& Out, QStringView w) {
    for (qsizetype i = 0; i < w.size();) {
      if (w[i].isSpace()) {
        IsBlankDue = !Out.isEmpty();
        for (++i; i < w.size() && w[i].isSpace(); ++i) {}
        continue;
      }
      qsizetype End = i + 1;
      while (End < w.size() && !w[End].isSpace()) End++;
      if (IsBlankDue) Out.append(QLatin1Char(' '));
      IsBlankDue = false;
      Out.append(w.mid(i, End - i));
      i = End;
    }
  });
  if (!Done) return QString();
  if (r.size() != S.size()) return r;
  const int Equal = ES_EqualInWindows(QStringView(r), QStringView(S), pCtx);
  return Equal < 0 ? QString() : (Equal ? S : r);
}

QString Slice(ESContext* pCtx, const QString& S, const ESValue* pArgs) {
  const I64 n = S.size();
  I64 s = PositionOf(pCtx, pArgs[0]);
  I64 e = pArgs[1].Type == ES_UNDEFINED ? n : PositionOf(pCtx, pArgs[1]);
  s = s < 0 ? std::max<I64>(s + n, 0) : std::min(s, n);
  e = e < 0 ? std::max<I64>(e + n, 0) : std::min(e, n);
  if (e <= s) return QString();
  if (s == 0 && e == n) return S;
  return CopyInWindows(pCtx, QStringView(S).mid(static_cast<qsizetype>(s), static_cast<qsizetype>(e - s)));
}

QString Substring(ESContext* pCtx, const QString& S, const ESValue* pArgs) {
  const I64 n = S.size();
  I64 a = PositionOf(pCtx, pArgs[0]);
  I64 b = pArgs[1].Type == ES_UNDEFINED ? n : PositionOf(pCtx, pArgs[1]);
  a = std::clamp<I64>(a, 0, n);
  b = std::clamp<I64>(b, 0, n);
  if (a > b) std::swap(a, b);
  if (a == 0 && b == n) return S;
  return CopyInWindows(pCtx, QStringView(S).mid(static_cast<qsizetype>(a), static_cast<qsizetype>(b - a)));
}

// Calls Each with the place of every occurrence of the separator (not empty),
// left to right and not overlapping, looking a window at a time with the
// continuation check asked before each; false when the script was stopped.
template <class EachMatch>
bool ForEachMatch(ESContext* pCtx, QStringView Text, QStringView Sep, EachMatch&& Each) {
  for (qsizetype Scan = 0; Scan < Text.size();) {
    if (!pCtx->NativeContinueNow()) return false;
    const qsizetype Limit = std::min(Text.size(), Scan + ES_TEXT_WINDOW);  // matches that start before it
    const QStringView w = Text.left(std::min(Text.size(), Limit + Sep.size() - 1));
    for (qsizetype At; (At = w.indexOf(Sep, Scan)) >= 0 && At < Limit;) {
      Each(At);
      Scan = At + Sep.size();
    }
    Scan = std::max(Scan, Limit);
  }
  return true;
}

// The number of parts the separator (not empty) cuts the text into; -1 when stopped.
qint64 CountParts(ESContext* pCtx, QStringView Text, QStringView Sep) {
  qint64 Parts = 1;
  return ForEachMatch(pCtx, Text, Sep, [&Parts](qsizetype) { Parts++; }) ? Parts : -1;
}

ESObject* Split(ESContext* pCtx, const QString& S, const QString& Sep) {
  // Count the parts first: a huge count fails before anything is built.
  const qint64 Parts = Sep.isEmpty() ? static_cast<qint64>(S.size()) + 2 : CountParts(pCtx, S, Sep);
  if (Parts < 0) return pCtx->NewArray(0, nullptr);
  if (Parts > ES_MAX_NATIVE_LENGTH) {
    pCtx->ThrowError(pCtx->RangeErrorCtor(), QStringLiteral("String.prototype.split: %1 parts are above the limit of %2")
                                                 .arg(Parts)
                                                 .arg(ES_MAX_NATIVE_LENGTH));
  }
  ESObject* a = pCtx->NewArray(0, nullptr);
  // The Put rule on a new array appends each part to its elements and moves
  // the length on: the elements are written so directly. The parts
  // are found first, so that each one's place in the atom table can be
  // brought into the cache a few parts ahead of interning it.
  struct Piece {
    qsizetype From, Size;
    size_t Hash;
  };
  std::vector<Piece> Pieces;
  Pieces.reserve(static_cast<size_t>(Parts));
  // Large lists only: a small one is mapped and handed back faster than asked for.
  const size_t PiecesSize = Pieces.capacity() * sizeof(Piece);
  const bool LargeList = PiecesSize >= 4 * ES_RELEASE_STEP;
  if (LargeList && !ES_PopulateInSteps(pCtx, Pieces.data(), PiecesSize)) return a;
  const QStringView Text(S);
  qsizetype From = 0;
  const auto AddPiece = [&](qsizetype End) {
    // A long part is hashed when it is interned, a window at a time.
    const QStringView Part = Text.mid(From, End - From);
    Pieces.push_back(Piece{From, End - From, Part.size() > ES_TEXT_WINDOW ? 0 : ES_AtomHash(Part)});
  };
  if (Sep.isEmpty()) {
    // An empty part, each character and an empty part.
    AddPiece(0);
    for (; From < Text.size(); From++) {
      // Each character is a part: a window would be 64 K parts hashed and listed.
      if (From % (ES_TEXT_WINDOW / 8) == 0 && !pCtx->NativeContinueNow()) return a;
      AddPiece(From + 1);
    }
    AddPiece(Text.size());
  } else {
    const bool Done = ForEachMatch(pCtx, Text, Sep, [&](qsizetype At) {
      AddPiece(At);
      From = At + Sep.size();
    });
    if (!Done) return a;
    AddPiece(Text.size());
  }
  constexpr size_t Ahead = 16;
  ESElements& Elems = a->Elems;
  Elems.reserve(Pieces.size());
  // A megabyte at a time, asking the check before each: mapping many pages takes a while.
  if (!ES_PopulateInSteps(pCtx, Elems.data(), Elems.capacity() * sizeof(ESValue))) return a;
  for (size_t i = 0; i < Pieces.size(); i++) {
    if (!pCtx->NativeContinue()) break;
    if (i + Ahead < Pieces.size()) ES_PrefetchAtom(Pieces[i + Ahead].Hash);
    const Piece& p = Pieces[i];
    ESAtom* pPart = nullptr;
    if (p.Size > ES_TEXT_WINDOW) {
      QString Copy = CopyInWindows(pCtx, Text.mid(p.From, p.Size));
      if (pCtx->Stopped()) break;
      pPart = ES_InternScriptText(std::move(Copy), pCtx);
      if (!pPart) break;
    } else {
      pPart = ES_InternHashed(Text.mid(p.From, p.Size), p.Hash);
    }
    Elems.push_back(ESValue::FromAtom(pPart));
    a->Props[0].Value = ESValue::Number(static_cast<double>(i + 1));
  }
  // The list of places can take a hundred megabytes: handed back in steps.
  if (LargeList) ES_ReleasePages(Pieces.data(), PiecesSize, pCtx);
  return a;
}

// One collation of two long texts on a pool thread, waited for a few milliseconds at
// a time with the continuation check between: a collation cannot be cut into parts
// that order as the whole. The worker holds its own copies of the texts (shared, not
// copied) and the shared answer; told to stop, the caller leaves it to finish alone.
// QString::localeAwareCompare is reentrant: each thread collates with its own collator.
struct CollationState {
  std::mutex Lock;
  std::condition_variable Done;
  bool Finished = false;
  int Result = 0;
};

int CollateOnWorker(ESContext* pCtx, const QString& S, const QString& T, qsizetype From) {
  auto pState = std::make_shared<CollationState>();
  QThreadPool::globalInstance()->start([pState, S, T, From] {
    const int r = QStringView(S).mid(From).localeAwareCompare(QStringView(T).mid(From));
    const std::lock_guard<std::mutex> Hold(pState->Lock);
    pState->Result = r;
    pState->Finished = true;
    pState->Done.notify_all();
  });
  constexpr auto SLICE = std::chrono::milliseconds(5);
  for (;;) {
    {
      std::unique_lock<std::mutex> Hold(pState->Lock);
      if (pState->Done.wait_for(Hold, SLICE, [&] { return pState->Finished; })) return pState->Result;
    }
    if (!pCtx->NativeContinueNow()) return 0;
  }
}

// localeCompare. Of two long texts, the beginning they have in common is found a
// window at a time (with the continuation check before each) and left out: only
// what follows is collated, from a little before the first difference and not
// inside a run of combining marks or a surrogate pair, so that every character
// is collated with the same neighbours as in the whole texts. A long rest is
// collated on a worker, the check asked while it runs. Texts that are equal
// answer 0. Stopped: 0, which the stopped evaluation never uses.
int LocaleCompare(ESContext* pCtx, const QString& S, const QString& T) {
  if (S.size() <= ES_TEXT_WINDOW && T.size() <= ES_TEXT_WINDOW) return S.localeAwareCompare(T);
  const qsizetype n = std::min(S.size(), T.size());
  qsizetype Common = 0;
  for (; Common < n; Common += ES_TEXT_WINDOW) {
    if (!pCtx->NativeContinueNow()) return 0;
    const qsizetype Size = std::min(ES_TEXT_WINDOW, n - Common);
    const QStringView a = QStringView(S).mid(Common, Size);
    const QStringView b = QStringView(T).mid(Common, Size);
    if (a != b) {
      Common += std::mismatch(a.begin(), a.end(), b.begin()).first - a.begin();
      break;
    }
  }
  Common = std::min(Common, n);
  if (Common == S.size() && Common == T.size()) return 0;
  // Some characters of context before the difference.
  constexpr qsizetype CONTEXT = 64;
  qsizetype From = std::max<qsizetype>(0, Common - CONTEXT);
  while (From > 0 && Common - From < ES_TEXT_WINDOW && (S[From].isMark() || S[From].isLowSurrogate())) From--;
  if (From > 0 && (S[From].isMark() || S[From].isLowSurrogate())) From = 0;
  constexpr qsizetype LONG_REST = qsizetype(1) << 20;
  if (std::max(S.size(), T.size()) - From > LONG_REST) return CollateOnWorker(pCtx, S, T, From);
  return QStringView(S).mid(From).localeAwareCompare(QStringView(T).mid(From));
}

// Every occurrence, searched a window at a time, so that the continuation check is
// asked however long the text and however few the matches; a result beyond the
// text limit is refused as it grows.
QString Replace(ESContext* pCtx, const QString& S, const QString& From, const QString& To) {
  if (From.isEmpty()) {
    const qint64 Count = S.size() + 1;
    ES_CheckTextSize(pCtx, S.size() + Count * static_cast<qint64>(To.size()), "String.prototype.replace");
    QString r = S;
    r.replace(From, To);
    return r;
  }
  const QStringView Text(S);
  QString r;
  qsizetype Copied = 0;  // the text before it is in the result
  qsizetype Scan = 0;    // where the next search starts
  while (Scan < Text.size()) {
    // Each window stands for many instructions: the check is asked before every one.
    if (!pCtx->NativeContinueNow()) return QString();
    const qsizetype End = std::min(Text.size(), Scan + ES_TEXT_WINDOW + From.size() - 1);
    const qsizetype At = Text.mid(Scan, End - Scan).indexOf(From);
    if (At < 0) {
      if (End == Text.size()) break;
      Scan = End - From.size() + 1;
      continue;
    }
    if (!ES_AppendChecked(pCtx, r, Text.mid(Copied, Scan + At - Copied))) return QString();
    r.append(To);
    Copied = Scan = Scan + At + From.size();
    if (r.size() + (Text.size() - Copied) > ES_MAX_TEXT) {
      ES_CheckTextSize(pCtx, r.size() + (Text.size() - Copied), "String.prototype.replace");
    }
  }
  // Without a match the text is its own result, shared and not copied.
  if (Copied == 0) return S;
  if (!ES_AppendChecked(pCtx, r, Text.mid(Copied))) return QString();
  return r;
}

}  // namespace

ESObject* ES_InitString(ESClass* pCls, ESContext* pCtx) {
  static const ES_MEMBER Statics[] = {{"fromCharCode", 1, 0}};
  static const ES_MEMBER Members[] = {
      {"toString", 2, 0},    {"valueOf", 3, 0},      {"charAt", 4, 1},       {"charCodeAt", 5, 1},
      {"concat", 6, 0},      {"indexOf", 7, 2},      {"lastIndexOf", 8, 2},  {"localeCompare", 9, 1},
      {"match", 10, 1},      {"replace", 11, 2},     {"search", 12, 1},      {"slice", 13, 2},
      {"split", 14, 2},      {"substring", 15, 2},   {"toLowerCase", 16, 0}, {"toLocaleLowerCase", 17, 0},
      {"toUpperCase", 18, 0}, {"toLocaleUpperCase", 19, 0}, {"trim", 20, 0}};
  ESObject* pProto = pCtx->StringPrototype();
  ESObject* pCtor = ES_MakeConstructor(pCtx, pCls, "String", 1, pProto);
  pProto->Cls->Put(pCtx, pProto, ES_WellKnown(ESA_LENGTH), ESValue::Number(1));
  pProto->Value = ES_Text(QString());
  ES_MakeMembers(pCtx, pCtor, pCls, "String.", Statics, std::size(Statics));
  ES_MakeMembers(pCtx, pProto, pCls, "String.prototype.", Members, std::size(Members));
  return pCtor;
}

void ESNativeString::Get(ESValue& Out, ESContext* pCtx, ESObject* pObj, ESAtom* pName) {
  if (pName == ES_WellKnown(ESA_LENGTH)) {
    Out = ESValue::Number(pObj->Value.IsString() ? static_cast<double>(pObj->Value.Text().size()) : 0);
    return;
  }
  ESClass::Get(Out, pCtx, pObj, pName);
}

void ESNativeString::Put(ESContext* pCtx, ESObject* pObj, ESAtom* pName, const ESValue& v) {
  if (pName == ES_WellKnown(ESA_LENGTH)) return;
  ESClass::Put(pCtx, pObj, pName, v);
}

void ESNativeString::Call(ESContext* pCtx, ESObject* pFunc, ESObject* pThis, I32 ArgCount, ESValue* pArgs) {
  ES_Guarded(pCtx, [&] {
    const I32 Id = pFunc->NativeId;
    if (Id == 0) {
      if (ArgCount > 0 && pArgs[0].Type == ES_ATOM) return;  // a text is its own answer
      pArgs[0] = ES_Text(pCtx, pCtx->ToText(pArgs[0]));
      return;
    }
    if (Id == 1) {
      QString s;
      s.reserve(ArgCount);
      for (I32 i = 0; i < ArgCount; i++) s += QChar(static_cast<char16_t>(pCtx->ToUint32(pArgs[i]) & 0xFFFF));
      pArgs[0] = ES_Text(s);
      return;
    }
    if (Id == 2 || Id == 3) {
      if (!pThis || pThis->Cls != pCtx->StringClass()) {
        pCtx->ThrowError(pCtx->TypeErrorCtor(), Id == 2 ? QStringLiteral("String.prototype.toString called on non-String object")
                                                        : QStringLiteral("String.prototype.valueOf called on non-String object"));
      }
      pArgs[0] = pThis->Value;
      return;
    }
    QString Buffer;
    const QString S = TextOf(pCtx, pThis, Buffer);
    switch (Id) {
      case 4:
      case 5: {
        const I32 p = PositionOf(pCtx, pArgs[0]);
        const bool In = p >= 0 && p < S.size();
        if (Id == 4) pArgs[0] = ES_Text(In ? QString(S[p]) : QString());
        else pArgs[0] = ESValue::Number(In ? S[p].unicode() : std::numeric_limits<double>::quiet_NaN());
        return;
      }
      case 6: {
        std::vector<QString> Parts;
        qint64 Size = S.size();
        for (I32 i = 0; i < ArgCount; i++) {
          QString Part;
          Parts.push_back(pCtx->ToString(Part, pArgs[i]));
          Size += Parts.back().size();
          ES_CheckTextSize(pCtx, Size, "String.prototype.concat");
        }
        if (Size == S.size()) {
          pArgs[0] = TextResult(pCtx, pThis, S);
          return;
        }
        QString r;
        r.reserve(static_cast<qsizetype>(Size));
        bool Done = ES_AppendChecked(pCtx, r, S);
        for (size_t i = 0; Done && i < Parts.size(); i++) Done = ES_AppendChecked(pCtx, r, Parts[i]);
        if (!Done) ES_ReleaseText(r, pCtx);
        pArgs[0] = Done ? ES_Text(pCtx, std::move(r)) : ESValue();
        return;
      }
      case 7: {
        const QString T = pCtx->ToText(pArgs[0]);
        const I32 Start = pArgs[1].Type == ES_UNDEFINED ? 0 : std::max(PositionOf(pCtx, pArgs[1]), 0);
        pArgs[0] = ESValue::Number(static_cast<double>(Find(pCtx, S, T, Start, false)));
        return;
      }
      case 8: {
        const QString T = pCtx->ToText(pArgs[0]);
        I64 Start = pArgs[1].Type == ES_UNDEFINED ? S.size() : PositionOf(pCtx, pArgs[1]);
        Start = std::clamp<I64>(Start, 0, S.size());
        pArgs[0] = ESValue::Number(static_cast<double>(Find(pCtx, S, T, static_cast<qsizetype>(Start), true)));
        return;
      }
      case 9: pArgs[0] = ESValue::Number(LocaleCompare(pCtx, S, pCtx->ToText(pArgs[0]))); return;
      case 10: pArgs[0] = ESValue(); return;
      case 11:
        pArgs[0] = TextResult(pCtx, pThis, Replace(pCtx, S, pCtx->ToText(pArgs[0]), pCtx->ToText(pArgs[1])));
        return;
      case 12: pArgs[0] = ESValue::Number(static_cast<double>(Find(pCtx, S, pCtx->ToText(pArgs[0]), 0, false))); return;
      case 13: pArgs[0] = TextResult(pCtx, pThis, Slice(pCtx, S, pArgs)); return;
      case 14: pArgs[0] = ESValue::FromObject(Split(pCtx, S, pCtx->ToText(pArgs[0]))); return;
      case 15: pArgs[0] = TextResult(pCtx, pThis, Substring(pCtx, S, pArgs)); return;
      case 16:
      case 17: pArgs[0] = TextResult(pCtx, pThis, CaseInWindows(pCtx, S, false)); return;
      case 18:
      case 19: pArgs[0] = TextResult(pCtx, pThis, CaseInWindows(pCtx, S, true)); return;
      case 20: pArgs[0] = TextResult(pCtx, pThis, SimplifyInWindows(pCtx, S)); return;
      default: ES_BadCall(pCtx);
    }
  });
}

ESObject* ESNativeString::Construct(ESContext* pCtx, ESObject* pCtor, I32 ArgCount, ESValue* pArgs) {
  ES_CheckConstructor(pCtx, pCtor);
  if (ArgCount > 0 && pArgs[0].Type == ES_ATOM)
    return pCtx->NewObjectWithValue(pCtx->StringPrototype(), pCtx->StringClass(), pArgs[0]);
  const QString s = pCtx->ToText(ArgCount > 0 ? pArgs[0] : ESValue());
  return pCtx->NewObjectWithValue(pCtx->StringPrototype(), pCtx->StringClass(), ES_Text(pCtx, s));
}
