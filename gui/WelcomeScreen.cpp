/*
 * Builds a modal dialog with four choice buttons in code and turns a click, a key or a menu pick
 * into one recorded choice. BuildForm() creates the widgets and Init() then sets the fonts, sizes
 * and icons that depend on them, so the widget pointers are null until Init() has run.
 * ConnectSignals() routes the four buttons to slots that end in Choose(), which stores the result
 * and closes the dialog. The drop-down button opens a menu instead, and a pick there ends in
 * Choose() too. SetRecentProjects() fills that menu, and its first entry is also what the
 * recent-project button opens.
 */
#include "gui/WelcomeScreen.h"

#include <QAction>
#include <QFrame>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

#include "base/AppPaths.h"
#include "commands/ActionRegistry.h"
#include "gui/GuiUtil.h"
#include "gui/Theme.h"

namespace {

constexpr int kPressMs = 100;

QFrame* MakeLine(QWidget* pParent, const char* sName) {
  auto* pLine = new QFrame(pParent);
  pLine->setObjectName(QLatin1String(sName));
  pLine->setFrameShape(QFrame::HLine);
  pLine->setFrameShadow(QFrame::Sunken);
  return pLine;
}

// One styled-panel frame around a flat push button with left-aligned text.
QPushButton* AddButton(QWidget* pParent, QVBoxLayout* pLayout, const char* sName, const char* sText, Qt::Key Key,
                       const char* sIcon, QHBoxLayout** ppRow = nullptr) {
  auto* pFrame = new QFrame(pParent);
  // The frame's name derives from the button's: "buttonCreateNew" sits in "frame_buttonCreateNew".
  pFrame->setObjectName(QStringLiteral("frame_") + QLatin1String(sName));
  pFrame->setFrameShape(QFrame::StyledPanel);
  auto* pRow = new QHBoxLayout(pFrame);
  pRow->setContentsMargins(0, 0, 0, 0);
  pRow->setSpacing(0);
  auto* pButton = new QPushButton(QLatin1String(sText), pFrame);
  pButton->setObjectName(QLatin1String(sName));
  pButton->setFlat(true);
  pButton->setStyleSheet(QStringLiteral("text-align:left;"));
  pButton->setFocusPolicy(Qt::StrongFocus);
  // Push buttons in a dialog are auto-default unless told otherwise. With that off, Enter is left
  // to keyPressEvent(), which clicks the button that has the focus.
  pButton->setAutoDefault(false);
  // The ampersand in the text has already given the button an Alt shortcut; this replaces it by
  // the bare key, so E works without Alt. A later setText() would overwrite the shortcut again.
  pButton->setShortcut(QKeySequence(Key));
  pButton->setIcon(QIcon(QStringLiteral(":/Resources/Icons/") + QLatin1String(sIcon)));
  pButton->setIconSize(QSize(32, 16));
  pRow->addWidget(pButton, 1);
  pLayout->addWidget(pFrame);
  // Hands out the row so that the caller can place another widget beside the button in the same
  // frame.
  if (ppRow) *ppRow = pRow;
  return pButton;
}

}  // namespace

CWelcomeScreen::CWelcomeScreen(QWidget* pParent, Qt::WindowFlags Flags) : QDialog(pParent, Flags) {}

