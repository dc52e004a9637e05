#include "views/disassembly/DisassemblyCsv.h"

#include <QSet>
#include <QString>

#include <algorithm>
#include <cstring>
#include <utility>
#include <vector>

#include "base/OrderedTasks.h"
#include "debuginfo/LineQueries.h"
#include "debuginfo/SrcLoc.h"
#include "debuginfo/SymbolDatabase.h"
#include "debuginfo/SymbolLookup.h"
#include "debuginfo/SymbolScopes.h"
#include "target/CorePluginHost.h"
#include "target/CoreProgram.h"
#include "target/ItemWalk.h"
#include "views/profile/CodeAnalysis.h"

namespace {

constexpr U32 kMaxRowsPerRange = 30000;

U32 s_CsvThreads = 0;
U64 s_CsvTaskBytes = 0;

// Cells are written straight into byte buffers, in UTF-8.
// Latin-1 bytes as UTF-8, runs of ASCII appended whole; Quoted doubles double
// quotes, AsciiOnly leaves out the characters above 127.
void AppendLatin1(std::string& Out, const char* p, size_t n, bool Quoted, bool AsciiOnly) {
  size_t Run = 0;
  for (size_t i = 0; i < n; ++i) {
    const auto c = static_cast<unsigned char>(p[i]);
    if (c < 0x80 && (c != '"' || !Quoted)) {
      continue;
    }
    Out.append(p + Run, i - Run);
    Run = i + 1;
    if (c == '"') {
      Out += "\"\"";
    } else if (!AsciiOnly) {
      Out += static_cast<char>(0xC0 | (c >> 6));
      Out += static_cast<char>(0x80 | (c & 0x3F));
    }
  }
  Out.append(p + Run, n - Run);
}

void AppendUnsigned(std::string& Out, U64 Value, int Width, char Fill, int Base) {
  char ac[96];
  char* p = ac + sizeof(ac);
  do {
    *--p = "0123456789ABCDEF"[Value % static_cast<U64>(Base)];
    Value /= static_cast<U64>(Base);
  } while (Value);
  while (p > ac && ac + sizeof(ac) - p < Width) {
    *--p = Fill;
  }
  Out.append(p, static_cast<size_t>(ac + sizeof(ac) - p));
}

// A text cell (RFC 4180): wrapped in double quotes with inner quotes doubled; an
// empty text stays an empty cell.
void AppendTextCell(std::string& Out, QStringView s) {
  if (s.isEmpty()) {
    return;
  }
  Out += '"';
  for (qsizetype i = 0; i < s.size(); ++i) {
    const char16_t c = s[i].unicode();
    if (c >= 0x80) {
      QString sRest = s.mid(i).toString();
      sRest.replace(QLatin1Char('"'), QStringLiteral("\"\""));
      Out += sRest.toUtf8().toStdString();
      break;
    }
    if (c == '"') {
      Out += '"';
    }
    Out += static_cast<char>(c);
  }
  Out += '"';
}

// The same for a Latin-1 text; with AsciiOnly characters above 127 are left out
// (and a cell left empty by that stays empty).
void AppendLatin1Cell(std::string& Out, QLatin1StringView s, bool AsciiOnly) {
  const size_t Mark = Out.size();
  Out += '"';
  AppendLatin1(Out, s.data(), static_cast<size_t>(s.size()), true, AsciiOnly);
  if (Out.size() == Mark + 1) {
    Out.resize(Mark);
  } else {
    Out += '"';
  }
}

// Where the opcode of an instruction text lies: its first word between spaces.
struct OPCODE_SPAN {
  qsizetype Start;
  qsizetype End;
};
OPCODE_SPAN OpcodeSpanOf(QLatin1StringView sText) {
  qsizetype Start = 0;
  while (Start < sText.size() && sText[Start] == QLatin1Char(' ')) {
    ++Start;
  }
  qsizetype End = Start;
  while (End < sText.size() && sText[End] != QLatin1Char(' ')) {
    ++End;
  }
  return {Start, End};
}

// A Latin-1 text without the white space at its ends, as QString::trimmed has it
// (QLatin1StringView::trimmed keeps U+0085 and U+00A0).
QLatin1StringView Trimmed(QLatin1StringView s) {
  const auto IsSpace = [](char c) { return QChar(QLatin1Char(c)).isSpace(); };
  qsizetype Start = 0;
  qsizetype End = s.size();
  while (Start < End && IsSpace(s[Start].toLatin1())) {
    ++Start;
  }
  while (End > Start && IsSpace(s[End - 1].toLatin1())) {
    --End;
  }
  return s.mid(Start, End - Start);
}

// A range of the export as the table walks it.
struct CSV_RANGE {
  U64 Start;
  U64 End;
  bool IsSkipped;  // no address: no rows and no empty line before it
};

// One row as a task makes it: its cells up to the Label cell are in the task's
// Cells; the label and the source line are added in table order, where the row
// before is known.
struct CSV_ROW {
  U64 Addr;
  U32 Length;
  U32 Number;       // in its range, from 1
  size_t CellsEnd;  // end of the row's first cells in Cells
  ELF_SYM_HANDLE Sym;
  size_t LabelPos;  // the Label cell in Labels when Sym differs from the row before's
  size_t LabelSize;
  CSrcLoc Loc;
};

// What a task made of a run of ranges.
struct CSV_TASK {
  std::string Cells;
  std::string Labels;
  std::vector<CSV_ROW> aRows;
  std::vector<size_t> aRangeEnds;  // rows up to the end of each range
  std::vector<QString> aTypes;     // of a batch of rows, kept for their capacity
  std::vector<QString> aNames;
  bool NeedsCaller = false;  // made again on the calling thread
};

// The addresses that ELF symbols name, sorted, when the symbol database keeps
// its index of them; else null, and every address is asked.
class CElfSymbolAddrs {
public:
  CElfSymbolAddrs() {
    ELFWRAP_LOCK();
    const ELFWRAP_STATE& s = ELFWRAP_State();
    m_IsKnown = !s.ElfSymsByAddr.IsEmpty();
    if (m_IsKnown) {
      m_aAddrs = s.ElfSymAddrs;
    }
  }
  // False only where no ELF symbol can be.
  bool MayHold(U64 Addr) const { return !m_IsKnown || std::binary_search(m_aAddrs.begin(), m_aAddrs.end(), Addr); }

private:
  bool m_IsKnown = false;
  std::vector<U64> m_aAddrs;
};

// The line map's addresses, sorted, to tell where a row's source location may
// differ from the row before's: the location of an address is that of the last
// mapped address at or below it.
class CMappedAddrs {
public:
  CMappedAddrs() {
    ELFWRAP_LOCK();
    m_aAddrs = ELFWRAP_State().MappedAddrs();
  }
  // The position of the first mapped address above Addr.
  size_t Above(U64 Addr) const {
    return m_aAddrs.UpperBound(0, m_aAddrs.size(), Addr);
  }
  // Whether a mapped address lies at or below Addr from position *pPos on;
  // *pPos moves on to the first above Addr.
  bool Passes(U64 Addr, size_t* pPos) const {
    const size_t From = *pPos;
    while (*pPos < m_aAddrs.size() && m_aAddrs[*pPos] <= Addr) {
      ++*pPos;
    }
    return *pPos != From;
  }

private:
  CAddrArray m_aAddrs;
};

// The addresses and lengths of a range's rows.
void WalkRows(const CSV_RANGE& r, std::vector<CSV_ROW>* paRows) {
  U64 Addr = r.Start;
  for (U32 n = 1;; ++n) {
    const U32 DataSize = CORE_FindDataItem(Addr) >= 0 ? CORE_GetDataItemSize(Addr) : 0;
    const U32 Length = DataSize ? DataSize : CORE_GetInstSize(Addr);
    paRows->push_back({Addr, Length, n, 0, 0, 0, 0, CSrcLoc{}});
    const U64 Step = Length ? Length : 2;
    if (Addr + Step < Addr || Addr + Step >= r.End || n >= kMaxRowsPerRange) {
      break;
    }
    Addr += Step;
  }
}

bool IsNewSymbol(const std::vector<CSV_ROW>& aRows, size_t i) { return i == 0 || aRows[i].Sym != aRows[i - 1].Sym; }

// Makes the rows of the ranges [First, End) into *pTask. The symbols, source
// locations and data labels come from the symbol database a batch of rows at a
// time under its lock; the instruction texts and encodings from the core layer.
// On a worker thread only the program's bytes are read.
void MakeRows(const std::vector<CSV_RANGE>& aRanges, size_t First, size_t End, U32 Digits,
              const CElfSymbolAddrs& SymAddrs, const CMappedAddrs& Mapped, bool OnWorker, CSV_TASK* pTask) {
  constexpr size_t kBatch = 256;
  CSV_TASK& T = *pTask;
  T.Cells.clear();
  T.Labels.clear();
  T.aRows.clear();
  T.aRangeEnds.clear();
  if (OnWorker) {
    COREHOST_ReadProgramBytesOnly(true);
  }
  for (size_t r = First; r < End; ++r) {
    if (!aRanges[r].IsSkipped) {
      WalkRows(aRanges[r], &T.aRows);
    }
    T.aRangeEnds.push_back(T.aRows.size());
  }
  T.aTypes.resize(kBatch);
  T.aNames.resize(kBatch);
  thread_local std::string t_Text;
  char acEncoding[512];
  size_t MappedPos = 0;  // the first mapped address above the row before
  for (size_t b = 0; b < T.aRows.size(); b += kBatch) {
    const size_t e = std::min(T.aRows.size(), b + kBatch);
    {
      ELFWRAP_LOCK();
      for (size_t i = b; i < e; ++i) {
        CSV_ROW& w = T.aRows[i];
        const auto ElfSymAt = [&](U64 a) { return SymAddrs.MayHold(a) ? ELFWRAP_GetElfSymAtAddr(a) : 0; };
        const ELF_SYM_HANDLE Sym = w.Number == 1 ? ELFWRAP_GetFuncAtAddr(w.Addr, true) : ElfSymAt(w.Addr);
        w.Sym = (w.Number == 1 && !Sym) ? ElfSymAt(w.Addr) : Sym;
        // Within a range a row has the location of the row before unless a
        // mapped address lies between them.
        if (w.Number == 1) {
          MappedPos = Mapped.Above(w.Addr);
          w.Loc = ELFWRAP_GetAddrSrcLoc(w.Addr);
        } else {
          w.Loc = Mapped.Passes(w.Addr, &MappedPos) ? ELFWRAP_GetAddrSrcLoc(w.Addr) : T.aRows[i - 1].Loc;
        }
        T.aTypes[i - b] = ELFWRAP_GetAddrLabel(w.Addr, false);
        if (IsNewSymbol(T.aRows, i)) {
          T.aNames[i - b] = w.Sym ? ELFWRAP_GetSymName(w.Sym, 2) : QString();
        }
      }
    }
    for (size_t i = b; i < e; ++i) {
      CSV_ROW& w = T.aRows[i];
      acEncoding[0] = 0;
      CORE_GetInstEncodingText(w.Addr, acEncoding);
      ANALYSIS_MakeDisasmText(w.Addr, &t_Text);
      // Instruction,Address,Encoding,Length: plain; the text cells quoted.
      std::string& Out = T.Cells;
      AppendUnsigned(Out, w.Number, 5, ' ', 10);
      Out += ',';
      AppendUnsigned(Out, w.Addr, static_cast<int>(Digits), '0', 16);
      Out += ',';
      AppendLatin1(Out, acEncoding, std::strlen(acEncoding), false, false);
      Out += ',';
      AppendUnsigned(Out, w.Length, 0, ' ', 10);
      Out += ',';
      AppendTextCell(Out, T.aTypes[i - b]);
      Out += ',';
      DASM_AppendInstructionCells(&Out, QLatin1StringView(t_Text.data(), static_cast<qsizetype>(t_Text.size())));
      Out += ',';
      w.CellsEnd = Out.size();
      if (IsNewSymbol(T.aRows, i)) {
        w.LabelPos = T.Labels.size();
        AppendTextCell(T.Labels, T.aNames[i - b]);
        w.LabelSize = T.Labels.size() - w.LabelPos;
      }
    }
  }
  T.NeedsCaller = OnWorker && COREHOST_GetNumMissedReads() != 0;
  if (OnWorker) {
    COREHOST_ReadProgramBytesOnly(false);
  }
}

// The rows in table order: a label where the symbol changes, the source line
// where the line changes (a document is loaded once; later lines of its file
// are read from it), an empty line between ranges; the bytes are handed on a
// piece at a time.
class CCsvTable {
public:
  CCsvTable(const DASM_CSV_WRITE_FUNC& pfWrite, const DASM_CSV_PROGRESS_FUNC& pfProgress)
      : m_pfWrite(pfWrite), m_pfProgress(pfProgress) {
    m_Out.reserve(kFlushSize + 64 * 1024);
    m_Out = "Instruction,Address,Encoding,Length,Type,Opcode,Operands,Label,Source\n";
  }

