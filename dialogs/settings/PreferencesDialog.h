#pragma once
// The Preferences dialog: a tree of pages in the groups "General" and "Appearance".
// A General page lists the preferences of one window or area in a system-variables
// table; an Appearance page holds a font box and a colour box with the font and colour
// roles of one area. Every change applies at once through the commands the tables and
// boxes perform, so the dialog has only a Close button. It remembers the page shown
// last. GUI thread only.

#include <QList>
#include <QString>

#include "base/Types.h"
#include "gui/Dialog.h"

class QDialogButtonBox;
class QFrame;
class QLabel;
class QSplitter;
class QStackedWidget;
class QTreeWidget;
class QTreeWidgetItem;

struct PREFERENCE_PAGE {
  QString sTitle;
  I32 PageID = -1;
  QList<I32> aSysVars;
  QList<I32> aColorRoles;
  QList<I32> aFontRoles;
};

// Pages of the stacked widget; the ones the main window and the tests name.
enum PREFERENCE_PAGE_IDS {
  PREF_PAGE_GENERAL = 0,
  PREF_PAGE_GENERAL_APPLICATION = 1,
  PREF_PAGE_SOURCE_VIEWER = 10,
  PREF_PAGE_TIMELINE = 13,
  PREF_PAGE_APPEARANCE = 14,
  PREF_PAGE_APPEARANCE_APPLICATION = 15,
  PREF_PAGE_APPEARANCE_TABLES = 18,
  PREF_PAGE_COUNT = 19
};

class CPreferencesDialog : public CDialog {
  Q_OBJECT

public:
  explicit CPreferencesDialog(QWidget* pParent = nullptr, Qt::WindowFlags Flags = Qt::WindowFlags());
  ~CPreferencesDialog() override;

  // The first tree item, top down through the expanded items, of the page; null for
  // the group pages and unknown IDs.
  QTreeWidgetItem* FindPageItem(I32 PageID) const;
  // The page of a tree item: 1 to 13 under "General", 15 to 18 under "Appearance";
  // -1 for a group item or texts that name no page.
  I32 GetPageID(const QTreeWidgetItem* pItem) const;
  QTreeWidget* GetTree() const { return m_pTree; }
  QStackedWidget* GetStack() const { return m_pStack; }
  const QList<PREFERENCE_PAGE>& GetPages() const { return m_aPages; }
  // The title bar's texts: group, separator, page.
  QStringList GetTitleTexts() const;

public slots:
  void OnCurrentTreeItemChanged(QTreeWidgetItem* pItem, QTreeWidgetItem* pPrevious);
  void OnButtonCloseClicked();

protected:
  bool eventFilter(QObject* pWatched, QEvent* pEvent) override;
  void showEvent(QShowEvent* pEvent) override;

private:
  void InitPages();
  void SetupPages();
  void BuildForm();
  QWidget* BuildTreeSide();
  QWidget* BuildPageSide();
  void FillTree();
  void ConnectSignals();
  void RestoreRecentPage();
  void SaveRecentPage();
  void UpdateTitle(QTreeWidgetItem* pItem);
  int GetTitleWidth() const;

  U32 m_RecentPageID = 1;
  QList<PREFERENCE_PAGE> m_aPages;
  QSplitter* m_pSplitter = nullptr;
  QFrame* m_pTreeFrame = nullptr;
  QTreeWidget* m_pTree = nullptr;
  QLabel* m_pTitlePixmap = nullptr;
  QLabel* m_pTitle1 = nullptr;
  QLabel* m_pTitleSeparator = nullptr;
  QLabel* m_pTitle2 = nullptr;
  QStackedWidget* m_pStack = nullptr;
  QDialogButtonBox* m_pButtonBox = nullptr;
};

// Runs the dialog modally over the parent with the page chosen first (unless the
// page shown last wins) and deletes it when it closes.
void PREFS_ShowDialog(QWidget* pParent, int PageID);
