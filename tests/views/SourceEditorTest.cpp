// Source editor offscreen: rows of a text, the scroll ranges of the layout,
// caret moves across short rows, selecting and copying the displayed text
// with inline instruction rows, expansion of a line in blocks of contiguous
// code, the edit events of the hidden edit buffer with undo, and what Clear
// keeps of the unsaved edits of other documents.
#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QRegularExpression>
#include <QFile>
#include <QProcess>
#include <QSet>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>

#include "base/SysVars.h"
#include "debuginfo/CodeRanges.h"
#include "debuginfo/ProgramImage.h"
#include "debuginfo/SourceFileTable.h"
#include "debuginfo/SourceFiles.h"
#include "debuginfo/SymbolDatabase.h"
#include "gui/Theme.h"
#include "support/TestSupport.h"
#include "target/CodeAnalysisHooks.h"
#include "target/CoreLayer.h"
#include "target/CorePluginHost.h"
#include "target/CoreProgram.h"
#include "views/disassembly/DisasmText.h"
#include "views/source/SourceEditor.h"

namespace {

// An editor with its own scroll bars, shown offscreen with the source font.
struct EDITOR_FIXTURE {
  QWidget Top;
  CSourceEditor* pEditor = new CSourceEditor(&Top);
  QScrollBar* pV = new QScrollBar(Qt::Vertical, &Top);
  QScrollBar* pH = new QScrollBar(Qt::Horizontal, &Top);
  EDITOR_FIXTURE() {
    pEditor->OnFontChanged(GUI_GetFont(FONT_SRC_CODE));
    pEditor->SetScrollBars(pV, pH);
    pEditor->setGeometry(0, 0, 400, 10 * pEditor->GetRowHeight());
    Top.resize(420, 400);
    Top.show();
    QApplication::setActiveWindow(&Top);
    pEditor->GetCanvas()->setFocus();
  }
  void Key(int Key, Qt::KeyboardModifiers Mods = Qt::NoModifier) { QTest::keyClick(pEditor->GetCanvas(), Qt::Key(Key), Mods); }
};

// A line map made by hand for one file: every even address an instruction,
// instructions of at most 4 bytes; the symbol database is closed around it.
struct HAND_MADE_LINES {
  U32 File;
  explicit HAND_MADE_LINES(const QString& sPath) : File(CSourceEditor::GetFileNo(sPath)) {
    static const ELFWRAP_CODE_HOOKS s_Hooks = {[] { return true; }, [](U64) { return false; },
                                               [](U64 a) { return a % 2 == 0; }, [] { return 4u; },
                                               [](U64) { return true; }};
    ELFWRAP_Close();
    ELFWRAP_SetCodeHooks(&s_Hooks);
  }
  ~HAND_MADE_LINES() {
    ELFWRAP_Close();
    ELFWRAP_SetCodeHooks(nullptr);
  }
  void Row(U64 a, U32 Line) const {
    ELFWRAP_LOCK();
    ELFWRAP_STATE& s = ELFWRAP_State();
    s.AddrSrcLocs.Insert(a, Loc(Line));
    s.SrcLocAddrs.Insert(SRCLINE_Key(Loc(Line)), a);
    s.AddrSrcLocs.Seal();
  }
  CSrcLoc Loc(U32 Line) const {
    CSrcLoc l;
    l.File = File;
    l.Line = Line;
    return l;
  }
};

QString Lines(int n, const QString& sPrefix) {
  QStringList l;
  for (int i = 1; i <= n; ++i) l << sPrefix + QString::number(i);
  return l.join('\n');
}

}  // namespace

TEST(SourceEditor, RowsOfATextAndItsLineCount) {
  struct CASE {
    const char* sText;
    int Rows;
  } Cases[] = {{"a\nb\n", 3}, {"a\nb", 2}, {"a", 1}, {"", 0}, {"\r\n", 2}};
  CSourceEditor Editor;
  for (const CASE& c : Cases) {
    Editor.SetDocument(QString::fromLatin1(c.sText), QStringLiteral("/tmp/x.c"));
    EXPECT_EQ(Editor.GetRowCount(), c.Rows) << c.sText;
    if (c.Rows) {
      EXPECT_EQ(Editor.GetLineCount(), c.Rows);
      EXPECT_EQ(Editor.GetRow(c.Rows - 1).DocLine, c.Rows);
    }
  }
  Editor.SetDocument(QStringLiteral("ab\r\ncd"), QStringLiteral("/tmp/x.c"));
  EXPECT_EQ(Editor.GetRow(0).Text.toString(), QStringLiteral("ab\r"));  // the carriage return stays in the row
  EXPECT_EQ(Editor.GetRow(1).TextOffset, 4);
  EXPECT_EQ(Editor.GetRow(5).TextOffset, -1);  // outside: the empty row
}

