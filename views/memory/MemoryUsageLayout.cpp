// Geometry, grouping and painting of the Memory Usage map.
#include "views/memory/MemoryUsageLayout.h"

#include <QFontMetrics>
#include <QPainter>
#include <QPalette>
#include <QPixmap>
#include <QTextOption>

#include <algorithm>
#include <climits>
#include <cmath>

#include "base/NumberFormat.h"
#include "base/Units.h"
#include "gui/Theme.h"
#include "views/breakpoints/BreakpointRecords.h"

namespace {

// Top of the zoom slider's range. At this value MEMUSAGE_ScaleOfZoom gives exp(15) * 0.01, about
// 32690 bytes per pixel; at 0 it gives 0.01.
constexpr int kMaxZoom = INT_MAX;

// A negative level counts as 0, so the divisions by MaxDepth + 1 in the width and indent
// calculations have a divisor of at least 1.
int MaxDepth(int Kind) { return std::max(0, MEMMAP_GetDeepestLevel(Kind)); }

// The next region of depth 0 after Index; the count when there is none.
int NextTopLevel(int Kind, int Index) {
  // A region whose lookup fails is passed over like a nested one. Returning the count ends the
  // walk in MEMUSAGE_BuildLabelGroups.
  const int n = MEMMAP_GetRegionCount(Kind);
  MEMORY_REGION r{};
  for (int i = Index + 1; i < n; ++i) {
    if (MEMMAP_GetRegion(Kind, i, &r) == 0 && r.Level == 0) {
      return i;
    }
  }
  return n;
}

// The region after Index in the walk of the label groups: the next top-level region, but
// while the group is tiny the region under the middle of Index's bar when it comes later in
// the list (a region nested in Index): that region when it is tiny too, else the top-level
// region at or before it. So the tiny nested regions of a tiny region join its group.
int NextGroupRegion(int Kind, int Index, bool IsTinyGroup) {
  const int Next = NextTopLevel(Kind, Index);
  if (!IsTinyGroup) {
    return Next;
  }
  // The middle of the bar also lies over regions nested in Index, because they share its
  // addresses. MEMUSAGE_ItemAt tries the later list entries first, so it returns a nested region
  // where that bar covers the middle.
  const int Under = MEMUSAGE_ItemAt(Kind, MEMUSAGE_ItemRect(MEMMAP_RegionAt(Kind, Index)).center());
  if (Under <= Index) {
    return Next;
  }
  if (MEMUSAGE_LabelClass(MEMMAP_RegionAt(Kind, Under)) == MEMUSAGE_LABEL_TINY) {
    return Under;
  }
  // Top starts as Under, so it stays a valid index when no top-level region is found.
  int Top = Under;
  MEMMAP_FindRegionsAtLevel(Kind, Under, 0, 1, &Top);
  return Top > Index ? Top : Next;  // never back to a region already walked
}

// Width of the widest line, because MEMUSAGE_DisplayName puts a merged name on a second line.
int TextWidth(const QFontMetrics& Fm, const QString& sText) {
  int w = 0;
  for (const QString& s : sText.split(QLatin1Char('\n'))) {
    w = std::max(w, Fm.horizontalAdvance(s));
  }
  return w;
}

QString AddrText(U64 a) { return TEXT_FormatHex(a, MEMUSAGE_GetView().AddrDigits, false, true); }

QString SizeText(U64 Size) {
  return TEXT_FormatScaled(static_cast<I64>(Size), 1, false, false, UNIT_TABLE_SI) + QStringLiteral(" Byte");
}

// The one static option is changed by each call, so use the reference before calling again; the
// painters pass it straight to drawText.
const QTextOption& LabelOption(Qt::Alignment Align) {
  static QTextOption s_Option;
  s_Option.setWrapMode(QTextOption::NoWrap);
  s_Option.setAlignment(Align);
  return s_Option;
}

QColor BarPen(int Shift) { return GUI_ShiftColor(GUI_ShiftColor(GUI_GetTextColor(true), 30), Shift); }

}  // namespace

MEMUSAGE_VIEW& MEMUSAGE_GetView() {
  static MEMUSAGE_VIEW s_View;
  return s_View;
}

// The cached values are set to ones that a store with a count of zero or more does not match, so
// the next MEMUSAGE_RefreshLayout rebuilds everything. Until then NumColumns is 0 and no kind has
// a column. Font, scales and scroll geometry stay as they are.
void MEMUSAGE_ResetView() {
  MEMUSAGE_VIEW& v = MEMUSAGE_GetView();
  v.SelKind = v.SelFirst = v.SelLast = -1;
  v.HasSelCentre = false;
  for (auto& g : v.Groups) {
    g.clear();
  }
  v.CachedLowest = ~0ull;
  v.CachedHighest = 0;
  v.CachedLength = ~0ull;
  v.CachedCount = -1;
  v.NumColumns = 0;
}

// Sets only the font measures. The column widths follow the new font once
// MEMUSAGE_MeasureNaturalWidths and then MEMUSAGE_ComputeColumnWidths have run.
void MEMUSAGE_SetFont(const QFont& Font) {
  MEMUSAGE_VIEW& v = MEMUSAGE_GetView();
  v.Font = Font;
  v.Font.setStyleStrategy(QFont::PreferAntialias);
  const QFontMetrics Fm(v.Font);
  v.FontHeight = Fm.height();
  v.DigitWidth = Fm.horizontalAdvance(QLatin1Char('0'));
  v.AddrDigits = BREAK_GetAddrDigits();
  v.AddrTextWidth = Fm.horizontalAdvance(TEXT_FormatHex(~0ull, v.AddrDigits, false, true));
}

// Exponential, so equal slider steps multiply the scale by equal factors: the middle of the range
// gives exp(7.5) * 0.01, about 18 bytes per pixel.
double MEMUSAGE_ScaleOfZoom(int ZoomValue) { return std::exp(ZoomValue * 15.0 / kMaxZoom) * 0.01; }

