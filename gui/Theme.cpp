/*
 * Keeps the process-wide colours and fonts by role, and hands out the metrics, pixmaps and icons
 * built from them. A colour role has a default, a current and a stored word; setters change the
 * current one and, on request, the stored one, which is what reaches the settings. A font role
 * without a font of its own falls back to another role's font, so applying one font flushes the
 * cached defaults and metrics of all roles. GUI_Init needs the application object, because it
 * turns palette markers into real colours; GUI_LoadAppearance must follow it, because it uses
 * those colours as fallbacks. The caches in State() and Derived() fill on first use and have no
 * lock.
 */
#include "gui/Theme.h"

#include <QApplication>
#include <QFontDatabase>
#include <QFontInfo>
#include <QHash>
#include <QImage>
#include <QPainter>
#include <QPalette>
#include <climits>
#include <cmath>
#include <functional>
#include <map>
#include <memory>

#include "base/SettingsStore.h"
#include "base/TextUtils.h"
#include "base/SysVars.h"

namespace {

// Marker words that stand for a colour of the application palette.
constexpr U32 kPaletteBase = 0xFF000001;
constexpr U32 kPaletteText = 0xFF000002;
constexpr U32 kPaletteHighlight = 0xFF000003;
constexpr U32 kPaletteHighlightedText = 0xFF000004;
constexpr U32 kPaletteBaseShifted = 0xFF000005;

// Indexed by role, so the rows must keep the order of COLOR_ROLES. Name doubles as the settings
// key: renaming one orphans the value a user has saved under it.
const COLOR_DESC kColorTable[COLOR_NUM_ROLES] = {
    {0, 0xFFF8FFFF, "COLOR_ASM_BACKG", "Background", "Disassembly window background color"},
    {1, 0xFFE5F1FF, "COLOR_ASM_LABEL_BACKG", "Label Background", "Color used for highlighting disassembly labels"},
    {2, 0xFFFFFCD6, "COLOR_CALL_SITE_ACTIVE", "Callsite Line", "Callsite highlight"},
    {3, 0xFFFFFCD6, "COLOR_CALL_SITE_INACTIVE", "Callsite Line (Inactive)", "Callsite highlight, inactive window"},
    {4, kPaletteBase, "COLOR_CHANGE_LEVEL_1_BG", "Change Level 1 Fill Color", "Change Level 1 background color"},
    {5, kPaletteBase, "COLOR_CHANGE_LEVEL_2_BG", "Change Level 2 Fill Color", "Change Level 2 background color"},
    {6, kPaletteBase, "COLOR_CHANGE_LEVEL_3_BG", "Change Level 3 Fill Color", "Change Level 3 background color"},
    {7, 0xFFFF0000, "COLOR_CHANGE_LEVEL_1_FG", "Change Level 1 Text Color", "Change Level 1 foreground color"},
    {8, 0xFFAA0000, "COLOR_CHANGE_LEVEL_2_FG", "Change Level 2 Text Color", "Change Level 2 foreground color"},
    {9, 0xFF770000, "COLOR_CHANGE_LEVEL_3_FG", "Change Level 3 Text Color", "Change Level 3 foreground color"},
    {10, 0xFFE3FFC1, "COLOR_EXEC_PROFILE_GOOD_INSTR", "Execution Profile - Good Instruction",
     "Execution Profile - good instruction"},
    {11, 0xFFFFD700, "COLOR_EXEC_PROFILE_BAD_INSTR", "Execution Profile - Bad Instruction",
     "Execution Profile - bad instruction"},
    {12, kPaletteText, "COLOR_LOGGING_INFO", "Console Text (Info)", "Color used for logging informative messages"},
    {13, 0xFF7F0800, "COLOR_LOGGING_WARNING", "Console Text (Warning)", "Color used for logging warning messages"},
    {14, 0xFFB22222, "COLOR_LOGGING_ERROR", "Console Text (Error)", "Color used for logging error messages"},
    {15, 0xFF009900, "COLOR_LOGGING_SCRIPT", "Console Text (Script)", "Color used for script event logging"},
    {16, 0xFF00008B, "COLOR_LOGGING_TRILO", "Console Text (Trilo)", "Color used for Trilo logging"},
    {17, 0xFF77FF6D, "COLOR_PC_ACTIVE", "PC Line", "Program counter highlight"},
    {18, 0xFFE3FFC1, "COLOR_PC_INACTIVE", "PC Line (Inactive)", "Program counter highlight, inactive window"},
    {19, 0xFFFFFF00, "COLOR_PC_BACKTRACE", "PC Backtrace Highlight", "PC backtrace highlight"},
    {20, 0xFFF7FFE4, "COLOR_PROGRESS_BAR_PROGRESS", "Progress Bar Progress",
     "Color used for rendering the progress slice of a p-bar"},
    {21, kPaletteBase, "COLOR_PROGRESS_BAR_REMAINING", "Progress Bar Remaining",
     "Color used for rendering the remaining slice of a p-bar"},
    {22, kPaletteHighlight, "COLOR_SELECTION_HIGHLIGHT", "Selection Background", "Selection Background"},
    {23, kPaletteHighlightedText, "COLOR_SELECTION_HIGHLIGHT_TEXT", "Selection Foreground", "Selection Foreground"},
    {24, 0xFFE0E0E0, "COLOR_SELECTION_SRC_VIEWER", "Cursor Line", "Cursor Line Background"},
    {25, 0xFF00008B, "COLOR_SYNTAX_REGISTER", "Syntax Register",
     "Syntax color of register names in the disassembly window"},
    {26, 0xFF000000, "COLOR_SYNTAX_LABEL", "Syntax Label", "Syntax color of labels in the disassembly window"},
    {27, 0xFF8B008B, "COLOR_SYNTAX_MNEMONIC", "Syntax Mnemonic", "Syntax color of mnemonics in the disassembly window"},
    {28, 0xFF8B0000, "COLOR_SYNTAX_IMMEDIATE", "Syntax Immediate",
     "Syntax color of immediate values in the disassembly window"},
    {29, 0xFF0000FA, "COLOR_SYNTAX_KEYWORD", "Syntax Keyword", "Syntax color of C keywords"},
    {30, 0xFF0000FA, "COLOR_SYNTAX_DIRECTIVE", "Syntax Directive", "Syntax color of C directives"},
    {31, 0xFFB22222, "COLOR_SYNTAX_STRING", "Syntax String", "Syntax color of source code strings"},
    {32, 0xFF008000, "COLOR_SYNTAX_COMMENT", "Syntax Comment", "Syntax color of C comments"},
    {33, 0xFF000000, "COLOR_SYNTAX_TEXT", "Syntax Text", "Source code text color"},
    {34, 0xFF64005C, "COLOR_SYMBOL_GLOBAL_VAR", "Symbol Icon Global Variable",
     "Color used for rendering icons of global variables"},
    {35, 0xFF64005C, "COLOR_SYMBOL_LOCAL_VAR", "Symbol Icon Local Variable",
     "Color used for rendering icons of local variables"},
    {36, 0xFF000000, "COLOR_SYMBOL_CONSTANT", "Symbol Icon Constant", "Color used for rendering icons of constants"},
    {37, 0xFF000000, "COLOR_SYMBOL_MEMBER", "Symbol Icon Member", "Color used for rendering icons of symbol members"},
    {38, 0xFF000000, "COLOR_SYMBOL_FUNCTION", "Symbol Icon Function", "Color used for rendering icons of functions"},
    {39, kPaletteBaseShifted, "COLOR_TABLE_GRID_LINES", "Table Grid Lines", "Table grid line color"},
    {40, 0xFFCC0000, "COLOR_TABLE_FILTER_MATCH", "Text Filter Match", "Text Filter Match"},
};

// Indexed by role like kColorTable, with Name as the settings key. Several rows share a label,
// which matters to ParseRole: the lowest role wins.
const FONT_DESC kFontTable[FONT_NUM_ROLES] = {
    {0, "FONT_APP", "Text", "Default text font"},
    {1, "FONT_APP_MONO", "Value", "Default mono-spaced text font"},
    {2, "FONT_ASM_CODE", "Text", "Assembly code font as used by the disassembly and instruction trace windows"},
    {3, "FONT_CONSOLE", "Text", "Console window font"},
    {4, "FONT_EXEC_CNT_ASM", "Execution Counters", "Execution counters font"},
    {5, "FONT_EXEC_CNT_SRC", "Execution Counters", "Execution counters font"},
    {6, "FONT_ITEM_NAME", "Text", "Table text font"},
    {7, "FONT_ITEM_VALUE", "Value", "Table value text font"},
    {8, "FONT_LINE_NUMBERS", "Line Numbers", "Line number font"},
    {9, "FONT_SRC_CODE", "Text", "Source code font as used by the source viewer"},
    {10, "FONT_TABLE_HEADER", "Text", "Table header font"},
};

// The role whose font gives each role's default (-1: the application font;
// FONT_APP_MONO takes the mono-spaced variant of FONT_APP).
const int kFontDefaultSource[FONT_NUM_ROLES] = {
    -1, FONT_APP, FONT_APP_MONO, FONT_APP, FONT_ASM_CODE, FONT_SRC_CODE,
    FONT_APP, FONT_APP_MONO, FONT_SRC_CODE, FONT_APP_MONO, FONT_ITEM_NAME,
};

// Serves two purposes: GUI_IsMonoFontFamily recognises a family by this list, and
// FindFixedPitchFamily tries the installed ones in this order, so the order is a preference.
const char* const kMonoFamilies[] = {
    "Fixed", "Liberation Mono", "Monospace", "Nimbus Mono", "Nimbus Mono L", "Terminal", "Ubuntu Mono",
    "UM Typewriter", "Terminus", "ProFont", "Lucida Console", "Letter Gothic", "HyperFont", "FixedSys",
    "Everson Mono", "Droid Sans Mono", "Dejavu Sans Mono", "Courier", "Courier New", "Courier 10 Pitch",
    "Consolas", "Andale Mono", "FreeMono", "TlwgTypewriter", "Menlo", "Monaco",
};

const QStringList kColorGroups = {"AppData", "Preferences", "Colors"};
const QStringList kFontGroups = {"AppData", "Preferences", "Fonts"};

// An installed family that resolves to a fixed-pitch font in the size and style of the
// given font: the known mono-spaced families first, then any the font system calls fixed.
QString FindFixedPitchFamily(const QFont& Font) {
  // Candidates are collected first and tested afterwards. A family may be listed twice, once as
  // known and once as fixed; only its earlier place counts.
  const QStringList aInstalled = QFontDatabase::families();
  QStringList aCandidates;
  for (const char* p : kMonoFamilies) {
    for (const QString& sFamily : aInstalled) {
      if (sFamily.compare(QLatin1String(p), Qt::CaseInsensitive) == 0) aCandidates << sFamily;
    }
  }
  for (const QString& sFamily : aInstalled) {
    if (QFontDatabase::isFixedPitch(sFamily)) aCandidates << sFamily;
  }
  for (const QString& sFamily : aCandidates) {
    QFont f = Font;
    f.setFamily(sFamily);
    // QFontInfo tells what the font really resolves to at this size and style, which the family
    // name alone does not guarantee.
    if (QFontInfo(f).fixedPitch()) return sFamily;
  }
  // Empty means that no candidate passed; GUI_GetDefaultMonoFont then keeps the family it already
  // has.
  return QString();
}

struct THEME_STATE {
  // Holds marker words until GUI_ResetColor has run for the role, real colours from then on.
  COLOR_DESC aDefault[COLOR_NUM_ROLES];
  COLOR_DESC aCurrent[COLOR_NUM_ROLES];
  // The colours last set with the store flag; GUI_SaveAppearance compares them with aDefault to
  // decide which keys to write.
  COLOR_DESC aStored[COLOR_NUM_ROLES];
  // Holds only roles whose font differs from their default; GUI_GetFont falls back to the default
  // for a role that is absent.
  std::map<int, QFont> ConfiguredFonts;
  // The fonts last chosen with the store flag (preferences, settings store): what is
  // written back at exit, whatever a command set since.
  std::map<int, QFont> StoredFonts;
  // A cache of computed defaults. They derive from the fonts of other roles, so they go stale as
  // soon as one of those changes.
  std::map<int, QFont> DefaultFonts;
  std::map<int, std::unique_ptr<QFontMetrics>> Metrics;
  std::map<int, int> AverageWidths;
  // Null until first asked for. GUI_FlushFontCaches leaves it alone, so a later change of the
  // application font does not alter this default.
  std::unique_ptr<QFont> pDefaultAppFont;
  // Keyed by PixmapKey, so the active and the inactive variant of an image are separate entries.
  // Failed loads are kept too, as null pixmaps.
  QHash<U32, QPixmap> Pixmaps;
  QHash<U32, QIcon> Icons;
  bool IsBacktraceSelected = false;