TEST(SourceEditor, VerticalRangeAndPageStepOfTheView) {
  EDITOR_FIXTURE f;
  const int RH = f.pEditor->GetRowHeight();
  ASSERT_GT(RH, 0);
  f.pEditor->SetDocument(Lines(30, "line "), QStringLiteral("/tmp/v.c"));
  EXPECT_EQ(f.pV->maximum(), 21);
  EXPECT_EQ(f.pV->pageStep(), 9);
  f.pEditor->resize(400, 10 * RH + RH / 2);
  f.pEditor->UpdateScrollBars();
  EXPECT_EQ(f.pV->maximum(), 20);
  EXPECT_EQ(f.pV->pageStep(), 10);
  EXPECT_TRUE(f.pV->isVisibleTo(&f.Top));
}

TEST(SourceEditor, TabsAreColumnsOfTheTabWidth) {
  CSourceEditor Editor;
  Editor.SetTabWidth(4);
  Editor.SetDocument(QStringLiteral("\tx\na\tb"), QStringLiteral("/tmp/t.c"));
  EXPECT_EQ(Editor.GetRowLength(0), 5);
  EXPECT_EQ(Editor.GetRowLength(1), 6);
  EXPECT_EQ(Editor.GetRowText(1), QStringLiteral("a    b"));
}

TEST(SourceEditor, PreferredColumnSurvivesShortRows) {
  EDITOR_FIXTURE f;
  f.pEditor->SetDocument(QString(40, 'x') + '\n' + QString(10, 'y') + '\n' + QString(40, 'z'), QStringLiteral("/tmp/p.c"));
  f.pEditor->SetCursorTextPos(QPoint(40, 0));
  f.Key(Qt::Key_Down);
  EXPECT_EQ(f.pEditor->GetCursorTextPos(), QPoint(10, 1));
  f.Key(Qt::Key_Down);
  EXPECT_EQ(f.pEditor->GetCursorTextPos(), QPoint(40, 2));
  f.Key(Qt::Key_Home, Qt::ControlModifier);
  EXPECT_EQ(f.pEditor->GetCursorTextPos(), QPoint(0, 0));
  f.Key(Qt::Key_End, Qt::ControlModifier);
  EXPECT_EQ(f.pEditor->GetCursorTextPos(), QPoint(40, 2));
  // Shift extends a stream selection; a plain move removes it.
  f.Key(Qt::Key_Up, Qt::ShiftModifier);
  EXPECT_TRUE(f.pEditor->HasSelection());
  EXPECT_EQ(f.pEditor->GetSelectedText(), QStringLiteral("\n") + QString(40, 'z'));  // from (10, 1) to (40, 2)
  f.Key(Qt::Key_Right);
  EXPECT_FALSE(f.pEditor->HasSelection());
}

