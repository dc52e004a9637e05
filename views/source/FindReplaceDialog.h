#pragma once
// The find dialog ("Find In Files"): the search text, its options and the three scopes
// (current document, open documents, the project's source files). It runs find next /
// previous, which walks the scope's documents and shows each match in the source window
// (MatchFound), and find all, which lists every match of the scope in the Find Results
// window. The source window's F3 / Shift+F3 and the quick find use its state while it is
// hidden. The search text is only ever a text or a wildcard pattern; the scopes are path
// lists handed in by the program. A process-wide dialog. GUI thread only.
//
// Entry point of the Find.TextInFiles command: FINDDLG_RunFindInFiles below.

#include <QList>
#include <QPoint>
#include <QPointF>
#include <QRegularExpression>
#include <QString>
#include <QStringList>

#include "base/Types.h"
#include "gui/Dialog.h"

struct FIND_RESULT;
class QCheckBox;
class QComboBox;
class QFrame;
class QLabel;
class QPushButton;
class QTabWidget;
class QTimer;

enum FIND_LOOK_IN : int {
  FIND_LOOK_IN_CURRENT_DOCUMENT = 0,
  FIND_LOOK_IN_OPEN_DOCUMENTS = 1,
  FIND_LOOK_IN_PROJECT = 2,
};

class CFindReplaceDialog : public CDialog {
  Q_OBJECT

public:
  static CFindReplaceDialog* GetInstance();
  static CFindReplaceDialog* GetExisting();
  ~CFindReplaceDialog() override;

  void SetOpenDocumentPaths(const QStringList& aPaths) { m_aOpenDocumentPaths = aPaths; }
  void SetProjectPaths(const QStringList& aPaths) { m_aProjectPaths = aPaths; }
  void SetCurrentDocumentPath(const QString& sPath) { m_aCurrentDocumentPaths = QStringList{sPath}; }
  void SetFindText(const QString& sText) { m_sFindText = sText; }
  QString GetFindText() const { return m_sFindText; }
  void SetLookIn(int LookIn);
  int GetLookIn() const { return m_LookIn; }
  void SetSearchBackward(bool Backward) { m_Backward = Backward; }
  bool IsSearchBackward() const { return m_Backward; }
  void SetMatchCase(bool On) { m_MatchCase = On; }
  void SetMatchWholeWord(bool On) { m_MatchWholeWord = On; }
  void SetUseRegexp(bool On) { m_UseRegexp = On; }
  void SetShowFilePaths(bool On) { m_ShowFilePaths = On; }
  void SetSearchInlineAsm(bool On) { m_SearchInlineAsm = On; }
  void ApplyOptionsToWidgets();
  // The find-what box's line edit takes the focus with all its text selected.
  void FocusFindWhat();
  // Records the time the Find.TextInFiles command shows the dialog.
  void SetLastShownTime(I64 Ms) { m_LastShown = Ms; }

  // Find next or previous from the position in the document of the path (x column,
  // y row of GetDocTextLines); a non-empty text becomes the find text.
  void Find(const QString& sText, const QString& sPath, QPoint Position);
  void FindAll();
  QString GetSummaryText() const;
  QRegularExpression CreateRegExp() const;
  QStringList GetHistory() const;