  // Copies the table with its markers unresolved, as resolving them needs the application palette.
  // Until GUI_Init has run, a marker role yields its raw marker word as a colour.
  THEME_STATE() {
    for (int i = 0; i < COLOR_NUM_ROLES; ++i) {
      aDefault[i] = kColorTable[i];
      aCurrent[i] = kColorTable[i];
      aStored[i] = kColorTable[i];
    }
  }
};

THEME_STATE& State() {
  // Built on the first call, so the constructor does not depend on the initialisation order of
  // other globals.
  static THEME_STATE s;
  return s;
}

bool IsColorRole(int Role) { return Role >= 0 && Role < COLOR_NUM_ROLES; }
bool IsFontRole(int Role) { return Role >= 0 && Role < FONT_NUM_ROLES; }

QColor ActivePaletteColor(QPalette::ColorRole Role) {
  return QGuiApplication::palette().color(QPalette::Active, Role);
}

// Palette-derived colours, computed once per process. A transparent slot is
// not computed yet.
struct DERIVED_COLORS {
  QColor Base{Qt::transparent}, Window{Qt::transparent}, Text{Qt::transparent}, DimText{Qt::transparent};
  // One slot per shading level, as GUI_GetShadedBaseColor maps them; slot 2 serves every level
  // other than 0 and 1.
  QColor Shaded[3]{Qt::transparent, Qt::transparent, Qt::transparent};
  QColor Blended{Qt::transparent};
};

DERIVED_COLORS& Derived() {
  static DERIVED_COLORS d;
  return d;
}

// Make may call Cached for another slot, as the shaded colours do for the base colour. The slots
// live in a static, so the returned reference stays valid.
const QColor& Cached(QColor& Slot, const std::function<QColor()>& Make) {
  if (Slot == QColor(Qt::transparent)) Slot = Make();
  return Slot;
}

// Ordinary colour words pass through unchanged. The OR makes a palette colour opaque, the form
// that GUI_SetColor stores too, so that words can be compared directly.
U32 ResolveMarker(U32 Word) {
  switch (Word) {
    case kPaletteBase: return ActivePaletteColor(QPalette::Base).rgba() | 0xFF000000;
    case kPaletteText: return ActivePaletteColor(QPalette::Text).rgba() | 0xFF000000;
    case kPaletteHighlight: return ActivePaletteColor(QPalette::Highlight).rgba() | 0xFF000000;
    case kPaletteHighlightedText: return ActivePaletteColor(QPalette::HighlightedText).rgba() | 0xFF000000;
    case kPaletteBaseShifted:
      // A white base gives 255 - 40 = 215 per channel, that is 0xFFD7D7D7; a dark base is made
      // lighter instead.
      return GUI_ShiftColor(ActivePaletteColor(QPalette::Base), 40).rgba() | 0xFF000000;
    default: return Word;
  }
}

U32 PixmapKey(const QString& sName, bool IsActive) {
  const U32 h = UTIL_HashString(sName);
  // Swaps the halves of the hash and uses the lowest bit for the state: hash 0x12345678 gives
  // 0x56781234 when inactive and 0x56781235 when active.
  return ((h << 16) | (h >> 16)) ^ (IsActive ? 1u : 0u);
}

// The colour role that tints an arrow image, or -1.
int TintRole(const QString& sName, bool IsActive) {
  if (sName == "arrow-pc.png" || sName == "arrow-pc-12.png") return IsActive ? COLOR_PC_ACTIVE : COLOR_PC_INACTIVE;
  if (sName == "arrow-pc-yellow.png" || sName == "arrow-pc-yellow-12.png")
    return IsActive ? COLOR_CALL_SITE_ACTIVE : COLOR_CALL_SITE_INACTIVE;
  // Other images are not tinted, though they still get one cache entry per state.
  return -1;
}

void DropTintedPixmaps(const QStringList& Names, bool IsActive) {
  // Only the entry for the given state goes; the next GUI_GetPixmap call loads the image again and
  // tints it with the colour then current.
  for (const QString& s : Names) State().Pixmaps.remove(PixmapKey(s, IsActive));
}

// Reads a number with C-style base detection; true when the whole text is one.
bool ParseRoleNumber(const QString& sText, int* pValue) {
  bool ok = false;
  // Base 0 reads "17" and "0x11" both as 17, but "010" as octal 8. Parsing as 64 bits lets the
  // return below reject numbers that do not fit an int.
  const qlonglong v = sText.trimmed().toLongLong(&ok, 0);
  if (ok) *pValue = static_cast<int>(v);
  return ok && v >= INT_MIN && v <= INT_MAX;
}

// A role given as its number or as a table entry's name or label, either
// case; -1 when none fits.
template <typename DESC, int N>
int ParseRole(const QString& sText, const DESC (&aTable)[N]) {
  int v = -1;
  // A number settles the matter: "41" is past the last colour role and gives -1 without a name
  // lookup. Blanks around a number are tolerated, around a name they are not.
  if (ParseRoleNumber(sText, &v)) return (v >= 0 && v < N) ? v : -1;
  // The first row that fits wins, so a shared label gives the lowest role: among the fonts "Text"
  // gives FONT_APP and "Value" gives FONT_APP_MONO. Use the name to reach the others.
  for (int i = 0; i < N; ++i) {
    if (sText.compare(QLatin1String(aTable[i].Name), Qt::CaseInsensitive) == 0 ||
        sText.compare(QLatin1String(aTable[i].Label), Qt::CaseInsensitive) == 0) {
      return i;
    }
  }
  return -1;
}

}  // namespace