int MEMUSAGE_ZoomOfScale(double BytesPerPixel) {
  if (BytesPerPixel <= 0) {
    return 0;
  }
  // Inverse of MEMUSAGE_ScaleOfZoom: 0.01 gives log(1) = 0, and 1 byte per pixel gives log(100) /
  // 15, about 31% of the range. The clamp comes before the cast because converting an out-of-range
  // double to int is undefined.
  const double z = std::log(BytesPerPixel * 100) * kMaxZoom / 15;
  return static_cast<int>(std::clamp(z, 0.0, static_cast<double>(kMaxZoom)));
}

// ---------------------------------------------------------------------------
// Columns

// The non-empty kinds, in the order segments, sections, symbols, make the columns.
int MEMUSAGE_ColumnKind(int Column) {
  const MEMUSAGE_VIEW& v = MEMUSAGE_GetView();
  return Column >= 0 && Column < v.NumColumns ? v.ColumnKinds[Column] : -1;
}

// Inverse of MEMUSAGE_ColumnKind. A kind without regions gets -1, and callers must test for that
// before indexing ColumnWidths.
int MEMUSAGE_KindColumn(int Kind) {
  const MEMUSAGE_VIEW& v = MEMUSAGE_GetView();
  for (int c = 0; c < v.NumColumns; ++c) {
    if (v.ColumnKinds[c] == Kind) {
      return c;
    }
  }
  return -1;
}

// Left edge of a column: half a digit of margin, then each earlier column plus one digit of
// spacing. With a digit width of 7 and a first column of 100, column 0 starts at 3 and column 1 at
// 3 + 100 + 7 = 110.
double MEMUSAGE_ColumnX(int Column) {
  const MEMUSAGE_VIEW& v = MEMUSAGE_GetView();
  int x = v.DigitWidth / 2;
  for (int i = 1; i <= Column; ++i) {
    x = x + v.ColumnWidths[i - 1] + v.DigitWidth;
  }
  return x;
}

// Both edges belong to the column; the margin and the spacing between columns give -1.
int MEMUSAGE_ColumnAt(double X) {
  const MEMUSAGE_VIEW& v = MEMUSAGE_GetView();
  for (int i = 0; i < v.NumColumns; ++i) {
    const double x = MEMUSAGE_ColumnX(i);
    if (X >= x && X <= x + v.ColumnWidths[i]) {
      return i;
    }
  }
  return -1;
}

// Needs Font, AddrTextWidth and the column list to be set. Unused columns get width 0.
void MEMUSAGE_MeasureNaturalWidths() {
  MEMUSAGE_VIEW& v = MEMUSAGE_GetView();
  const QFontMetrics Fm(v.Font);
  const int MinWidth = Fm.horizontalAdvance(QStringLiteral("999 Regions"));
  for (int c = 0; c < 3; ++c) {
    v.NaturalWidths[c] = 0;
    if (c >= v.NumColumns) {
      continue;
    }
    const int Kind = MEMUSAGE_ColumnKind(c);
    const int Count = MEMMAP_GetRegionCount(Kind);
    // Limits the text measuring in long lists: 5000 regions give a step of 5 and 1000
    // measurements, while up to 1999 regions are each measured.
    const int Step = std::max(1, Count / 1000);
    for (int i = 0; i < Count; i += Step) {
      const MEMORY_REGION r = MEMMAP_RegionAt(Kind, i);
      int w = TextWidth(Fm, MEMUSAGE_DisplayName(r));
      // The first column has room for a full address even when its names are short.
      if (c == 0) {
        w = std::max(w, v.AddrTextWidth + 1);
      }
      // Long segment and section names are cut off at 300 pixels here; symbol names count in full.
      if (Kind != REGION_SYMBOL) {
        w = std::min(w, 300);
      }
      // A nested bar gets only a fraction of the column in MEMUSAGE_ItemRect, so its text asks for
      // a wider column. At level 1, with DepthBelow 0 and a deepest level of 1, the bar is half
      // the column, so a text of 120 asks for 240.
      w = std::max(w, MinWidth) * (r.Level + 1);
      v.NaturalWidths[c] = std::max(v.NaturalWidths[c], w);
    }
  }
}

void MEMUSAGE_ComputeColumnWidths() {
  MEMUSAGE_VIEW& v = MEMUSAGE_GetView();
  for (int c = 0; c < 4; ++c) {
    v.ColumnWidths[c] = 0;
  }
  for (int c = 0; c < v.NumColumns; ++c) {
    // Adds one digit of padding on both sides for each nesting level. With depth 1, digit width 7
    // and natural width 240 this is 4 * 7 + 240 = 268.
    v.ColumnWidths[c] = static_cast<int>((2 * MaxDepth(MEMUSAGE_ColumnKind(c)) + 2) * v.DigitWidth + v.NaturalWidths[c]);
  }
  if (v.NumColumns > 0) {
    const int Last = v.NumColumns - 1;
    // The last column is stretched to the right edge of the viewport but never shrunk; if it needs
    // more than the room left, the scene becomes wider than the viewport. MEMUSAGE_ColumnX(Last)
    // reads only the widths before it, which are final by now.
    const int Room = static_cast<int>(v.Viewport.width() - MEMUSAGE_ColumnX(Last) - v.DigitWidth / 2);
    if (v.ColumnWidths[Last] <= Room) {
      v.ColumnWidths[Last] = Room;
    }
  }
}

// ---------------------------------------------------------------------------
// The vertical axis

