#pragma once
// The memory data dialog: a memory range (start, end and size, which follow
// each other as they are edited) and one more value, the path of a file to
// load or the name of a new memory region. The owner reads the values after
// the dialog was accepted; the dialog touches no memory itself.

#include "base/Types.h"
#include "gui/Dialog.h"
#include "views/memory/MemDialog.h"

#include <QString>

enum GENMEMDLG_MODES { GENMEMDLG_MODE_LOAD = 0, GENMEMDLG_MODE_ADD_REGION = 3 };

class CGenericMemoryDialog : public CDialog {
  Q_OBJECT
public:
  explicit CGenericMemoryDialog(QWidget* pParent = nullptr, Qt::WindowFlags Flags = Qt::WindowFlags());
  ~CGenericMemoryDialog() override;

  // The owner sets the mode before the dialog is shown.
  int Mode = GENMEMDLG_MODE_LOAD;

  // The value; in load mode the size becomes the file's size (0 when it does not exist).
  void SetFilePath(const QString& sText);
  void ResetAddress();
  void SetSize(U64 Size);
  U64 GetAddress() const;
  U64 GetSize() const;
  QString GetValueText() const { return m_sValueText; }
  void UpdateMode();
  // The range boxes all hold hexadecimal numbers.
  bool IsRangeValid() const;
  const MEMDLG_FORM& GetForm() const { return m_Form; }

public slots:
  void OnButtonAcceptClicked();
  void OnButtonCancelClicked();
  void OnButtonSelectFileClicked();
  void OnEditboxGenericValTextChanged(const QString& sNewText);
  void OnEditboxStartAddrTextChanged(const QString& sNewText);
  void OnEditboxEndAddrTextChanged(const QString& sNewText);
  void OnEditboxNumBytesTextChanged(const QString& sNewText);

protected:
  void showEvent(QShowEvent* pEvent) override;

private:
  void _UpdateEndFromStart();

  MEMDLG_FORM m_Form;
  QString m_sValueText;
  QString m_sLastSavePath;
  QString m_sLastLoadPath;
};