// Copying everything gives the rows as displayed: tabs as blanks, instruction rows included.
TEST(SourceEditor, SelectAllAndCopyGiveTheDisplayedText) {
  CORE_InstallProgramImageProvider();
  CORE_InstallCodeAnalysisHooks();
  COREHOST_SetPluginsDir(TestSupport::BinaryDir() + QStringLiteral("/bin/Plugins"));
  ASSERT_EQ(COREHOST_Init(0x030000FF), 0);
  ASSERT_EQ(ELFWRAP_Open(TestSupport::ProgramPath("basic", "cm3", "O0", 5)), 0);
  CORE_AnalyzeProgram();
  const U32 File = ELFWRAP_FindSrcFileIdByName(QStringLiteral("basic.c"));
  const QString sPath = ELFWRAP_GetSrcFilePath(File);
  QFile Source(sPath);
  ASSERT_TRUE(Source.open(QIODevice::ReadOnly));
  const QString sText = QString::fromUtf8(Source.readAll()).prepend(QStringLiteral("\t"));

  EDITOR_FIXTURE f;
  QObject::connect(f.pEditor, &CSourceEditor::LineExpansionRequested, [&] { SRCEDIT_ServeExpansionRequest(f.pEditor); });
  f.pEditor->SetDocument(sText, sPath);
  f.pEditor->ExpandAll();
  int InstRows = 0;
  for (int r = 0; r < f.pEditor->GetRowCount(); ++r) InstRows += f.pEditor->GetRow(r).IsSrcLine ? 0 : 1;
  ASSERT_GT(InstRows, 5);
  EXPECT_TRUE(f.pEditor->AreAllLinesExpanded());

  f.Key(Qt::Key_A, Qt::ControlModifier);
  f.pEditor->OnActionCopyTriggered();
  const QStringList Copied = QApplication::clipboard()->text().split('\n');
  ASSERT_EQ(Copied.size(), f.pEditor->GetRowCount());
  EXPECT_TRUE(Copied.first().startsWith(QStringLiteral("  ")));  // the tab, 2 columns wide
  EXPECT_FALSE(QApplication::clipboard()->text().contains('\t'));
  for (int r = 0; r < f.pEditor->GetRowCount(); ++r) {
    EXPECT_EQ(Copied[r], f.pEditor->GetRowText(r)) << r;
    if (!f.pEditor->GetRow(r).IsSrcLine) {
      // Address, blanks and the upper-case mnemonic of the core's text.
      EXPECT_TRUE(Copied[r].trimmed().startsWith(DASM_FormatAddress(f.pEditor->GetRow(r).Addr) + QStringLiteral("   ")))
          << Copied[r].toStdString();
    }
  }
  // The same file shown again comes back expanded; CollapseAll(true) forgets that.
  f.pEditor->SetDocument(sText, sPath);
  EXPECT_GT(f.pEditor->GetRowCount(), f.pEditor->GetLineCount());
  f.pEditor->CollapseAll(true);
  f.pEditor->SetDocument(sText, sPath);
  EXPECT_EQ(f.pEditor->GetRowCount(), f.pEditor->GetLineCount());
  ELFWRAP_Close();
  COREHOST_Deinit();
}

// Expand All over a program's own source file at -O0 and -O2 shows every instruction
// that objdump lists and whose line-table row lies in that file under some line of it
// (at -O2 a line's code resumes after instructions of other lines, and one address
// may carry the rows of two lines).
struct EXPAND_PROGRAM {
  const char* sName;
  const char* sCore;
  const char* sOpt;
  I32 CoreId;
  const char* sObjdump;
};
inline void PrintTo(const EXPAND_PROGRAM& p, std::ostream* pOs) { *pOs << p.sName << "-" << p.sCore << "-" << p.sOpt; }

class SourceEditorExpandAll : public ::testing::TestWithParam<EXPAND_PROGRAM> {};

TEST_P(SourceEditorExpandAll, ShowsEveryInstructionWithARowOfTheFile) {
  const EXPAND_PROGRAM& p = GetParam();
  CORE_InstallProgramImageProvider();
  CORE_InstallCodeAnalysisHooks();
  COREHOST_SetPluginsDir(TestSupport::BinaryDir() + QStringLiteral("/bin/Plugins"));
  ASSERT_EQ(COREHOST_Init(p.CoreId), 0);
  const QString sElf = TestSupport::ProgramPath(p.sName, p.sCore, p.sOpt, 5);
  ASSERT_EQ(ELFWRAP_Open(sElf), 0);
  CORE_AnalyzeProgram();
  const U32 File = ELFWRAP_FindSrcFileIdByName(QLatin1String(p.sName) + QStringLiteral(".c"));
  const QString sPath = ELFWRAP_GetSrcFilePath(File);
  QFile Source(sPath);
  ASSERT_TRUE(Source.open(QIODevice::ReadOnly)) << sPath.toStdString();

  EDITOR_FIXTURE f;
  QObject::connect(f.pEditor, &CSourceEditor::LineExpansionRequested, [&] { SRCEDIT_ServeExpansionRequest(f.pEditor); });
  f.pEditor->SetDocument(QString::fromUtf8(Source.readAll()), sPath);
  f.pEditor->ExpandAll();
  QSet<U64> Shown;
  for (int r = 0; r < f.pEditor->GetRowCount(); ++r) {
    if (!f.pEditor->GetRow(r).IsSrcLine) Shown.insert(f.pEditor->GetRow(r).Addr);
  }
  QProcess Objdump;
  Objdump.start(QLatin1String(p.sObjdump), {QStringLiteral("-d"), sElf});
  ASSERT_TRUE(Objdump.waitForFinished(60000));
  static const QRegularExpression s_Insn(QStringLiteral(R"(^\s*([0-9a-f]+):\t[0-9a-f ]+\t(\S+))"));
  int Expected = 0;
  QStringList Missing;
  for (const QString& sLine : QString::fromUtf8(Objdump.readAllStandardOutput()).split('\n')) {
    const QRegularExpressionMatch m = s_Insn.match(sLine);
    if (!m.hasMatch() || m.captured(2).startsWith('.')) continue;
    const U64 a = m.captured(1).toULongLong(nullptr, 16);
    const CSrcLoc Row = ELFWRAP_GetAddrSrcLoc(a);
    if (Row.File != File || Row.Line == 0) continue;
    ++Expected;
    if (!Shown.contains(a)) Missing << QStringLiteral("%1 (line %2)").arg(a, 0, 16).arg(Row.Line);
  }
  EXPECT_GT(Expected, 10);
  EXPECT_TRUE(Missing.isEmpty()) << Missing.size() << " of " << Expected << ": " << Missing.join(", ").toStdString();
  ELFWRAP_Close();
  COREHOST_Deinit();
}

