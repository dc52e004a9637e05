// The memory hex editor: construction, form, settings, title, address width,
// font and context menu.
#include "views/memory/HexEditor.h"

#include <QAbstractItemView>
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QCompleter>
#include <QDateTime>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPainter>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>

#include <cstring>

#include "base/SettingsStore.h"
#include "gui/Theme.h"
#include "views/memory/EditOverlay.h"

namespace {

// Builds the memory editor window, restores and saves its state, and turns address text into
// jumps. The constructor creates the widgets, connects them, sets the font and then loads the
// settings, an order the later steps rely on. Address width and last address are shared by all
// editors, so changing them updates every open one. Address text is resolved by the owner's
// callback or, without one, as a hexadecimal number; the result moves the view and may select a
// range. Settings likewise go through the owner's callbacks if present, otherwise to the settings
// store under the object name.
int s_AddrWidth = 4;
// The highest address that s_AddrWidth bytes can express; SetAddressWidth changes both together.
U64 s_LastAddr = 0xFFFFFFFFull;
// Where the next editor starts looking for a free slot in s_aSlotInUse.
int s_SlotCounter = 0;
bool s_aSlotInUse[HEXEDIT_MAX_EDITORS] = {};

// The position in this list is what links a key to its value. _LoadSettings reads the values by
// index and _SaveSettings writes them in the same order, so a new key needs a matching default,
// reader and saved value.
const QString kSettingKeys =
    QStringLiteral("Base Address,Bytes Per Item,Access Width,Show Toolbar,Address Box Items,Last Input Text");

QIcon ResourceIcon(const char* sName) {
  return QIcon(QStringLiteral(":/Resources/Icons/") + QLatin1String(sName));
}

// Describes one action of the form. The member pointer names the HEXEDIT_FORM field that receives
// the created action, so the loop in _SetupForm can fill all the fields without a separate
// statement for each.
struct HEX_ACTION_DESC {
  QAction* HEXEDIT_FORM::*pMember;
  const char* sObjectName;
  const char* sText;
  const char* sToolTip;  // null: as the text
  const char* sStatusTip;  // null: as the tooltip
  const char* sShortcut;
  const char* sIcon;  // null: none
  bool IsCheckable;
};

// _SetupForm and _ConnectSignals use the form's action pointers directly, so a row taken out of
// this table leaves its pointer without an action there.
const HEX_ACTION_DESC kActions[] = {
    {&HEXEDIT_FORM::pActionMemoryView1ByteItems, "pActionMemoryView1ByteItems", "Display &1 Byte Items",
     "Display 1 Byte Items", nullptr, "Ctrl+1", "notification-counter.png", true},
    {&HEXEDIT_FORM::pActionMemoryView2ByteItems, "pActionMemoryView2ByteItems", "Display &2 Byte Items",
     "Display 2 Byte Items", nullptr, "Ctrl+2", "notification-counter-02.png", true},
    {&HEXEDIT_FORM::pActionMemoryView4ByteItems, "pActionMemoryView4ByteItems", "Display &4 Byte Items",
     "Display 4 Byte Items", nullptr, "Ctrl+3", "notification-counter-04.png", true},
    {&HEXEDIT_FORM::pActionMemoryView8ByteItems, "pActionMemoryView8ByteItems", "Display &8 Byte Items",
     "Display 8 Byte Items", nullptr, "Ctrl+4", "notification-counter-08.png", true},
    {&HEXEDIT_FORM::pActionMemoryAccess1ByteItems, "pActionMemoryAccess1ByteItems", "Access 1 Byte Items", nullptr,
     nullptr, nullptr, "notification-counter-blue.png", true},
    {&HEXEDIT_FORM::pActionMemoryAccess2ByteItems, "pActionMemoryAccess2ByteItems", "Access 2 Byte Items", nullptr,
     nullptr, nullptr, "notification-counter-02-blue.png", true},
    {&HEXEDIT_FORM::pActionMemoryAccess4ByteItems, "pActionMemoryAccess4ByteItems", "Access 4 Byte Items", nullptr,
     nullptr, nullptr, "notification-counter-04-blue.png", true},
    {&HEXEDIT_FORM::pActionMemoryAccess8ByteItems, "pActionMemoryAccess8ByteItems", "Access 8 Byte Items", nullptr,
     nullptr, nullptr, "notification-counter-08-blue.png", true},
    {&HEXEDIT_FORM::pActionMemoryAccessWidthAuto, "pActionMemoryAccessWidthAuto", "Automatic Access Width", nullptr,
     nullptr, nullptr, "notification-counter-0-blue.png", true},
    {&HEXEDIT_FORM::pActionMemoryFill, "pActionMemoryFill", "&Fill...", "Fill Memory Area", nullptr, "Ctrl+I",
     "document--pencil.png", false},
    {&HEXEDIT_FORM::pActionMemoryLoad, "pActionMemoryLoad", "&Load...", "Load Memory Data from File", nullptr, "Ctrl+L",
     "drive-upload.png", false},
    {&HEXEDIT_FORM::pActionMemorySave, "pActionMemorySave", "Sav&e...", "Save Memory Data to File", nullptr, "Ctrl+E",
     "drive-download.png", false},
    {&HEXEDIT_FORM::pActionMemoryGoto, "pActionMemoryGoto", "&Go To...", "Go To Memory Location", nullptr, "Ctrl+G",
     "go-to.png", false},
    {&HEXEDIT_FORM::pActionMemoryAutoRefresh, "pActionMemoryAutoRefresh", "Periodic &Refresh...",
     "Set Auto Refresh Interval", nullptr, "Ctrl+R", "clock-select.png", false},
    {&HEXEDIT_FORM::pActionMemoryShowToolbar, "pActionMemoryShowToolbar", "&Toolbar", "Show/Hide Toolbar",
     "Toggles the Memory Window Toolbar", nullptr, nullptr, true},
    {&HEXEDIT_FORM::pActionMemoryCopy, "pActionMemoryCopy", "&Copy", "Copy", "Copy", "Ctrl+C", nullptr, false},
    {&HEXEDIT_FORM::pActionMemoryPaste, "pActionMemoryPaste", "&Paste", "Paste", "Paste", "Ctrl+V", nullptr, false},
    {&HEXEDIT_FORM::pActionMemoryCopyText, "pActionMemoryCopyText", "Copy &Text", "Copy Text", "Copy As Text", nullptr,
     nullptr, false},
    {&HEXEDIT_FORM::pActionMemoryCopyHex, "pActionMemoryCopyHex", "Copy &Hex", "Copy Hex", "Copy Hex", nullptr, nullptr,
     false},
    {&HEXEDIT_FORM::pActionMemoryCopyBinary, "pActionMemoryCopyBinary", "Copy &Binary", "Copy Binary",
     "Copy Raw Binary Data", nullptr, nullptr, false},
    {&HEXEDIT_FORM::pActionMemoryCopyIntList, "pActionMemoryCopyIntList", "Copy Hex As C &Initializer",
     "Copy Hex as C &Initializer", "Copy As C Initializer", nullptr, nullptr, false},
    {&HEXEDIT_FORM::pActionMemoryGoBack, "pActionMemoryGoBack", "&Go Back", "Return to previous address", nullptr,
     "Alt+Left", "go-back.png", false},
    {&HEXEDIT_FORM::pActionMemoryShowData, "pActionMemoryShowData", "&Show Data", "Show Data", nullptr, "Ctrl+T",
     "document-binary.png", false},
    {&HEXEDIT_FORM::pActionMemoryShowDasm, "pActionMemoryShowDasm", "&Show Disassembly", "Show Disassembly", nullptr,
     "Ctrl+D", "document-block.png", false},
    {&HEXEDIT_FORM::pActionMemoryShowSrc, "pActionMemoryShowSrc", "&Show Source", "Show Source", nullptr, "Ctrl+U",
     "document-attribute-c.png", false},
};

// Accepts surrounding blanks and an optional 0x in either case: "0x1f" gives 31, while "0x" alone
// and numbers beyond 64 bits fail. A name made only of hexadecimal digits, such as "face", counts
// as a number too. pValue may be null and is written only on success.
bool IsHexText(const QString& sText, U64* pValue) {
  QString s = sText.trimmed();
  if (s.startsWith(QLatin1String("0x"), Qt::CaseInsensitive)) {
    s = s.mid(2);
  }
  if (s.isEmpty()) {
    return false;
  }
  bool Ok = false;
  const U64 v = s.toULongLong(&Ok, 16);
  if (Ok && pValue) {
    *pValue = v;
  }
  return Ok;
}

}  // namespace

