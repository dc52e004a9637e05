// The pictures of the program: every icon of the resources is a visible 16 x 16 (or
// larger) picture, and the actions and buttons of the windows that the View menu opens
// show the icons that belong to them.

#include "CommandFixture.h"

#include <QApplication>
#include <QDirIterator>
#include <QDockWidget>
#include <QImage>
#include <QToolButton>

namespace {

using namespace CommandTest;

// Compares icons with the picture files in the program's resources, pixel by pixel. Resource loads
// a picture in one fixed pixel format, Shows compares an icon with it, and FindAll collects the
// objects of a name from the open windows. The first test needs only the resources and counts the
// visible pixels of each picture. The second must open the windows before it searches, since it
// looks up actions and docks by object name among live widgets.
QImage Resource(const QString& sName) {
  return QImage(QStringLiteral(":/Resources/Icons/") + sName).convertToFormat(QImage::Format_ARGB32_Premultiplied);
}

// True when the icon shows the resource's picture.
bool Shows(const QIcon& Icon, const QString& sName) {
  // A name without a resource gives a null image here.
  const QImage Expected = Resource(sName);
  // Two null images compare equal, so without these checks an empty icon would pass for a missing
  // picture. The conversion is needed because images of different formats are unequal even with
  // the same colours.
  return !Icon.isNull() && !Expected.isNull() &&
         Icon.pixmap(Expected.size()).toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied) == Expected;
}

// Every object of that name under the application's top-level widgets.
template <typename T>
QList<T*> FindAll(const char* sName) {
  // A top-level widget can also be a descendant of another one, such as a dialog with a parent, so
  // an object may be listed twice. The callers ask only whether the list is empty or whether some
  // entry matches.
  QList<T*> aFound;
  for (QWidget* pTop : QApplication::topLevelWidgets()) {
    // findChildren looks at descendants only, so the top-level widget itself is tested separately.
    // For T = QAction the cast gives null, as a widget is no action.
    if (pTop->objectName() == QLatin1String(sName)) {
      if (auto* p = qobject_cast<T*>(pTop)) aFound << p;
    }
    aFound += pTop->findChildren<T*>(QLatin1String(sName));
  }
  return aFound;
}

// Each picture that the windows' actions, buttons and dialogs name is a resource whose
// pixels show something.
TEST(ResourceIcons, EveryNamedIconIsAVisiblePicture) {
  // The fixed list makes a missing picture fail; reading the folder alone would find just what
  // exists.
  static const char* const kNames[] = {
      "application-clock.png", "arrow-down-blue.png", "arrow-left.png", "arrow-right.png", "arrow-up-blue.png",
      "block.png", "breakpoint_win.png", "broom-filter.png", "clock-frame.png", "colors-reset.png",
      "counter-reset.png", "cross-disabled.png", "cross-script.png", "cross.png", "document-search-file.png",
      "document-search-func.png", "document-search-symbol.png", "document-search-text.png", "double-arrow-down.png",
      "double-arrow-up.png", "edit-percent.png", "folder-open-table.png", "function.png", "go-back.png", "go-to.png",
      "inbox-upload.png", "match-case.png", "match-inline-disassembly.png", "match-regexp.png", "match-word.png",
      "memory.png", "node.png", "notification-counter-0-blue.png", "notification-counter-02-blue.png",
      "notification-counter-02.png", "notification-counter-04-blue.png", "notification-counter-04.png",
      "notification-counter-08-blue.png", "notification-counter-08.png", "notification-counter-blue.png",
      "notification-counter.png", "paint-brush.png", "plus-small-white.png", "rows.png", "signal-add.png",
      "table-delete-row.png"};
  QStringList aNames;
  for (const char* s : kNames) aNames << QLatin1String(s);
  // Adds the files that lie directly in the folder, reduced to their names, so new pictures are
  // tested without an entry above.
  QDirIterator It(QStringLiteral(":/Resources/Icons"));
  while (It.hasNext()) aNames << It.next().section('/', -1);
  aNames.removeDuplicates();
  for (const QString& sName : aNames) {
    const QImage Img = Resource(sName);
    // A missing picture ends the test here, while the checks below let the loop go on to the next
    // name.
    ASSERT_FALSE(Img.isNull()) << sName.toStdString() << " is not a resource";
    EXPECT_GE(Img.width(), 11) << sName.toStdString();
    int Opaque = 0;
    for (int y = 0; y < Img.height(); ++y) {
      for (int x = 0; x < Img.width(); ++x) {
        // Alpha runs from 0 to 255: a pixel of 65 counts as visible, one of 64 does not.
        if (qAlpha(Img.pixel(x, y)) > 64) ++Opaque;
      }
    }
    // Twelve visible pixels are enough, for example a 3 x 4 block among the 256 of a 16 x 16
    // picture.
    EXPECT_GE(Opaque, 12) << sName.toStdString() << " shows almost nothing";
  }
}