// Runs once, from Init(). The object names set here are the keys of Init()'s findChild() calls, so
// "labelTitle" and "frameButtons" must stay the same in both places.
void CWelcomeScreen::BuildForm() {
  GUI_InitResources();
  setModal(true);
  setAutoFillBackground(true);
  setFocusPolicy(Qt::NoFocus);
  resize(277, 272);
  setWindowTitle(APP_GetTitle(false, true));
  auto* pOuterLayout = new QVBoxLayout(this);
  pOuterLayout->setContentsMargins(0, 0, 0, 0);
  auto* pOuter = new QFrame(this);
  pOuter->setObjectName(QStringLiteral("frameOuter"));
  pOuterLayout->addWidget(pOuter);
  auto* pLayout = new QVBoxLayout(pOuter);
  pLayout->setContentsMargins(0, 0, 0, 0);
  pLayout->setSpacing(0);
  pLayout->addWidget(MakeLine(pOuter, "line"));

  auto* pTitle = new QFrame(pOuter);
  pTitle->setObjectName(QStringLiteral("frameTitle"));
  auto* pTitleLayout = new QVBoxLayout(pTitle);
  pTitleLayout->setContentsMargins(6, 12, 6, 14);
  auto* pLabelTitle = new QLabel(QStringLiteral("Welcome to ") + APP_GetTitle(false, true), pTitle);
  pLabelTitle->setObjectName(QStringLiteral("labelTitle"));
  pLabelTitle->setAlignment(Qt::AlignCenter);
  pLabelTitle->setIndent(10);
  auto* pLabelSubTitle = new QLabel(QStringLiteral("What do you want to do?"), pTitle);
  pLabelSubTitle->setObjectName(QStringLiteral("labelSubTitle"));
  pLabelSubTitle->setAlignment(Qt::AlignCenter);
  pLabelSubTitle->setMargin(1);
  pLabelSubTitle->setIndent(30);
  pTitleLayout->addWidget(pLabelTitle);
  pTitleLayout->addWidget(pLabelSubTitle);
  pLayout->addWidget(pTitle);
  pLayout->addWidget(MakeLine(pOuter, "line_2"));

  auto* pButtons = new QFrame(pOuter);
  pButtons->setObjectName(QStringLiteral("frameButtons"));
  auto* pButtonsLayout = new QVBoxLayout(pButtons);
  pButtonsLayout->setContentsMargins(7, 7, 7, 7);
  pButtonsLayout->setSpacing(7);
  m_pButtonStartEmpty = AddButton(pButtons, pButtonsLayout, "buttonStartEmpty", "  Start with &Empty Project ",
                                  Qt::Key_E, "document.png");
  m_pButtonCreateNew =
      AddButton(pButtons, pButtonsLayout, "buttonCreateNew", "  Create &New Project ", Qt::Key_N, "wand.png");
  m_pButtonLoadExisting = AddButton(pButtons, pButtonsLayout, "buttonLoadExisting", "  &Open Existing Project ",
                                    Qt::Key_O, "folder-open-document-text.png");
  QHBoxLayout* pRecentRow = nullptr;
  m_pButtonLoadRecent = AddButton(pButtons, pButtonsLayout, "buttonLoadRecent", "  Open &Recent Project ", Qt::Key_R,
                                  "clock-select.png", &pRecentRow);
  // The parent is the frame that AddButton() made, so both buttons share one border. The
  // recent-project button has stretch 1 and takes the spare width.
  m_pButtonDropDown = new QToolButton(m_pButtonLoadRecent->parentWidget());
  m_pButtonDropDown->setObjectName(QStringLiteral("buttonDropDown"));
  m_pButtonDropDown->setAutoRaise(true);
  m_pButtonDropDown->setIcon(QIcon(QStringLiteral(":/Resources/Icons/menu-indicator-small.png")));
  m_pButtonDropDown->setIconSize(QSize(12, 24));
  pRecentRow->addWidget(m_pButtonDropDown);
  pLayout->addWidget(pButtons);
  setTabOrder(m_pButtonStartEmpty, m_pButtonCreateNew);
  setTabOrder(m_pButtonCreateNew, m_pButtonLoadExisting);
  setTabOrder(m_pButtonLoadExisting, m_pButtonLoadRecent);
}

void CWelcomeScreen::Init() {
  BuildForm();
  ACTION_LinkWidgetActions(this);
  setObjectName(QStringLiteral("WelcomeScreen"));
  GUI_SetupTableView(this);
  // The common set-up gives every child the application font; the title stays bold.
  auto* pLabelTitle = findChild<QLabel*>(QStringLiteral("labelTitle"));
  QFont TitleFont = pLabelTitle->font();
  GUI_SetLegacyWeight(TitleFont, 75);
  pLabelTitle->setFont(TitleFont);

  QPushButton* const apButtons[] = {m_pButtonStartEmpty, m_pButtonCreateNew, m_pButtonLoadExisting,
                                    m_pButtonLoadRecent};
  // Three text lines high: a font 16 pixels high gives buttons of at least 48. It is read after
  // the common set-up, which changes the font.
  const int MinHeight = 3 * QFontMetrics(m_pButtonCreateNew->font()).height();
  for (QPushButton* pButton : apButtons) pButton->setMinimumHeight(MinHeight);

  auto* pFrameButtons = findChild<QFrame*>(QStringLiteral("frameButtons"));
  QPalette Pal = pFrameButtons->palette();
  Pal.setColor(QPalette::Window, GUI_GetWindowColor());
  pFrameButtons->setPalette(Pal);
  m_pButtonDropDown->setPalette(m_pButtonLoadRecent->palette());

  m_pRecentMenu = new QMenu(this);
  m_pRecentMenu->setObjectName(QStringLiteral("menuRecentProjects"));

  // The icons stand indented from the frame's edge.
  for (QPushButton* pButton : apButtons) {
    // The icon is drawn at 16 pixels, padded and set back. The icon size must follow the padded
    // image, since a smaller one would scale the picture down.
    QImage Image = pButton->icon().pixmap(16).toImage();
    GUI_PadImageLeft(Image, Qt::transparent);
    pButton->setIcon(QIcon(QPixmap::fromImage(Image)));
    pButton->setIconSize(Image.size());
  }

  // Comes after the fonts, minimum heights and icons, because all of them feed the fitted size.
  // The width then grows by a tenth with the fraction cut off, so 277 would become 304.
  adjustSize();
  resize(static_cast<int>(width() * 1.1), minimumSizeHint().height());
  // Stays off until SetRecentProjects() receives a list that is not empty.
  m_pButtonDropDown->setEnabled(false);
  GUI_SetBackgroundRole(m_pButtonDropDown, QPalette::Button);
  // Focus given to the dialog passes to this button, so after showEvent() Enter opens the most
  // recent project.
  setFocusProxy(m_pButtonLoadRecent);
}

