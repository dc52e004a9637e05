#pragma once
// The dialog of the hex editor's load, save and fill: a file name or a fill
// value, and a range given by its start and its end or its size, which follow
// each other as they are edited. Each memory window keeps its own last file
// names and range in the settings store.

#include <QDialog>
#include <QString>

#include "base/Types.h"
#include "views/memory/HexEditor.h"

class QDialogButtonBox;
class QFrame;
class QLabel;
class QLineEdit;
class QToolButton;
class QVBoxLayout;

enum MEMDLG_MODES { MEMDLG_MODE_LOAD = 0, MEMDLG_MODE_SAVE = 1, MEMDLG_MODE_FILL = 2 };

struct MEMDLG_FORM {
  QVBoxLayout* pVLayout = nullptr;
  QFrame* pFrameGenericValue = nullptr;
  QFrame* pFrameAddr = nullptr;
  QFrame* pFrameEndAddr = nullptr;
  QFrame* pFrameSize = nullptr;
  QLabel* labelFile = nullptr;
  QLabel* pLabelAddr = nullptr;
  QLabel* pLabelEndAddr = nullptr;
  QLabel* pLabelSize = nullptr;
  QLineEdit* pEditBoxGenVal = nullptr;
  QLineEdit* pEditBoxAddr = nullptr;
  QLineEdit* editBoxEndAddr = nullptr;
  QLineEdit* pEditBoxSize = nullptr;
  QToolButton* pButtonSelectFile = nullptr;
  QDialogButtonBox* buttonBox = nullptr;
};

class CMemDialog : public QDialog {
  Q_OBJECT
public:
  CMemDialog(QWidget* pParent, Qt::WindowFlags Flags, const HEXEDIT_CALLBACKS* pCallbacks);
  ~CMemDialog() override;

  void SetMode(MEMDLG_MODES Mode);
  MEMDLG_MODES GetMode() const { return m_Mode; }
  void SetGenericValue(const QString& sValue);
  const QString& GetGenericValue() const { return m_sGenericValue; }
  void SetStartAddress(U64 Addr);
  U64 GetStartAddress() const;
  void SetSize(U64 Size);
  U64 GetSize() const;
  void UpdateModeControls();
  const MEMDLG_FORM& GetForm() const { return m_Form; }

public slots:
  void OnButtonLoadSaveClicked();
  void OnButtonCancelClicked();
  void OnButtonSelectFileClicked();
  void OnEditboxGenericValTextChanged(const QString& sNewText);
  void OnEditboxStartAddrTextChanged(const QString& sNewText);
  void OnEditboxEndAddrTextChanged(const QString& sNewText);
  void OnEditboxNumBytesTextChanged(const QString& sNewText);

protected:
  void showEvent(QShowEvent* pEvent) override;

private:
  void _SetupForm();
  void _LoadSettings();
  void _SaveSettings();
  // The end of start + size, or an empty text when the range reaches the last address.
  void _UpdateEndFromSize(bool IsSizeEdited);

  MEMDLG_MODES m_Mode = MEMDLG_MODE_LOAD;
  HEXEDIT_CALLBACKS m_Callbacks;
  QString m_sGenericValue;
  QString m_sDefaultSaveFile;
  QString m_sDefaultOpenFile;
  MEMDLG_FORM m_Form;
};

// Object names and label text of one of the form's four rows.
struct MEMDLG_ROW_NAMES {
  const char* sFrame;
  const char* sLayout;
  const char* sLabel;
  const char* sText;
  const char* sLine;
  const char* sEdit;
};
// The four framed rows (value with its file button, start, end, size), two
// spacers and an OK/Cancel box, as both memory-range dialogs lay them out.
void MEMDLG_BuildForm(QDialog* pDialog, const MEMDLG_ROW_NAMES (&aRows)[4], const char* sFileButton,
                      MEMDLG_FORM* pForm);
// One label width for the four rows (the widest text + 10), one row height
// (the first row 1 pixel more), OK as default and the focus on the value.
void MEMDLG_FitForm(const MEMDLG_FORM& Form);

// Reads a field of the dialog: hexadecimal, "0x" allowed; 0 when it does not parse.
U64 MEMDLG_ParseHexField(const QString& sText);