void MEMUSAGE_RebuildGaps() {
  // A gap band belongs to the shared axis of all columns, so the top-level regions of all kinds
  // are merged first: space that is empty in one kind may be covered in another.
  MEMUSAGE_VIEW& v = MEMUSAGE_GetView();
  v.Gaps.clear();
  std::vector<MEMORY_REGION> All;
  for (int k = REGION_SEGMENT; k <= REGION_SYMBOL; ++k) {
    const int n = MEMMAP_GetRegionCount(k);
    for (int i = 0; i < n; ++i) {
      const MEMORY_REGION r = MEMMAP_RegionAt(k, i);
      if (r.Level == 0) {
        All.push_back(r);
      }
    }
  }
  // Ascending starts are needed for the sweep below, which compares each region with the highest
  // end of those before it.
  std::sort(All.begin(), All.end(), [](const MEMORY_REGION& a, const MEMORY_REGION& b) {
    return a.Start != b.Start ? a.Start < b.Start : a.Size > b.Size;
  });
  bool HasEnd = false;
  U64 HighestEnd = 0;
  for (const MEMORY_REGION& r : All) {
    // A band needs both the region's own marker and empty space below it in every kind. With a
    // region covering 0x1000 to 0x2000 and a marked one starting at 0x8000, the band goes to the
    // latter's DisplayAddr.
    if (HasEnd && r.GapMarker && r.Start > HighestEnd) {
      v.Gaps.push_back(r.DisplayAddr);
    }
    // An end that wraps past 64 bits is held at the maximum; otherwise a region at the top of the
    // address space would seem to end near 0.
    const U64 End = r.Start + r.Size < r.Start ? ~0ull : r.Start + r.Size;
    HighestEnd = HasEnd ? std::max(HighestEnd, End) : End;
    HasEnd = true;
  }
  // MEMUSAGE_SceneY and MEMUSAGE_LayoutPosAt search this list by bisection and count its entries,
  // so it must ascend, and a repeated entry would add a second band at the same place.
  std::sort(v.Gaps.begin(), v.Gaps.end());
  v.Gaps.erase(std::unique(v.Gaps.begin(), v.Gaps.end()), v.Gaps.end());
}

// In scene units, so that a band stays 25 pixels high on screen: at 4 bytes per pixel it is 100.
// The minimum of 2 applies at fine zoom, where 25 * 0.01 would be 0.25. Since the height depends
// on YScale, a scene position above a band is valid only for the scale it was computed with.
double MEMUSAGE_GapHeight() { return std::max(2.0, MEMUSAGE_GAP_PIXELS * MEMUSAGE_GetView().YScale); }

double MEMUSAGE_SceneY(U64 LayoutPos) {
  const MEMUSAGE_VIEW& v = MEMUSAGE_GetView();
  // Counts the bands at or below the position; a region that starts exactly at a gap lies above
  // its band. With one gap at 4096 and a band of 100, 4095 stays 4095 and 4096 becomes 4196.
  const auto n = std::upper_bound(v.Gaps.begin(), v.Gaps.end(), LayoutPos) - v.Gaps.begin();
  return static_cast<double>(LayoutPos) + static_cast<double>(n) * MEMUSAGE_GapHeight();
}

U64 MEMUSAGE_LayoutPosAt(double SceneY) {
  const MEMUSAGE_VIEW& v = MEMUSAGE_GetView();
  // Also keeps negative values away from the cast to an unsigned type at the end.
  if (SceneY <= 0) {
    return 0;
  }
  const double G = MEMUSAGE_GapHeight();
  // Band i covers scene [gap(i) + i x G, gap(i) + (i + 1) x G).
  size_t Lo = 0, Hi = v.Gaps.size();
  // Bisection works because the band starts ascend: both the gap position and the number of bands
  // below it grow with the index.
  while (Lo < Hi) {
    const size_t Mid = (Lo + Hi) / 2;
    if (static_cast<double>(v.Gaps[Mid]) + static_cast<double>(Mid) * G <= SceneY) {
      Lo = Mid + 1;
    } else {
      Hi = Mid;
    }
  }
  // Lo bands start at or below SceneY; the last of them may still contain it.
  if (Lo > 0) {
    // A point inside a band has no layout position of its own and gets the start of the region
    // above. With a gap at 4096 and a band of 100, scene 4150 gives 4096.
    const size_t i = Lo - 1;
    const double BandStart = static_cast<double>(v.Gaps[i]) + static_cast<double>(i) * G;
    if (SceneY < BandStart + G) {
      return v.Gaps[i];
    }
  }
  // All Lo bands now lie fully below the point, so their height is taken off: in the same example,
  // scene 4300 gives 4200.
  return static_cast<U64>(SceneY - static_cast<double>(Lo) * G);
}

// XScale and YScale must be set and nonzero before this call, and MEMUSAGE_RefreshLayout must have
// run for the current store. The label groups use Visible and Forward, so build them afterwards.
void MEMUSAGE_UpdateGeometry(int CanvasWidth, int CanvasHeight, double ScrollX, double ScrollY) {
  MEMUSAGE_VIEW& v = MEMUSAGE_GetView();
  const double OldWidth = v.Viewport.width();
  v.Viewport = QRectF(0, MEMUSAGE_BAND, std::max(0, CanvasWidth), std::max(0, CanvasHeight - 2 * MEMUSAGE_BAND));
  // Of the canvas size, only the width affects the columns, through the stretched last one.
  if (OldWidth != v.Viewport.width()) {
    MEMUSAGE_ComputeColumnWidths();
  }
  // ScrollX is in pixels and is scaled here; ScrollY is already a scene position, the low end of
  // the visible range.
  v.Visible = QRectF(ScrollX * v.XScale, ScrollY, v.Viewport.width() * v.XScale, v.Viewport.height() * v.YScale);
  if (v.NumColumns > 0) {
    const int Last = v.NumColumns - 1;
    v.SceneWidth = MEMUSAGE_ColumnX(Last) + v.ColumnWidths[Last] + v.DigitWidth / 2;
  } else {
    v.SceneWidth = 0;
  }
  v.SceneHeight = MEMUSAGE_SceneY(MEMMAP_GetSummary().HighestDisplayEnd);
  // The negative y scale turns the axis over, since canvas y grows downwards and addresses
  // upwards. With YScale 2, a viewport from 14 to 114 and a visible bottom of 1000, scene 1000
  // maps to 114 and scene 1200 to 14.
  v.Forward = QTransform(1.0 / v.XScale, 0, 0, -1.0 / v.YScale, v.Viewport.left() - v.Visible.x() / v.XScale,
                         v.Viewport.top() + (v.Visible.y() + v.Visible.height()) / v.YScale);
  v.Inverse = v.Forward.inverted();
}

