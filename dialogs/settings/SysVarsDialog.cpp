/*
 * Wraps one CSysVarsEditor in a modal dialog and serves its two buttons. The constructor creates
 * the widgets, hands the table the indexes from SYSVAR_GetFlaggedIndexes, and measures the filled
 * table to choose the window's width. Edits take effect inside the table as they are made, so
 * Close undoes nothing; Save additionally passes the current values on to the project.
 */
#include "dialogs/settings/SysVarsDialog.h"

#include <QDialogButtonBox>
#include <QFrame>
#include <QGridLayout>
#include <QHeaderView>
#include <QPushButton>

#include "base/SysVars.h"
#include "commands/ActionRegistry.h"
#include "dialogs/settings/SysVarsEditor.h"
#include "gui/GuiUtil.h"
#include "project/Project.h"
#include "project/ProjectScriptEdit.h"

CSysVarsDialog::CSysVarsDialog(QWidget* pParent) : CDialog(pParent) {
  BuildForm();
  setWindowTitle(QStringLiteral("System Variables"));
  GUI_SetupTableView(this);
  ACTION_LinkWidgetActions(this);
  // Has to come before the width is computed: SetSysVarList sizes the columns to their contents,
  // and the header's length depends on that.
  m_pTable->SetSysVarList(SYSVAR_GetFlaggedIndexes());
  // Wide enough for every visible column, with the layout's margins and the frame.
  const int Margins = layout()->contentsMargins().left() + layout()->contentsMargins().right();
  // Hidden columns add nothing to the header's length. With the margins of 8 + 8, a length of 700
  // and a frame of 1 give 700 + 16 + 2 = 718. The height stays as it is.
  resize(m_pTable->horizontalHeader()->length() + Margins + 2 * m_pTable->frameWidth(), height());
  GUI_CenterOnParent(this);
  // Only the caption changes; the button keeps its standard ID, by which OnButtonClicked
  // recognises it.
  m_pButtonBox->button(QDialogButtonBox::Save)->setText(QStringLiteral("  Save to Project  "));
  connect(m_pButtonBox, &QDialogButtonBox::clicked, this, &CSysVarsDialog::OnButtonClicked);
}

void CSysVarsDialog::BuildForm() {
  setObjectName(QStringLiteral("SysVarsDialog"));
  resize(659, 347);
  setModal(true);
  auto* pGrid = new QGridLayout(this);
  pGrid->setObjectName(QStringLiteral("gridLayout"));
  pGrid->setContentsMargins(8, 8, 8, 8);
  pGrid->setHorizontalSpacing(8);

  m_pTable = new CSysVarsEditor(this);
  m_pTable->setObjectName(QStringLiteral("tableWidget"));
  m_pTable->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
  m_pTable->setFocusPolicy(Qt::StrongFocus);
  m_pTable->setContextMenuPolicy(Qt::CustomContextMenu);
  m_pTable->setFrameShape(QFrame::Box);
  m_pTable->setSelectionMode(QAbstractItemView::SingleSelection);
  m_pTable->setTextElideMode(Qt::ElideNone);
  m_pTable->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
  m_pTable->setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
  // Overrides the editor's own default, which is off. FillTable suspends sorting while it fills
  // and then restores this setting.
  m_pTable->setSortingEnabled(true);
  m_pTable->horizontalHeader()->setDefaultSectionSize(120);
  m_pTable->horizontalHeader()->setMinimumSectionSize(32);
  m_pTable->horizontalHeader()->setStretchLastSection(true);
  m_pTable->verticalHeader()->setVisible(false);
  pGrid->addWidget(m_pTable, 0, 0);

  m_pLine = new QFrame(this);
  m_pLine->setObjectName(QStringLiteral("line"));
  m_pLine->setFrameShape(QFrame::HLine);
  m_pLine->setFrameShadow(QFrame::Sunken);
  pGrid->addWidget(m_pLine, 1, 0);

  m_pButtonBox = new QDialogButtonBox(QDialogButtonBox::Close | QDialogButtonBox::Save, this);
  m_pButtonBox->setObjectName(QStringLiteral("buttonBox"));
  pGrid->addWidget(m_pButtonBox, 2, 0);
}

// Saving first commits a value whose cell editor is still open, and closes the dialog
// whether or not the project could be written (a failure is reported by the project).
void CSysVarsDialog::OnButtonClicked(QAbstractButton* pButton) {
  switch (m_pButtonBox->standardButton(pButton)) {
    case QDialogButtonBox::Close:
      close();
      break;
    case QDialogButtonBox::Save:
      // Leaving the current cell makes the view commit its open editor, which reaches
      // OnItemTextChanged and sets the variable. It must therefore precede the save.
      m_pTable->setCurrentIndex(QModelIndex());
      CProject::GetInstance();
      PROJECT_SaveSysVars();
      close();
      break;
    default:
      break;
  }
}

void SYSVARS_ShowDialog(QWidget* pParent) {
  // The dialog lives on the stack and ends with this function, so it must not be made to delete
  // itself on close.
  CSysVarsDialog Dialog(pParent);
  Dialog.exec();
}

#include "moc_SysVarsDialog.cpp"
