#pragma once
// The instruction trace CSV export: a small dialog that asks for the maximum
// number of instructions and the output file, and the writer that puts the
// Instruction Trace window's blocks into the file, newest first, one row per
// instruction with its timestamp and disassembly columns. Fields are quoted
// as RFC 4180 does, so any CSV reader gets them back unchanged.

#include <QString>
#include <vector>

#include "base/Types.h"
#include "gui/Dialog.h"
#include "views/trace/InstrTraceWindow.h"

class QLineEdit;
class QDialogButtonBox;
class CTimer;

// A field as RFC 4180 writes it: in double quotes (inner quotes doubled) when
// Always is set or the text holds a comma, a double quote or a line break.
QString INSTTRACE_CsvField(const QString& sText, bool Always = false);
// Whether the path names a file that exists or can be created (no folder).
bool INSTTRACE_IsWritablePath(const QString& sPath);

class CInstTraceExportDialog : public CDialog {
  Q_OBJECT
 public:
  explicit CInstTraceExportDialog(QWidget* pParent = nullptr);
  ~CInstTraceExportDialog() override;
  void SetMaxInstCountText(const QString& sText);
  QString GetFilePath() const;
  void SetFilePath(const QString& sPath);
  // The rows an export writes at most: the count text read with SI suffixes (1.2M);
  // 0, invalid or above the maximum instruction count give that maximum.
  U64 GetMaxInstCount() const;
  // The count text as asked for: 0 (every row) for 0, a negative count or a text that is
  // no count.
  U64 GetRequestedInstCount() const;
  QString GetDefaultFileName() const;
  QString GetDefaultFilePath() const;
  void SetBlocks(const std::vector<CFuncBlock>& aBlocks) { m_aBlocks = aBlocks; }
  // Writes at most Limit rows of the blocks, newest first: the current PC's row is the
  // first. 0, or -1 when the file cannot be written (an existing file is then kept).
  int Export(const QString& sPath, U64 Limit);
  bool Validate();

 public slots:
  void accept() override;

 private slots:
  void OnButtonSelectFileClicked();
  void OnValidateTimerTimeout();

 protected:
  void showEvent(QShowEvent* pEvent) override;

 private:
  QLineEdit* m_pInstCnt;
  QLineEdit* m_pFile;
  QDialogButtonBox* m_pButtons;
  CTimer* m_pValidateTimer;
  QString m_sDefaultDir;
  std::vector<CFuncBlock> m_aBlocks;
};