// Call this once: the connections are not unique ones, so a second call would run each slot twice
// per click.
void CWelcomeScreen::ConnectSignals() {
  connect(m_pButtonStartEmpty, &QPushButton::clicked, this, &CWelcomeScreen::OnButtonStartEmptyClicked);
  connect(m_pButtonCreateNew, &QPushButton::clicked, this, &CWelcomeScreen::OnButtonCreateNewClicked);
  connect(m_pButtonLoadExisting, &QPushButton::clicked, this, &CWelcomeScreen::OnButtonLoadExistingClicked);
  connect(m_pButtonLoadRecent, &QPushButton::clicked, this, &CWelcomeScreen::OnButtonLoadRecentClicked);
  connect(m_pButtonDropDown, &QToolButton::clicked, this, &CWelcomeScreen::OnButtonLoadRecentDropDownIndicatorClicked);
}

void CWelcomeScreen::SetRecentProjects(const QList<QAction*>& Actions) {
  // Needs the menu that Init() creates. The menu does not own the actions, so the caller must keep
  // them alive while the screen is in use.
  for (QAction* pAction : Actions) m_pRecentMenu->addAction(pAction);
  connect(m_pRecentMenu, &QMenu::triggered, this, &CWelcomeScreen::OnMenuItemRecentProjectClicked,
          Qt::UniqueConnection);
  m_pButtonDropDown->setEnabled(!Actions.isEmpty());
}

void CWelcomeScreen::ApplyFont(const QFont& Font) {
  for (QWidget* w : findChildren<QWidget*>()) {
    QFont f = Font;
    // On the legacy scale 50 is normal and 75 is bold, so a weight of 63 also comes out as 75.
    // Init() must have run before, as it makes the title bold.
    if (GUI_GetLegacyWeight(w->font()) > 50) GUI_SetLegacyWeight(f, 75);
    w->setFont(f);
  }
}

void CWelcomeScreen::showEvent(QShowEvent* pEvent) {
  QDialog::showEvent(pEvent);
  GUI_CenterOnParent(this);
  setFocus();
}

void CWelcomeScreen::keyPressEvent(QKeyEvent* pEvent) {
  if (pEvent->key() == Qt::Key_Return || pEvent->key() == Qt::Key_Enter) {
    // The cast gives null when the focus is on something other than a button, and then Enter does
    // nothing.
    if (auto* pButton = qobject_cast<QAbstractButton*>(focusWidget())) pButton->animateClick();
  }
  // Every other key is ignored here: Escape does not close the screen.
}

// The choice is stored before close(), because that ends exec(). Closing rejects the dialog
// whichever button was used, so the caller must read GetChoice() and not the result of exec().
void CWelcomeScreen::Choose(int Choice, const QString& sProject) {
  m_Choice = Choice;
  m_sChosenProject = sProject;
  close();
}

void CWelcomeScreen::OnButtonStartEmptyClicked() { Choose(0); }

void CWelcomeScreen::OnButtonCreateNewClicked() { Choose(1); }

void CWelcomeScreen::OnButtonLoadExistingClicked() { Choose(2); }

void CWelcomeScreen::OnButtonLoadRecentClicked() {
  const QList<QAction*> Actions = m_pRecentMenu->actions();
  // With no recent project the button falls back to choice 0, the empty project.
  if (Actions.isEmpty()) {
    Choose(0);
  } else {
    Choose(3, Actions.first()->text());
  }
}

void CWelcomeScreen::OnMenuItemRecentProjectClicked(QAction* pAction) {
  if (pAction) Choose(3, pAction->text());
}

void CWelcomeScreen::OnButtonLoadRecentDropDownIndicatorClicked() {
  const int h = m_pButtonLoadRecent->height();
  // The menu opens 50 pixels in and over the button's lowest quarter: at a height of 48, y is 48 -
  // 12 = 36. exec() blocks until the menu closes, and a pick reaches its slot meanwhile.
  m_pRecentMenu->exec(m_pButtonLoadRecent->mapToGlobal(QPoint(50, h - h / 4)));
}

#include "moc_WelcomeScreen.cpp"