// The images live in the resource file of this library; a static library
// registers them on first use.
void GUI_InitResources() {
  static const bool IsDone = [] {
    // This macro declares a function and so cannot be used inside a namespace, which is why
    // GUI_InitResources stands outside the anonymous one.
    Q_INIT_RESOURCE(Resources);
    return true;
  }();
  (void)IsDone;
}

// Points into the live table, so the caller sees later changes of the colour. Null for a role out
// of range.
const COLOR_DESC* GUI_GetColorDesc(int Role) { return IsColorRole(Role) ? &State().aCurrent[Role] : nullptr; }
const COLOR_DESC* GUI_GetDefaultColorDesc(int Role) { return IsColorRole(Role) ? &State().aDefault[Role] : nullptr; }
const FONT_DESC* GUI_GetFontDesc(int Role) { return IsFontRole(Role) ? &kFontTable[Role] : nullptr; }

//
// Colours
//

QColor GUI_GetColor(int Role) {
  // A role out of range draws black instead of reading past the table.
  if (!IsColorRole(Role)) return QColor(Qt::black);
  return QColor::fromRgba(State().aCurrent[Role].Color);
}

// Without DoStore only the current colour changes, so a temporary setting never reaches the
// settings store. The alpha of Color is dropped in the tables.
void GUI_SetColor(int Role, const QColor& Color, bool DoStore) {
  if (!IsColorRole(Role)) return;
  // The two selection roles also drive the application palette, so that widgets painting from the
  // palette follow. Only the active group changes; GUI_GetSelectionColor reads the inactive one
  // straight from the palette.
  if (Role == COLOR_SELECTION_HIGHLIGHT || Role == COLOR_SELECTION_HIGHLIGHT_TEXT) {
    QPalette Pal = QGuiApplication::palette();
    Pal.setBrush(QPalette::Active, Role == COLOR_SELECTION_HIGHLIGHT ? QPalette::Highlight : QPalette::HighlightedText,
                 QBrush(Color));
    QApplication::setPalette(Pal);
  }
  // These images were tinted when they were loaded, so the cached copies still show the old colour
  // and must go.
  switch (Role) {
    case COLOR_PC_ACTIVE: DropTintedPixmaps({"arrow-pc.png", "arrow-pc-12.png"}, true); break;
    case COLOR_PC_INACTIVE: DropTintedPixmaps({"arrow-pc.png", "arrow-pc-12.png"}, false); break;
    case COLOR_CALL_SITE_ACTIVE: DropTintedPixmaps({"arrow-pc-yellow.png", "arrow-pc-yellow-12.png"}, true); break;
    case COLOR_CALL_SITE_INACTIVE: DropTintedPixmaps({"arrow-pc-yellow.png", "arrow-pc-yellow-12.png"}, false); break;
    default: break;
  }
  const U32 Word = Color.rgb() | 0xFF000000;
  State().aCurrent[Role].Color = Word;
  if (DoStore) State().aStored[Role].Color = Word;
}

