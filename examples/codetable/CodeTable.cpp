// Shows a table window with an address, an encoding, a disassembly and a C
// source column, the last two coloured by their syntax, and saves it as one
// picture:  tavro_codetable <output.png>
#include <QApplication>
#include <QHeaderView>
#include <QMainWindow>
#include <QTimer>

#include "gui/ModelViewWindow.h"
#include "gui/SyntaxTokenizer.h"
#include "gui/TableModel.h"
#include "gui/Views.h"
#include "target/CorePluginHost.h"

namespace {

// One table row, its fields in column order. The pointers refer to string literals, so nothing has
// to be freed.
struct ROW {
  const char* sAddr;
  const char* sEncoding;
  const char* sInst;
  const char* sSource;
};

// The addresses advance by the size of the encoding: two bytes for "B580", but four for "F000
// F80A", from 08000108 to 0800010C. The source texts bring in comments, a string, numbers and a
// preprocessor line for the colouring.
const ROW kRows[] = {
    {"08000100", "B580", "PUSH    {R7, LR}", "int main(void) {"},
    {"08000102", "AF00", "ADD     R7, SP, #0", "  /* count the calls */"},
    {"08000104", "4B04", "LDR     R3, [PC, #0x10]", "  static int s_calls = 0;"},
    {"08000106", "681B", "LDR     R3, [R3]", "  if (s_calls > 10) return -1;"},
    {"08000108", "F000 F80A", "BL      <add>", "  s_calls = add(s_calls, 1);"},
    {"0800010C", "2000", "MOVS    R0, #0", "  printf(\"calls: %d\\n\", s_calls);  // done"},
    {"0800010E", "BD80", "POP     {R7, PC}", "#include <stdio.h>"},
};

// A read-only model over kRows; roles other than the display text are left to CTableModel.
class CCodeModel : public CTableModel {
public:
  explicit CCodeModel(CModelViewWindow* pWindow) : CTableModel(pWindow) {}
  int rowCount(const QModelIndex& Parent = QModelIndex()) const override {
    // Rows have no children. Without this check the tree view would find the whole table again
    // beneath each row.
    return Parent.isValid() ? 0 : int(std::size(kRows));
  }
  int columnCount(const QModelIndex& = QModelIndex()) const override { return 4; }
  QVariant data(const QModelIndex& Index, int Role) const override {
    if (Index.isValid() && Role == Qt::DisplayRole) {
      const ROW& r = kRows[Index.row()];
      // The order must match the titles in headerData and the column numbers given to
      // SetColumnSyntax.
      const char* const aCells[] = {r.sAddr, r.sEncoding, r.sInst, r.sSource};
      return QString::fromLatin1(aCells[Index.column()]);
    }
    return CTableModel::data(Index, Role);
  }
  QVariant headerData(int Section, Qt::Orientation Orientation, int Role) const override {
    if (Role == Qt::DisplayRole && Orientation == Qt::Horizontal) {
      // value() returns an empty text for a section beyond the fourth.
      return QStringList{"Address", "Encoding", "Instruction", "Source"}.value(Section);
    }
    return CTableModel::headerData(Section, Orientation, Role);
  }
};

class CCodeWindow : public CModelViewWindow {
public:
  explicit CCodeWindow(QWidget* pParent) : CModelViewWindow(pParent, QStringLiteral("Code")) {
    auto* pView = new CTreeView(this, false);
    SetView(pView, false);
    setCentralWidget(pView);
    SetDataModel(new CCodeModel(this), nullptr);
    SetSyntaxColoring(true);
    SetColumnSyntax(2, CTOK_LANG_DISASM);
    SetColumnSyntax(3, CTOK_LANG_C);
    // The header has sections to resize only once a model supplies columns, so the widths come
    // last.
    pView->header()->resizeSection(0, 90);
    pView->header()->resizeSection(1, 90);
    pView->header()->resizeSection(2, 200);
  }
};

}  // namespace

int main(int argc, char** argv) {
  QApplication App(argc, argv);
  COREHOST_Init(0x030000FF);  // Cortex-M3: mnemonic field and register names
  QMainWindow Main;
  Main.setObjectName(QStringLiteral("MainWindow"));
  auto* pWindow = new CCodeWindow(&Main);
  Main.setCentralWidget(pWindow);
  Main.resize(760, 230);
  Main.show();
  // Gives the event loop half a second to lay out and paint the window before it is grabbed. The
  // lambda refers to main's locals, which stay alive because App.exec() returns only after quit().
  QTimer::singleShot(500, [&] {
    // Without an argument the picture goes to codetable.png in the working directory.
    Main.grab().save(argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("codetable.png"));
    App.quit();
  });
  const int Result = App.exec();
  COREHOST_Deinit();
  return Result;
}