bool MEMUSAGE_RefreshLayout() {
  MEMUSAGE_VIEW& v = MEMUSAGE_GetView();
  const MEMMAP_SUMMARY& s = MEMMAP_GetSummary();
  // Four summary values stand for the state of the store. To force a new layout while they are
  // equal, call MEMUSAGE_ResetView first.
  if (s.HighestDisplayEnd == v.CachedLength && s.NumRegions == v.CachedCount && v.CachedLowest == s.LowestStart &&
      v.CachedHighest == s.HighestStart) {
    return false;
  }
  v.CachedLength = s.HighestDisplayEnd;
  v.CachedCount = s.NumRegions;
  v.CachedLowest = s.LowestStart;
  v.CachedHighest = s.HighestStart;
  // The column list must be complete before measuring, and the natural widths must be measured
  // before the column widths are derived from them.
  v.NumColumns = 0;
  for (int k = REGION_SEGMENT; k <= REGION_SYMBOL; ++k) {
    if (MEMMAP_GetRegionCount(k) > 0) {
      v.ColumnKinds[v.NumColumns++] = k;
    }
  }
  v.AddrDigits = BREAK_GetAddrDigits();
  MEMUSAGE_MeasureNaturalWidths();
  MEMUSAGE_ComputeColumnWidths();
  MEMUSAGE_RebuildGaps();
  return true;
}

// ---------------------------------------------------------------------------
// Items

QRectF MEMUSAGE_ItemRect(const MEMORY_REGION& r) {
  // In scene units, so top() is the low-address end and bottom() the high one. A kind without a
  // column gives an empty rectangle, which the painters skip.
  const MEMUSAGE_VIEW& v = MEMUSAGE_GetView();
  const int Column = MEMUSAGE_KindColumn(r.Kind);
  if (Column < 0 || Column >= v.NumColumns) {
    return QRectF();
  }
  double w = v.ColumnWidths[Column];
  // Nested bars start at the same left edge but are narrower, so the bar around them stays visible
  // on the right. With a deepest level of 2, a region with DepthBelow 0 gets a third of the column
  // and one with DepthBelow 1 two thirds.
  if (r.Level > 0) {
    w = w * (r.DepthBelow + 1) / (MaxDepth(r.Kind) + 1);
  }
  return QRectF(MEMUSAGE_ColumnX(Column), MEMUSAGE_SceneY(r.DisplayAddr), w, static_cast<double>(r.Size));
}

QString MEMUSAGE_DisplayName(const MEMORY_REGION& r) {
  QString sName;
  if (MEMMAP_GetRegionName(r, &sName) != 0) {
    sName.clear();
  }
  // The merged name is found through a copy of the region with the other name index. If only the
  // first lookup fails, the text starts with a line break.
  if (r.MergedNameIndex != 0 && (r.Kind == REGION_SECTION || r.Kind == REGION_SYMBOL)) {
    MEMORY_REGION Alias = r;
    Alias.NameIndex = r.MergedNameIndex;
    QString sAlias;
    if (MEMMAP_GetRegionName(Alias, &sAlias) == 0) {
      sName += QLatin1Char('\n') + sAlias;
    }
  }
  return sName;
}

QColor MEMUSAGE_ItemColor(int Kind) {
  switch (Kind) {
    case REGION_SEGMENT: return QColor::fromRgba(0xFFF2F2F7);
    case REGION_SECTION: return GUI_GetShadedBaseColor(0);
    case REGION_SYMBOL: return QColor::fromRgba(0xFFFFFDF7);
    default: return GUI_GetBaseColor();
  }
}

// Depends on YScale, so the groups built from it have to be rebuilt after a zoom. With a font
// height of 12, a bar is normal from 12 pixels, small from 4 and tiny below; a merged name needs
// two lines and doubles both limits to 24 and 8.
int MEMUSAGE_LabelClass(const MEMORY_REGION& r) {
  const MEMUSAGE_VIEW& v = MEMUSAGE_GetView();
  const double h = static_cast<double>(r.Size) / v.YScale;
  const double L = r.MergedNameIndex != 0 ? 2.0 * v.FontHeight : v.FontHeight;
  if (h >= L) {
    return MEMUSAGE_LABEL_NORMAL;
  }
  return h >= std::max(1.0, L / 3) ? MEMUSAGE_LABEL_SMALL : MEMUSAGE_LABEL_TINY;
}

int MEMUSAGE_ItemAt(int Kind, const QPointF& Scene, bool* pIsInside) {
  if (pIsInside) {
    *pIsInside = false;
  }
  const int Index = MEMMAP_FindRegion(Kind, REGION_ORDER_DISPLAY, MEMUSAGE_LayoutPosAt(Scene.y()));
  if (Index < 0) {
    return -1;
  }
  // The region found by position may be a nested one whose narrow bar ends left of the point.
  // Walking back through the list reaches the wider bar around it; the walk is limited to ten
  // entries and gives -1 if they hold neither a hit nor a top-level region.
  for (int i = Index; i >= 0 && i > Index - 10; --i) {
    const MEMORY_REGION r = MEMMAP_RegionAt(Kind, i);
    const QRectF Rect = MEMUSAGE_ItemRect(r);
    // The upper end is excluded, so that a point on the border of two adjoining bars belongs to
    // only one of them.
    if (Scene.x() >= Rect.left() && Scene.x() <= Rect.right() && Scene.y() >= Rect.top() &&
        Scene.y() < Rect.bottom()) {
      if (pIsInside) {
        *pIsInside = true;
      }
      return i;
    }
    // A near miss, such as a point in a gap band or beside the bar: the top-level region is
    // returned while *pIsInside stays false.
    if (r.Level == 0) {
      return i;
    }
  }
  return -1;
}

int MEMUSAGE_GroupAt(int Kind, U64 LayoutPos, U64 Size) {
  if (Kind < REGION_SEGMENT || Kind > REGION_SYMBOL) {
    return -1;
  }
  const std::vector<MEMUSAGE_GROUP>& Groups = MEMUSAGE_GetView().Groups[Kind];
  for (size_t g = 0; g < Groups.size(); ++g) {
    const MEMORY_REGION First = MEMMAP_RegionAt(Kind, Groups[g].First);
    const MEMORY_REGION Last = MEMMAP_RegionAt(Kind, Groups[g].Last);
    // Both spans exclude their upper end, and size 0 counts as 1. For a group covering 100 to 200,
    // position 90 with size 10 does not overlap, but size 11 does. The groups hold list indexes,
    // so they must have been built from the current store.
    if (First.DisplayAddr < LayoutPos + std::max<U64>(Size, 1) && LayoutPos < Last.DisplayAddr + Last.Size) {
      return static_cast<int>(g);
    }
  }
  return -1;
}