void GUI_ResetColor(int Role) {
  if (!IsColorRole(Role)) return;
  THEME_STATE& s = State();
  // The resolved word is written back into the default. GUI_SaveAppearance can then compare it
  // with a stored colour, which a marker would not match, and a later reset no longer depends on a
  // palette that GUI_SetColor may have altered.
  const U32 Word = ResolveMarker(s.aDefault[Role].Color);
  s.aDefault[Role].Color = Word;
  s.aCurrent[Role] = s.aDefault[Role];
  s.aStored[Role] = s.aDefault[Role];
}

int GUI_ParseColorRole(const QString& sText) { return ParseRole(sText, kColorTable); }

const QColor& GUI_GetBaseColor() {
  return Cached(Derived().Base, [] { return ActivePaletteColor(QPalette::Base); });
}

const QColor& GUI_GetWindowColor() {
  return Cached(Derived().Window, [] { return ActivePaletteColor(QPalette::Window); });
}

const QColor& GUI_GetTextColor(bool IsNormal) {
  if (IsNormal) return Cached(Derived().Text, [] { return ActivePaletteColor(QPalette::Text); });
  // Moves the text colour by 120 towards the opposite end: black text becomes 120 grey, white text
  // becomes 135 grey.
  return Cached(Derived().DimText, [] { return GUI_ShiftColor(ActivePaletteColor(QPalette::Text), 120); });
}

const QColor& GUI_GetShadedBaseColor(int Level) {
  // Levels other than 0 and 1, negative ones included, share the last slot, which keeps the index
  // in range.
  const int Slot = (Level == 0 || Level == 1) ? Level : 2;
  return Cached(Derived().Shaded[Slot], [Slot] {
    if (Slot == 0) return GUI_ShiftColor(GUI_GetBaseColor(), 20);
    if (Slot == 1) return GUI_ShiftColor(GUI_GetBaseColor(), 30);
    const QColor c = GUI_ShiftColor(GUI_GetBaseColor(), 5);
    // Takes only the brightness from the shifted base and gives it a faint yellow tint. A white
    // base shifts to 250, so the value is about 0.98.
    return QColor::fromHsvF(0.14f, 0.05f, c.valueF(), 1.0f);
  });
}

const QColor& GUI_GetBlendedBaseColor() {
  return Cached(Derived().Blended, [] {
    const QColor a = GUI_GetBaseColor();
    const QColor b = GUI_GetWindowColor();
    // Mean of base and window colour per channel, with halves dropped: 255 and 240 give 495 >> 1 =
    // 247.
    return QColor((a.red() + b.red()) >> 1, (a.green() + b.green()) >> 1, (a.blue() + b.blue()) >> 1, 255);
  });
}

QColor GUI_GetSelectionColor(bool IsActive) {
  if (IsActive) return GUI_GetColor(COLOR_SELECTION_HIGHLIGHT);
  return QGuiApplication::palette().color(QPalette::Inactive, QPalette::Highlight);
}

