/*
 * Builds the tracepoint dialog in code and turns its fields into a record. The constructor creates
 * the widgets, OnButtonClicked() only closes the dialog with a result, and GetTracepoint() reads
 * the fields when the caller asks. The fields keep their contents after closing, so the record can
 * be fetched for as long as the dialog object exists.
 */
#include "views/breakpoints/TracepointDialog.h"

#include <QDialogButtonBox>
#include <QFrame>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QStyle>
#include <QVBoxLayout>

CTracepointDialog::CTracepointDialog(QWidget* pParent) : QDialog(pParent) {
  setObjectName(QStringLiteral("TracepointDialog"));
  resize(237, 210);
  setWindowIcon(QIcon(QStringLiteral(":/Resources/Icons/tracepoint-16-plus.png")));
  setWindowTitle(QStringLiteral("Set Tracepoint"));
  auto* pGrid = new QGridLayout(this);
  pGrid->setObjectName(QStringLiteral("gridLayout"));
  pGrid->setSpacing(0);
  pGrid->setContentsMargins(0, 0, 0, 0);
  auto* pFrame2 = new QFrame(this);
  pFrame2->setObjectName(QStringLiteral("frame_2"));
  pFrame2->setFrameShape(QFrame::NoFrame);
  auto* pFrame2Layout = new QVBoxLayout(pFrame2);
  pFrame2Layout->setObjectName(QStringLiteral("verticalLayout_4"));
  pFrame2Layout->setContentsMargins(6, 6, 6, 0);
  // Taken from the current style and used for both group boxes, so their bottom margins agree.
  const int Bottom = style()->pixelMetric(QStyle::PM_LayoutBottomMargin);

  auto* pType = new QGroupBox(QStringLiteral("Type"), pFrame2);
  pType->setObjectName(QStringLiteral("groupBox"));
  auto* pTypeLayout = new QHBoxLayout(pType);
  pTypeLayout->setObjectName(QStringLiteral("horizontalLayout"));
  pTypeLayout->setContentsMargins(6, 6, 6, Bottom);
  radioButtonStart = new QRadioButton(QStringLiteral("Trace Start"), pType);
  radioButtonStart->setObjectName(QStringLiteral("radioButtonStart"));
  // Radio buttons with the same parent exclude each other, so with this default one of the two is
  // checked from the start. That lets GetTracepoint() test the start button alone and take the
  // other case as stop.
  radioButtonStart->setChecked(true);
  radioButtonStop = new QRadioButton(QStringLiteral("Trace Stop"), pType);
  radioButtonStop->setObjectName(QStringLiteral("radioButtonStop"));
  pTypeLayout->addWidget(radioButtonStart);
  pTypeLayout->addWidget(radioButtonStop);
  pFrame2Layout->addWidget(pType);

  auto* pLocation = new QGroupBox(QStringLiteral("Location"), pFrame2);
  pLocation->setObjectName(QStringLiteral("groupBox_2"));
  auto* pLocLayout = new QGridLayout(pLocation);
  pLocLayout->setObjectName(QStringLiteral("gridLayout_2"));
  pLocLayout->setContentsMargins(6, 6, 6, Bottom);
  lineEditLocation = new QLineEdit(pLocation);
  lineEditLocation->setObjectName(QStringLiteral("lineEditLocation"));
  pLocLayout->addWidget(lineEditLocation, 0, 0, 1, 2);
  // The two labels form a table by their line breaks: each line here pairs with the same line of
  // pExamples. A new kind of location needs a line in both, and word wrap would shift the pairs.
  auto* pKinds = new QLabel(QStringLiteral("Address\nSource Line\nSymbol Name"), pLocation);
  pKinds->setObjectName(QStringLiteral("label"));
  pKinds->setWordWrap(false);
  pKinds->setMargin(2);
  auto* pExamples = new QLabel(QStringLiteral("e.g. 0x80000000\ne.g. main.c:20\ne.g. main"), pLocation);
  pExamples->setObjectName(QStringLiteral("label_2"));
  pLocLayout->addWidget(pKinds, 2, 0);
  pLocLayout->addWidget(pExamples, 2, 1);
  pFrame2Layout->addWidget(pLocation);
  pGrid->addWidget(pFrame2, 0, 0);
  // This expanding spacer takes up extra height, so the buttons stay at the bottom when the dialog
  // grows.
  pGrid->addItem(new QSpacerItem(20, 10, QSizePolicy::Minimum, QSizePolicy::Expanding), 1, 0);

  auto* pFrame = new QFrame(this);
  pFrame->setObjectName(QStringLiteral("frame"));
  pFrame->setFrameShape(QFrame::NoFrame);
  auto* pFrameLayout = new QVBoxLayout(pFrame);
  pFrameLayout->setObjectName(QStringLiteral("verticalLayout"));
  pFrameLayout->setSpacing(7);
  pFrameLayout->setContentsMargins(10, 11, 11, 11);
  buttonBox = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, Qt::Horizontal, pFrame);
  buttonBox->setObjectName(QStringLiteral("buttonBox"));
  pFrameLayout->addWidget(buttonBox);
  pGrid->addWidget(pFrame, 2, 0);
  connect(buttonBox, &QDialogButtonBox::clicked, this, &CTracepointDialog::OnButtonClicked);
}

// Compares against the button object because the clicked signal fires for each button of the box;
// whatever is not Ok rejects. The location text is not looked at here, so Ok closes the dialog
// with an empty field too.
void CTracepointDialog::OnButtonClicked(QAbstractButton* pButton) {
  if (pButton == buttonBox->button(QDialogButtonBox::Ok)) {
    accept();
  } else {
    reject();
  }
}

// BREAK_ParseTracepoint() interprets the text, and its result is handed on without a check. The
// state is overwritten afterwards, so it is BP_STATE_OFF whatever the parser put there.
TP_RECORD CTracepointDialog::GetTracepoint() const {
  TP_RECORD t = BREAK_ParseTracepoint(radioButtonStart->isChecked() ? TP_OP_START_TRACE : TP_OP_STOP_TRACE,
                                      lineEditLocation->text());
  t.Tp.Set = BP_STATE_OFF;
  return t;
}

#include "moc_TracepointDialog.cpp"