void MEMUSAGE_BuildLabelGroups(int Kind) {
  MEMUSAGE_VIEW& v = MEMUSAGE_GetView();
  std::vector<MEMUSAGE_GROUP>& Groups = v.Groups[Kind];
  // Cleared before the early returns, so that a kind that lost its regions or its column keeps no
  // old indexes.
  Groups.clear();
  const int Count = MEMMAP_GetRegionCount(Kind);
  if (Count == 0 || MEMUSAGE_KindColumn(Kind) < 0) {
    return;
  }
  // Starts 14 pixels below the viewport, because bars are also painted in that margin.
  const U64 Bottom = MEMUSAGE_LayoutPosAt(v.Visible.y() - MEMUSAGE_BAND * v.YScale);
  int i = MEMMAP_FindRegion(Kind, REGION_ORDER_DISPLAY, Bottom);
  if (i < 0) {
    return;
  }
  // When the lowest visible region is a nested one, the walk starts at its top-level region, so
  // that the enclosing bar is painted too.
  int Top = i;
  if (MEMMAP_FindRegionsAtLevel(Kind, i, 0, 1, &Top) > 0) {
    i = Top;
  }
  // Ten pixels, in layout units.
  const double TinyDistance = 10 * v.YScale;
  MEMUSAGE_GROUP Cur{-1, -1, 0};
  U64 CurEnd = 0;
  while (i < Count) {
    const MEMORY_REGION r = MEMMAP_RegionAt(Kind, i);
    const int Class = MEMUSAGE_LabelClass(r);
    // A group grows only while both it and the next region are tiny, less than 10 pixels apart and
    // not split by a gap marker. At 100 bytes per pixel, after an end at 5000 a region at 5900
    // joins and one at 6000 opens a new group. The inner min keeps the unsigned difference at 0
    // when a nested region starts below CurEnd.
    if (Cur.First < 0 || Cur.Class != MEMUSAGE_LABEL_TINY || Class != MEMUSAGE_LABEL_TINY ||
        static_cast<double>(r.DisplayAddr - std::min(r.DisplayAddr, CurEnd)) >= TinyDistance || r.GapMarker) {
      if (Cur.First >= 0) {
        Groups.push_back(Cur);
      }
      Cur = {i, i, Class};
    } else {
      Cur.Last = i;
    }
    CurEnd = r.DisplayAddr + r.Size;
    // Past the area 14 pixels above the canvas: done.
    const double CanvasBottom = v.Forward.map(QPointF(0, MEMUSAGE_SceneY(r.DisplayAddr))).y();
    if (CanvasBottom <= -MEMUSAGE_BAND) {
      break;
    }
    // The result is larger than i in every case, so the loop ends.
    i = NextGroupRegion(Kind, i, Cur.Class == MEMUSAGE_LABEL_TINY);
  }
  // The loop stores a group only when the next one opens, so the last one is still pending here.
  if (Cur.First >= 0) {
    Groups.push_back(Cur);
  }
}

void MEMUSAGE_BuildAllLabelGroups() {
  for (int k = REGION_SEGMENT; k <= REGION_SYMBOL; ++k) {
    MEMUSAGE_BuildLabelGroups(k);
  }
}

QRectF MEMUSAGE_SelectionRect() {
  const MEMUSAGE_VIEW& v = MEMUSAGE_GetView();
  if (v.SelKind < 0 || v.SelFirst < 0) {
    return QRectF();
  }
  const MEMORY_REGION First = MEMMAP_RegionAt(v.SelKind, v.SelFirst);
  const MEMORY_REGION Last = MEMMAP_RegionAt(v.SelKind, v.SelLast);
  const int Column = MEMUSAGE_KindColumn(v.SelKind);
  if (Column < 0 || Column >= v.NumColumns) {
    return QRectF();
  }
  const double y = MEMUSAGE_SceneY(First.DisplayAddr);
  // Spans the full column width even when the selected region is nested and its own bar is
  // narrower.
  return QRectF(MEMUSAGE_ColumnX(Column), y, v.ColumnWidths[Column],
                static_cast<double>(Last.DisplayAddr + Last.Size - First.DisplayAddr));
}

void MEMUSAGE_UpdateSelectionCentre() {
  MEMUSAGE_VIEW& v = MEMUSAGE_GetView();
  const QRectF Scene = MEMUSAGE_SelectionRect();
  if (Scene.isEmpty()) {
    v.HasSelCentre = false;
    return;
  }
  const QRectF SceneClipped = Scene.intersected(v.Visible);
  const QRectF Canvas = v.Forward.mapRect(Scene).intersected(v.Viewport);
  // The old centre is kept as long as it lies on the visible part of the selection in both scene
  // and canvas, so it does not move with every scroll step. Otherwise the centre of the visible
  // part is taken, or that of the whole selection when none of it is visible. Needs the current
  // geometry from MEMUSAGE_UpdateGeometry.
  if (v.HasSelCentre && SceneClipped.contains(v.SelCentreScene) && Canvas.contains(v.SelCentreCanvas)) {
    return;
  }
  v.SelCentreScene = (SceneClipped.isEmpty() ? Scene : SceneClipped).center();
  v.SelCentreCanvas = Canvas.isEmpty() ? v.Forward.map(v.SelCentreScene) : Canvas.center();
  v.HasSelCentre = true;
}

// ---------------------------------------------------------------------------
// Texts