  // The rows of a task that made ranges First, First + 1, ...
  void Add(const std::vector<CSV_RANGE>& aRanges, size_t First, const CSV_TASK& T) {
    size_t Row = 0;
    size_t CellsPos = 0;
    for (size_t k = 0; k < T.aRangeEnds.size(); ++k) {
      if (aRanges[First + k].IsSkipped) {
        continue;
      }
      if (!m_IsFirstRange) {
        m_Out += '\n';
      }
      m_IsFirstRange = false;
      for (; Row < T.aRangeEnds[k]; ++Row) {
        const CSV_ROW& w = T.aRows[Row];
        m_Out.append(T.Cells, CellsPos, w.CellsEnd - CellsPos);
        CellsPos = w.CellsEnd;
        if (w.Sym != m_PrevSym) {
          m_Out.append(T.Labels, w.LabelPos, w.LabelSize);
          m_PrevSym = w.Sym;
        }
        m_Out += ',';
        AddSource(w.Loc);
        m_Out += '\n';
        m_Done += w.Length ? w.Length : 2;
        if (m_pfProgress) {
          m_pfProgress(m_Done);
        }
        if (m_Out.size() >= kFlushSize) {
          Flush();
        }
      }
    }
  }

  // Hands on what is left; false when a write was refused.
  bool Finish() {
    Flush();
    return m_IsWritten;
  }

private:
  static constexpr size_t kFlushSize = 1 << 20;

