// The theme: role parsing, colour shifting, font texts and styles, font role
// defaults, saving only what the user chose, pixmaps and their tinting.
#include <gtest/gtest.h>

#include <QFontInfo>
#include <QGuiApplication>
#include <QPalette>
#include <QImage>
#include <QTemporaryDir>

#include "base/SettingsStore.h"
#include "base/SysVars.h"
#include "gui/Theme.h"

namespace {

// The theme is process-wide state. GUI_Init() puts the defaults back before and after each test,
// but it leaves the settings store alone, so a test that saves choices has to remove them itself.
class ThemeTest : public ::testing::Test {
protected:
  void SetUp() override { GUI_Init(); }
  void TearDown() override { GUI_Init(); }
};

// Settings paths of the two groups; the key below them is the identifier of the role, such as
// "COLOR_PC_ACTIVE".
const QStringList kColors = {"AppData", "Preferences", "Colors"};
const QStringList kFonts = {"AppData", "Preferences", "Fonts"};

}  // namespace

// Numbers are read with C prefixes: 0x11 is 16 + 1 and octal 021 is 2 * 8 + 1, both 17. Names and
// labels ignore case but must match in full, so "PC" does not find "PC Line". Role 40 is the last
// valid one, and anything else gives -1.
TEST_F(ThemeTest, ColorRoleFromNumberNameOrLabel) {
  const struct {
    const char* Text;
    int Role;
  } Cases[] = {
      {"17", 17}, {"0x11", 17}, {"021", 17}, {"COLOR_PC_ACTIVE", 17}, {"color_pc_Active", 17}, {"PC Line", 17},
      {"pc LINE", 17}, {"0", 0}, {"40", 40}, {"Text Filter Match", 40}, {"41", -1}, {"-1", -1}, {"", -1},
      {"PC", -1},
  };
  for (const auto& c : Cases) EXPECT_EQ(GUI_ParseColorRole(c.Text), c.Role) << c.Text;
}

// Font roles run from 0 to 10, so 11 is rejected like an unknown name.
TEST_F(ThemeTest, FontRoleFromNumberNameOrFirstLabel) {
  const struct {
    const char* Text;
    int Role;
  } Cases[] = {
      {"Text", 0}, {"Value", 1}, {"Execution Counters", 4}, {"line numbers", 8}, {"FONT_SRC_CODE", 9},
      {"10", 10}, {"11", -1}, {"Bogus", -1},
  };
  for (const auto& c : Cases) EXPECT_EQ(GUI_ParseFontRole(c.Text), c.Role) << c.Text;
}

// Dark colours go up and light ones down by the amount in each channel: 0 + 20 is 0x14, and 240 -
// 40 is 200, or 0xc8. Results are clamped, so 240 - 250 gives 0 and 16 + 240 gives 255.
TEST_F(ThemeTest, ShiftColorMovesTowardsTheMiddle) {
  const struct {
    const char* In;
    int Amount;
    const char* Out;
  } Cases[] = {
      {"#000000", 20, "#141414"}, {"#ffffff", 20, "#ebebeb"}, {"#f0f0f0", 40, "#c8c8c8"},
      {"#f0f0f0", 250, "#000000"}, {"#102030", 240, "#ffffff"},
  };
  for (const auto& c : Cases) {
    const QColor r = GUI_ShiftColor(QColor(c.In), c.Amount);
    EXPECT_EQ(r.name(), c.Out) << c.In;
    EXPECT_EQ(r.alpha(), 255);
  }
}

// A code is the legacy weight times 4, plus 1 for italic. Weight 50 gives 200, which is "Normal";
// the heavier 51 (204) and 63 (252) are both written as "Bold".
TEST_F(ThemeTest, FontStyleCodes) {
  EXPECT_EQ(GUI_FormatFontStyle(200), "Normal");
  EXPECT_EQ(GUI_FormatFontStyle(201), "Italic");
  EXPECT_EQ(GUI_FormatFontStyle(204), "Bold");
  EXPECT_EQ(GUI_FormatFontStyle(205), "Bold Italic");
  EXPECT_EQ(GUI_FormatFontStyle(63 * 4), "Bold");
  // Bold is 75 * 4 + 1 = 301 with italic. Parsing knows more names than formatting writes:
  // "Medium" gives 252, which is written back as "Bold" and would then parse as 300.
  EXPECT_EQ(GUI_ParseFontStyle("Bold Italic"), 301);
  EXPECT_EQ(GUI_ParseFontStyle("black"), 300);
  EXPECT_EQ(GUI_ParseFontStyle("Medium"), 252);
  EXPECT_EQ(GUI_ParseFontStyle("Light Oblique"), 101);
  EXPECT_EQ(GUI_ParseFontStyle("Regular"), 200);
}