void MEMUSAGE_VisibleRange(U64* pLow, U64* pHigh) {
  const MEMUSAGE_VIEW& v = MEMUSAGE_GetView();
  *pLow = *pHigh = 0;
  if (v.NumColumns == 0) {
    return;
  }
  // The range is read from the first column alone, at its middle, from 14 pixels below the
  // viewport to 14 pixels above it.
  const int Kind = MEMUSAGE_ColumnKind(0);
  const double x = MEMUSAGE_ColumnX(0) + v.ColumnWidths[0] / 2.0;
  auto AddressAt = [&](double y, bool IsHigh) -> U64 {
    const int i = MEMUSAGE_ItemAt(Kind, QPointF(x, y));
    if (i < 0) {
      return 0;
    }
    const MEMORY_REGION r = MEMMAP_RegionAt(Kind, i);
    const U64 Pos = MEMUSAGE_LayoutPosAt(y);
    // Turns a layout position into a real address, held within the region. With Start 0x8000,
    // DisplayAddr 0x1000 and Size 0x100, position 0x1040 gives 0x8040 and position 0x2000, past
    // the end, gives the last byte, 0x80FF.
    const U64 Offset = Pos < r.DisplayAddr ? 0 : std::min(Pos - r.DisplayAddr, r.Size - 1);
    return IsHigh && Pos >= r.DisplayAddr + r.Size ? r.Start + r.Size - 1 : r.Start + Offset;
  };
  *pHigh = AddressAt(v.Visible.y() + v.Visible.height() + MEMUSAGE_BAND * v.YScale, true);
  *pLow = AddressAt(v.Visible.y() - MEMUSAGE_BAND * v.YScale, false);
}

QString MEMUSAGE_WindowTitle() {
  U64 Low = 0, High = 0;
  MEMUSAGE_VisibleRange(&Low, &High);
  return QStringLiteral("Memory Usage  ") +
         TEXT_FormatAddressRange(Low, High, static_cast<U8>(MEMUSAGE_GetView().AddrDigits));
}

QString MEMUSAGE_ItemTooltip(const MEMORY_REGION& r) {
  return MEMUSAGE_DisplayName(r) + QStringLiteral(": ") + AddrText(r.Start) + QStringLiteral(", ") + SizeText(r.Size);
}

QString MEMUSAGE_AggregateLabel(int Kind, const MEMUSAGE_GROUP& Group) {
  // Both ends count: list positions 7 and 9 make 3 regions.
  const int Count = MEMMAP_RegionAt(Kind, Group.Last).ListPos - MEMMAP_RegionAt(Kind, Group.First).ListPos + 1;
  return QString::number(Count) + QStringLiteral(" regions");
}

void MEMUSAGE_GroupTooltip(int Kind, const MEMUSAGE_GROUP& g, QString* psTitle, QStringList* pNames,
                           QStringList* pValues) {
  const MEMORY_REGION First = MEMMAP_RegionAt(Kind, g.First);
  const MEMORY_REGION Last = MEMMAP_RegionAt(Kind, g.Last);
  *psTitle = QString::number(g.Last - g.First + 1) + QStringLiteral(" Regions: ") + AddrText(First.Start) +
             QStringLiteral(", ") + SizeText(Last.DisplayAddr + Last.Size - First.DisplayAddr);
  pNames->clear();
  pValues->clear();
  // Names and values get one entry each per region, so equal indexes belong together. Trimming
  // removes the line break left over when one of two merged names is empty.
  for (int i = g.Last; i >= g.First; --i) {
    const MEMORY_REGION r = MEMMAP_RegionAt(Kind, i);
    *pNames << MEMUSAGE_DisplayName(r).trimmed();
    *pValues << AddrText(r.Start) + QStringLiteral(", ") + SizeText(r.Size);
  }
}

// ---------------------------------------------------------------------------
// Painting