QColor GUI_GetSelectionTextColor(bool IsActive) {
  if (IsActive) return GUI_GetColor(COLOR_SELECTION_HIGHLIGHT_TEXT);
  return QGuiApplication::palette().color(QPalette::Inactive, QPalette::HighlightedText);
}

// Moves a colour away from its own end of the scale: lightness up to 128 gets lighter, above that
// darker. With Amount 20, grey 128 becomes 148 and grey 129 becomes 109. The clamps cover only the
// direction of the move, so Amount must not be negative. The result is opaque.
QColor GUI_ShiftColor(const QColor& Color, int Amount) {
  const QColor c = Color.toRgb();
  if (c.lightness() <= 128) {
    return QColor(qMin(c.red() + Amount, 255), qMin(c.green() + Amount, 255), qMin(c.blue() + Amount, 255), 255);
  }
  return QColor(qMax(c.red() - Amount, 0), qMax(c.green() - Amount, 0), qMax(c.blue() - Amount, 0), 255);
}

QColor GUI_GetBarColorUnderText(const QColor& Back, const QColor& Text) {
  const QColor b = Back.toRgb();
  const QColor t = Text.toRgb();
  const int bGray = qGray(b.rgb());
  const int tGray = qGray(t.rgb());
  // When both greys are equal the background decides: from 128 up it goes towards black, below
  // that towards white.
  const int Towards = (tGray > bGray || (tGray == bGray && tGray >= 128)) ? 0 : 255;
  // Integer arithmetic: a channel of 50 heading for 0 gives 50 - 20 = 30, and 200 heading for 255
  // gives 200 + 22 = 222.
  const auto Mix = [Towards](int c) { return c + (Towards - c) * 2 / 5; };
  return QColor(Mix(b.red()), Mix(b.green()), Mix(b.blue()), 255);
}

QColor GUI_GetChangeLevelColor(int Level, bool IsForeground) {
  if (Level >= 1 && Level <= 3) {
    // Counts on the three levels being consecutive in COLOR_ROLES: level 2 as foreground is 7 + 2
    // - 1 = 8, COLOR_CHANGE_LEVEL_2_FG.
    return GUI_GetColor(IsForeground ? COLOR_CHANGE_LEVEL_1_FG + Level - 1 : COLOR_CHANGE_LEVEL_1_BG + Level - 1);
  }
  // Any other level means no highlight: normal text on a background that paints nothing.
  return IsForeground ? GUI_GetTextColor(true) : QColor(Qt::transparent);
}

QColor GUI_GetPcLineColor(bool IsActive) { return GUI_GetColor(IsActive ? COLOR_PC_ACTIVE : COLOR_PC_INACTIVE); }

QColor GUI_GetCallSiteColor(bool IsActive) {
  return GUI_GetColor(IsActive ? COLOR_CALL_SITE_ACTIVE : COLOR_CALL_SITE_INACTIVE);
}

//
// Fonts
//

// Classic weights (0..99) and Qt's weights (100..900), pair by pair; a weight
// converts to the nearest entry of the other scale.
static const int kWeightMap[][2] = {
    {0, QFont::Thin},    {12, QFont::ExtraLight}, {25, QFont::Light},     {50, QFont::Normal}, {57, QFont::Medium},
    {63, QFont::DemiBold}, {75, QFont::Bold},     {81, QFont::ExtraBold}, {87, QFont::Black},
};

// From and To are columns of kWeightMap, 0 for the classic scale and 1 for Qt's. The strict
// comparison lets the lower entry win a tie: Qt weight 450 lies between 400 and 500 and gives 50.
static int NearestWeight(int Weight, int From, int To) {
  int Best = kWeightMap[0][To];
  int BestDist = INT_MAX;
  for (const auto& m : kWeightMap) {
    const int Dist = qAbs(m[From] - Weight);
    if (Dist < BestDist) {
      BestDist = Dist;
      Best = m[To];
    }
  }
  return Best;
}

int GUI_LegacyWeightOf(int QtWeight) { return NearestWeight(QtWeight, 1, 0); }

int GUI_GetLegacyWeight(const QFont& Font) { return GUI_LegacyWeightOf(Font.weight()); }

void GUI_SetLegacyWeight(QFont& Font, int Weight) {
  // Clamps first, then snaps to a table entry, so 66 becomes DemiBold and 99 becomes Black.
  Font.setWeight(static_cast<QFont::Weight>(NearestWeight(qBound(0, Weight, 99), 0, 1)));
}

const QFont& GUI_GetDefaultAppFont() {
  THEME_STATE& s = State();
  if (!s.pDefaultAppFont) {
    // Starts from whatever application font is set at the first call, so it needs the application
    // object. GUI_ApplyFonts changes that font later, which is why the result is kept.
    QFont f = GUI_ResolveFont(QApplication::font());
    f.setPointSize(8);
    f.setStyleName("Normal");
    s.pDefaultAppFont = std::make_unique<QFont>(f);
  }
  return *s.pDefaultAppFont;
}

// Works together with GUI_GetFont: the default of a role is the effective font of its source role,
// so a font configured for the source carries over. FONT_EXEC_CNT_ASM goes through FONT_ASM_CODE
// and FONT_APP_MONO to FONT_APP. An invalid role gives a plain QFont.
const QFont& GUI_GetDefaultFont(int Role) {
  static const QFont kNone;
  if (!IsFontRole(Role)) return kNone;
  THEME_STATE& s = State();
  auto it = s.DefaultFonts.find(Role);
  if (it != s.DefaultFonts.end()) return it->second;
  QFont f;
  if (Role == FONT_APP) {
    f = GUI_GetDefaultAppFont();
  } else if (Role == FONT_APP_MONO) {
    f = GUI_GetDefaultMonoFont(GUI_GetFont(FONT_APP));
  } else {
    // The recursion ends because kFontDefaultSource leads every role to FONT_APP, handled above. A
    // cycle in that table would never return.
    f = GUI_GetFont(kFontDefaultSource[Role]);
  }
  return s.DefaultFonts[Role] = f;
}