TEST_F(ThemeTest, ParseFontText) {
  bool ok = false;
  // Quotes around the family and extra spaces after the commas are dropped. The next case shows
  // that "pt" may be left out.
  QFont f = GUI_ParseFontText("\"Courier New\",  9pt,  Bold Italic", &ok);
  EXPECT_TRUE(ok);
  EXPECT_EQ(f.family(), "Courier New");
  EXPECT_EQ(f.pointSize(), 9);
  EXPECT_EQ(GUI_GetLegacyWeight(f), 75);
  EXPECT_TRUE(f.italic());

  f = GUI_ParseFontText("DejaVu Sans, 10, Normal", &ok);
  EXPECT_TRUE(ok);
  EXPECT_EQ(f.pointSize(), 10);
  EXPECT_EQ(GUI_GetLegacyWeight(f), 50);

  // Sizes 0 and 60 are out of range, "x" is no number, and four fields or one are the wrong count.
  // ok is still true from the call above, so the parser itself has to write false.
  for (const char* Bad : {"Sans, 0pt, Normal", "Sans, 60pt, Normal", "Sans, x, Normal", "A, B, 9pt, Bold", "Sans"}) {
    GUI_ParseFontText(Bad, &ok);
    EXPECT_FALSE(ok) << Bad;
  }
}

TEST_F(ThemeTest, FontTextRoundTrip) {
  QFont f("DejaVu Sans", 11);
  // The weight does not survive the trip: 63 is written as "Bold" and read back as 75. Family,
  // size and italic come back unchanged.
  GUI_SetLegacyWeight(f, 63);
  f.setItalic(true);
  GUI_ApplyFonts(FONT_SRC_CODE, f, true);
  const QString sText = GUI_GetFontText(FONT_SRC_CODE);
  EXPECT_EQ(sText, "DejaVu Sans,  11pt,  Bold Italic");
  bool ok = false;
  const QFont Back = GUI_ParseFontText(sText, &ok);
  ASSERT_TRUE(ok);
  EXPECT_EQ(Back.family(), "DejaVu Sans");
  EXPECT_EQ(Back.pointSize(), 11);
  EXPECT_TRUE(Back.italic());
  EXPECT_EQ(GUI_GetLegacyWeight(Back), 75);
}

TEST_F(ThemeTest, LegacyWeightsConvertBothWays) {
  // The legacy scale has 50 for normal and 75 for bold, whatever scale QFont uses itself. These
  // four weights must convert without rounding to a neighbour.
  for (int w : {25, 50, 63, 75}) {
    QFont f;
    GUI_SetLegacyWeight(f, w);
    EXPECT_EQ(GUI_GetLegacyWeight(f), w);
  }
  EXPECT_EQ(GUI_LegacyWeightOf(QFont::Bold), 75);
  EXPECT_EQ(GUI_LegacyWeightOf(QFont::Normal), 50);
}

TEST_F(ThemeTest, RolesWithoutChoiceFollowTheApplicationFont) {
  const QFont App("DejaVu Sans", 10);
  // Only the application font is set, and it is not stored. Roles without a choice of their own
  // must pick it up.
  GUI_ApplyFonts(FONT_APP, App, false);
  for (int Role : {FONT_CONSOLE, FONT_ITEM_NAME, FONT_TABLE_HEADER}) {
    // QFontInfo reports the font that is really used, where QFont would only repeat what was asked
    // for.
    EXPECT_EQ(QFontInfo(GUI_GetFont(Role)).pointSize(), 10) << Role;
    EXPECT_EQ(QFontInfo(GUI_GetFont(Role)).family(), "DejaVu Sans") << Role;
  }
  // The monospaced font takes its size from the application font but keeps a fixed-pitch family,
  // which the source code role shares.
  const QFontInfo Mono(GUI_GetFont(FONT_APP_MONO));
  EXPECT_EQ(Mono.pointSize(), 10);
  EXPECT_TRUE(Mono.fixedPitch());
  EXPECT_EQ(QFontInfo(GUI_GetFont(FONT_SRC_CODE)).family(), Mono.family());
  EXPECT_GT(GUI_GetLineHeight(FONT_APP), 0);
  // FONT_NUM_ROLES is no role: the height is then 0 and the metrics pointer is null, so a caller
  // with an unchecked role must test for it.
  EXPECT_EQ(GUI_GetLineHeight(FONT_NUM_ROLES), 0);
  EXPECT_EQ(GUI_GetFontMetrics(FONT_NUM_ROLES), nullptr);
  EXPECT_GT(GUI_GetAverageCharWidth(), 0);
  EXPECT_GE(GUI_GetStrokeWidth(GUI_GetFont(FONT_APP)), 1);
}

