/*
 * Builds a fixed-size-by-default modal form in code and fills its text box from an HTML template.
 * The template carries placeholder values; MakeHtml first rewrites font sizes and family, then
 * finds the version, date and time runs by their markup and swaps the text in. Setup drives this
 * in order: form, actions, text, then a minimum height measured from the laid-out text. Changing
 * the template's spans or weights therefore means checking the searches in MakeHtml too.
 */
#include "gui/AboutDialog.h"

#include <QApplication>
#include <QFontInfo>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QRegularExpression>
#include <QSpacerItem>
#include <QTextDocument>
#include <QTextEdit>
#include <QVBoxLayout>

#include "base/AppPaths.h"
#include "commands/ActionRegistry.h"
#include "gui/GuiUtil.h"
#include "gui/Theme.h"

namespace {

// The form's text: paragraphs in 9 pt (the product name in 11 pt) on a body in the
// dialog font; the weight-600 runs and the run after the second hold the version, the
// build date and the build time.
const char* const kTemplate =
    "<!DOCTYPE HTML PUBLIC \"-//W3C//DTD HTML 4.0//EN\" \"http://www.w3.org/TR/REC-html40/strict.dtd\">\n"
    "<html><head><meta name=\"qrichtext\" content=\"1\" /><style type=\"text/css\">\n"
    "p, li { white-space: pre-wrap; }\n"
    "</style></head><body style=\" font-family:'MS Shell Dlg 2'; font-size:8.25pt; font-weight:400; "
    "font-style:normal;\">\n"
    "<p align=\"center\"><span style=\" font-size:11pt;\">Tavro</span><span style=\" font-size:9pt;\"> </span></p>\n"
    "<p align=\"center\"><span style=\" font-size:9pt;\">The Trilo Debugger</span></p>\n"
    "<p align=\"center\"><span style=\" font-size:9pt;\"></span></p>\n"
    "<p align=\"center\"><span style=\" font-size:9pt; font-weight:600;\">V1.0</span></p>\n"
    "<p align=\"center\"><span style=\" font-size:9pt;\"></span></p>\n"
    "<p align=\"center\"><span style=\" font-size:9pt;\">Compiled on:</span></p>\n"
    "<p align=\"center\"><span style=\" font-size:9pt;\"></span></p>\n"
    "<p align=\"center\"><span style=\" font-size:9pt; font-weight:600;\">04/03/12 </span>"
    "<span style=\" font-size:9pt;\">4:30 pm</span></p>\n"
    "<p align=\"center\"><span style=\" font-size:9pt;\"></span></p>\n"
    "<p align=\"center\"><span style=\" font-size:9pt;\">Software for debugging </span></p>\n"
    "<p align=\"center\"><span style=\" font-size:9pt;\">Arm and RISC-V </span></p>\n"
    "<p align=\"center\"><span style=\" font-size:9pt;\">microcontroller programs</span></p>\n"
    "<p><span style=\" font-size:9pt;\"></span></p>\n"
    "<p align=\"center\"><span style=\" font-size:9pt;\">Copyright (C) 2026 Zorvel</span></p>\n"
    "<p align=\"center\"><span style=\" font-size:9pt;\">Built with Qt, libdwarf, Unicorn and Capstone</span></p>\n"
    "<p align=\"center\"><span style=\" font-size:9pt;\">for Linux on x86-64</span></p></body></html>";

// Replaces the text of the run that starts at the span tag found at or after From: the
// text between the tag's closing ">" and the next "<". Returns the position after the
// new text, or -1 when there is no such run.
qsizetype ReplaceRunText(QString& sHtml, qsizetype From, const QString& sText) {
  // A negative From is accepted so that a failed search can be passed straight in. From may also
  // lie inside the tag, as with a hit on its style text, since the search runs on to the closing
  // ">". The new text goes in as HTML source, without escaping.
  if (From < 0) return -1;
  const qsizetype Open = sHtml.indexOf(QLatin1Char('>'), From);
  const qsizetype Close = Open < 0 ? -1 : sHtml.indexOf(QLatin1Char('<'), Open + 1);
  if (Close < 0) return -1;
  sHtml.replace(Open + 1, Close - Open - 1, sText);
  // The end is computed from the new text's length, because the replacement may have moved the old
  // Close.
  return Open + 1 + sText.size();
}

}  // namespace