// The reference points into one of the font maps and lasts only until the role is reset or the
// caches are flushed; copy the font to keep it. An invalid role ends in the empty font of
// GUI_GetDefaultFont.
const QFont& GUI_GetFont(int Role) {
  THEME_STATE& s = State();
  auto it = s.ConfiguredFonts.find(Role);
  if (it != s.ConfiguredFonts.end()) return it->second;
  return GUI_GetDefaultFont(Role);
}

// Clears this role alone. Roles that derive their default from it keep the cached one until
// GUI_FlushFontCaches runs, as GUI_ApplyFonts does right after.
void GUI_ResetFont(int Role) {
  if (!IsFontRole(Role)) return;
  THEME_STATE& s = State();
  s.ConfiguredFonts.erase(Role);
  s.StoredFonts.erase(Role);
  s.DefaultFonts.erase(Role);
  s.Metrics.erase(Role);
}

// Clears every role, because one changed font can alter the defaults of others. Pointers got from
// GUI_GetFontMetrics are dead after this call.
void GUI_FlushFontCaches() {
  THEME_STATE& s = State();
  s.Metrics.clear();
  s.DefaultFonts.clear();
  s.AverageWidths.clear();
}

void GUI_ApplyFonts(int Role, const QFont& Font, bool DoStore) {
  if (!IsFontRole(Role)) return;
  THEME_STATE& s = State();
  // GUI_CompareFonts returns true when the fonts differ, so this branch records a real choice. A
  // font equal to the default is not recorded, and the role goes on following its source.
  if (GUI_CompareFonts(Font, GUI_GetDefaultFont(Role))) {
    s.ConfiguredFonts[Role] = Font;
    if (DoStore) s.StoredFonts[Role] = Font;
  } else if (DoStore) {
    // Choosing the default with the store flag also forgets the stored font, so GUI_SaveAppearance
    // removes its key.
    GUI_ResetFont(Role);
  } else {
    s.ConfiguredFonts.erase(Role);  // a command's default font leaves the stored choice alone
  }
  GUI_FlushFontCaches();
  // Only this role has a counterpart in Qt itself; widgets without a font of their own pick it up
  // from there.
  if (Role == FONT_APP) QApplication::setFont(Font);
}

bool GUI_IsFontStored(int Role) { return State().StoredFonts.count(Role) != 0; }

// True means different. It compares what the fonts resolve to on this machine, so two family names
// that lead to the same installed font count as equal; spacing and style hints are ignored.
bool GUI_CompareFonts(const QFont& a, const QFont& b) {
  const QFontInfo ia(a);
  const QFontInfo ib(b);
  return ia.family() != ib.family() || ia.pointSize() != ib.pointSize() || ia.weight() != ib.weight() ||
         ia.italic() != ib.italic();
}

// Replaces the requested attributes with those of the font really used, so that the result names
// an existing family.
QFont GUI_ResolveFont(const QFont& Font) {
  const QFontInfo fi(Font);
  return QFont(fi.family(), fi.pointSize(), fi.weight(), fi.italic());
}

bool GUI_IsMonoFontFamily(const QFont& Font) {
  for (const char* p : kMonoFamilies) {
    // Looks at the requested family name, not at the font it resolves to.
    if (Font.family().compare(QLatin1String(p), Qt::CaseInsensitive) == 0) return true;
  }
  return false;
}

QFont GUI_GetDefaultMonoFont(const QFont& Font) {
  // A font already known as mono-spaced comes back untouched, with its spacing and style name
  // intact.
  if (GUI_IsMonoFontFamily(Font)) return Font;
  // Ask the font system for its fixed-pitch family and keep the size, weight and slant
  // of the given font. Where that family resolves to a proportional font (the machine's
  // font set decides), a fixed-pitch family that is installed takes its place.
  QFont f = Font;
  f.setFamily(QFontDatabase::systemFont(QFontDatabase::FixedFont).family());
  f.setStyleHint(QFont::TypeWriter);
  if (!QFontInfo(f).fixedPitch()) {
    const QString sFamily = FindFixedPitchFamily(Font);
    if (!sFamily.isEmpty()) f.setFamily(sFamily);
  }
  // Rebuilt from the resolved attributes, so that the family in the result is the one really drawn
  // and shows up as such in the font text.
  const QFontInfo fi(f);
  QFont r(fi.family(), fi.pointSize(), fi.weight(), fi.italic());
  r.setStyleName(fi.styleName());
  r.setStyleHint(QFont::TypeWriter);
  return r;
}

QFont GUI_GetWholePixelFont(const QFont& Font) {
  QFont f = Font;
  f.setStyleHint(QFont::TypeWriter);
  // Kerning would shift single pairs of characters and break the even grid.
  f.setKerning(false);
  const qreal Advance = QFontMetricsF(f).horizontalAdvance(QLatin1Char('0'));
  // The 0.01 absorbs rounding noise: an advance of 7.005 stays at 7 pixels, while 7.2 becomes 8
  // with 0.8 of letter spacing. At least one pixel is kept.
  const int Width = std::max(1, static_cast<int>(std::ceil(Advance - 0.01)));
  f.setLetterSpacing(QFont::AbsoluteSpacing, Width - Advance);
  return f;
}

// Code is the classic weight times 4, with the low bits marking italic. The limit 204 is 51 * 4,
// so weights up to 50 read as normal and all heavier ones as bold; finer weights are not kept in
// the text.
QString GUI_FormatFontStyle(int Code) {
  if (Code & 3) return Code < 204 ? QStringLiteral("Italic") : QStringLiteral("Bold Italic");
  return Code > 203 ? QStringLiteral("Bold") : QStringLiteral("Normal");
}

int GUI_ParseFontStyle(const QString& sStyle) {
  int Weight = 50;
  // Tested first, so "DemiBold" counts as bold although it names a lighter weight.
  if (sStyle.contains("Bold", Qt::CaseInsensitive) || sStyle.contains("Black", Qt::CaseInsensitive) ||
      sStyle.contains("Dark", Qt::CaseInsensitive)) {
    Weight = 75;
  } else if (sStyle.contains("Medium", Qt::CaseInsensitive)) {
    Weight = 63;
  } else if (sStyle.contains("Light", Qt::CaseInsensitive)) {
    Weight = 25;
  }
  const bool IsItalic = sStyle.contains("Italic", Qt::CaseInsensitive) || sStyle.contains("Oblique", Qt::CaseInsensitive);
  // "Bold Italic" gives 75 * 4 + 1 = 301 and "Light" gives 100, the encoding GUI_FormatFontStyle
  // takes.
  return Weight * 4 + (IsItalic ? 1 : 0);
}