INSTANTIATE_TEST_SUITE_P(
    Programs, SourceEditorExpandAll,
    ::testing::Values(EXPAND_PROGRAM{"flow", "cm3", "O0", 0x030000FF, "arm-none-eabi-objdump"},
                      EXPAND_PROGRAM{"flow", "cm3", "O2", 0x030000FF, "arm-none-eabi-objdump"},
                      EXPAND_PROGRAM{"stepper", "cm3", "O2", 0x030000FF, "arm-none-eabi-objdump"},
                      EXPAND_PROGRAM{"callers", "cm3", "O2", 0x030000FF, "arm-none-eabi-objdump"},
                      EXPAND_PROGRAM{"flow", "rv32", "O2", 0x130000FF, "riscv64-unknown-elf-objdump"},
                      EXPAND_PROGRAM{"stepper", "rv32", "O2", 0x130000FF, "riscv64-unknown-elf-objdump"}),
    [](const ::testing::TestParamInfo<EXPAND_PROGRAM>& i) {
      return std::string(i.param.sName) + "_" + i.param.sCore + "_" + i.param.sOpt;
    });

// A line whose instructions are at 0x100, 0x102, 0x104 and 0x180 (the core's
// longest instruction 4 bytes): the gap before 0x180 starts a second block.
TEST(SourceEditor, ExpansionMarksBlocksOfContiguousCode) {
  COREHOST_SetPluginsDir(TestSupport::BinaryDir() + QStringLiteral("/bin/Plugins"));
  ASSERT_EQ(COREHOST_Init(0x030000FF), 0);
  ASSERT_EQ(CORE_GetStaticInfo().MaxInstLen, 4u);
  const QString sPath = QStringLiteral("/tmp/blocks.c");
  const HAND_MADE_LINES Map(sPath);
  const U32 File = Map.File;
  auto Row = [&](U64 a, U32 Line) { Map.Row(a, Line); };
  for (U64 a = 0x100; a < 0x106; a += 2) Row(a, 2);
  Row(0x106, 3);
  Row(0x180, 2);
  Row(0x182, 3);
  Row(0x184, 4);

  EDITOR_FIXTURE f;
  QObject::connect(f.pEditor, &CSourceEditor::LineExpansionRequested, [&] { SRCEDIT_ServeExpansionRequest(f.pEditor); });
  QSignalSpy Toggled(f.pEditor, &CSourceEditor::LineExpansionStateToggled);
  f.pEditor->SetDocument(QStringLiteral("int a;\nx = 1;\ny = 2;\nz = 3;"), sPath);
  f.pEditor->SetCursorTextPos(QPoint(3, 3));
  CSrcLoc Line2;
  Line2.File = File;
  Line2.Line = 2;
  f.pEditor->RequestLineExpansion(Line2);
  ASSERT_EQ(f.pEditor->GetRowCount(), 8);
  QList<U64> Addrs;
  QList<int> Parities;
  for (int r = 2; r < 6; ++r) {
    Addrs << f.pEditor->GetRow(r).Addr;
    Parities << f.pEditor->GetRow(r).BlockParity;
    EXPECT_EQ(f.pEditor->GetRow(r).DocLine, 2);
  }
  EXPECT_EQ(Addrs, (QList<U64>{0x100, 0x102, 0x104, 0x180}));
  EXPECT_EQ(Parities, (QList<int>{0, 0, 0, 1}));
  EXPECT_NE(f.pEditor->GetRowBackColor(4), f.pEditor->GetRowBackColor(5));  // two shades
  ASSERT_EQ(Toggled.size(), 1);
  EXPECT_EQ(Toggled.first().first().toInt(), 2);
  EXPECT_EQ(f.pEditor->GetCursorTextPos(), QPoint(3, 7));  // the caret stays on its text
  // A caret inside the instruction rows lands on the line row when they go.
  f.pEditor->SetCursorTextPos(QPoint(0, 4));
  f.pEditor->CollapseRow(1);
  EXPECT_EQ(f.pEditor->GetRowCount(), 4);
  EXPECT_EQ(f.pEditor->GetCursorTextPos().y(), 1);
  COREHOST_Deinit();
}