TEST_F(ThemeTest, ChoosingTheDefaultFontLeavesNoChoice) {
  // Asking to store a font equal to the default does not count as a choice, so saving leaves no
  // key for the role.
  GUI_ApplyFonts(FONT_CONSOLE, GUI_GetDefaultFont(FONT_CONSOLE), true);
  EXPECT_FALSE(GUI_IsFontStored(FONT_CONSOLE));
  GUI_SaveAppearance();
  EXPECT_FALSE(HasSetting(kFonts, "FONT_CONSOLE"));
}

TEST_F(ThemeTest, OnlyChosenColorsAndFontsAreSaved) {
  // The last argument tells a choice of the user (true) from a setting for this run (false). Only
  // the first kind may reach the settings store.
  GUI_SetColor(COLOR_PC_ACTIVE, QColor("#123456"), true);
  GUI_SetColor(COLOR_ASM_BACKG, QColor("#abcdef"), false);  // a command: not stored
  QFont Console("DejaVu Sans Mono", 13);
  GUI_ApplyFonts(FONT_CONSOLE, Console, true);
  GUI_ApplyFonts(FONT_LINE_NUMBERS, QFont("DejaVu Serif", 14), false);
  GUI_SaveAppearance();

  EXPECT_EQ(GetSettingValue(kColors, "COLOR_PC_ACTIVE", QString()).toString(), "#123456");
  EXPECT_FALSE(HasSetting(kColors, "COLOR_ASM_BACKG"));  // a command's colour: no choice of the user
  EXPECT_FALSE(HasSetting(kColors, "COLOR_SYNTAX_TEXT"));
  EXPECT_EQ(GetSettingValue(kFonts, "FONT_CONSOLE", QString()).toString(), "DejaVu Sans Mono,  13pt,  Normal");
  EXPECT_FALSE(HasSetting(kFonts, "FONT_LINE_NUMBERS"));

  // Resetting the theme brings back the default colour while the saved key stays. The choice
  // returns only when the settings are loaded.
  GUI_Init();
  EXPECT_EQ(GUI_GetColor(COLOR_PC_ACTIVE).name(), "#77ff6d");
  GUI_LoadAppearance();
  EXPECT_EQ(GUI_GetColor(COLOR_PC_ACTIVE).name(), "#123456");
  EXPECT_EQ(QFontInfo(GUI_GetFont(FONT_CONSOLE)).pointSize(), 13);
  EXPECT_TRUE(GUI_IsFontStored(FONT_CONSOLE));

  // Back at the defaults, the keys go away.
  GUI_Init();
  // Saving also removes: a role without a choice loses the key that an earlier save wrote.
  GUI_SaveAppearance();
  EXPECT_FALSE(HasSetting(kColors, "COLOR_PC_ACTIVE"));
  EXPECT_FALSE(HasSetting(kColors, "COLOR_ASM_BACKG"));
  EXPECT_FALSE(HasSetting(kFonts, "FONT_CONSOLE"));
}

// What a command sets (store off) lasts for the run: the user's stored choice is what is
// saved, also when a command set another colour or font since, or the default one.
TEST_F(ThemeTest, ACommandsColourOrFontLeavesTheStoredChoiceToBeSaved) {
  GUI_SetColor(COLOR_PC_ACTIVE, QColor("#123456"), true);
  // The colour now shown equals the default while the stored one does not. A save that compared
  // the shown colour with the default would lose the user's #123456.
  GUI_SetColor(COLOR_PC_ACTIVE, GUI_GetDefaultColorDesc(COLOR_PC_ACTIVE)->Color, false);
  GUI_SetColor(COLOR_PC_INACTIVE, QColor("#654321"), true);
  GUI_SetColor(COLOR_PC_INACTIVE, QColor("#abcdef"), false);
  const QFont Console("DejaVu Sans Mono", 13);
  GUI_ApplyFonts(FONT_CONSOLE, Console, true);
  GUI_ApplyFonts(FONT_CONSOLE, QFont("DejaVu Serif", 14), false);
  // The role shows the command's 14 points, yet the 13 points chosen before are what gets saved.
  EXPECT_EQ(QFontInfo(GUI_GetFont(FONT_CONSOLE)).pointSize(), 14);
  GUI_ApplyFonts(FONT_LINE_NUMBERS, QFont("DejaVu Sans Mono", 12), true);
  GUI_ApplyFonts(FONT_LINE_NUMBERS, GUI_GetDefaultFont(FONT_LINE_NUMBERS), false);
  // GUI_CompareFonts() returns false for equal fonts, so this says that the role now shows its
  // default.
  EXPECT_FALSE(GUI_CompareFonts(GUI_GetFont(FONT_LINE_NUMBERS), GUI_GetDefaultFont(FONT_LINE_NUMBERS)));
  GUI_SaveAppearance();

  EXPECT_EQ(GetSettingValue(kColors, "COLOR_PC_ACTIVE", QString()).toString(), "#123456");
  EXPECT_EQ(GetSettingValue(kColors, "COLOR_PC_INACTIVE", QString()).toString(), "#654321");
  EXPECT_EQ(GetSettingValue(kFonts, "FONT_CONSOLE", QString()).toString(), "DejaVu Sans Mono,  13pt,  Normal");
  EXPECT_EQ(GetSettingValue(kFonts, "FONT_LINE_NUMBERS", QString()).toString(), "DejaVu Sans Mono,  12pt,  Normal");
  // The settings outlast GUI_Init(), so a save at the defaults removes the keys that later tests
  // expect to be absent.
  GUI_Init();
  GUI_SaveAppearance();
}