namespace {

// The part of a bar that is painted. Top means the high-address end, which is the upper one on the
// canvas; VisibleTop and VisibleBottom are filled with scene values and so include the gap bands
// below them.
struct BAR {
  QRectF Canvas;     // clipped
  bool IsCutTop;
  bool IsCutBottom;
  double VisibleTop;     // layout positions of the clipped ends
  double VisibleBottom;
};

// A scene rectangle clipped to the visible area and 14 pixels beyond, in canvas pixels.
BAR ClipBar(const QRectF& Scene) {
  const MEMUSAGE_VIEW& v = MEMUSAGE_GetView();
  const double Extra = MEMUSAGE_BAND * v.YScale;
  // Clipping happens in the scene before mapping, which keeps the canvas coordinates small even
  // for a huge region at fine zoom. Nothing left gives an empty rectangle.
  const double Lo = std::max(Scene.top(), v.Visible.top() - Extra);
  const double Hi = std::min(Scene.bottom(), v.Visible.bottom() + Extra);
  BAR b{};
  const QRectF Full = v.Forward.mapRect(Scene);
  // The viewport starts 14 pixels down, so canvas y 0 is the end of the upper margin: a bar cut at
  // the top has its clipped edge exactly there.
  b.IsCutTop = Full.top() < 0;
  b.IsCutBottom = Full.bottom() > v.Viewport.bottom() + 1.5;
  b.Canvas = Hi > Lo ? v.Forward.mapRect(QRectF(Scene.left(), Lo, Scene.width(), Hi - Lo)) : QRectF();
  b.VisibleBottom = Lo;
  b.VisibleTop = Hi;
  return b;
}

void SetFontSize(QPainter& p, double BarHeight) {
  const MEMUSAGE_VIEW& v = MEMUSAGE_GetView();
  QFont f = v.Font;
  // A bar lower than the font gets 80% of its height, so 10 pixels give a size of 8. The minimum
  // of 1 is needed because Qt accepts only positive pixel sizes.
  f.setPixelSize(BarHeight >= v.FontHeight ? v.FontHeight : std::max(1, static_cast<int>(0.8 * BarHeight)));
  p.setFont(f);
}

// The start and end labels of a bar, with the marks at cut ends.
void PaintAddressLabels(QPainter& p, const MEMORY_REGION& r, const BAR& b, const QRectF& TextRect) {
  const MEMUSAGE_VIEW& v = MEMUSAGE_GetView();
  U64 Start = r.Start;
  U64 End = r.Start + r.Size - 1;
  const double Top = MEMUSAGE_SceneY(r.DisplayAddr) + static_cast<double>(r.Size);
  const double Bottom = MEMUSAGE_SceneY(r.DisplayAddr);
  // At a cut end the label shows the address at the viewport edge instead of the region's own
  // limit. If the region starts at scene 1000 and the visible part at 1500, the lower label is
  // Start + 500.
  if (b.IsCutBottom) {
    Start = r.Start + static_cast<U64>(std::max(0.0, v.Visible.top() - Bottom));
  }
  if (b.IsCutTop) {
    End = b.IsCutBottom ? Start + static_cast<U64>(v.Visible.height())
                        : r.Start + static_cast<U64>(std::max(0.0, std::min(Top, v.Visible.bottom()) - Bottom));
  }
  p.setPen(GUI_ShiftColor(GUI_GetTextColor(true), 30));
  p.drawText(TextRect, AddrText(Start), LabelOption(Qt::AlignBottom | Qt::AlignHCenter));
  p.drawText(TextRect, AddrText(End), LabelOption(Qt::AlignTop | Qt::AlignHCenter));
  p.setPen(QColor(Qt::darkGray));
  const double x = TextRect.right();
  if (b.IsCutTop) {
    const double y = TextRect.top() + v.FontHeight / 2.0;
    p.drawLine(QPointF(x, y), QPointF(x + v.DigitWidth - 1, y));
  }
  if (b.IsCutBottom) {
    const double y = TextRect.bottom() - v.FontHeight / 2.0;
    p.drawLine(QPointF(x, y), QPointF(x + v.DigitWidth - 1, y));
  }
}

// Indent that moves a region's text to the right of the bars nested in it. With a column of 300, a
// deepest level of 2 and DepthBelow 1 it is 100, the width of a nested bar with DepthBelow 0. The
// kind must have a column; the painters ensure this by returning early on an empty bar.
double NestedShift(const MEMORY_REGION& r) {
  const MEMUSAGE_VIEW& v = MEMUSAGE_GetView();
  if (r.DepthBelow == 0) {
    return 0;
  }
  const int Column = MEMUSAGE_KindColumn(r.Kind);
  return r.DepthBelow * v.ColumnWidths[Column] / (MaxDepth(r.Kind) + 1.0);
}

void PaintNormal(QPainter& p, const MEMORY_REGION& r, const QPalette& Palette) {
  const MEMUSAGE_VIEW& v = MEMUSAGE_GetView();
  const BAR b = ClipBar(MEMUSAGE_ItemRect(r));
  if (b.Canvas.isEmpty() && b.Canvas.height() <= 0) {
    return;
  }
  p.setBrush(MEMUSAGE_ItemColor(r.Kind));
  p.setPen(QPen(BarPen(150), 1));
  p.drawRect(b.Canvas);
  SetFontSize(p, b.Canvas.height());
  const double fh = v.FontHeight;
  QRectF Text = b.Canvas.adjusted(v.DigitWidth, 0, -v.DigitWidth + 1, 0);
  if (r.Kind != REGION_SYMBOL && b.Canvas.height() > 4 * fh) {
    // At a cut top the clipped bar begins at canvas y 0, so this inset centres the address label
    // and its mark on y 14, the viewport edge. An uncut end gets half a line of spacing.
    const double TopInset = b.IsCutTop ? MEMUSAGE_BAND - fh / 2 : fh / 2;
    const double BottomInset = b.IsCutBottom ? MEMUSAGE_BAND - fh / 2 : fh / 2;
    Text.adjust(0, TopInset, 0, -BottomInset);
    // Address labels need room for themselves and the name, so lower bars show only the name.
    if (b.Canvas.height() > 5 * fh && Text.height() > 4 * fh) {
      PaintAddressLabels(p, r, b, Text);
    }
  }
  p.setPen(Palette.color(QPalette::Text));
  const Qt::Alignment Align = Qt::AlignVCenter | (r.Kind == REGION_SYMBOL ? Qt::AlignLeft : Qt::AlignHCenter);
  p.drawText(Text.adjusted(NestedShift(r), 0, 0, 0), MEMUSAGE_DisplayName(r), LabelOption(Align));
}

// Labels of a few pixels: drawn three times larger and scaled down, so that they stay legible.
void PaintSmall(QPainter& p, const MEMORY_REGION& r) {
  const MEMUSAGE_VIEW& v = MEMUSAGE_GetView();
  const BAR b = ClipBar(MEMUSAGE_ItemRect(r));
  const int w = static_cast<int>(b.Canvas.width() * 3);
  const int h = static_cast<int>(b.Canvas.height() * 3);
  // A bar under a third of a pixel in either direction truncates to 0, and a pixmap of that size
  // could not be painted on.
  if (w <= 0 || h <= 0) {
    return;
  }
  QPixmap Pixmap(w, h);
  Pixmap.fill(GUI_GetBaseColor());
  {
    // The inner block ends this painter before the pixmap is drawn; a pixmap should not be used as
    // a source while a painter is still active on it.
    QPainter Pix(&Pixmap);
    Pix.setRenderHint(QPainter::Antialiasing);
    Pix.setBrush(MEMUSAGE_ItemColor(r.Kind));
    // Pen widths shrink with the pixmap: 5 becomes about 1.7 pixels on the canvas and 2 about 0.7.
    Pix.setPen(QPen(BarPen(150), r.Kind == REGION_SYMBOL ? 2 : 5));
    Pix.drawRect(QRect(0, 0, w, h));
    QFont f = v.Font;
    // The text size follows the bar, halved when a merged name adds a second line: a bar of 8
    // pixels gives 8 * 3 * 0.698, so 16, or 8 with two lines.
    double Size = b.Canvas.height() * 3 * 0.698;
    if (r.MergedNameIndex != 0) {
      Size /= 2;
    }
    f.setPixelSize(std::max(1, static_cast<int>(Size)));
    Pix.setFont(f);
    Pix.setPen(GUI_ShiftColor(GUI_GetTextColor(true), 30));
    const bool IsCentred = r.Kind != REGION_SYMBOL;
    // Distances in the pixmap are three times those on the canvas, hence the factors of 3.
    const double Shift = IsCentred ? 0 : 3 * v.DigitWidth + NestedShift(r) * 3;
    const Qt::Alignment Align = Qt::AlignVCenter | (IsCentred ? Qt::AlignHCenter : Qt::AlignLeft);
    Pix.drawText(QRectF(Shift, 0, w - Shift, h), MEMUSAGE_DisplayName(r), LabelOption(Align));
  }
  // Saving and restoring keeps the two render hints from affecting the bars painted next.
  p.save();
  p.setRenderHint(QPainter::Antialiasing);
  p.setRenderHint(QPainter::SmoothPixmapTransform);
  p.drawPixmap(QRectF(b.Canvas.left(), b.Canvas.top(), b.Canvas.width() + 1, b.Canvas.height()), Pixmap,
               QRectF(0, 0, w, h));
  p.restore();
}

void PaintAggregate(QPainter& p, int Kind, const MEMUSAGE_GROUP& g) {
  const MEMUSAGE_VIEW& v = MEMUSAGE_GetView();
  const MEMORY_REGION First = MEMMAP_RegionAt(Kind, g.First);
  const MEMORY_REGION Last = MEMMAP_RegionAt(Kind, g.Last);
  QRectF Scene = MEMUSAGE_ItemRect(First);
  // In the scene, bottom() is the high-address end, so this stretches the first region's bar up to
  // the end of the last one.
  Scene.setBottom(MEMUSAGE_SceneY(Last.DisplayAddr) + static_cast<double>(Last.Size));
  const BAR b = ClipBar(Scene);
  if (b.Canvas.height() <= 0) {
    return;
  }
  p.setBrush(MEMUSAGE_ItemColor(Kind));
  p.setPen(QPen(BarPen(180), 1));
  p.drawRect(b.Canvas);
  SetFontSize(p, b.Canvas.height());
  const QRectF Text = b.Canvas.adjusted(v.DigitWidth, 0, 0, 0);
  if (Kind != REGION_SYMBOL && b.Canvas.height() > 3 * v.FontHeight) {
    PaintAddressLabels(p, First, b, Text);
  }
  p.setPen(GUI_ShiftColor(GUI_GetTextColor(true), 30));
  const Qt::Alignment Align = Qt::AlignVCenter | (Kind == REGION_SYMBOL ? Qt::AlignLeft : Qt::AlignHCenter);
  p.drawText(Text, MEMUSAGE_AggregateLabel(Kind, g), LabelOption(Align));
}

// A region and, on top of it, the regions nested in it, deepest last.
void PaintWithNested(QPainter& p, int Kind, int Index, bool IsSmall, const QPalette& Palette) {
  const int Depth = MaxDepth(Kind);
  std::vector<int> Found(100);
  for (int d = 0; d <= Depth; ++d) {
    int n = MEMMAP_FindRegionsAtLevel(Kind, Index, d, static_cast<int>(Found.size()), Found.data());
    // The call returns how many regions it found, which can exceed the buffer. The buffer then
    // grows and the query is repeated; the larger size is kept for the deeper levels.
    if (n > static_cast<int>(Found.size())) {
      Found.resize(static_cast<size_t>(n));
      n = MEMMAP_FindRegionsAtLevel(Kind, Index, d, n, Found.data());
    }
    // Without a top-level region the given one is painted itself, so the group does not vanish.
    if (d == 0 && n == 0) {
      n = 1;
      Found[0] = Index;
    }
    for (int i = 0; i < n; ++i) {
      const MEMORY_REGION r = MEMMAP_RegionAt(Kind, Found[static_cast<size_t>(i)]);
      // Only regions of exactly this level are painted in this pass; others in the result would be
      // painted over bars already drawn.
      if (d > 0 && r.Level != d) {
        continue;
      }
      if (IsSmall) {
        PaintSmall(p, r);
      } else {
        PaintNormal(p, r, Palette);
      }
    }
  }
}

}  // namespace