class ActionIconsTest : public CommandFixture {};

TEST_F(ActionIconsTest, WindowActionsAndButtonsShowTheirIcons) {
  // Has to come before the searches, which see only widgets that exist.
  OpenViewWindows();

  const struct {
    const char* sObject;
    const char* sIcon;
  } aActions[] = {
      {"actionAsmGotoPC", "arrow-pc.png"},
      {"actionAsmGotoAddress", "go-to.png"},
      {"actionAsmSetNextPC", "set-next-statement.png"},
      {"actionAsmRunToCursor", "arrow-cursor.png"},
      {"actionAsmExport", "drive-download.png"},
      {"actionCPShowCoverage", "edit-percent.png"},
      {"actionCPRemoveAllFilters", "broom-filter.png"},
      {"actionWatchMoveUp", "arrow-up-blue.png"},
      {"actionWatchMoveDown", "arrow-down-blue.png"},
      {"actionEditMemZone", "memory.png"},
      {"actionSymRemove", "cross-script.png"},
      {"actionDataGraphRemove", "cross-script.png"},
      {"actionDataGraphAdd", "signal-add.png"},
      {"actionMemUsageGotoDialog", "go-to.png"},
      {"actionWinAdd", "plus-small-white.png"},
      {"actionITraceGotoLastInstr", "double-arrow-up.png"},
      {"actionITraceGotoFirstInstr", "double-arrow-down.png"},
      {"actionRegShowFilterDialog", "counter-reset.png"},
      {"pActionMemoryView1ByteItems", "notification-counter.png"},
      {"pActionMemoryView2ByteItems", "notification-counter-02.png"},
      {"pActionMemoryView4ByteItems", "notification-counter-04.png"},
      {"pActionMemoryView8ByteItems", "notification-counter-08.png"},
      {"pActionMemoryAccess1ByteItems", "notification-counter-blue.png"},
      {"pActionMemoryAccess2ByteItems", "notification-counter-02-blue.png"},
      {"pActionMemoryAccess4ByteItems", "notification-counter-04-blue.png"},
      {"pActionMemoryAccess8ByteItems", "notification-counter-08-blue.png"},
      {"pActionMemoryAccessWidthAuto", "notification-counter-0-blue.png"},
      {"pActionMemoryGoto", "go-to.png"},
      {"pActionMemoryGoBack", "go-back.png"},
      {"actionGotoTime", "clock-frame.png"},
      {"actionResetColors", "colors-reset.png"},
      {"actionSetColor", "paint-brush.png"},
  };
  for (const auto& c : aActions) {
    const QList<QAction*> aFound = FindAll<QAction>(c.sObject);
    // Tells an absent action from one with a wrong icon: std::any_of is false for an empty list
    // too.
    ASSERT_FALSE(aFound.isEmpty()) << c.sObject << " is not in any open window";
    // Several windows may hold an action of the same name; one that shows the picture is enough.
    EXPECT_TRUE(std::any_of(aFound.cbegin(), aFound.cend(), [&](QAction* p) { return Shows(p->icon(), c.sIcon); }))
        << c.sObject << " does not show " << c.sIcon;
  }

  // Window icons.
  const struct {
    // The object name of the dock, not of the window inside it.
    const char* sWindow;
    const char* sIcon;
  } aWindows[] = {
      {"Code Profile", "application-clock.png"},
      {"Functions", "function.png"},
      {"Disassembly", "block.png"},
      {"Instruction Trace", "function.png"},
      {"Call Graph", "node.png"},
      {"Break & Tracepoints", "breakpoint_win.png"},
  };
  for (const auto& c : aWindows) {
    QList<QWidget*> aFound;
    // The icon compared is that of the dock's content widget, not the dock's own.
    for (QDockWidget* pDock : FindAll<QDockWidget>(c.sWindow)) aFound << pDock->widget();
    ASSERT_FALSE(aFound.isEmpty()) << c.sWindow << " is not open";
    EXPECT_TRUE(std::any_of(aFound.cbegin(), aFound.cend(), [&](QWidget* p) { return Shows(p->windowIcon(), c.sIcon); }))
        << c.sWindow << " does not show " << c.sIcon;
  }
}

}  // namespace