  QComboBox* GetFindWhatBox() const { return m_pComboBoxFindWhat; }
  QComboBox* GetLookInBox() const { return m_pComboBoxLookIn; }
  QPushButton* GetButtonFindAll() const { return m_pButtonFindAll; }
  QPushButton* GetButtonFindNext() const { return m_pButtonFindNext; }
  QPushButton* GetButtonFindPrev() const { return m_pButtonFindPrev; }
  QPushButton* GetButtonClose() const { return m_pButtonClose; }
  QCheckBox* GetCheckBoxMatchCase() const { return m_pCheckBoxMatchCase; }
  QCheckBox* GetCheckBoxMatchWholeWord() const { return m_pCheckBoxMatchWholeWord; }
  QCheckBox* GetCheckBoxUseRegexp() const { return m_pCheckBoxUseRegexp; }
  QCheckBox* GetCheckBoxShowFilePaths() const { return m_pCheckBoxShowFilePaths; }
  QCheckBox* GetCheckBoxSearchAsmCode() const { return m_pCheckBoxSearchAsmCode; }
  QFrame* GetFrameFindOptions() const { return m_pFrameFindOptions; }
  QLabel* GetButtonFindOptions() const { return m_pButtonFindOptions; }
  QPointF GetAnchorOffset() const { return m_AnchorOffset; }
  int GetAnchor() const { return m_Anchor; }
  void SaveAnchor();
  QPoint GetAnchoredPos() const;

signals:
  void MatchFound(const QString& FilePath, QPoint CursorPos, int MatchLen);

public slots:
  void OnComboboxFindWhatTextChanged();
  void OnComboboxFindWhatReturnPressed();
  void OnComboboxLookInTextChanged();
  void OnCheckboxMatchWholeWordStateChanged();
  void OnCheckboxMatchCaseStateChanged();
  void OnCheckboxSearchAsmCodeStateChanged();
  void OnCheckboxUseRegexpStateChanged();
  void OnCheckboxShowFilePathsStateChanged();
  void OnButtonFindOptionsClicked();
  void OnButtonResultOptionsClicked();
  void OnButtonFindNextClicked();
  void OnButtonFindPrevClicked();
  void OnButtonFindAllClicked();
  void OnButtonCloseClicked();
  void OnSizeUpdateTimerTimeout();

protected:
  bool eventFilter(QObject* pWatched, QEvent* pEvent) override;
  void moveEvent(QMoveEvent* pEvent) override;
  void showEvent(QShowEvent* pEvent) override;

private:
  explicit CFindReplaceDialog(QWidget* pParent);
  void SetupForm();
  void InitDialog();
  void ConnectSignals();
  void LoadSettings();
  void SaveSettings();
  void UpdateSectionToggles();
  void EqualizeButtonWidths();
  void FindAllAndClose();
  void AddToHistory(const QString& sText);
  const QStringList& GetScopePaths() const;
  int FindInDocument(const QRegularExpression& Rx, const QString& sPath, QPoint& Pos, bool Backward, bool WithAsm);
  void SelectNextDocument();
  int FindInScope(const QRegularExpression& Rx);
  int FindInLines(const QRegularExpression& Rx, const QString& sPath, const QStringList& aRows,
                  const QList<int>& aRowLines);
  int FindInDocuments(const QRegularExpression& Rx, const QStringList& aPaths);
  // The matches of a text whose rows are its lines; false when one crosses a line end.
  bool FindInText(const QRegularExpression& Rx, const QString& sPath, const QString& sText,
                  QList<FIND_RESULT>* paFound);

  // Form
  QTabWidget* m_pTabWidget = nullptr;
  QComboBox* m_pComboBoxFindWhat = nullptr;
  QComboBox* m_pComboBoxLookIn = nullptr;
  QLabel* m_pButtonFindOptions = nullptr;
  QLabel* m_pLabelFindOptions = nullptr;
  QFrame* m_pFrameFindOptions = nullptr;
  QCheckBox* m_pCheckBoxMatchCase = nullptr;
  QCheckBox* m_pCheckBoxMatchWholeWord = nullptr;
  QCheckBox* m_pCheckBoxSearchAsmCode = nullptr;
  QCheckBox* m_pCheckBoxUseRegexp = nullptr;
  QLabel* m_pButtonResultOptions = nullptr;
  QLabel* m_pLabelResultOptions = nullptr;
  QFrame* m_pFrameResultOptions = nullptr;
  QCheckBox* m_pCheckBoxShowFilePaths = nullptr;
  QPushButton* m_pButtonFindPrev = nullptr;
  QPushButton* m_pButtonFindNext = nullptr;
  QPushButton* m_pButtonFindAll = nullptr;
  QPushButton* m_pButtonClose = nullptr;

  QTimer* m_pSizeUpdateTimer = nullptr;
  QStringList m_aHistory;
  QString m_sFindText;
  QStringList m_aOpenDocumentPaths;
  QStringList m_aProjectPaths;
  QStringList m_aCurrentDocumentPaths;
  QPoint m_SearchPos;
  QPointF m_AnchorOffset;
  int m_Anchor = 0;
  int m_LookIn = 0;
  int m_DocumentIndex = -1;
  I64 m_LastShown = 0;
  bool m_HistoryGuard = false;
  bool m_Backward = false;
  bool m_SearchInlineAsm = false;
  bool m_MatchWholeWord = false;
  bool m_MatchCase = false;
  bool m_UseRegexp = false;
  bool m_FindOptionsVisible = false;
  bool m_ResultOptionsVisible = false;
  bool m_ShowFilePaths = true;
};

// Find.TextInFiles: hands the dialog the three scopes (the source window's open
// documents, the project's source files without duplicates, the active document), selects
// "Current Project", puts the text in and applies the options. With a non-empty text the
// search runs at once into the Find Results window; otherwise the dialog is shown.
void FINDDLG_RunFindInFiles(const QString& sFindWhat, const QStringList& aProjectPaths);