// ---------------------------------------------------------------------------
// Construction and destruction

CHexEditor::CHexEditor(QWidget* pParent, Qt::WindowFlags Flags, const QString& sObjectName,
                       const HEXEDIT_CALLBACKS& Callbacks)
    : QMainWindow(pParent, Flags) {
  std::memset(&m_Callbacks, 0, sizeof(m_Callbacks));
  // A live editor's slot is never shared: the counter skips slots in use.
  for (int i = 0; i < HEXEDIT_MAX_EDITORS; ++i) {
    // The search starts at the counter and wraps round: with 4 slots and the counter at 3 it would
    // try 3, 0, 1 and 2. If all are taken, m_Slot keeps its initial value.
    const int Slot = (s_SlotCounter + i) % HEXEDIT_MAX_EDITORS;
    if (!s_aSlotInUse[Slot]) {
      m_Slot = Slot;
      s_aSlotInUse[Slot] = true;
      break;
    }
  }
  m_View.Address = 0;
  m_View.Size = 0;
  m_Callbacks = Callbacks;
  // The name is also the settings group and the start of the window title, so it has to be set
  // before _LoadSettings and UpdateInfoText.
  setObjectName(sObjectName);
  _SetupForm();
  _ConnectSignals();
  // Sets the row height and character width, which must be known before the settings place the
  // view at its address.
  SetFont(QApplication::font());
  SetAccessWidth(0);
  ClearSelection();
  InvalidateData();
  _LoadSettings();
  UpdateInfoText();
  // Moves on by one even if slots in use were skipped; the next search skips them again if needed.
  s_SlotCounter = (s_SlotCounter + 1) % HEXEDIT_MAX_EDITORS;
}

CHexEditor::~CHexEditor() {
  // Runs here because the address box and actions it reads are child widgets, which are destroyed
  // only after this body, by the base class.
  _SaveSettings();
  if (m_Slot >= 0) {
    s_aSlotInUse[m_Slot] = false;
  }
}

