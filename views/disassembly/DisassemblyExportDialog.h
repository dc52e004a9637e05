#pragma once
// The disassembly export: the request record, the dialog in which the user
// chooses format, entity, options and output file, and the two writers (the
// CSV table of instructions and the assembler source of the whole program).
// A request with complete arguments runs through the dialog without showing it.

#include <QList>
#include <QPair>
#include <QString>

#include "base/Types.h"
#include "gui/Dialog.h"

class CTimer;
class QCheckBox;
class QComboBox;
class QDialogButtonBox;
class QFrame;
class QGroupBox;
class QLineEdit;
class QRadioButton;
class QToolButton;

enum DASM_EXPORT_ENTITIES : I32 {
  DASM_EXPORT_WHOLE_PROGRAM = 0,
  DASM_EXPORT_FUNCTION = 1,
  DASM_EXPORT_ADDR_RANGE = 2,
};

enum DASM_EXPORT_OPTIONS : U32 {
  DASM_EXPORT_REMOVE_NOPS = 0x1,
  DASM_EXPORT_CSV = 0x4,
};

struct DASM_EXPORT_REQUEST {
  I32 Entity = DASM_EXPORT_WHOLE_PROGRAM;
  QString EntityText;
  QString OutputFile;
  QString FunctionName;
  U64 Start = 0;
  U64 End = 0;
  U32 Options = 0;
};

// Address ranges {start, size}.
using DASM_EXPORT_RANGES = QList<QPair<U64, U64>>;

class CDisassemblyExportDialog : public CDialog {
  Q_OBJECT
public:
  // WithFunctionList false leaves the function box's list empty, for a request
  // run without showing the dialog (a name is still taken as typed).
  explicit CDisassemblyExportDialog(QWidget* pParent = nullptr, Qt::WindowFlags Flags = Qt::WindowFlags(),
                                    bool WithFunctionList = true);
  ~CDisassemblyExportDialog() override;

  // Runs the export of a request without showing the dialog: 0, or -1 when
  // nothing was written.
  static int ExportNow(const DASM_EXPORT_REQUEST& Request);

  void SetRequest(const DASM_EXPORT_REQUEST& Request);
  DASM_EXPORT_REQUEST GetRequest() const;
  QString GetOutputFile() const;
  QString GetFunctionName() const;
  QPair<U64, U64> GetAddrRange() const;
  void SetAddrRange(U64 Start, U64 End);
  DASM_EXPORT_RANGES GetExportRanges() const;
  // 0 when the file was written, -1 otherwise (the reason logged).
  int DisassemblyExportCsv();
  int DisassemblyExportAsm();
  void ValidateInput();
  QString GetDefaultFilePath() const;
  QString GetDefaultFileName() const;

  // The widgets, for the tests.
  QLineEdit* GetFileEdit() const { return m_pEditFile; }
  QRadioButton* GetCsvButton() const { return m_pRadioCsv; }
  QRadioButton* GetAsmButton() const { return m_pRadioText; }
  QDialogButtonBox* GetButtonBox() const { return m_pButtonBox; }

  // The progress the assembler export reports, shown in the status bar.
  static void CbExportProgress(U32 Percent, double Increment);

protected:
  void showEvent(QShowEvent* e) override;
  void hideEvent(QHideEvent* e) override;
  void accept() override;

private slots:
  void OnExportEntityChanged();
  void OnButtonSelectFileClicked();
  void OnRadioButtonFormatChanged();
  void OnValidateTimerTimeout();

private:
  void SetupForm();
  void FillFunctionList();
  void LoadSettings();
  void SaveSettings();
  void AdjustHeight();
  static bool IsUsableFile(const QString& sPath);

  CTimer* m_pValidateTimer = nullptr;
  QString m_sDefaultDirectory;

  QRadioButton* m_pRadioCsv = nullptr;
  QRadioButton* m_pRadioText = nullptr;
  QGroupBox* m_pGroupEntity = nullptr;
  QRadioButton* m_pRadioAll = nullptr;
  QRadioButton* m_pRadioFunction = nullptr;
  QRadioButton* m_pRadioRange = nullptr;
  QGroupBox* m_pGroupSetting = nullptr;
  QFrame* m_pFrameComboBox = nullptr;
  QComboBox* m_pComboFunction = nullptr;
  QFrame* m_pFrameEditBoxes = nullptr;
  QLineEdit* m_pEditStart = nullptr;
  QLineEdit* m_pEditEnd = nullptr;
  QCheckBox* m_pCheckNops = nullptr;
  QFrame* m_pFrameFile = nullptr;
  QLineEdit* m_pEditFile = nullptr;
  QToolButton* m_pButtonSelectFile = nullptr;
  QDialogButtonBox* m_pButtonBox = nullptr;
};