TEST_F(ThemeTest, ColorLookupsAndPaletteMarkers) {
  // A role out of range gives black instead of failing.
  EXPECT_EQ(GUI_GetColor(COLOR_NUM_ROLES), QColor(Qt::black));
  // Some defaults are taken from the palette: the level-1 fill is its base colour, and the grid
  // lines are that colour shifted by 40.
  EXPECT_EQ(GUI_GetColor(COLOR_CHANGE_LEVEL_1_BG), QGuiApplication::palette().color(QPalette::Active, QPalette::Base));
  EXPECT_EQ(GUI_GetColor(COLOR_TABLE_GRID_LINES), GUI_ShiftColor(GUI_GetBaseColor(), 40));
  EXPECT_EQ(GUI_GetChangeLevelColor(2, true).name(), "#aa0000");
  EXPECT_EQ(GUI_GetChangeLevelColor(0, false), QColor(Qt::transparent));
  GUI_SetColor(99, Qt::red, true);  // ignored
  // Setting this role also writes to the application's palette, so all widgets that use the
  // palette see the new highlight.
  GUI_SetColor(COLOR_SELECTION_HIGHLIGHT, QColor("#336699"), false);
  EXPECT_EQ(QGuiApplication::palette().color(QPalette::Active, QPalette::Highlight).name(), "#336699");
  EXPECT_EQ(GUI_GetSelectionColor(true).name(), "#336699");
}

TEST_F(ThemeTest, PixmapsByNameOrPath) {
  // An empty or unknown name gives a null pixmap or icon, which the caller can test for.
  EXPECT_TRUE(GUI_GetPixmap("", true).isNull());
  EXPECT_TRUE(GUI_GetPixmap("no-such-icon.png", true).isNull());
  EXPECT_TRUE(GUI_GetIcon("no-such-icon.png").isNull());

  QTemporaryDir Dir;
  // A full path is accepted as well as a bare icon name. The folder and its image are deleted when
  // Dir goes out of scope.
  const QString sPath = Dir.filePath("swatch.png");
  QImage Img(4, 4, QImage::Format_ARGB32);
  Img.fill(Qt::gray);
  ASSERT_TRUE(Img.save(sPath));
  EXPECT_EQ(GUI_GetPixmap(sPath, true).size(), QSize(4, 4));
  EXPECT_FALSE(GUI_GetPixmap("question-48.png", true).isNull());
  EXPECT_FALSE(GUI_GetPixmap("tavro-logo.png", true).isNull());  // from the logos folder
}

TEST_F(ThemeTest, ArrowsAreTintedByTheirRoles) {
  const QColor Green("#00c000");
  GUI_SetColor(COLOR_PC_ACTIVE, Green, false);
  for (const char* Name : {"arrow-pc.png", "arrow-pc-12.png"}) {
    const QImage Img = GUI_GetPixmap(Name, true).toImage();
    ASSERT_FALSE(Img.isNull()) << Name;
    const QColor Center = Img.pixelColor(Img.width() / 2, Img.height() / 2);
    // Only the hue is compared, within 2 degrees, so the tint may differ from the role's colour in
    // brightness and saturation.
    EXPECT_NEAR(Center.hsvHue(), Green.hsvHue(), 2) << Name;
  }
  // Taken before the active colour changes. The arrow asked for with true has to turn from green
  // to blue, so a pixmap tinted earlier must not be served again, while the one asked for with
  // false keeps its pixel.
  const QColor Inactive = GUI_GetPixmap("arrow-pc.png", false).toImage().pixelColor(8, 8);
  GUI_SetColor(COLOR_PC_ACTIVE, QColor("#0000ff"), false);
  const QImage Again = GUI_GetPixmap("arrow-pc.png", true).toImage();
  EXPECT_NEAR(Again.pixelColor(Again.width() / 2, Again.height() / 2).hsvHue(), QColor("#0000ff").hsvHue(), 2);
  EXPECT_EQ(GUI_GetPixmap("arrow-pc.png", false).toImage().pixelColor(8, 8), Inactive);
}