void CHexEditor::_SetupForm() {
  HEXEDIT_FORM& f = m_Form;
  setWindowTitle(QStringLiteral("Form"));
  resize(555, 396);
  f.pCentralWidget = new QWidget(this);
  f.pCentralWidget->setObjectName(QStringLiteral("pCentralWidget"));
  f.pHLayout = new QHBoxLayout(f.pCentralWidget);
  f.pHLayout->setObjectName(QStringLiteral("pHLayout"));
  f.pHLayout->setSpacing(0);
  f.pHLayout->setContentsMargins(0, 0, 0, 0);
  f.pTextEditor = new QPlainTextEdit(f.pCentralWidget);
  f.pTextEditor->setObjectName(QStringLiteral("pTextEditor"));
  f.pTextEditor->setReadOnly(true);
  f.pTextEditor->setFont(QFont(QStringLiteral("Courier"), 9));
  f.pTextEditor->viewport()->setCursor(Qt::IBeamCursor);
  f.pTextEditor->setFocusPolicy(Qt::StrongFocus);
  f.pTextEditor->setContextMenuPolicy(Qt::CustomContextMenu);
  f.pTextEditor->setFrameShape(QFrame::Box);
  f.pTextEditor->setFrameShadow(QFrame::Sunken);
  // The text widget's own scroll bars and text interaction are switched off. Scrolling goes
  // through the separate pScrollBar beside it, and input is taken by the event filter installed in
  // _ConnectSignals.
  f.pTextEditor->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  f.pTextEditor->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  f.pTextEditor->setTextInteractionFlags(Qt::NoTextInteraction);
  f.pHLayout->addWidget(f.pTextEditor);
  f.pScrollBar = new QScrollBar(Qt::Vertical, f.pCentralWidget);
  f.pScrollBar->setObjectName(QStringLiteral("pScrollBar"));
  f.pHLayout->addWidget(f.pScrollBar);
  setCentralWidget(f.pCentralWidget);

  f.pToolBar = new QToolBar(this);
  f.pToolBar->setObjectName(QStringLiteral("pToolBar"));
  f.pToolBar->setMovable(false);
  f.pToolBar->setMaximumHeight(24);
  f.pToolBar->setAutoFillBackground(true);
  f.pToolBar->setIconSize(QSize(16, 16));
  addToolBar(Qt::TopToolBarArea, f.pToolBar);

  for (const HEX_ACTION_DESC& d : kActions) {
    auto* pAction = new QAction(this);
    pAction->setObjectName(QLatin1String(d.sObjectName));
    pAction->setText(QString::fromLatin1(d.sText));
    // The texts fall back in a chain: no tooltip means the action text, no status tip means the
    // tooltip. "Access 1 Byte Items" has neither, so its text serves for all three.
    const QString sTip = d.sToolTip ? QString::fromLatin1(d.sToolTip) : QString::fromLatin1(d.sText);
    pAction->setToolTip(sTip);
    pAction->setStatusTip(d.sStatusTip ? QString::fromLatin1(d.sStatusTip) : sTip);
    if (d.sShortcut) {
      pAction->setShortcut(QKeySequence(QString::fromLatin1(d.sShortcut)));
      // The editor sits in the main window, whose own commands share these
      // keys (Ctrl+D, Ctrl+G, ...): its shortcuts hold while it has the focus.
      pAction->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    }
    if (d.sIcon) {
      pAction->setIcon(ResourceIcon(d.sIcon));
    }
    pAction->setCheckable(d.IsCheckable);
    f.*(d.pMember) = pAction;
    // A shortcut limited to a widget and its children works only if the action belongs to that
    // widget; appearing in a context menu that is built on demand would not be enough.
    addAction(pAction);
  }
  f.pActionMemoryView1ByteItems->setChecked(true);
  // Replaces the narrower context given in the loop above, so it must stay after it. Copy then
  // answers anywhere in the editor's window.
  f.pActionMemoryCopy->setShortcutContext(Qt::WindowShortcut);
  f.pActionMemoryShowSrc->setShortcutContext(Qt::WidgetWithChildrenShortcut);

  setFocusProxy(f.pTextEditor);
  setContextMenuPolicy(Qt::CustomContextMenu);
  f.pTextEditor->setAcceptDrops(true);
  f.pTextEditor->viewport()->setAcceptDrops(true);
  // Qt no longer clears the background before a paint, so the painting code has to cover the whole
  // exposed area itself; pixels left out would keep old content.
  f.pTextEditor->viewport()->setAttribute(Qt::WA_OpaquePaintEvent);
  // The same margin that GetCursorMenuPos adds to its column position.
  f.pTextEditor->document()->setDocumentMargin(m_LeftMargin);
  QPalette Pal = f.pTextEditor->palette();
  // A disabled view keeps the normal background colour instead of switching to the palette's
  // disabled one.
  Pal.setColor(QPalette::Disabled, QPalette::Base, Pal.color(QPalette::Normal, QPalette::Base));
  f.pTextEditor->setPalette(Pal);
  f.pActionMemoryShowToolbar->setChecked(false);
  f.pScrollBar->setMinimum(0);
  f.pScrollBar->setMaximum(100);
  // As a child of the viewport, the overlay is positioned in viewport coordinates and clipped to
  // the data area.
  m_pOverlay = new CEditOverlay(f.pTextEditor->viewport());

  m_pAutoUpdateTimer = new QTimer(this);
  // An interval of 0 stands for no periodic refresh; StartAutoUpdate does not start the timer
  // then.
  m_pAutoUpdateTimer->setInterval(0);
  m_pEditUpdateTimer = new QTimer(this);
  m_pEditUpdateTimer->setSingleShot(true);
  m_pEditUpdateTimer->setInterval(500);
  m_pAutoScrollTimer = new QTimer(this);
  // Repeats every 20 ms, about 50 times a second while it runs.
  m_pAutoScrollTimer->setInterval(20);
  m_pResizeTimer = new QTimer(this);
  m_pResizeTimer->setSingleShot(true);
  m_pResizeTimer->setInterval(500);

  // Toolbar: address box, go back, item sizes, access widths, dialogs, refresh rate.
  f.pToolBar->addWidget(new QLabel(QStringLiteral(" Go To:  "), f.pToolBar));
  f.pAddrBox = new QComboBox(f.pToolBar);
  f.pAddrBox->setObjectName(QStringLiteral("pAddrBox"));
  f.pAddrBox->setEditable(true);
  f.pAddrBox->setFrame(false);
  // Qt must not add typed text to the list by itself: AddToAddressHistory decides on order,
  // duplicates and length.
  f.pAddrBox->setInsertPolicy(QComboBox::NoInsert);
  f.pAddrBox->setMaxCount(HEXEDIT_ADDR_HISTORY);
  f.pAddrBox->setMinimumContentsLength(7);
  f.pAddrBox->completer()->setCaseSensitivity(Qt::CaseSensitive);
  f.pToolBar->addWidget(f.pAddrBox);
  f.pToolBar->addWidget(new QLabel(QStringLiteral(" "), f.pToolBar));
  f.pToolBar->addAction(f.pActionMemoryGoBack);
  f.pToolBar->addSeparator();
  for (QAction* p : {f.pActionMemoryView1ByteItems, f.pActionMemoryView2ByteItems, f.pActionMemoryView4ByteItems,
                     f.pActionMemoryView8ByteItems, f.pActionMemoryAccess1ByteItems, f.pActionMemoryAccess2ByteItems,
                     f.pActionMemoryAccess4ByteItems, f.pActionMemoryAccess8ByteItems,
                     f.pActionMemoryAccessWidthAuto, f.pActionMemoryFill, f.pActionMemoryLoad,
                     f.pActionMemorySave}) {
    f.pToolBar->addAction(p);
  }
  // The toolbar returns an action for each widget it takes. Qt shows or hides such a widget
  // through that action, not through the widget, which is why it is kept along with the combo box.
  f.pRefreshRateLabel = f.pToolBar->addWidget(new QLabel(QStringLiteral(" Periodic Refresh: "), f.pToolBar));
  f.pRefreshRate = new QComboBox(f.pToolBar);
  f.pRefreshRate->setObjectName(QStringLiteral("pRefreshRate"));
  for (const HEXEDIT_REFRESH_RATE& r : HEXEDIT_REFRESH_RATES) {
    f.pRefreshRate->addItem(QStringLiteral(" ") + QLatin1String(r.sText));
  }
  // The last entry of the rate table is the initial choice, so the table's order matters. The
  // index is chosen before _ConnectSignals connects the box, and the handler is not called for it.
  m_RefreshIndex = f.pRefreshRate->count() - 1;
  f.pRefreshRate->setCurrentIndex(m_RefreshIndex);
  f.pRefreshRateBox = f.pToolBar->addWidget(f.pRefreshRate);
  f.pToolBar->setFocusProxy(f.pAddrBox);
  QWidget* pPrev = f.pAddrBox;
  // Tab goes from the address box through the toolbar buttons in the order found and ends at the
  // refresh rate box.
  for (QToolButton* pButton : f.pToolBar->findChildren<QToolButton*>()) {
    pButton->setFocusPolicy(Qt::TabFocus);
    QWidget::setTabOrder(pPrev, pButton);
    pPrev = pButton;
  }
  QWidget::setTabOrder(pPrev, f.pRefreshRate);
}

