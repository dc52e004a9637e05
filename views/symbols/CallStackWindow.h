#pragma once
// The Call Stack window: the frames of the halted target, innermost first by default,
// and a closing row that says why unwinding stopped. It alone drives the unwinder,
// asking for one more frame at a time while it is shown, and it selects the frame that
// the other windows follow; activating a row shows the frame's code.

#include <QPixmap>
#include <QStringList>

#include <vector>

#include "gui/ItemDelegate.h"
#include "gui/ModelViewWindow.h"
#include "gui/TableModel.h"

class CCallStackWindow;

enum CALLSTACK_COLUMNS : int {
  CSCOL_FUNCTION = 0,
  CSCOL_STACK_FRAME = 1,
  CSCOL_SOURCE = 2,
  CSCOL_PC = 3,
  CSCOL_RETURN_ADDRESS = 4,
  CSCOL_STACK_USED = 5,
  CSCOL_COUNT = 6,
};

class CCallStackDataModel : public CTableModel {
  Q_OBJECT

public:
  explicit CCallStackDataModel(CCallStackWindow* pWindow);
  ~CCallStackDataModel() override;

  int rowCount(const QModelIndex& Parent = QModelIndex()) const override;
  int columnCount(const QModelIndex& Parent = QModelIndex()) const override;
  QVariant data(const QModelIndex& Index, int Role = Qt::DisplayRole) const override;
  QVariant headerData(int Section, Qt::Orientation Orientation, int Role = Qt::DisplayRole) const override;
  void Clear() override;

  void LoadIcons();
  // Makes the parameter texts of every frame; where KeepCallers, a caller frame with the
  // function and stack pointer its text was made for keeps it. True when a caller's
  // text was made anew.
  bool UpdateParamTexts(bool KeepCallers);
  QString GetFunctionText(int Frame) const;
  QString GetColumnText(int Frame, int Column) const;
  const QStringList& GetParamTexts() const { return ParamTexts; }

  ELF_SYM_HANDLE TopFunc = 0;
  I32 NumFrames = 0;
  I32 TaskContext = 0;

private:
  QPixmap PCArrow;
  QPixmap CallerArrow;
  QStringList ParamTexts;
  // The function and stack pointer of the frame each parameter text was made for.
  struct PARAM_TEXT_FRAME {
    ELF_SYM_HANDLE Func = 0;
    U64 SP = 0;
    bool operator==(const PARAM_TEXT_FRAME&) const = default;
  };
  std::vector<PARAM_TEXT_FRAME> ParamFrames;
};

class CCallStackItemDelegate : public CItemDelegate {
  Q_OBJECT

public:
  explicit CCallStackItemDelegate(QAbstractItemView* pView) : CItemDelegate(pView) {}
  void paint(QPainter* pPainter, const QStyleOptionViewItem& Option, const QModelIndex& Index) const override;
};

class CCallStackWindow : public CModelViewWindow {
  Q_OBJECT

public:
  explicit CCallStackWindow(QWidget* pParent);
  ~CCallStackWindow() override;

  CCallStackDataModel* GetCallStackModel() const { return Model; }
  void UnwindStack();
  void SelectFrame(int Frame);
  void ShowFrame(int Frame);
  void RefreshFrames();
  // The model row of a frame shown at a view row, after the order of the layout.
  void Clear() override;
  bool IsEmpty() override { return Model == nullptr; }
  // The row below the last frame says why the unwinding stopped, across the columns.
  bool IsMessageRow(const QModelIndex& Index) override { return !Index.data(ITEM_ROLE_SORT_FIRST).toBool(); }
  bool IsVisible() override;
  void SetColor(int ColorID, QColor& Color) override;
  void SetPreference(int SysVarID, I64 Value) override;
  void Update(U64 PC, U8 StatusPC) override;
  void Sort(int Col, int Ascending) override;
  void UpdateActionStates();

  void OnDeviceDisconnectDone() override;
  void OnDeviceResumeDone(RESUME_MODES Mode) override;
  void OnDeviceHaltDone(U64 NewPC, HALT_REASONS Reason) override;
  void OnDeviceResetDone(U64 NewPC, RESET_MODES Mode) override;
  void OnDeviceStepped(U64 NewPC) override;
  void OnDeviceEvalBPCondition(U64 Addr) override;
  void OnDeviceWriteAccess(bool IsRegAccess) override;
  void OnProgramFileOpened(const QString& sFilePath) override;

signals:
  void CallStackChanged();

public slots:
  void OnContextMenuRequested(QPoint TablePos) override;
  void OnItemClicked(const QModelIndex& Index) override;
  void OnItemActivated(const QModelIndex& Index) override;
  void OnVertScrollBarRangeChanged(int Min, int Max);
  void OnCallFrameEvaluated(int StackPos, U32 Cnt, U64* paValues, U8* paStatus) override;
  void OnCallFrameSelected(int StackPos) { SelectFrame(StackPos); }
  void OnBacktraceSelectionChanged(I64 InstIdx) override;
  void OnOpened() override { UnwindStack(); }
  void OnCallStackUnwinded() override;
  void OnCallFrameUnwinded();
  void OnVisibilityChanged(bool Visible) override;
  void OnFuncParamNamesToggled();
  void OnFuncParamValuesToggled();
  void OnFuncParamTypesToggled();
  void OnActionCurrFrameOnTopTriggered();

private:
  QAction* actionCallstackShowParamNames = nullptr;
  QAction* actionCallstackShowParamValues = nullptr;
  QAction* actionCallstackShowParamTypes = nullptr;
  QAction* actionCallstackCurrFrameOnTop = nullptr;
  CCallStackDataModel* Model = nullptr;
};