  void AddSource(const CSrcLoc& Loc) {
    if (Loc.File == m_PrevFile && Loc.Line == m_PrevLine) {
      return;
    }
    m_PrevFile = Loc.File;
    m_PrevLine = Loc.Line;
    if (Loc.File == 0 || Loc.File == ~0u || Loc.Line == 0) {
      return;
    }
    QString sSource;
    {
      ELFWRAP_LOCK();
      if (!m_LoadedFiles.contains(Loc.File)) {
        Loc.GetDocumentLines(true);
        m_LoadedFiles.insert(Loc.File);
      }
      sSource = Loc.GetLineText().trimmed();
    }
    AppendTextCell(m_Out, sSource);
  }

  void Flush() {
    if (m_IsWritten && !m_Out.empty()) {
      m_IsWritten = m_pfWrite(m_Out.data(), m_Out.size());
    }
    m_Out.clear();
  }

  const DASM_CSV_WRITE_FUNC& m_pfWrite;
  const DASM_CSV_PROGRESS_FUNC& m_pfProgress;
  std::string m_Out;
  bool m_IsWritten = true;
  bool m_IsFirstRange = true;
  ELF_SYM_HANDLE m_PrevSym = 0;
  U32 m_PrevFile = 0;
  U32 m_PrevLine = 0;
  QSet<U32> m_LoadedFiles;
  U64 m_Done = 0;
};

}  // namespace