void CHexEditor::_ConnectSignals() {
  HEXEDIT_FORM& f = m_Form;
  // actionTriggered is raised by user actions on the bar and not by setValue, so moving the bar
  // from code does not come back as a scroll request.
  connect(f.pScrollBar, &QScrollBar::actionTriggered, this, &CHexEditor::OnScrollbarActionTriggered);
  connect(f.pScrollBar, &QScrollBar::sliderReleased, this, &CHexEditor::OnScrollbarReleased);
  // Return and choosing a list entry lead to the same handler, and one key press can raise both;
  // m_IsAddrBoxBusy lets only the first through.
  connect(f.pAddrBox->lineEdit(), &QLineEdit::returnPressed, this, &CHexEditor::OnAddrBoxEditingFinished);
  connect(f.pAddrBox, &QComboBox::activated, this, &CHexEditor::OnAddrBoxEditingFinished);
  // Finds Qt's own overflow button by its internal object name. If it is not found, only the menu
  // on that button is lost.
  if (auto* pExt = f.pToolBar->findChild<QToolButton*>(QStringLiteral("qt_toolbar_ext_button"))) {
    connect(pExt, &QToolButton::clicked, this, &CHexEditor::OnToolbarChevronClicked);
  }
  connect(m_pOverlay, &CEditOverlay::Closed, this, &CHexEditor::OnItemEditingFinished);
  connect(m_pAutoUpdateTimer, &QTimer::timeout, this, &CHexEditor::OnAutoUpdateTimerTimeout);
  connect(m_pEditUpdateTimer, &QTimer::timeout, this, &CHexEditor::OnEditUpdateTimerTimeout);
  connect(m_pAutoScrollTimer, &QTimer::timeout, this, &CHexEditor::OnAutoScrollSelectionTimerTimeout);
  connect(m_pResizeTimer, &QTimer::timeout, this, &CHexEditor::OnResizeTimerTimeout);
  for (QAction* p : {f.pActionMemoryView1ByteItems, f.pActionMemoryView2ByteItems, f.pActionMemoryView4ByteItems,
                     f.pActionMemoryView8ByteItems}) {
    connect(p, &QAction::triggered, this, &CHexEditor::OnActionDisplayFormatTriggered);
  }
  for (QAction* p : {f.pActionMemoryAccess1ByteItems, f.pActionMemoryAccess2ByteItems,
                     f.pActionMemoryAccess4ByteItems, f.pActionMemoryAccess8ByteItems,
                     f.pActionMemoryAccessWidthAuto}) {
    connect(p, &QAction::triggered, this, &CHexEditor::OnActionAccessWidthTriggered);
  }
  connect(f.pActionMemoryFill, &QAction::triggered, this, &CHexEditor::OnActionFillTriggered);
  connect(f.pActionMemoryLoad, &QAction::triggered, this, &CHexEditor::OnActionLoadTriggered);
  connect(f.pActionMemorySave, &QAction::triggered, this, &CHexEditor::OnActionSaveTriggered);
  connect(f.pActionMemoryGoto, &QAction::triggered, this, &CHexEditor::OnActionGotoTriggered);
  connect(f.pActionMemoryAutoRefresh, &QAction::triggered, this, &CHexEditor::OnActionAutoRefreshTriggered);
  connect(f.pActionMemoryShowToolbar, &QAction::triggered, this, &CHexEditor::OnActionShowToolbarTriggered);
  connect(f.pActionMemoryCopy, &QAction::triggered, this, &CHexEditor::OnActionCopyTriggered);
  connect(f.pActionMemoryPaste, &QAction::triggered, this, &CHexEditor::OnActionPasteTriggered);
  connect(f.pActionMemoryCopyText, &QAction::triggered, this, &CHexEditor::OnActionCopyTextTriggered);
  connect(f.pActionMemoryCopyHex, &QAction::triggered, this, &CHexEditor::OnActionCopyHexTriggered);
  connect(f.pActionMemoryCopyBinary, &QAction::triggered, this, &CHexEditor::OnActionCopyBinaryTriggered);
  connect(f.pActionMemoryCopyIntList, &QAction::triggered, this, &CHexEditor::OnActionCopyIntListTriggered);
  connect(f.pActionMemoryGoBack, &QAction::triggered, this, &CHexEditor::OnActionGoBackTriggered);
  connect(f.pActionMemoryShowData, &QAction::triggered, this, &CHexEditor::OnActionShowDataTriggered);
  connect(f.pActionMemoryShowDasm, &QAction::triggered, this, &CHexEditor::OnActionShowDasmTriggered);
  connect(f.pActionMemoryShowSrc, &QAction::triggered, this, &CHexEditor::OnActionShowSrcTriggered);
  connect(f.pRefreshRate, &QComboBox::currentIndexChanged, this, &CHexEditor::OnComboBoxRefreshRateIndexChanged);
  // The rest of the editor's menu requests: those of the view and the toolbar are
  // answered in the event filter and go no further, so that one click opens one menu.
  connect(this, &QWidget::customContextMenuRequested, this,
          [this](const QPoint& Pos) { OnContextMenuRequested(QContextMenuEvent::Mouse, Pos); });
  f.pAddrBox->lineEdit()->installEventFilter(this);
  f.pAddrBox->installEventFilter(this);
  f.pRefreshRate->installEventFilter(this);
  // Both objects need the filter: mouse and paint events go to the viewport, while keys go to the
  // text widget that has the focus.
  f.pTextEditor->viewport()->installEventFilter(this);
  f.pTextEditor->installEventFilter(this);
  f.pToolBar->installEventFilter(this);
}

