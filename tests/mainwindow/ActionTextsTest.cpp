// The tool tips and status tips that the actions of the main window and of its windows
// show, read from the running program once every window of the View menu is open: the
// texts come from the command table, which the console's command list shows too.

#include "CommandFixture.h"

#include "commands/CommandTable.h"

namespace {

using namespace CommandTest;

// Compares the tips of live actions, and the descriptions printed by the console's help command,
// with fixed texts. Linked leads from an action name through the command table to the QAction tied
// to that record, so a wrong text and a missing link fail in different ways. The windows have to
// be open before the actions are looked up. The second test takes the other way to the same
// descriptions: it runs help and searches the printed lines by command name.
class ActionTextsTest : public CommandFixture {
protected:
  // The action that holds the command record of this action name.
  static QAction* Linked(const char* sName) {
    // Command ids run from 0 to ACTION_COUNT - 1 and serve both as the index of the record and as
    // the key of its action. The scan stops at the first record with the name, so a second record
    // of the same name would not be reached.
    for (int Id = 0; Id < ACTION_COUNT; ++Id) {
      // Wrapping both names compares their characters, with case; comparing bare character
      // pointers would compare addresses.
      if (QLatin1String(ACTION_GetDescRef(Id).ActionName) == QLatin1String(sName)) return ACTION_GetQAction(Id);
    }
    // No record has this name, for instance after an action was renamed in the table but not in
    // the test. The caller has to check for null before it reads a tip.
    return nullptr;
  }
};

// Tips are compared letter for letter, so a change of wording in the command table needs the same
// change here.
TEST_F(ActionTextsTest, WindowActionsShowTheirToolTipsAndStatusTips) {
  // Opens the windows first, so that the actions belonging to them can be looked up and not just
  // those of the main window.
  OpenViewWindows();
  const struct {
    // The action name in the command record, which Linked searches for; the QAction's own object
    // name is not consulted.
    const char* sAction;
    // Where an action has a shortcut, the tool tip ends with it in parentheses, as in "Goto PC
    // (Ctrl+P)". Changing such a shortcut therefore changes the expected text as well.
    const char* sToolTip;
    // The status tip carries no shortcut: actionTimelineZoomIn has "Zoom in (+)" as its tool tip
    // and "Zoom in" here.
    const char* sStatusTip;
  } aCases[] = {
      // Main window
      {"actionFileExit", "Close application (Alt+F4)", "Closes the application"},
      {"actionFileExportDasm", "Export program disassembly", "Export program disassembly"},
      {"actionToolsTraceSettings", "Open trace settings dialog (Ctrl+Alt+T)", "Opens the trace settings dialog"},
      {"actionTraceExportCSV", "Export instruction trace", "Exports instruction trace data to a CSV file"},
      {"actionWatchDialog", "Add expression via dialog (Ctrl+Alt+W)",
       "Asks for an expression and adds it to the watched data"},
      {"actionToolbarShowFile", "Show file toolbar", "Shows the file toolbar"},
      {"actionToolbarShowViews", "Show view toolbar", "Shows the view toolbar"},
      // Breakpoints toolbar
      {"actionBPSetDialog", "Open breakpoint dialog (Ctrl+Alt+B)", "Opens the breakpoint dialog for a new breakpoint"},
      {"actionBPSetDialogWP", "Open data breakpoint dialog (Ctrl+Alt+D)",
       "Opens the data breakpoint dialog for a new data breakpoint"},
      {"actionBPSetDialogTP", "Open tracepoint dialog (Ctrl+Alt+E)", "Opens the tracepoint dialog for a new tracepoint"},
      {"actionBPClearAllBP", "Clear all breakpoints", "Clears all breakpoints"},
      // Code Profile
      {"actionProfileExport", "Export", "Export code profile data"},
      {"actionProfileExportCSV", "Export as CSV", "Export code profile data as CSV"},
      {"actionProfileExclude", "Exclude items", "Exclude item(s) from code profile statistic"},
      {"actionProfileInclude", "Include items", "Include item(s) to code profile statistic"},
      {"actionCoverageExclude", "Exclude items", "Exclude item(s) from the code coverage statistic"},
      {"actionCoverageInclude", "Include items", "Include item(s) to the code coverage statistic"},
      {"actionCoverageExcludeNOPs", "Exclude nops", "Excludes all NOP instructions from the code coverage statistic"},
      {"actionCPReset", "Resets all code profile data (Ctrl+R)", "Resets all code profile data"},
      {"actionCPShowLoad", "Display load statistic", "Displays code load statistics"},
      {"actionCPShowCoverage", "Display coverage statistic", "Displays code coverage statistics"},
      {"actionCPGroupBySrcFile", "Group functions", "Group functions into source file nodes"},
      {"actionCPToggleFilters", "Toggle filters (Del)", "Sets or unsets the filters on the selected item"},
      {"actionCPRemoveAllFilters", "Clear all filters (Alt+Del)", "Clears all filters"},
      {"actionCPFileOpen", "Open document", "Opens the selected document within the source viewer"},
      {"actionCPShowFilters", "Show filters", "Shows the list of active filters"},
      {"actionCPShowInSource", "Show code profile in source", "Shows the code profile within the source viewer"},
      {"actionCPShowInDisassembly", "Show code profile in disassembly",
       "Shows the code profile within the disassembly window"},
      {"actionCPExcludeFromCov", "Exclude from coverage", "Exclude selected item from coverage"},
      {"actionCPExcludeFromLoad", "Exclude from load", "Exclude selected item from load"},
      {"actionCPSortWithFilter", "Sorting with filter", "Respect filters when sorting"},
      {"actionCPParentRelativeLoad", "Parent-relative load", "Show load relative to parent"},
      {"actionCPExport", "Export data", "Export code profile data"},
      // Timeline
      {"actionTimelineZoomIn", "Zoom in (+)", "Zoom in"},
      {"actionTimelineZoomOut", "Zoom out (-)", "Zoom out"},
      {"actionTimelineFitWidth", "Fit width (Ctrl+I)", "Fit Width"},
      {"actionTimelineFitSelection", "Fit selection (Ctrl+E)", "Fit Selection"},
      {"actionTimelineGotoFuncStart", "Goto function start (Ctrl+Left)", "Goto function start"},
      {"actionTimelineGotoFuncEnd", "Goto function end (Ctrl+Right)", "Goto function end"},
      {"actionTimelineGotoNextFunc", "Next function on level (Ctrl+End)", "Goto next function on level"},
      {"actionTimelineGotoPrevFunc", "Previous function on level (Ctrl+Home)", "Goto previous function on level"},
      {"actionTimelineGotoNextExec", "Next execution (Ctrl+Shift+Right)", "Goto next execution"},
      {"actionTimelineGotoPrevExec", "Previous execution (Ctrl+Shift+Left)", "Goto previous execution"},
      {"actionTimelineToggleTimeRef", "Toggle time reference (R)", "Toggle time reference point"},
      {"actionTimelineClearTimeRefs", "Clear all time references", "Clear time reference point"},
      {"actionTimelineGotoTimeRef", "Goto time reference", "Goto time reference point"},
      {"actionTimelineGotoCursor", "Goto cursor (Ctrl+C)", "Goto cursor"},
      // Disassembly
      {"actionAsmGotoPC", "Goto PC (Ctrl+P)", "Displays a code address in the disassembly window"},
      {"actionAsmGotoAddress", "Goto address (Ctrl+G)", "Displays a code address in the disassembly window"},
      {"actionAsmSetNextPC", "Set next instruction (Shift+F10)", "Sets the next instruction"},
      {"actionAsmRunToCursor", "Run to cursor (Ctrl+F10)", "Runs the program to the current cursor position"},
      {"actionAsmShowSource", "Show source", "Show Source Code in Disassembly"},
      {"actionAsmShowCodeProfile", "Show execution counts (Ctrl+E)", "Displays instruction execution counts"},
      {"actionAsmResetCodeProfile", "Reset instruction counters (Ctrl+R)", "Reset instruction counters"},
      {"actionAsmExport", "Export data", "Export disassembly data"},
      {"actionAsmShowLabels", "Show labels", "Show Labels in Disassembly"},
      {"actionAsmShowInstEncodings", "Show instruction encodings (Ctrl+I)", "Show Instruction Encodings in Disassembly"},
      // Instruction Trace
      {"actionITraceGotoLastInstr", "Show first instruction (Shift+Up)",
       "Scrolls to the first instruction of the function"},
      {"actionITraceGotoFirstInstr", "Show last instruction (Shift+Down)",
       "Scrolls to the last instruction of the function"},
      {"actionITraceCollapseAll", "Collapse all functions (Alt+-)", "Collapses all functions of the instruction trace"},
      {"actionITraceExpandAll", "Expand all functions (Alt++)", "Expands all functions of the instruction trace"},
      {"actionITraceToggleTimeRef", "Toggle time reference (R)", "Toggle time reference point"},
      {"actionITraceClearTimeRefs", "Clear all time references", "Clear all time reference points"},
      {"actionITraceGotoTimeRef", "Go to time reference", "Goto time reference point"},
      // Data Graph
      {"actionDataGraphRemove", "Remove expression (Del)", "Removes an expression from the data graph window"},
      {"actionDataGraphClearData", "Clear sampling data (Ctrl+R)", "Clears the data graph window's sampling data"},
      {"actionDataGraphAdd", "Add expression (Ctrl+G)", "Adds an expression to the data graph window"},
      {"actionDataGraphShowLegend", "Show legend", "Toggles the graph legend"},
      {"actionDataGraphUniformSampleSpacing", "Uniform sample spacing", "Uniform samples spacing"},
      {"actionDataGraphSetOffset", "Set time offset in ns", "Set time offset between data graph and timeline in ns"},
      {"actionDataGraphSetSync", "Enable/disable timeline snychronization", "Enable/disable timeline snychronization"},
      // Find Results
      {"actionFindResultsShow", "Show match (Enter)", "Shows the selected search result in the source code editor"},
      {"actionFindResultsShowNext", "Show next match (F3)", "Shows the next search result in the source code editor"},
      {"actionFindResultsShowPrev", "Show previous match (Shift+F3)",
       "Shows the previous search result in the source code editor"},
      // Watched Data, Global Data, Functions, Source Files
      {"actionEditRefreshRate", "Set refresh rate", "Sets the refresh rate of a symbol"},
      {"actionEditMemZone", "Set memory zone", "Sets the memory zone of a symbol"},
      {"actionWatchMoveUp", "Move item up (Ctrl+Up)", "Move item up"},
      {"actionWatchMoveDown", "Move item down (Ctrl+Down)", "Move item down"},
      {"actionSymRemove", "Remove symbol (Del)", "Removes the selected symbol"},
      {"actionSymAutoMode", "Set mode", "Local data window mode"},
      {"actionFuncSetBP", "Sets a breakpoint on a function (F9)", "Sets a breakpoint on a function"},
      {"actionFuncClearAllBP", "Clears all breakpoints within a function (F9)",
       "Clears all breakpoints within a function"},
      {"actionSrcFilesOpen", "Open source document (Enter)", "Opens a source document"},
  };
  for (const auto& c : aCases) {
    const QAction* p = Linked(c.sAction);
    // Has to stop the test, as the next lines read through the pointer. The rows after the
    // unlinked action are then not checked.
    ASSERT_NE(p, nullptr) << c.sAction << " is not linked";
    // This check and the next do not stop the loop, so one run reports each differing text, with
    // the action's name.
    EXPECT_EQ(p->toolTip(), QLatin1String(c.sToolTip)) << c.sAction;
    EXPECT_EQ(p->statusTip(), QLatin1String(c.sStatusTip)) << c.sAction;
  }

  // The console's own clear action shows the window framework's tips.
  const QAction* pClear = m_pMain->GetConsoleWindow()->findChild<QAction*>(QStringLiteral("actionWinClear"));
  ASSERT_NE(pClear, nullptr);
  // Only the presence of the tips is required here; their wording is left open.
  EXPECT_FALSE(pClear->statusTip().isEmpty());
  EXPECT_FALSE(pClear->toolTip().isEmpty());
}

// The console's command list describes the commands in the same words.
TEST_F(ActionTextsTest, CommandListShowsTheDescriptions) {
  // The output of help as a list of lines, in which each command is expected on a line of its own
  // together with its description.
  const QStringList aLines = Run(QStringLiteral("help"));
  // The descriptions equal the status tips of the test above, not the tool tips: File.Exit is
  // listed with "Closes the application", without the shortcut. Writing std::pair turns each
  // literal into a const char*, which gives the elements the one common type that the braced list
  // needs.
  for (const auto& [sCommand, sDescription] :
       {std::pair{"File.Exit", "Closes the application"}, std::pair{"File.ExportDisassembly", "Export program disassembly"},
        std::pair{"Profile.Exclude", "Exclude item(s) from code profile statistic"},
        std::pair{"Coverage.Include", "Include item(s) to the code coverage statistic"},
        std::pair{"Edit.MemZone", "Sets the memory zone of a symbol"},
        std::pair{"Edit.RefreshRate", "Sets the refresh rate of a symbol"}}) {
    // The blank after the name makes it match as a whole word: a line for a longer command that
    // merely begins with "File.Exit" is not taken. The lambda copies the name into a capture of
    // its own because a structured binding cannot be captured directly before C++20.
    const auto it = std::find_if(aLines.cbegin(), aLines.cend(),
                                 [sCommand = sCommand](const QString& s) { return s.startsWith(QLatin1String(sCommand) + ' '); });
    // Stops before the end iterator would be dereferenced below; the message names the command
    // that help did not list.
    ASSERT_NE(it, aLines.cend()) << sCommand;
    // Only the start and the end of the line are fixed, so whatever help prints between name and
    // description may change freely. Text or blanks after the description would fail.
    EXPECT_TRUE(it->endsWith(QLatin1String(sDescription))) << it->toStdString();
  }
}

}  // namespace