TEST(SourceEditor, EditEventsAndUndo) {
  EDITOR_FIXTURE f;
  QSignalSpy Edited(f.pEditor, &CSourceEditor::DocumentEdited);
  QSignalSpy State(f.pEditor, &CSourceEditor::DocumentStateChanged);
  const QString sPath = QStringLiteral("/tmp/notes.txt");
  const U32 FileNo = CSourceEditor::GetFileNo(sPath);
  f.pEditor->SetDocument(Lines(20, "row "), sPath);
  f.pEditor->SetCursorTextPos(QPoint(f.pEditor->GetRowLength(7), 7));
  f.Key(Qt::Key_Return);
  ASSERT_EQ(Edited.size(), 1);
  EDIT_EVENT e = Edited.last().first().value<EDIT_EVENT>();
  EXPECT_EQ(e.Kind, 1);
  EXPECT_EQ(e.Line, 7);
  EXPECT_EQ(e.Count, 1);
  EXPECT_EQ(f.pEditor->GetRowCount(), 21);
  EXPECT_EQ(f.pEditor->GetCursorTextPos(), QPoint(0, 8));
  EXPECT_TRUE(f.pEditor->IsDocumentModified(FileNo));

  // Backspace at the start of row 8 joins it with row 7.
  f.Key(Qt::Key_Backspace);
  e = Edited.last().first().value<EDIT_EVENT>();
  EXPECT_EQ(e.Kind, 2);
  EXPECT_EQ(e.Count, -1);
  EXPECT_EQ(e.Line, 8);
  f.Key(Qt::Key_Q);
  e = Edited.last().first().value<EDIT_EVENT>();
  EXPECT_EQ(e.Kind, 0);
  EXPECT_EQ(e.Line, 0);
  EXPECT_EQ(f.pEditor->GetRowText(7), QStringLiteral("row 8q"));
  EXPECT_TRUE(State.last().at(1).toBool());

  // Undoing every step leaves the never-saved document unmodified.
  for (int i = 0; i < 10 && f.pEditor->IsDocumentModified(FileNo); ++i) f.Key(Qt::Key_Z, Qt::ControlModifier);
  EXPECT_FALSE(f.pEditor->IsDocumentModified(FileNo));
  EXPECT_EQ(f.pEditor->GetDocText(), Lines(20, "row "));
  EXPECT_FALSE(State.last().at(1).toBool());
}

// Clear drops the edits of the document it closes, not those of the others.
TEST(SourceEditor, ClearKeepsOtherDocumentsEdits) {
  EDITOR_FIXTURE f;
  const QString sA = QStringLiteral("/tmp/a.txt");
  const QString sB = QStringLiteral("/tmp/b.txt");
  f.pEditor->SetDocument(QStringLiteral("one\ntwo"), sA);
  f.pEditor->SetCursorTextPos(QPoint(0, 0));
  f.Key(Qt::Key_X);
  f.pEditor->SetDocument(QStringLiteral("three"), sB);
  f.pEditor->SetCursorTextPos(QPoint(0, 0));
  f.Key(Qt::Key_Y);
  f.pEditor->Clear();
  EXPECT_EQ(f.pEditor->GetRowCount(), 0);
  EXPECT_EQ(f.pEditor->GetEditedDocText(sA), QStringLiteral("xone\ntwo"));
  EXPECT_TRUE(f.pEditor->GetEditedDocText(sB).isEmpty());
  // The kept buffer is what the document shows again.
  f.pEditor->SetDocument(QStringLiteral("one\ntwo"), sA);
  EXPECT_EQ(f.pEditor->GetRowText(0), QStringLiteral("xone"));
}