// ---------------------------------------------------------------------------
// Settings

void CHexEditor::_LoadSettings() {
  const QStringList aKeys = kSettingKeys.split(QLatin1Char(','));
  QVariantList aValues;
  // The callback replaces the settings store completely; the defaults below are used only without
  // it.
  if (m_Callbacks.LoadSettingList) {
    m_Callbacks.LoadSettingList(objectName(), aKeys, &aValues);
  } else {
    const QStringList aGroups{QStringLiteral("AppData"), objectName()};
    const QVariantList aDefaults{QVariant(0ull), QVariant(1), QVariant(0), QVariant(true), QVariant(QStringList()),
                                 QVariant(QStringLiteral("0"))};
    for (int i = 0; i < aKeys.size(); ++i) {
      aValues.append(GetSettingValue(aGroups, aKeys[i], aDefaults[i]));
    }
  }
  // A callback may return fewer values than keys. Padding keeps the indexes below in range, and an
  // invalid entry reads as 0, false or an empty list.
  while (aValues.size() < aKeys.size()) {
    aValues.append(QVariant());
  }
  // Read first but applied last, because _ApplyBaseAddress depends on the item size and on the
  // number of visible bytes, which the calls in between can change.
  const U64 Base = aValues[0].toULongLong();
  SetItemSize(aValues[1].toInt());
  SetAccessWidth(aValues[2].toInt());
  SetShowToolbar(aValues[3].toBool());
  _RefillAddressBox(aValues[4].toStringList());
  // A missing value leaves the current input text alone instead of replacing it with an empty one.
  if (aValues[5].isValid()) {
    m_sLastInputText = aValues[5].toString();
  }
  _ApplyBaseAddress(Base);
}

void CHexEditor::_ApplyBaseAddress(U64 Addr) {
  if (Addr > s_LastAddr) {
    Addr = s_LastAddr + 1;
  }
  // Without visible bytes there is nothing to place, so the view address and cursor stay
  // unchanged.
  if (GetVisibleByteCount() == 0) {
    return;
  }
  CancelEdit();
  // The cursor goes to the last byte of the first item: address 0x1000 with 4-byte items gives
  // 0x1003.
  m_Cursor = HEXEDIT_CURSOR{Addr + m_ItemSize - 1, 0};
  m_View.Address = Addr;
  _ResizeBuffers();
  RefreshView();
  UpdateInfoText();
}