namespace {

// Writes the form that GUI_ParseFontText reads back, for example "Courier New,  10pt,  Bold". It
// describes the resolved font, not the requested one.
QString FontText(const QFont& Font) {
  const QFontInfo fi(Font);
  const int Code = GUI_LegacyWeightOf(fi.weight()) * 4 + (fi.italic() ? 1 : 0);
  return fi.family() + ",  " + QString::number(fi.pointSize()) + "pt,  " + GUI_FormatFontStyle(Code);
}

}  // namespace

QString GUI_GetFontText(int Role) { return FontText(GUI_GetFont(Role)); }

QFont GUI_ParseFontText(const QString& sText, bool* pOk) {
  // Empty parts are kept so that a missing field still counts and the other fields stay in their
  // places.
  QStringList Parts = sText.split(',', Qt::KeepEmptyParts);
  if (Parts.size() != 3) {
    if (pOk) *pOk = false;
    return QFont();
  }
  for (QString& s : Parts) s = s.trimmed().remove('"');
  const QString sFamily = Parts[0];
  bool IsNumber = false;
  uint Size = QString(Parts[1]).remove("pt").toUInt(&IsNumber, 10);
  // An unreadable size becomes 0, which fails the range check below and leaves the point size of
  // the font unset.
  if (!IsNumber) Size = 0;
  const int Code = GUI_ParseFontStyle(Parts[2]);
  // The size decides here, as GUI_ParseFontStyle returns at most 301. A font is built even on
  // failure, so callers must look at the flag.
  if (pOk) *pOk = Code < 404 && Size >= 1 && Size <= 59;
  QFont f(sFamily);
  if (Size > 0) f.setPointSize(static_cast<int>(Size));
  GUI_SetLegacyWeight(f, Code / 4);
  f.setItalic((Code & 3) != 0);
  f.setStyleName(Parts[2]);
  return f;
}

int GUI_ParseFontRole(const QString& sText) { return ParseRole(sText, kFontTable); }

const QFontMetrics* GUI_GetFontMetrics(int Role) {
  if (!IsFontRole(Role)) return nullptr;
  // The lookup creates an empty entry that the next line fills. The pointer handed out belongs to
  // the cache and must not be deleted or kept across a font change.
  auto& m = State().Metrics[Role];
  if (!m) m = std::make_unique<QFontMetrics>(GUI_GetFont(Role));
  return m.get();
}

int GUI_GetTextWidth(int Role, const QString& sText) {
  const QFontMetrics* p = GUI_GetFontMetrics(Role);
  return p ? p->horizontalAdvance(sText) : 0;
}

int GUI_GetLineHeight(int Role) {
  const QFontMetrics* p = GUI_GetFontMetrics(Role);
  // Line spacing is height plus leading, so the larger of the two also covers a font with negative
  // leading.
  return p ? qMax(p->height(), p->lineSpacing()) : 0;
}

int GUI_GetAverageCharWidth() {
  THEME_STATE& s = State();
  auto it = s.AverageWidths.find(FONT_ITEM_NAME);
  // Cached for the one role used here; GUI_FlushFontCaches drops it when a font is applied.
  if (it != s.AverageWidths.end()) return it->second;
  const QFontMetrics* fm = GUI_GetFontMetrics(FONT_ITEM_NAME);
  const auto& Freq = TEXT_GetLetterFrequencies();
  double Sum = 0.0;
  double FreqSum = 0.0;
  for (int i = 0; i < 26; ++i) {
    const double f = Freq.value(QChar('a' + i), 0.0f);
    Sum += fm->horizontalAdvance(QChar('A' + i)) * f;
    Sum += fm->horizontalAdvance(QChar('a' + i)) * f;
    FreqSum += f;
  }
  // Gives 0 instead of dividing by zero when the frequency table has none of the letters.
  const int Width = FreqSum == 0.0 ? 0 : static_cast<int>(Sum * 1.03 / FreqSum);
  s.AverageWidths[FONT_ITEM_NAME] = Width;
  return Width;
}

// Measures by drawing: a black "I" goes into a white square as wide as a "0", and the dark pixels
// of the middle row are counted.
int GUI_GetStrokeWidth(const QFont& Font) {
  const QFontMetrics fm(Font);
  const int w = fm.horizontalAdvance(QChar('0'));
  if (w <= 0) return 1;
  QImage Img(w, w, QImage::Format_RGB32);
  Img.fill(Qt::white);
  {
    // The inner scope ends the painter before the pixels are read.
    QPainter p(&Img);
    p.setFont(Font);
    p.setPen(Qt::black);
    p.drawText(QRect(0, 0, w, w), Qt::AlignHCenter | Qt::AlignVCenter, QStringLiteral("I"));
  }
  int Count = 0;
  const int y = w / 2;
  for (int x = 0; x < w; ++x) {
    const QRgb c = Img.pixel(x, y);
    // An integer grey value: the weights add up to 32, which the shift divides out. Grey 90 counts
    // as stroke, while a paler edge pixel of 150 does not.
    if (((11 * qRed(c) + 16 * qGreen(c) + 5 * qBlue(c)) >> 5) < 100) ++Count;
  }
  // At least 1, so that a very thin or faint stroke still gives a usable width.
  return Count == 0 ? 1 : Count;
}

//
// Icons and pixmaps
//

