#pragma once
// The shared appearance of every window: colour roles, font roles, colours
// derived from the application palette, cached font metrics, and the loading,
// tinting and caching of icons and pixmaps. Process-wide state, GUI thread only.

#include <QColor>
#include <QFont>
#include <QFontMetrics>
#include <QIcon>
#include <QPixmap>
#include <QString>

#include "base/Types.h"

// Colour roles.
enum COLOR_ROLES {
  COLOR_ASM_BACKG = 0,
  COLOR_ASM_LABEL_BACKG,
  COLOR_CALL_SITE_ACTIVE,
  COLOR_CALL_SITE_INACTIVE,
  COLOR_CHANGE_LEVEL_1_BG,
  COLOR_CHANGE_LEVEL_2_BG,
  COLOR_CHANGE_LEVEL_3_BG,
  COLOR_CHANGE_LEVEL_1_FG,
  COLOR_CHANGE_LEVEL_2_FG,
  COLOR_CHANGE_LEVEL_3_FG,
  COLOR_EXEC_PROFILE_GOOD_INSTR,
  COLOR_EXEC_PROFILE_BAD_INSTR,
  COLOR_LOGGING_INFO,
  COLOR_LOGGING_WARNING,
  COLOR_LOGGING_ERROR,
  COLOR_LOGGING_SCRIPT,
  COLOR_LOGGING_TRILO,
  COLOR_PC_ACTIVE,
  COLOR_PC_INACTIVE,
  COLOR_PC_BACKTRACE,
  COLOR_PROGRESS_BAR_PROGRESS,
  COLOR_PROGRESS_BAR_REMAINING,
  COLOR_SELECTION_HIGHLIGHT,
  COLOR_SELECTION_HIGHLIGHT_TEXT,
  COLOR_SELECTION_SRC_VIEWER,
  COLOR_SYNTAX_REGISTER,
  COLOR_SYNTAX_LABEL,
  COLOR_SYNTAX_MNEMONIC,
  COLOR_SYNTAX_IMMEDIATE,
  COLOR_SYNTAX_KEYWORD,
  COLOR_SYNTAX_DIRECTIVE,
  COLOR_SYNTAX_STRING,
  COLOR_SYNTAX_COMMENT,
  COLOR_SYNTAX_TEXT,
  COLOR_SYMBOL_GLOBAL_VAR,
  COLOR_SYMBOL_LOCAL_VAR,
  COLOR_SYMBOL_CONSTANT,
  COLOR_SYMBOL_MEMBER,
  COLOR_SYMBOL_FUNCTION,
  COLOR_TABLE_GRID_LINES,
  COLOR_TABLE_FILTER_MATCH,
  COLOR_NUM_ROLES
};

// Font roles.
enum FONT_ROLES {
  FONT_APP = 0,
  FONT_APP_MONO,
  FONT_ASM_CODE,
  FONT_CONSOLE,
  FONT_EXEC_CNT_ASM,
  FONT_EXEC_CNT_SRC,
  FONT_ITEM_NAME,
  FONT_ITEM_VALUE,
  FONT_LINE_NUMBERS,
  FONT_SRC_CODE,
  FONT_TABLE_HEADER,
  FONT_NUM_ROLES
};

struct COLOR_DESC {
  U32 Id;
  U32 Color;  // 0xAARRGGBB
  const char* Name;
  const char* Label;
  const char* Description;
};

struct FONT_DESC {
  int Id;
  const char* Name;
  const char* Label;
  const char* Description;
};

// Role tables (current colours; constant font descriptions).
const COLOR_DESC* GUI_GetColorDesc(int Role);
const COLOR_DESC* GUI_GetDefaultColorDesc(int Role);
const FONT_DESC* GUI_GetFontDesc(int Role);

// Colours.
QColor GUI_GetColor(int Role);
void GUI_SetColor(int Role, const QColor& Color, bool DoStore);
void GUI_ResetColor(int Role);
int GUI_ParseColorRole(const QString& sText);
const QColor& GUI_GetBaseColor();
const QColor& GUI_GetWindowColor();
const QColor& GUI_GetTextColor(bool IsNormal);
const QColor& GUI_GetShadedBaseColor(int Level);
const QColor& GUI_GetBlendedBaseColor();
QColor GUI_GetSelectionColor(bool IsActive);
QColor GUI_GetSelectionTextColor(bool IsActive);
QColor GUI_ShiftColor(const QColor& Color, int Amount);
// A bar's colour on a background under text of a colour: the background moved two fifths
// of the way away from the text (towards black under text lighter than it, else towards
// white), so that the bar stands out and the text reads on it at least as well as on
// the background.
QColor GUI_GetBarColorUnderText(const QColor& Back, const QColor& Text);
QColor GUI_GetChangeLevelColor(int Level, bool IsForeground);
QColor GUI_GetPcLineColor(bool IsActive);
QColor GUI_GetCallSiteColor(bool IsActive);

// Fonts. Weights in the font text and style codes use the classic 0..99
// scale (50 normal, 63 medium, 75 bold); GUI_GetLegacyWeight and
// GUI_SetLegacyWeight are the one place that converts to Qt's own scale.
int GUI_LegacyWeightOf(int QtWeight);
int GUI_GetLegacyWeight(const QFont& Font);
void GUI_SetLegacyWeight(QFont& Font, int Weight);
const QFont& GUI_GetFont(int Role);
const QFont& GUI_GetDefaultFont(int Role);
const QFont& GUI_GetDefaultAppFont();
void GUI_ApplyFonts(int Role, const QFont& Font, bool DoStore);
void GUI_ResetFont(int Role);
void GUI_FlushFontCaches();
QString GUI_GetFontText(int Role);
QFont GUI_ParseFontText(const QString& sText, bool* pOk);
int GUI_ParseFontRole(const QString& sText);
int GUI_ParseFontStyle(const QString& sStyle);
QString GUI_FormatFontStyle(int Code);
bool GUI_CompareFonts(const QFont& a, const QFont& b);
QFont GUI_ResolveFont(const QFont& Font);
bool GUI_IsMonoFontFamily(const QFont& Font);
QFont GUI_GetDefaultMonoFont(const QFont& Font);
// A fixed-pitch font whose characters advance by whole pixels: the letter spacing rounds
// the advance up to the next pixel (a font's advance may be a fraction of a pixel), so
// that a text drawn with it puts character n at n times the width of one character.
QFont GUI_GetWholePixelFont(const QFont& Font);
const QFontMetrics* GUI_GetFontMetrics(int Role);
int GUI_GetTextWidth(int Role, const QString& sText);
int GUI_GetLineHeight(int Role);
int GUI_GetAverageCharWidth();
int GUI_GetStrokeWidth(const QFont& Font);
bool GUI_IsFontStored(int Role);

// Icons and pixmaps, loaded by name from ":/Resources/Icons/" and
// ":/Resources/Logos/" (or from a path when the name holds a separator).
const QPixmap& GUI_GetPixmap(const QString& sName, bool IsActive);
const QIcon& GUI_GetIcon(const QString& sName);
QPixmap GUI_ColorizePixmap(const QPixmap& Pixmap, const QColor& Color);

// Back-trace selection flag, set by the main window, read by code windows.
void GUI_SetBacktraceSelected(bool IsSelected);
bool GUI_IsBacktraceSelected();

// Lifecycle.
void GUI_InitResources();
void GUI_Init();
void GUI_LoadAppearance();
void GUI_SaveAppearance();
void GUI_ClearFontCaches();