void CHexEditor::_SaveSettings() {
  const QStringList aKeys = kSettingKeys.split(QLatin1Char(','));
  QStringList aItems;
  for (int i = 0; i < m_Form.pAddrBox->count(); ++i) {
    aItems.append(m_Form.pAddrBox->itemText(i));
  }
  // Same order as kSettingKeys. The address saved is the first one shown, not the cursor's.
  const QVariantList aValues{QVariant(static_cast<qulonglong>(m_View.Address)),
                             QVariant(static_cast<int>(m_ItemSize)),
                             QVariant(static_cast<int>(m_AccessWidth)),
                             QVariant(m_Form.pActionMemoryShowToolbar->isChecked()),
                             QVariant(aItems),
                             QVariant(m_sLastInputText)};
  if (m_Callbacks.SaveSettingList) {
    m_Callbacks.SaveSettingList(objectName(), aKeys, aValues);
    return;
  }
  const QStringList aGroups{QStringLiteral("AppData"), objectName()};
  for (int i = 0; i < aKeys.size(); ++i) {
    SetSettingValue(aGroups, aKeys[i], aValues[i]);
  }
}

// ---------------------------------------------------------------------------
// Owner's operations

void CHexEditor::SetAddressWidth(U8 Width) {
  // Any other width falls back to 4 bytes.
  if (Width != 1 && Width != 2 && Width != 4 && Width != 8) {
    Width = 4;
  }
  s_AddrWidth = Width;
  // Width 2 gives (1 << 16) - 1 = 0xFFFF. Width 8 is handled apart because shifting a 64-bit value
  // by 64 is undefined.
  s_LastAddr = Width == 8 ? ~0ull : ((1ull << (8 * Width)) - 1);
  // The width is shared, so editors anywhere in the application are updated, hidden ones included.
  for (QWidget* pWidget : QApplication::allWidgets()) {
    auto* pEditor = qobject_cast<CHexEditor*>(pWidget);
    if (!pEditor) {
      continue;
    }
    const HEXEDIT_FORM& f = pEditor->m_Form;
    // Items wider than an address are not offered: at width 2 the 4 and 8 byte actions disappear
    // from the toolbar, and BuildContextMenu leaves them out as well. An item size already in use
    // is not changed here.
    f.pActionMemoryAccess2ByteItems->setVisible(Width >= 2);
    f.pActionMemoryAccess4ByteItems->setVisible(Width >= 4);
    f.pActionMemoryAccess8ByteItems->setVisible(Width >= 8);
    f.pActionMemoryView2ByteItems->setVisible(Width >= 2);
    f.pActionMemoryView4ByteItems->setVisible(Width >= 4);
    f.pActionMemoryView8ByteItems->setVisible(Width >= 8);
    pEditor->RefreshView();
  }
}

int CHexEditor::GetAddressWidth() { return s_AddrWidth; }

U64 CHexEditor::GetLastAddress() { return s_LastAddr; }

void CHexEditor::EnableView(bool Enable) {
  m_Form.pTextEditor->setEnabled(Enable);
  m_Form.pToolBar->setEnabled(Enable);
  m_Form.pScrollBar->setEnabled(Enable);
  RepaintAll();
}

// Disables the data area only. The scroll bar stays as it is, so IsViewActive gives the same
// answer as before, unlike after EnableView(false).
void CHexEditor::EnableDataView(bool Enable) {
  m_Form.pTextEditor->setEnabled(Enable);
  RepaintAll();
}

bool CHexEditor::IsViewActive() const { return m_Form.pScrollBar->isEnabled(); }

void CHexEditor::SetFont(const QFont& Font) {
  QMainWindow::setFont(Font);
  m_pOverlay->setFont(Font);
  // Cells are whole pixels wide, so that each row text lands on its cells.
  const QFont ViewFont = GUI_GetWholePixelFont(Font);
  m_Form.pTextEditor->setFont(ViewFont);
  const QFontMetrics Metrics(ViewFont);
  // Row height and character width are the units for turning rows and columns into pixels; they
  // are kept at 1 or more even if a font reports 0.
  m_RowHeight = std::max(1, Metrics.height());
  m_CharWidth = std::max(1, Metrics.horizontalAdvance(QLatin1Char('0')));
  // A fixed height replaces the maximum of 24 set in _SetupForm: a font 16 pixels high gives a
  // toolbar of 27.
  m_Form.pToolBar->setFixedHeight(QFontMetrics(Font).height() + 11);
  RepaintAll();
}

void CHexEditor::SetShowToolbar(bool Show) {
  // setChecked does not raise triggered, the signal connected to OnActionShowToolbarTriggered, so
  // this call does not lead back here.
  m_Form.pActionMemoryShowToolbar->setChecked(Show);
  m_Form.pToolBar->setVisible(Show);
  RefreshView();
}

void CHexEditor::SetBigEndian(bool IsBigEndian) {
  m_IsBigEndian = IsBigEndian ? 1 : 0;
  RepaintAll();
}

void CHexEditor::StartAutoUpdate() {
  m_IsRunning = 1;
  // A Qt timer with interval 0 would fire on every pass of the event loop. The editor still counts
  // as running without the timer.
  if (m_pAutoUpdateTimer->interval() > 0) {
    m_pAutoUpdateTimer->start();
  }
  // Comes after the timer change, because the title mentions the refresh rate only while the timer
  // is active.
  UpdateInfoText();
}

void CHexEditor::StopAutoUpdate() {
  m_pAutoUpdateTimer->stop();
  m_IsRunning = 0;
  UpdateInfoText();
}

bool CHexEditor::IsAutoUpdateActive() const { return m_pAutoUpdateTimer->isActive(); }

