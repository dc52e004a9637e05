// Shows a program's main function in the source editor, with main's lines
// expanded into their instructions, and in the disassembly window, and saves
// both as pictures, and the disassembly export dialog as a third when named:
//   tavro_codeviews <program.elf> <core id> <editor.png> <disassembly.png> [<export.png>]
#include <QApplication>
#include <QFile>
#include <QGridLayout>
#include <QMainWindow>
#include <QScrollBar>
#include <QTimer>

#include "base/SysVars.h"
#include "debuginfo/DebugInfoLoader.h"
#include "debuginfo/LineQueries.h"
#include "debuginfo/SourceFileTable.h"
#include "debuginfo/SymbolAddresses.h"
#include "debuginfo/SymbolDatabase.h"
#include "gui/Theme.h"
#include "target/CodeAnalysisHooks.h"
#include "target/CorePluginHost.h"
#include "target/CoreProgram.h"
#include "views/disassembly/DisassemblyExportDialog.h"
#include "views/disassembly/DisassemblyWindow.h"
#include "views/source/SourceEditor.h"

int main(int argc, char** argv) {
  QApplication App(argc, argv);
  if (argc < 5) {
    return 2;
  }
  GUI_Init();
  SYSVAR_SetValue(&SysVarTable[PREF_SHOW_ENCODINGS_ASM], 1, false);  // the disassembly with its encoding column
  CORE_InstallProgramImageProvider();
  CORE_InstallCodeAnalysisHooks();
  if (ELFWRAP_Open(QString::fromLocal8Bit(argv[1])) != 0 || COREHOST_Init(static_cast<I32>(strtol(argv[2], nullptr, 0))) != 0) {
    return 1;
  }
  CORE_AnalyzeProgram();
  U64 Main = ~0ull;
  {
    ELFWRAP_LOCK();
    Main = ELFWRAP_GetSymAddr(ELF_GetMainFunc(), true);
  }
  const CSrcLoc MainLoc = ELFWRAP_GetAddrSrcLoc(Main);
  const QString sPath = ELFWRAP_GetSrcFilePath(MainLoc.File);
  QFile File(sPath);
  File.open(QIODevice::ReadOnly);

  // The editor with its scroll bars, main's first lines expanded, the PC on one of them.
  QMainWindow EditorWindow;
  auto* pCentral = new QWidget(&EditorWindow);
  auto* pGrid = new QGridLayout(pCentral);
  pGrid->setContentsMargins(0, 0, 0, 0);
  pGrid->setSpacing(0);
  auto* pEditor = new CSourceEditor(pCentral);
  auto* pV = new QScrollBar(Qt::Vertical, pCentral);
  auto* pH = new QScrollBar(Qt::Horizontal, pCentral);
  pGrid->addWidget(pEditor, 0, 0);
  pGrid->addWidget(pV, 0, 1);
  pGrid->addWidget(pH, 1, 0);
  EditorWindow.setCentralWidget(pCentral);
  EditorWindow.resize(760, 520);
  pEditor->setFont(GUI_GetFont(FONT_SRC_CODE));
  pEditor->OnFontChanged(GUI_GetFont(FONT_SRC_CODE));
  pEditor->SetScrollBars(pV, pH);
  QObject::connect(pEditor, &CSourceEditor::LineExpansionRequested, [&] { SRCEDIT_ServeExpansionRequest(pEditor); });
  pEditor->SetDocument(QString::fromUtf8(File.readAll()), sPath);
  QList<CSrcLoc> Lines;
  for (U32 l = MainLoc.Line; l < MainLoc.Line + 6; ++l) {
    CSrcLoc Loc = MainLoc;
    Loc.Line = l;
    Lines << Loc;
  }
  pEditor->RequestLinesExpansion(Lines);
  CSrcLoc Pc = MainLoc;
  Pc.Line = MainLoc.Line + 2;
  pEditor->m_PcLoc = Pc;
  pEditor->SetLineHighlight(Pc, GUI_GetColor(COLOR_PC_ACTIVE));
  const QList<U64> PcAddrs = ELFWRAP_GetSrcLocAddrs(Pc);
  if (!PcAddrs.isEmpty()) {
    pEditor->SetAddrHighlight(PcAddrs.first(), GUI_GetColor(COLOR_PC_ACTIVE));
  }
  pEditor->ScrollToRow(pEditor->GetTextPos(MainLoc).y(), true);
  pEditor->SetCursorTextPos(QPoint(4, pEditor->GetTextPos(MainLoc).y() + 1));
  EditorWindow.show();

  CDisassemblyWindow* pDasm = CDisassemblyWindow::GetInstance(nullptr);
  pDasm->resize(760, 420);
  pDasm->show();
  pDasm->ShowProgramEntryPoint();

  QTimer::singleShot(700, [&] {
    EditorWindow.grab().save(QString::fromLocal8Bit(argv[3]));
    pDasm->grab().save(QString::fromLocal8Bit(argv[4]));
    if (argc > 5) {
      // The export dialog as File.ExportDisassembly without a file opens it: a CSV of main.
      CDisassemblyExportDialog Dialog(pDasm);
      DASM_EXPORT_REQUEST Request;
      Request.EntityText = QStringLiteral("main");
      Request.Options = DASM_EXPORT_CSV;
      Dialog.SetRequest(Request);
      Dialog.show();
      QEventLoop Loop;
      QTimer::singleShot(400, &Loop, &QEventLoop::quit);
      Loop.exec();
      Dialog.grab().save(QString::fromLocal8Bit(argv[5]));
    }
    App.quit();
  });
  const int Result = App.exec();
  delete pDasm;
  ELFWRAP_Close();
  COREHOST_Deinit();
  return Result;
}