TEST(SourceEditor, InstructionRowsIndentUnderShortLines) {
  SYSVAR_SetValue(&SysVarTable[PREF_INDENT_INLINE_ASSEMBLY], 1, false);
  const QString sPath = QStringLiteral("/tmp/indent.c");
  const HAND_MADE_LINES Map(sPath);
  for (U32 Line : {1u, 2u, 3u, 4u}) Map.Row(0x200 + 4 * Line, Line);
  CSourceEditor Editor;
  QObject::connect(&Editor, &CSourceEditor::LineExpansionRequested, [&] { SRCEDIT_ServeExpansionRequest(&Editor); });
  Editor.SetDocument(QStringLiteral("abc\n0123456789\nz"), sPath);
  Editor.ExpandAll();
  ASSERT_EQ(Editor.GetRowCount(), 9);  // two 2-byte instructions under each line
  EXPECT_EQ(Editor.GetRowText(1).indexOf(QRegularExpression("\\S")), 2);
  EXPECT_EQ(Editor.GetRowText(4).indexOf(QRegularExpression("\\S")), 5);
  SYSVAR_SetValue(&SysVarTable[PREF_INDENT_INLINE_ASSEMBLY], 0, false);
}

// The line row of an expanded PC line shows the inactive shade when the
// highlighted instruction continues a run of its code; the caret row shows the
// cursor-line colour, or the back-trace colour with a black caret.
TEST(SourceEditor, RowColoursOfHighlightsAndTheCaret) {
  COREHOST_SetPluginsDir(TestSupport::BinaryDir() + QStringLiteral("/bin/Plugins"));
  ASSERT_EQ(COREHOST_Init(0x030000FF), 0);
  const QString sPath = QStringLiteral("/tmp/colours.c");
  const HAND_MADE_LINES Map(sPath);
  for (U64 a = 0x100; a < 0x106; a += 2) Map.Row(a, 2);
  Map.Row(0x106, 3);
  Map.Row(0x180, 2);
  Map.Row(0x182, 3);
  Map.Row(0x184, 4);
  EDITOR_FIXTURE f;
  QObject::connect(f.pEditor, &CSourceEditor::LineExpansionRequested, [&] { SRCEDIT_ServeExpansionRequest(f.pEditor); });
  f.pEditor->SetDocument(QStringLiteral("int a;\nx = 1;\ny = 2;\nz = 3;"), sPath);
  f.pEditor->RequestLineExpansion(Map.Loc(2));
  ASSERT_EQ(f.pEditor->GetRowCount(), 8);
  const QColor Active = GUI_GetColor(COLOR_PC_ACTIVE);
  struct CASE {
    U64 Highlighted;
    int LineRole;  // the line row's colour
  } Cases[] = {{0x104, COLOR_PC_INACTIVE}, {0x100, COLOR_PC_ACTIVE}, {0x180, COLOR_PC_ACTIVE}};
  for (const CASE& c : Cases) {
    f.pEditor->ClearHighlights(QColor());
    f.pEditor->SetLineHighlight(Map.Loc(2), Active);
    f.pEditor->SetAddrHighlight(c.Highlighted, Active);
    EXPECT_EQ(f.pEditor->GetRowBackColor(1), GUI_GetColor(c.LineRole).rgb()) << std::hex << c.Highlighted;
  }
  f.pEditor->ClearHighlights(QColor());
  f.pEditor->SetCursorTextPos(QPoint(0, 6));
  EXPECT_EQ(f.pEditor->GetRowBackColor(6), GUI_GetColor(COLOR_SELECTION_SRC_VIEWER).rgb());
  GUI_SetBacktraceSelected(true);
  EXPECT_EQ(f.pEditor->GetRowBackColor(6), GUI_GetColor(COLOR_PC_BACKTRACE).rgb());
  EXPECT_EQ(f.pEditor->GetRowTextColor(6), QColor(Qt::black).rgb());
  GUI_SetBacktraceSelected(false);
  // The PC row keeps its own colour under the caret.
  f.pEditor->SetLineHighlight(Map.Loc(3), Active);
  f.pEditor->m_PcLoc = Map.Loc(3);
  EXPECT_EQ(f.pEditor->GetRowBackColor(6), Active.rgb());
  COREHOST_Deinit();
}