void CHexEditor::UpdateInfoText() {
  QString sTitle = objectName() + QStringLiteral(" @ ");
  const U64 Mask = s_AddrWidth >= 8 ? ~0ull : ((1ull << (8 * s_AddrWidth)) - 1);
  // Two digits per address byte, padded with zeros: at width 4 the address 0x2000 appears as
  // 00002000. The mask drops bits above the width.
  sTitle += QStringLiteral("%1").arg(m_View.Address & Mask, 2 * s_AddrWidth, 16, QLatin1Char('0')).toUpper();
  if (m_pAutoUpdateTimer->isActive()) {
    sTitle += QStringLiteral(", ") + m_Form.pRefreshRate->currentText().trimmed() + QStringLiteral(" refresh");
  }
  if (m_acZone[0]) {
    sTitle += QStringLiteral(", Zone: ") + QString::fromLatin1(m_acZone);
  }
  if (sTitle != windowTitle()) {
    setWindowTitle(sTitle);
    // The title is passed on to the widget two levels up, if there is one, so that the window
    // around the editor shows it too.
    QWidget* pParent = parentWidget();
    if (pParent && pParent->parentWidget()) {
      pParent->parentWidget()->setWindowTitle(sTitle);
    }
  }
}

// ---------------------------------------------------------------------------
// Address box

bool CHexEditor::_ResolveText(const QString& sText, U64* pAddr, U32* pNumBytes) {
  *pNumBytes = 0;
  // The callback reports success with 0. When it is present its answer is final, and the plain
  // hexadecimal reading below is not tried after a failure.
  if (m_Callbacks.ResolveAddress) {
    return m_Callbacks.ResolveAddress(sText, pAddr, pNumBytes) == 0;
  }
  return IsHexText(sText, pAddr);
}

void CHexEditor::AddToAddressHistory(const QString& sText) {
  QString s = sText;
  if (IsHexText(s, nullptr)) {
    // Digits become upper case but the x of the prefix stays small: "0x1f" turns into "0x1F".
    // Spellings that differ only in digit case thus become one history entry.
    s = s.startsWith(QLatin1String("0x")) ? QStringLiteral("0x") + s.mid(2).toUpper() : s.toUpper();
    m_Form.pAddrBox->lineEdit()->setText(s);
  }
  QStringList aItems;
  for (int i = 0; i < m_Form.pAddrBox->count(); ++i) {
    aItems.append(m_Form.pAddrBox->itemText(i));
  }
  // A known text only moves to the front, so the length does not grow. For a new one the oldest
  // entries are dropped first, leaving room for the one put in front.
  if (aItems.contains(s)) {
    aItems.removeAll(s);
  } else {
    while (aItems.size() >= HEXEDIT_ADDR_HISTORY) {
      aItems.removeLast();
    }
  }
  aItems.prepend(s);
  _RefillAddressBox(aItems);
  m_Form.pAddrBox->lineEdit()->setText(s);
}

void CHexEditor::_RefillAddressBox(const QStringList& aItems) {
  // While this is 0, OnAddrBoxEditingFinished ignores signals, so rebuilding the list cannot cause
  // a jump.
  m_AddrBoxReady = 0;
  QStringList aNormal;
  for (const QString& t : aItems) {
    if (IsHexText(t, nullptr)) {
      aNormal.append(t.startsWith(QLatin1String("0x")) ? QStringLiteral("0x") + t.mid(2).toUpper() : t.toUpper());
    } else {
      aNormal.append(t);
    }
  }
  // Clearing and refilling an editable combo box also changes its edit line, so the text in it is
  // saved here and put back afterwards.
  const QString sCurrent = m_Form.pAddrBox->lineEdit()->text();
  m_Form.pAddrBox->clear();
  m_Form.pAddrBox->addItems(aNormal.mid(0, HEXEDIT_ADDR_HISTORY));
  m_Form.pAddrBox->lineEdit()->setText(sCurrent);
  m_AddrBoxReady = 1;
}

void CHexEditor::_GoToResolved(const QString& sText) {
  U64 Addr = 0;
  U32 NumBytes = 0;
  // Text that cannot be resolved leaves the view and selection where they are.
  if (!_ResolveText(sText, &Addr, &NumBytes)) {
    return;
  }
  GoToAddress(Addr, true, true);
  // A size comes only from the callback, for text that names a range and not just an address; the
  // whole range is then selected.
  if (NumBytes != 0) {
    SetSelection(Addr, NumBytes);
  }
  RepaintAll();
}

void CHexEditor::OnAddrBoxEditingFinished() {
  // Signals raised while the drop-down list is still open are ignored as well, so looking through
  // the entries does not move the view.
  if (!IsViewActive() || !m_AddrBoxReady || m_Form.pAddrBox->view()->isVisible()) {
    return;
  }
  // Return in the box can also activate the entry it matches: one key, one jump.
  if (m_IsAddrBoxBusy) {
    return;
  }
  m_IsAddrBoxBusy = true;
  // A zero timer fires once control is back in the event loop, after the other signal of the same
  // key press has been turned away. Tying it to this object cancels it if the editor is destroyed
  // first.
  QTimer::singleShot(0, this, [this] { m_IsAddrBoxBusy = false; });
  m_Form.pTextEditor->setFocus();
  const QString sText = m_Form.pAddrBox->currentText();
  AddToAddressHistory(sText);
  // Read again from the box, since AddToAddressHistory may have changed the spelling of the text.
  _GoToResolved(m_Form.pAddrBox->lineEdit()->text());
}