void DASM_SetCsvThreads(U32 NumThreads, U64 TaskBytes) {
  s_CsvThreads = NumThreads;
  s_CsvTaskBytes = TaskBytes;
}

bool DASM_WriteCsvTable(const QList<QPair<U64, U64>>& Ranges, U32 Digits, const DASM_CSV_WRITE_FUNC& pfWrite,
                        const DASM_CSV_PROGRESS_FUNC& pfProgress) {
  // Tables of a large program's worth of code (four tasks or more) are made on
  // several threads, a run of ranges of about kTaskBytes per task.
  const U64 kTaskBytes = s_CsvTaskBytes ? s_CsvTaskBytes : 16 * 1024;
  const U64 kParallelBytes = 4 * kTaskBytes;
  std::vector<CSV_RANGE> aRanges;
  U64 Bytes = 0;
  for (const auto& r : Ranges) {
    const bool IsSkipped = r.first == ~0ull || (r.first == 0 && r.second == 0);
    aRanges.push_back({r.first, CAddrRange{r.first, r.second}.End(), IsSkipped});
    Bytes += IsSkipped ? 0 : std::min<U64>(r.second, kParallelBytes);
    // A range too large for the analysis is still written, up to its row limit.
    if (!IsSkipped) {
      ANALYSIS_IsWithinDisasmLimit(aRanges.back().Start, aRanges.back().End);
    }
  }
  CCsvTable Table(pfWrite, pfProgress);
  const CElfSymbolAddrs SymAddrs;
  const CMappedAddrs Mapped;
  const U32 NumThreads = s_CsvThreads ? s_CsvThreads : CORE_GetWalkThreads();
  if (NumThreads <= 1 || Bytes < kParallelBytes) {
    CSV_TASK T;
    for (size_t r = 0; r < aRanges.size(); ++r) {
      MakeRows(aRanges, r, r + 1, Digits, SymAddrs, Mapped, false, &T);
      Table.Add(aRanges, r, T);
    }
    return Table.Finish();
  }
  const std::vector<std::pair<size_t, size_t>> aTasks = TASKS_CutBySize(aRanges.size(), kTaskBytes, [&](size_t r) {
    return aRanges[r].IsSkipped ? U64{0} : std::min<U64>(aRanges[r].End - aRanges[r].Start, kTaskBytes);
  });
  // A task's rows wait in the slot of its number modulo MaxAhead: the task that
  // used the slot before has been added to the table by then.
  const size_t MaxAhead = 4 * static_cast<size_t>(NumThreads) + 4;
  std::vector<CSV_TASK> aSlots(std::min(MaxAhead, aTasks.size()));
  TASKS_RunInOrder(
      aTasks.size(), NumThreads, MaxAhead,
      [&](size_t i) {
        MakeRows(aRanges, aTasks[i].first, aTasks[i].second, Digits, SymAddrs, Mapped, true, &aSlots[i % MaxAhead]);
      },
      [&](size_t i) {
        CSV_TASK& T = aSlots[i % MaxAhead];
        if (T.NeedsCaller) {
          MakeRows(aRanges, aTasks[i].first, aTasks[i].second, Digits, SymAddrs, Mapped, false, &T);
        }
        Table.Add(aRanges, aTasks[i].first, T);
      });
  return Table.Finish();
}

void DASM_AppendInstructionCells(std::string* pOut, QLatin1StringView sText) {
  // The operands are what follows the opcode: the opcode's letters elsewhere in
  // the text (a hexadecimal address, a symbol name) stay.
  const OPCODE_SPAN Span = OpcodeSpanOf(sText);
  AppendLatin1Cell(*pOut, sText.mid(Span.Start, Span.End - Span.Start), false);
  *pOut += ',';
  AppendLatin1Cell(*pOut, Trimmed(sText.mid(Span.End)), true);
}