// Creates no child widgets: both getters return null until Setup has run.
CAboutDialog::CAboutDialog(QWidget* pParent) : QDialog(pParent) {}

void CAboutDialog::BuildForm() {
  GUI_InitResources();
  setObjectName(QStringLiteral("AboutDialog"));
  resize(339, 496);
  setModal(true);
  setWindowIcon(QIcon(QStringLiteral(":/Resources/Icons/magnifier-medium-left.png")));
  setWindowTitle(QStringLiteral("About ") + APP_GetTitle(false, false));
  auto* pLayout = new QVBoxLayout(this);
  pLayout->setSpacing(7);
  pLayout->setContentsMargins(6, 6, 6, 7);

  auto* pFrame = new QFrame(this);
  pFrame->setObjectName(QStringLiteral("frame"));
  pFrame->setFrameShape(QFrame::Box);
  pFrame->setFrameShadow(QFrame::Sunken);
  pFrame->setLineWidth(1);
  pFrame->setAutoFillBackground(true);
  auto* pFrameLayout = new QVBoxLayout(pFrame);
  pFrameLayout->setSpacing(9);
  pFrameLayout->setContentsMargins(1, 1, 1, 1);

  auto* pLogoFrame = new QFrame(pFrame);
  pLogoFrame->setObjectName(QStringLiteral("frame_2"));
  pLogoFrame->setFrameShape(QFrame::NoFrame);
  auto* pLogoRow = new QHBoxLayout(pLogoFrame);
  pLogoRow->setSpacing(0);
  pLogoRow->setContentsMargins(0, 4, 0, 0);
  pLogoRow->addItem(new QSpacerItem(14, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
  auto* pLogo = new QLabel(pLogoFrame);
  pLogo->setObjectName(QStringLiteral("labelLogo"));
  pLogo->setPixmap(QPixmap(QStringLiteral(":/Resources/Logos/tavro-logo.png")));
  pLogo->setMaximumSize(300, 150);
  pLogo->setAlignment(Qt::AlignCenter);
  pLogo->setMargin(10);
  pLogoRow->addWidget(pLogo);
  pLogoRow->addItem(new QSpacerItem(15, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
  pFrameLayout->addWidget(pLogoFrame);

  m_pTextEdit = new QTextEdit(pFrame);
  m_pTextEdit->setObjectName(QStringLiteral("textEdit"));
  m_pTextEdit->setReadOnly(true);
  m_pTextEdit->setFrameShape(QFrame::NoFrame);
  // With no focus and no text interaction the box behaves like a label, and the keyboard focus
  // stays out of it.
  m_pTextEdit->setFocusPolicy(Qt::NoFocus);
  m_pTextEdit->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  m_pTextEdit->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  m_pTextEdit->setTextInteractionFlags(Qt::NoTextInteraction);
  // 16777215 is Qt's largest widget size, so in effect just the height is limited.
  m_pTextEdit->setMaximumSize(16777215, 1000);
  // Placeholder text for now; Setup replaces it with the output of MakeHtml.
  m_pTextEdit->setHtml(QString::fromLatin1(kTemplate));
  pFrameLayout->addWidget(m_pTextEdit);
  pFrameLayout->addItem(new QSpacerItem(20, 0, QSizePolicy::Minimum, QSizePolicy::Expanding));
  pLayout->addWidget(pFrame);

  auto* pButtonRow = new QWidget(this);
  pButtonRow->setObjectName(QStringLiteral("widget"));
  auto* pRow = new QHBoxLayout(pButtonRow);
  pRow->setSpacing(0);
  pRow->setContentsMargins(0, 0, 0, 0);
  // The expanding spacer takes the free width and so pushes the button to the right edge.
  pRow->addItem(new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
  m_pButtonClose = new QPushButton(QStringLiteral("  OK  "), pButtonRow);
  m_pButtonClose->setObjectName(QStringLiteral("buttonClose"));
  pRow->addWidget(m_pButtonClose);
  pLayout->addWidget(pButtonRow);
}

QString CAboutDialog::MakeHtml(const QFont& AppFont, const QString& sVersion, const QString& sDate,
                               const QString& sTime) {
  QString sHtml = QString::fromLatin1(kTemplate);
  // QFontInfo reports the font really in use, which can differ from the one requested.
  const int PointSize = QFontInfo(AppFont).pointSize();
  // One pass over both sizes, so that a text already resized is not resized again.
  static const QRegularExpression kSize(QStringLiteral("font-size:(9|11)pt;"));
  QString sSized;
  qsizetype Done = 0;
  for (auto it = kSize.globalMatch(sHtml); it.hasNext();) {
    const QRegularExpressionMatch m = it.next();
    // With a 10 pt application font, 9 becomes 10 and 11 becomes 12. With an 11 pt font, two
    // separate passes would turn 9 into 11 and then into 13. The body's 8.25pt does not match the
    // pattern and stays.
    const int NewSize = m.captured(1) == QLatin1String("9") ? PointSize : PointSize + 2;
    // Copies the text between the previous match and this one unchanged, then adds the new size;
    // the rest after the last match follows below the loop.
    sSized += sHtml.mid(Done, m.capturedStart() - Done) + QStringLiteral("font-size:%1pt;").arg(NewSize);
    Done = m.capturedEnd();
  }
  sHtml = sSized + sHtml.mid(Done);
  sHtml.replace(QStringLiteral("'MS Shell Dlg 2'"), QLatin1Char('\'') + QFontInfo(AppFont).family() + QLatin1Char('\''));

  const QString sBold = QStringLiteral("font-weight:600;");
  // Relies on the template's first weight-600 run being the version and the second the date.
  const qsizetype VersionRun = sHtml.indexOf(sBold);
  ReplaceRunText(sHtml, VersionRun, sVersion);
  // VersionRun is still valid after the version was replaced, since the new text lies behind it.
  // Starting past the first hit keeps the search from finding the version again.
  const qsizetype DateRun = VersionRun < 0 ? -1 : sHtml.indexOf(sBold, VersionRun + sBold.size());
  // The placeholder's trailing blank stays between the date and the time.
  const qsizetype AfterDate = ReplaceRunText(sHtml, DateRun, sDate + QLatin1Char(' '));
  // AfterDate stands just before the date's closing tag, which does not match "<span", so the next
  // hit opens the time run. Without a date run the time keeps its placeholder.
  if (AfterDate >= 0) ReplaceRunText(sHtml, sHtml.indexOf(QStringLiteral("<span"), AfterDate), sTime);

  // The brackets make the search match a run consisting of the title alone. If the title is
  // "Tavro", ">Tavro<" becomes ">Tavro (x64) <"; with a title that the template does not contain,
  // the text stays as it is.
  const QString sProduct = QStringLiteral(">") + APP_GetTitle(false, false) + QStringLiteral("<");
  const qsizetype ProductPos = sHtml.indexOf(sProduct);
  if (ProductPos >= 0) {
    sHtml.replace(ProductPos, sProduct.size(), QStringLiteral(">") + APP_GetTitle(false, false) + QStringLiteral(" (x64) <"));
  }
  return sHtml;
}

void CAboutDialog::Setup() {
  // Must come first, as it creates the text box used below.
  BuildForm();
  ACTION_LinkWidgetActions(this);
  GUI_SetupTableView(this);
  m_pTextEdit->setHtml(
      MakeHtml(QApplication::font(), APP_GetVersionText(), APP_GetBuildDateText(), APP_GetBuildTimeText()));
  GUI_SetBackgroundRole(m_pTextEdit, QPalette::Window);
  // The whole text shows without scrolling.
  QTextDocument* pDoc = m_pTextEdit->document();
  // At a form width of 339 the text is wrapped to 339 - 16 = 323 pixels. The width has to be set
  // before the height is read, because wrapping decides the number of lines.
  pDoc->setTextWidth(width() - 2 * 8);
  // The cast drops a fraction of a pixel, which the added 2 more than covers. Both scroll bars are
  // off, so a lower box would cut off the end of the text.
  m_pTextEdit->setMinimumHeight(static_cast<int>(pDoc->size().height()) + 2);
}

void CAboutDialog::Run(QWidget* pParent) {
  CAboutDialog Dialog(pParent);
  Dialog.Setup();
  // Needs Setup to have run, since the button is null before it. The dialog lives on the stack,
  // which works because exec blocks until it is closed.
  connect(Dialog.GetCloseButton(), &QPushButton::released, &Dialog, &QDialog::close);
  Dialog.exec();
}

#include "moc_AboutDialog.cpp"