void CHexEditor::ResolveAddressBoxText() {
  const QString sText = m_Form.pAddrBox->currentText().trimmed();
  // A number always means the same address, so only other text, such as a name the callback knows,
  // is resolved again. Unlike a jump entered by the user, this adds nothing to the history.
  if (sText.isEmpty() || IsHexText(sText, nullptr)) {
    return;
  }
  U64 Addr = 0;
  U32 NumBytes = 0;
  if (!_ResolveText(sText, &Addr, &NumBytes)) {
    return;
  }
  GoToAddress(Addr, true, false);
  RefreshView();
  UpdateInfoText();
  if (NumBytes > 0) {
    SetSelection(Addr, NumBytes);
  }
}

// ---------------------------------------------------------------------------
// Context menu and toolbar

QMenu* CHexEditor::BuildContextMenu() {
  // Must run first: the enabled states of Copy and Go Back are read further down to shape the
  // menu.
  UpdateActionStates();
  HEXEDIT_FORM& f = m_Form;
  // The caller has to delete the menu; the parent would otherwise keep each one until the editor
  // itself is destroyed.
  auto* pMenu = new QMenu(this);
  pMenu->addAction(f.pActionMemoryCopy);
  QMenu* pSpecial = pMenu->addMenu(QStringLiteral("Copy &Special"));
  pSpecial->addAction(f.pActionMemoryCopyText);
  pSpecial->addAction(f.pActionMemoryCopyHex);
  pSpecial->addAction(f.pActionMemoryCopyIntList);
  pSpecial->addAction(f.pActionMemoryCopyBinary);
  pSpecial->setEnabled(f.pActionMemoryCopy->isEnabled());
  pMenu->addSeparator();
  // Commands that need the owner's help are left out when it supplied no callback for them.
  if (m_Callbacks.ShowSource) {
    pMenu->addAction(f.pActionMemoryShowSrc);
  }
  if (m_Callbacks.ShowDisassembly) {
    pMenu->addAction(f.pActionMemoryShowDasm);
  }
  pMenu->addAction(f.pActionMemoryShowData);
  pMenu->addSeparator();
  for (QAction* p : {f.pActionMemoryView1ByteItems, f.pActionMemoryView2ByteItems, f.pActionMemoryView4ByteItems,
                     f.pActionMemoryView8ByteItems}) {
    // Visibility was set by SetAddressWidth, so the menu offers the same widths as the toolbar.
    if (p->isVisible()) {
      pMenu->addAction(p);
    }
  }
  pMenu->addSeparator();
  for (QAction* p : {f.pActionMemoryAccess1ByteItems, f.pActionMemoryAccess2ByteItems,
                     f.pActionMemoryAccess4ByteItems, f.pActionMemoryAccess8ByteItems}) {
    if (p->isVisible()) {
      pMenu->addAction(p);
    }
  }
  pMenu->addAction(f.pActionMemoryAccessWidthAuto);
  AddMemZoneMenu(pMenu);
  pMenu->addSeparator();
  pMenu->addAction(f.pActionMemoryFill);
  pMenu->addAction(f.pActionMemorySave);
  pMenu->addAction(f.pActionMemoryLoad);
  pMenu->addSeparator();
  if (f.pActionMemoryGoBack->isEnabled()) {
    pMenu->addAction(f.pActionMemoryGoBack);
  }
  pMenu->addAction(f.pActionMemoryGoto);
  if (m_PeriodicRefresh) {
    pMenu->addAction(f.pActionMemoryAutoRefresh);
  }
  pMenu->addSeparator();
  pMenu->addAction(f.pActionMemoryShowToolbar);
  return pMenu;
}

QPoint CHexEditor::GetCursorMenuPos() const {
  const HEXEDIT_LAYOUT L = GetLayout();
  const int Column = L.HexColumn(m_Cursor.Address, static_cast<int>(m_Cursor.SubPos));
  const int Row = L.RowOfAddr(m_Cursor.Address);
  // Gives the last pixel of the cursor's character cell. With margin 4, cells of 8 by 16 pixels,
  // column 10 and row 2, this is x = 4 + 8 * 11 - 1 = 91 and y = 16 * 5 - 1 = 79.
  return QPoint(m_LeftMargin + m_CharWidth * (Column + 1) - 1, m_RowHeight * (Row + 3) - 1);
}

void CHexEditor::OnContextMenuRequested(int Reason, QPoint WindowPos) {
  std::unique_ptr<QMenu> pMenu(BuildContextMenu());
  // A request from the keyboard has no useful mouse position, so the menu opens at the cursor.
  // exec returns only when the menu has closed.
  pMenu->exec(mapToGlobal(Reason == QContextMenuEvent::Mouse ? WindowPos : GetCursorMenuPos()));
  // Taken after exec, so it is the time of closing, which OnToolbarChevronClicked compares with.
  m_LastContextMenuTime = QDateTime::currentMSecsSinceEpoch();
}

void CHexEditor::OnToolbarChevronClicked() {
  // A click within 500 ms of a menu closing is ignored, so the click that dismisses the menu does
  // not open it again at once.
  if (!IsViewActive() || QDateTime::currentMSecsSinceEpoch() - m_LastContextMenuTime <= 500) {
    return;
  }
  OnContextMenuRequested(QContextMenuEvent::Mouse, mapFromGlobal(QCursor::pos()));
}

void CHexEditor::OnActionShowToolbarTriggered() {
  if (IsViewActive()) {
    // Qt has already switched the check mark when triggered arrives, so the new state is applied
    // as it stands.
    SetShowToolbar(m_Form.pActionMemoryShowToolbar->isChecked());
  }
}

void CHexEditor::_Log(const QString& sText, I32 Type) const {
  // Without a log callback the message is dropped.
  if (m_Callbacks.Log) {
    m_Callbacks.Log(sText, Type);
  }
}

#include "moc_HexEditor.cpp"