QPixmap GUI_ColorizePixmap(const QPixmap& Pixmap, const QColor& Color) {
  // This format stores each pixel as one QRgb with alpha apart from the colour, which the cast of
  // the scan line below relies on.
  QImage Img = Pixmap.toImage().convertToFormat(QImage::Format_ARGB32);
  const QColor Target = Color.toHsv();
  const int Hue = Target.hsvHue();
  // Hue and saturation come from the target, brightness from each pixel, so the shading of the
  // image survives; the brightness of the target is not used. The factors may pass 255, hence the
  // caps: a pixel value of 240 would reach 276.
  const int Sat = qMin(static_cast<int>(Target.hsvSaturation() * 1.05), 255);
  for (int y = 0; y < Img.height(); ++y) {
    QRgb* pLine = reinterpret_cast<QRgb*>(Img.scanLine(y));
    for (int x = 0; x < Img.width(); ++x) {
      const QColor Px = QColor::fromRgba(pLine[x]);
      const int Val = qMin(static_cast<int>(Px.value() * 1.15), 255);
      // The alpha of the pixel is carried over, so transparent edges stay as they were.
      pLine[x] = QColor::fromHsv(Hue, Sat, Val, qAlpha(pLine[x])).rgba();
    }
  }
  return QPixmap::fromImage(Img);
}

const QPixmap& GUI_GetPixmap(const QString& sName, bool IsActive) {
  // Must come before the first load, as the ":/" paths below resolve only once the resources are
  // registered.
  GUI_InitResources();
  THEME_STATE& s = State();
  const U32 Key = PixmapKey(sName, IsActive);
  auto it = s.Pixmaps.find(Key);
  // Also returns a null pixmap from an earlier failed load, so a missing file is not looked up
  // again.
  if (it != s.Pixmaps.end()) return it.value();
  QPixmap Pix;
  if (sName.isEmpty()) {
    // null pixmap
  } else if (sName.contains('/') || sName.contains('\\')) {
    Pix.load(sName);
  } else {
    Pix.load(":/Resources/Icons/" + sName);
    if (Pix.isNull()) Pix.load(":/Resources/Logos/" + sName);
  }
  const int Role = TintRole(sName, IsActive);
  // The tint is baked into the cached copy, so GUI_SetColor has to drop it when the role's colour
  // changes.
  if (Role >= 0 && !Pix.isNull()) Pix = GUI_ColorizePixmap(Pix, GUI_GetColor(Role));
  // The reference points into the hash, where a later insertion may move entries; copy the pixmap
  // to keep it.
  return s.Pixmaps.insert(Key, Pix).value();
}

const QIcon& GUI_GetIcon(const QString& sName) {
  THEME_STATE& s = State();
  const U32 Key = UTIL_HashString(sName);
  auto it = s.Icons.find(Key);
  if (it != s.Icons.end()) return it.value();
  // Icons are always built from the active variant. An image that cannot be loaded gives an empty
  // icon, which is cached as well.
  const QPixmap& Pix = GUI_GetPixmap(sName, true);
  return s.Icons.insert(Key, Pix.isNull() ? QIcon() : QIcon(Pix)).value();
}

void GUI_SetBacktraceSelected(bool IsSelected) { State().IsBacktraceSelected = IsSelected; }
bool GUI_IsBacktraceSelected() { return State().IsBacktraceSelected; }

//
// Lifecycle
//

void GUI_Init() {
  GUI_InitResources();
  for (int i = 0; i < FONT_NUM_ROLES; ++i) GUI_ResetFont(i);
  // Resolves the palette markers in the defaults; running GUI_LoadAppearance before this would
  // offer a marker such as "#000001" as a fallback colour.
  for (int i = 0; i < COLOR_NUM_ROLES; ++i) GUI_ResetColor(i);
  State().IsBacktraceSelected = false;
}

void GUI_LoadAppearance() {
  THEME_STATE& s = State();
  for (int i = 0; i < COLOR_NUM_ROLES; ++i) {
    const QString sDefault = QColor::fromRgba(s.aDefault[i].Color).name();
    const QString sText = GetSettingValue(kColorGroups, kColorTable[i].Name, sDefault).toString();
    QColor c(sText);
    // Text that is no colour turns into black, not into the default of the role.
    if (!c.isValid()) c = QColor(Qt::black);
    // Stored for every role, including those without a key. Their stored word then equals the
    // default, so GUI_SaveAppearance writes no key for them.
    GUI_SetColor(i, c, true);
  }
  for (int i = 0; i < FONT_NUM_ROLES; ++i) {
    // A font without a key is left alone and follows its source role; text that fails to parse is
    // ignored below with the same effect.
    if (!HasSetting(kFontGroups, kFontTable[i].Name)) continue;
    bool ok = false;
    const QFont f = GUI_ParseFontText(GetSettingValue(kFontGroups, kFontTable[i].Name, QString()).toString(), &ok);
    if (ok) GUI_ApplyFonts(i, f, true);
  }
}

void GUI_SaveAppearance() {
  THEME_STATE& s = State();
  // The colour the user chose, whatever a command set since: a role without a choice of
  // its own keeps no key, so that it follows its default (and the palette) next time.
  for (int i = 0; i < COLOR_NUM_ROLES; ++i) {
    // A plain comparison of words works because both sides are opaque and free of markers after
    // GUI_Init.
    if (s.aStored[i].Color == s.aDefault[i].Color) {
      RemoveSettings(JoinSettingKey(kColorGroups, kColorTable[i].Name));
    } else {
      SetSettingValue(kColorGroups, kColorTable[i].Name, QColor::fromRgba(s.aStored[i].Color).name());
    }
  }
  for (int i = 0; i < FONT_NUM_ROLES; ++i) {
    const auto Stored = s.StoredFonts.find(i);
    if (Stored != s.StoredFonts.end()) {
      // The resolved family, size and style are written, in the form that GUI_LoadAppearance
      // parses.
      SetSettingValue(kFontGroups, kFontTable[i].Name, FontText(Stored->second));
    } else {
      RemoveSettings(JoinSettingKey(kFontGroups, kFontTable[i].Name));
    }
  }
}

// Unlike GUI_FlushFontCaches, this drops the default application font but keeps the cached role
// defaults and average widths. The next GUI_GetDefaultAppFont call starts from the application
// font set at that time.
void GUI_ClearFontCaches() {
  THEME_STATE& s = State();
  s.Metrics.clear();
  s.pDefaultAppFont.reset();
}