void MEMUSAGE_Paint(QPainter& p, const QPalette& Palette, bool HasFocus) {
  // Painted from back to front: bars, selection frame, zoom line, rubber band. The geometry and
  // the label groups must be current, because the groups are read by list index.
  const MEMUSAGE_VIEW& v = MEMUSAGE_GetView();
  p.fillRect(p.viewport(), Palette.color(QPalette::Base));
  for (int c = 0; c < v.NumColumns; ++c) {
    const int Kind = MEMUSAGE_ColumnKind(c);
    for (const MEMUSAGE_GROUP& g : v.Groups[Kind]) {
      // A tiny region on its own is not worth a count, so it is painted like a small one.
      if (g.Class == MEMUSAGE_LABEL_TINY && g.Last != g.First) {
        PaintAggregate(p, Kind, g);
      } else {
        PaintWithNested(p, Kind, g.First, g.Class != MEMUSAGE_LABEL_NORMAL, Palette);
      }
    }
  }
  const QRectF Sel = MEMUSAGE_SelectionRect();
  if (!Sel.isEmpty()) {
    // Clipped like the bars, so the frame of a partly visible selection ends in the same margin as
    // they do.
    const BAR b = ClipBar(Sel);
    QColor c = HasFocus ? GUI_GetSelectionColor(true) : GUI_GetSelectionColor(false).darker(200);
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(c, 2));
    p.drawRect(b.Canvas);
  }
  if (v.ShowZoomLine) {
    const QColor c = GUI_GetSelectionColor(true);
    p.setPen(QPen(c, 1));
    p.drawLine(QPointF(v.Viewport.left(), v.ZoomLineY), QPointF(v.Viewport.right(), v.ZoomLineY));
    p.setBrush(c);
    const double y = v.ZoomLineY, l = v.Viewport.left(), r = v.Viewport.right();
    // The two triangles point inwards from the viewport edges and mark the height of the line.
    p.drawPolygon(QPolygonF({QPointF(l, y - 6), QPointF(l + 12, y), QPointF(l, y + 6)}));
    p.drawPolygon(QPolygonF({QPointF(r, y - 6), QPointF(r - 12, y), QPointF(r, y + 6)}));
  }
  if (v.HasRubberBand) {
    // The corners are kept in scene coordinates and may come in any order, depending on the drag
    // direction; normalized() sorts them before the mapping.
    const QRectF Band = v.Forward.mapRect(QRectF(v.RubberStart, v.RubberEnd).normalized());
    GUI_DrawTranslucentRect(&p, Band.toRect(), true);
  }
}
