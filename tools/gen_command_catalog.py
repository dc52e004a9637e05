#!/usr/bin/env python3
"""Generates commands/CommandCatalog.cpp, the table of the 405 action records.

Usage: gen_command_catalog.py CATALOGUE.md > commands/CommandCatalog.cpp

The input is the catalogue text in Markdown: a bullet list of exact command
descriptions ("- `Group.Name`: "text""), then one table per command group
(ID | Prototype | Labels | Key | Flags | Script | Action name) and one table of
the user-interface actions (ID | Action name | Key | Flags | Labels).
Texts the catalogue does not give (most descriptions and every tool tip) are
derived from the names below; the fixed ones are listed in FIXED_TEXTS.
"""
import re
import sys

SYSVAR_OF = {
    "Target.SetAccessWidth": 0,
    "Project.SetBPType": 3,
    "Debug.SetConnectMode": 4,
    "Project.SetMemZoneRunning": 5,
    "Debug.SetResetMode": 8,
    "Project.SetZYM": 9,
}
SYSVAR_NONE = 88

# (description, tool tip) fixed by other parts of the system, above all the windows whose
# actions show these texts as status tips and tool tips; None keeps the derived one.
FIXED_TEXTS = {
    "Debug.StepOver": ("Steps over the current subroutine", "Step over current subroutine"),
    "actionConsoleHelp": ("Prints the command list to the console window", "Show command help"),
    "actionConsoleShowSidebar": ("Show Sidebar", "Show timestamps"),
    # Main window
    "File.Exit": ("Closes the application", "Close application"),
    "File.ExportDisassembly": ("Export program disassembly", "Export program disassembly"),
    "Tools.TraceSettings": ("Opens the trace settings dialog", "Open trace settings dialog"),
    "Trace.ExportCSV": (None, "Export instruction trace"),
    "actionWatchDialog": ("Asks for an expression and adds it to the watched data", "Add expression via dialog"),
    "actionToolbarShowFile": (None, "Show file toolbar"),
    "actionToolbarShowDebug": (None, "Show debug toolbar"),
    "actionToolbarShowViews": ("Shows the view toolbar", "Show view toolbar"),
    "actionToolbarShowBreakpoints": (None, "Show breakpoints toolbar"),
    # Breakpoints toolbar
    "actionBPSetDialog": ("Opens the breakpoint dialog for a new breakpoint", "Open breakpoint dialog"),
    "actionBPSetDialogWP": ("Opens the data breakpoint dialog for a new data breakpoint", "Open data breakpoint dialog"),
    "actionBPSetDialogTP": ("Opens the tracepoint dialog for a new tracepoint", "Open tracepoint dialog"),
    # Terminal
    "Project.SetSemihosting": ("Enables or disables semihosting IO", "Set semihosting"),
    "Project.ConfigSemihosting": ("Configures semihosting IO", "Configure semihosting"),
    "actionTerminalEnableSWO": ("Enables or disables serial wire IO", "Switch SWO data capture"),
    "actionTerminalEnableZYM": ("Enables or disables ZYM", "Switch ZYM data capture"),
    "actionTerminalClearOnReset": ("Indicates if the terminal is to be cleared on program reset", "Clear on reset"),
    "actionTerminalZeroTermInput": ("Indicates if terminal input is to be zero-terminated", "Zero-terminate input"),
    "actionTerminalEchoInput": ("Indicates if terminal input is to be echoed to the terminal", "Echo input"),
    # Code Profile
    "Profile.Export": ("Export code profile data", "Export"),
    "Profile.ExportCSV": ("Export code profile data as CSV", "Export as CSV"),
    "Profile.Exclude": ("Exclude item(s) from code profile statistic", "Exclude items"),
    "Profile.Include": ("Include item(s) to code profile statistic", "Include items"),
    "Coverage.Exclude": ("Exclude item(s) from the code coverage statistic", "Exclude items"),
    "Coverage.Include": ("Include item(s) to the code coverage statistic", "Include items"),
    "Coverage.ExcludeNOPs": ("Excludes all NOP instructions from the code coverage statistic", "Exclude nops"),
    "actionCPReset": ("Resets all code profile data", "Resets all code profile data"),
    "actionCPShowLoad": ("Displays code load statistics", "Display load statistic"),
    "actionCPShowCoverage": ("Displays code coverage statistics", "Display coverage statistic"),
    "actionCPGroupBySrcFile": ("Group functions into source file nodes", "Group functions"),
    "actionCPToggleFilters": ("Sets or unsets the filters on the selected item", "Toggle filters"),
    "actionCPRemoveAllFilters": ("Clears all filters", "Clear all filters"),
    "actionCPFileOpen": ("Opens the selected document within the source viewer", "Open document"),
    "actionCPShowFilters": ("Shows the list of active filters", "Show filters"),
    "actionCPShowInSource": ("Shows the code profile within the source viewer", "Show code profile in source"),
    "actionCPShowInDisassembly": ("Shows the code profile within the disassembly window",
                                  "Show code profile in disassembly"),
    "actionCPExcludeFromCov": ("Exclude selected item from coverage", "Exclude from coverage"),
    "actionCPExcludeFromLoad": ("Exclude selected item from load", "Exclude from load"),
    "actionCPSortWithFilter": ("Respect filters when sorting", "Sorting with filter"),
    "actionCPParentRelativeLoad": ("Show load relative to parent", "Parent-relative load"),
    "actionCPExport": ("Export code profile data", "Export data"),
    # Timeline
    "actionTimelineZoomIn": ("Zoom in", "Zoom in"),
    "actionTimelineZoomOut": ("Zoom out", "Zoom out"),
    "actionTimelineFitWidth": ("Fit Width", "Fit width"),
    "actionTimelineFitSelection": ("Fit Selection", "Fit selection"),
    "actionTimelineGotoFuncStart": ("Goto function start", "Goto function start"),
    "actionTimelineGotoFuncEnd": ("Goto function end", "Goto function end"),
    "actionTimelineGotoNextFunc": ("Goto next function on level", "Next function on level"),
    "actionTimelineGotoPrevFunc": ("Goto previous function on level", "Previous function on level"),
    "actionTimelineGotoNextExec": ("Goto next execution", "Next execution"),
    "actionTimelineGotoPrevExec": ("Goto previous execution", "Previous execution"),
    "actionTimelineToggleTimeRef": ("Toggle time reference point", "Toggle time reference"),
    "actionTimelineClearTimeRefs": ("Clear time reference point", "Clear all time references"),
    "actionTimelineGotoTimeRef": ("Goto time reference point", "Goto time reference"),
    "actionTimelineGotoCursor": ("Goto cursor", "Goto cursor"),
    # Disassembly
    "actionAsmGotoPC": ("Displays a code address in the disassembly window", "Goto PC"),
    "actionAsmGotoAddress": ("Displays a code address in the disassembly window", "Goto address"),
    "actionAsmSetNextPC": ("Sets the next instruction", "Set next instruction"),
    "actionAsmRunToCursor": ("Runs the program to the current cursor position", "Run to cursor"),
    "actionAsmShowSource": ("Show Source Code in Disassembly", "Show source"),
    "actionAsmShowCodeProfile": ("Displays instruction execution counts", "Show execution counts"),
    "actionAsmResetCodeProfile": ("Reset instruction counters", "Reset instruction counters"),
    "actionAsmExport": ("Export disassembly data", "Export data"),
    "actionAsmShowLabels": ("Show Labels in Disassembly", "Show labels"),
    "actionAsmShowInstEncodings": ("Show Instruction Encodings in Disassembly", "Show instruction encodings"),
    # Instruction Trace
    "actionITraceGotoLastInstr": ("Scrolls to the first instruction of the function", "Show first instruction"),
    "actionITraceGotoFirstInstr": ("Scrolls to the last instruction of the function", "Show last instruction"),
    "actionITraceCollapseAll": ("Collapses all functions of the instruction trace", "Collapse all functions"),
    "actionITraceExpandAll": ("Expands all functions of the instruction trace", "Expand all functions"),
    "actionITraceShowInstEnc": (None, "Show instruction encodings"),
    "actionITraceToggleTimeRef": ("Toggle time reference point", "Toggle time reference"),
    "actionITraceClearTimeRefs": ("Clear all time reference points", "Clear all time references"),
    "actionITraceGotoTimeRef": ("Goto time reference point", "Go to time reference"),
    # Data Graph
    "actionDataGraphRemove": ("Removes an expression from the data graph window", "Remove expression"),
    "actionDataGraphClearData": ("Clears the data graph window's sampling data", "Clear sampling data"),
    "DataGraph.Add": ("Adds an expression to the data graph window", "Add expression"),
    "actionDataGraphShowLegend": ("Toggles the graph legend", "Show legend"),
    "actionDataGraphUniformSampleSpacing": ("Uniform samples spacing", "Uniform sample spacing"),
    "DataGraph.SetOffset": ("Set time offset between data graph and timeline in ns", "Set time offset in ns"),
    "DataGraph.SetSynchronization": ("Enable/disable timeline snychronization",
                                     "Enable/disable timeline snychronization"),
    # Find Results
    "actionFindResultsShow": ("Shows the selected search result in the source code editor", "Show match"),
    "actionFindResultsShowNext": ("Shows the next search result in the source code editor", "Show next match"),
    "actionFindResultsShowPrev": ("Shows the previous search result in the source code editor",
                                  "Show previous match"),
    # Watched Data, Global Data, Functions, Source Files
    "Edit.RefreshRate": ("Sets the refresh rate of a symbol", "Set refresh rate"),
    "Edit.MemZone": ("Sets the memory zone of a symbol", "Set memory zone"),
    "actionWatchMoveUp": ("Move item up", "Move item up"),
    "actionWatchMoveDown": ("Move item down", "Move item down"),
    "actionSymRemove": ("Removes the selected symbol", "Remove symbol"),
    "actionSymAutoMode": ("Local data window mode", "Set mode"),
    "actionSymShowMemberFuncs": (None, "Hide C++ class member functions"),
    "actionFuncSetBP": ("Sets a breakpoint on a function", "Sets a breakpoint on a function"),
    "actionFuncClearAllBP": ("Clears all breakpoints within a function", "Clears all breakpoints within a function"),
    "actionSrcFilesOpen": ("Opens a source document", "Open source document"),
    "actionSrcFilesSelectInExplorer": ("Select a source document in an external file explorer",
                                       "Select in file explorer"),
}

# Hand-written texts where the derived ones read badly: name -> (description, tool tip).
TEXTS = {
    "File.NewProject": ("Creates a new project", "New project"),
    "File.NewProjectWizard": ("Creates a new project with the project wizard", "New project wizard"),
    "File.OpenProjectInEditor": ("Opens the project file in the text editor", "Edit project file"),
    "File.Close": ("Closes a document", "Close document"),
    "File.CloseAll": ("Closes all documents", "Close all documents"),
    "File.CloseAllButThis": ("Closes all documents but the active one", "Close all other documents"),
    "File.CloseAllUnedited": ("Closes all documents without unsaved changes", "Close unedited documents"),
    "File.SelectInExplorer": ("Shows a file in the system file browser", "Show in file browser"),
    "File.Save": ("Saves a document", "Save document"),
    "File.SaveProjectAs": ("Saves the project under a new file name", "Save project as"),
    "File.SaveAll": ("Saves all modified documents", "Save all"),
    "Edit.Copy": ("Copies a text to the clipboard", "Copy"),
    "Edit.Preference": ("Changes the value of a preference", "Edit preference"),
    "Edit.SysVar": ("Changes the value of a system variable", "Edit system variable"),
    "Edit.Color": ("Changes a user interface colour", "Edit colour"),
    "Edit.Font": ("Changes a user interface font", "Edit font"),
    "Edit.DisplayFormat": ("Changes the display format of a symbol", "Edit display format"),
    "Find.Function": ("Locates a function", "Find function"),
    "Find.GlobalData": ("Locates a global variable", "Find global data"),
    "Tools.TriloSettings": ("Opens the probe settings dialog", "Probe settings"),
    "Tools.SemihostingSettings": ("Opens the semihosting settings dialog", "Semihosting settings"),
    "Tools.Preferences": ("Opens the preferences dialog", "Preferences"),
    "Tools.SysVars": ("Opens the system variables dialog", "System variables"),
    "Debug.Start": ("Starts the debug session", "Start debug session"),
    "Debug.Stop": ("Stops the debug session", "Stop debug session"),
    "Debug.Connect": ("Connects to the target", "Connect"),
    "Debug.Disconnect": ("Disconnects from the target", "Disconnect"),
    "Debug.Continue": ("Resumes program execution", "Continue"),
    "Debug.Halt": ("Halts program execution", "Halt"),
    "Debug.Reset": ("Resets the program", "Reset"),
    "Debug.StepInto": ("Steps into the current subroutine", "Step into"),
    "Debug.StepOut": ("Steps out of the current subroutine", "Step out"),
    "Debug.SetNextPC": ("Sets the program counter to an instruction address", "Set next PC"),
    "Debug.SetNextStatement": ("Sets the program counter to a source line", "Set next statement"),
    "Debug.SetResetMode": ("Sets the reset mode of the debug session", "Set reset mode"),
    "Debug.SetConnectMode": ("Sets the connect mode of the debug session", "Set connect mode"),
    "Debug.LoadSnapshot": ("Loads a debug snapshot file", "Load snapshot"),
    "Debug.SaveSnapshot": ("Saves a debug snapshot file", "Save snapshot"),
    "Help.About": ("Shows information about the application", "About"),
    "Help.UserGuide": ("Opens the user guide", "User guide"),
    "Help.Commands": ("Lists the available commands in the console", "Command list"),
    "Util.LogHex": ("Prints a message and a hexadecimal value to the console window", "Log hexadecimal value"),
    "Script.Exec": ("Executes a script function", "Execute script function"),
    "Script.DefineConst": ("Defines a named script constant", "Define constant"),
    "Window.Show": ("Shows a window", "Show window"),
    "Window.Close": ("Closes a window", "Close window"),
    "Window.CloseAll": ("Closes all windows", "Close all windows"),
    "Window.SetDisplayFormat": ("Sets the display format of a window", "Set display format"),
    "Window.Add": ("Adds a symbol to a window", "Add to window"),
    "Window.Insert": ("Inserts a symbol into a window", "Insert into window"),
    "Window.Remove": ("Removes a symbol from a window", "Remove from window"),
    "Window.Clear": ("Clears the contents of a window", "Clear window"),
    "Window.ExpandAll": ("Expands all items of a window", "Expand all"),
    "Window.CollapseAll": ("Collapses all items of a window", "Collapse all"),
    "Window.ShowFullScreen": ("Switches full-screen mode on or off", "Full screen"),
    "Toolbar.Show": ("Shows a toolbar", "Show toolbar"),
    "Toolbar.Close": ("Hides a toolbar", "Hide toolbar"),
    "Project.SetDevice": ("Selects the target device", "Set device"),
    "Project.SetHostIF": ("Selects the host interface of the probe", "Set host interface"),
    "Project.SetTargetIF": ("Selects the target interface", "Set target interface"),
    "Project.SetSWO": ("Switches Serial Wire Output (SWO) on or off", "Set SWO"),
    "Project.SetZYM": ("Switches the ZYM terminal channel on or off", "Set ZYM"),
    "Project.AddZYMSearchRange": ("Adds a memory range in which the ZYM control block is searched", "Add ZYM search range"),
    "Project.AddRootPath": ("Sets the root directory of the source files", "Add root path"),
    "Project.AddSearchPath": ("Adds a directory to the source file search paths", "Add search path"),
    "Project.AddFileAlias": ("Maps a source file path to another path", "Add file alias"),
    "Project.AddPathSubstitute": ("Substitutes a part of source file paths", "Add path substitute"),
    "Project.SetTraceSource": ("Selects the instruction trace source", "Set trace source"),
    "Project.SetTracePortWidth": ("Sets the width of the trace port", "Set trace port width"),
    "Project.SetTraceFile": ("Sets the file that stores trace data", "Set trace file"),
    "Project.SetConsoleLogFile": ("Sets the file that receives the console output", "Set console log file"),
    "Project.SetTerminalLogFile": ("Sets the file that receives the terminal output", "Set terminal log file"),
    "Show.Definition": ("Displays the definition of a symbol", "Show definition"),
    "Show.Declaration": ("Displays the declaration of a symbol", "Show declaration"),
    "Show.CallGraph": ("Displays a function in the call graph", "Show call graph"),
    "Show.Memory": ("Displays a memory address in the memory window", "Show memory"),
    "Show.Line": ("Displays a line of the active document", "Show line"),
    "Show.PC": ("Displays the instruction at the program counter", "Show PC"),
    "Show.PCLine": ("Displays the source line at the program counter", "Show PC line"),
    "Show.PrevResult": ("Displays the previous item matching the search pattern", "Previous result"),
    "Trace.SetPoint": ("Sets a tracepoint", "Set tracepoint"),
    "Trace.ClearPoint": ("Clears a tracepoint", "Clear tracepoint"),
    "Trace.EnablePoint": ("Enables a tracepoint", "Enable tracepoint"),
    "Trace.DisablePoint": ("Disables a tracepoint", "Disable tracepoint"),
    "Trace.ClearAllPoints": ("Clears all tracepoints", "Clear all tracepoints"),
    "Break.SetOnSrc": ("Sets a breakpoint on a source line", "Set breakpoint"),
    "Break.ClearOnSrc": ("Clears the breakpoint on a source line", "Clear breakpoint"),
    "Break.EnableOnSrc": ("Enables the breakpoint on a source line", "Enable breakpoint"),
    "Break.DisableOnSrc": ("Disables the breakpoint on a source line", "Disable breakpoint"),
    "Break.SetOnData": ("Sets a data breakpoint on an address", "Set data breakpoint"),
    "Break.ClearOnData": ("Clears a data breakpoint on an address", "Clear data breakpoint"),
    "Break.EnableOnData": ("Enables a data breakpoint on an address", "Enable data breakpoint"),
    "Break.DisableOnData": ("Disables a data breakpoint on an address", "Disable data breakpoint"),
    "Break.SetOnSymbol": ("Sets a data breakpoint on a symbol", "Set data breakpoint on symbol"),
    "Break.ClearOnSymbol": ("Clears a data breakpoint on a symbol", "Clear data breakpoint on symbol"),
    "Break.EnableOnSymbol": ("Enables a data breakpoint on a symbol", "Enable data breakpoint on symbol"),
    "Break.DisableOnSymbol": ("Disables a data breakpoint on a symbol", "Disable data breakpoint on symbol"),
    "Break.Set": ("Sets a breakpoint on an instruction address", "Set breakpoint on address"),
    "Break.SetEx": ("Sets a breakpoint of a given type on an instruction address", "Set breakpoint on address"),
    "Break.Clear": ("Clears the breakpoint on an instruction address", "Clear breakpoint on address"),
    "Break.Enable": ("Enables the breakpoint on an instruction address", "Enable breakpoint on address"),
    "Break.Disable": ("Disables the breakpoint on an instruction address", "Disable breakpoint on address"),
    "Break.ClearAll": ("Clears all breakpoints", "Clear all breakpoints"),
    "Break.ClearAllOnData": ("Clears all data breakpoints", "Clear all data breakpoints"),
    "Break.Edit": ("Edits the properties of a breakpoint", "Edit breakpoint"),
    "Break.EditOnData": ("Edits the properties of a data breakpoint on an address", "Edit data breakpoint"),
    "Break.EditOnSymbol": ("Edits the properties of a data breakpoint on a symbol", "Edit data breakpoint on symbol"),
    "Break.SetType": ("Sets the implementation type of a breakpoint", "Set breakpoint type"),
    "Break.SetCmdOnAddr": ("Assigns a script function to the breakpoint on an address", "Set breakpoint command"),
    "Target.SetReg": ("Writes a target register", "Write register"),
    "Target.GetReg": ("Reads a target register", "Read register"),
    "Target.WriteU64": ("Writes a 64-bit value to target memory", "Write U64"),
    "Target.WriteU32": ("Writes a 32-bit value to target memory", "Write U32"),
    "Target.WriteU16": ("Writes a 16-bit value to target memory", "Write U16"),
    "Target.WriteU8": ("Writes an 8-bit value to target memory", "Write U8"),
    "Target.ReadU64": ("Reads a 64-bit value from target memory", "Read U64"),
    "Target.ReadU32": ("Reads a 32-bit value from target memory", "Read U32"),
    "Target.ReadU16": ("Reads a 16-bit value from target memory", "Read U16"),
    "Target.ReadU8": ("Reads an 8-bit value from target memory", "Read U8"),
    "Target.ReadMemory": ("Reads a block of target memory", "Read memory"),
    "Target.FillMemory": ("Fills a block of target memory with a value", "Fill memory"),
    "Target.SetAccessWidth": ("Sets the access width of target memory accesses", "Set access width"),
    "Target.SetEndianess": ("Sets the byte order of the target", "Set endianess"),
    "Target.LoadMemoryMap": ("Loads a memory map file", "Load memory map"),
    "Target.AddMemorySegment": ("Adds a segment to the memory map", "Add memory segment"),
    "Exec.Download": ("Downloads a file with Trilo's firmware download routine", "Execute download"),
    "Watch.Quick": ("Shows an expression in the quick watch dialog", "Quick watch"),
    "Watch.Add": ("Adds an expression to the watched data", "Add watch"),
    "Watch.Insert": ("Inserts an expression into the watched data", "Insert watch"),
    "Watch.Remove": ("Removes an expression from the watched data", "Remove watch"),
    "Source.OpenIncludeFile": ("Opens an included source file", "Open include file"),
    "PowerGraph.SetSynchronization": ("Enable/disable timeline snychronization", "Power graph synchronization"),
    "Find.Text": (None, "Find text"),
    "Find.TextInFiles": (None, "Find in files"),
    "Find.SourceFile": (None, "Find source file"),
    "Show.Data": (None, "Show data"),
    "Show.MemoryMap": (None, "Show in memory map"),
    "Show.Source": (None, "Show source"),
    "Show.Disassembly": (None, "Show disassembly"),
    "Show.InstTrace": (None, "Show in instruction trace"),
    "Show.NextResult": (None, "Next result"),
    "Snapshot.SaveReg": (None, "Save register to snapshot"),
    "Snapshot.SaveU32": (None, "Save U32 to snapshot"),
    "Snapshot.LoadReg": (None, "Load register from snapshot"),
    "Snapshot.LoadU32": (None, "Load U32 from snapshot"),
    "Snapshot.ReadReg": (None, "Read register from snapshot"),
    "Snapshot.ReadU32": (None, "Read U32 from snapshot"),
    "Register.Addr": (None, "Register address"),
    "Exec.Connect": (None, "Execute connect"),
    "Exec.Reset": (None, "Execute reset"),
    "Exec.Command": (None, "Execute Trilo command"),
    "Elf.GetBaseAddr": (None, "Program base address"),
    "Elf.GetEntryPointPC": (None, "Program entry point"),
    "Elf.GetEntryFuncPC": (None, "Entry function address"),
    "Elf.GetExprValue": (None, "Expression value"),
    "Elf.GetEndianess": (None, "Program endianess"),
    "Break.SetOnSrcEx": (None, "Set breakpoint of type"),
    "Break.OnChange": (None, "Break on change"),
    "Target.PowerOn": (None, "Target power"),
    "Project.SetCoralin": (None, "Set core plugin"),
    "Project.ConfigSWO": (None, "Configure SWO"),
    "Project.SetTIFSpeed": (None, "Set interface speed"),
    "Project.SetJTAGConfig": (None, "Set JTAG scan chain"),
    "Project.SetMemZoneRunning": (None, "Set memory zone while running"),
    "Debug.IsHalted": (None, "Is halted"),
    "Debug.ReadIntoInstCache": (None, "Read into instruction cache"),
    "PowerGraph.SetOffset": (None, "Power graph time offset"),
}

# Object-name prefixes of the user-interface actions and the window they belong to.
ACTION_PREFIXES = [
    ("FileExport", "", "Export"), ("Debug", "", ""), ("WindowShow", "window", "Show"),
    ("WindowNew", "window", "New"), ("Window", "", ""), ("ToolbarShow", "toolbar", "Show"),
    ("Terminal", "in the terminal", ""), ("Watch", "of the watched data", ""),
    ("SrcFiles", "in the source files window", ""), ("Src", "in the source window", ""),
    ("Asm", "in the disassembly window", ""), ("CallGraph", "in the call graph", ""),
    ("ITrace", "in the instruction trace", ""), ("DataGraph", "of the data graph", ""),
    ("PowerGraph", "of the power graph", ""), ("CP", "in the code profile", ""),
    ("Console", "", ""), ("Callstack", "in the call stack", ""), ("BP", "", ""),
    ("FindResults", "in the find results", ""), ("Sym", "in the symbol window", ""),
    ("Func", "in the functions window", ""), ("Timeline", "in the timeline", ""),
    ("MemUsage", "in the memory usage window", ""), ("Win", "", ""),
]

WORDS = {
    "BP": "breakpoint", "WP": "data breakpoint", "TP": "tracepoint", "VC": "vector catch",
    "PC": "PC", "SH": "semihosting", "SWO": "SWO", "ZYM": "ZYM", "Src": "source",
    "Stmnt": "statement", "Inst": "instruction", "Instr": "instruction", "Enc": "encodings",
    "Obsv": "observation", "Curr": "current", "Param": "parameter", "Exec": "execution",
    "Func": "function", "Funcs": "functions", "Mem": "memory", "Sym": "symbol",
    "Cov": "coverage", "Ref": "reference", "Refs": "references", "Curr": "current",
    "Trilo": "Trilo", "OS": "RTOS", "Ctrl": "control", "Dasm": "disassembly",
    "Prev": "previous", "Goto": "go to", "Impl": "implementation",
}

ACTION_TEXTS = {
    "actionDebugDownloadReset": ("Sets the connect mode to download and reset", "Download & Reset Program"),
    "actionDebugAttach": ("Sets the connect mode to attach", "Attach to Running Program"),
    "actionDebugAttachHalt": ("Sets the connect mode to attach and halt", "Attach & Halt Program"),
    "actionDebugResetBreakAtSymbol": ("Sets the reset mode to reset and break at symbol", "Reset & Break at Symbol"),
    "actionDebugResetHalt": ("Sets the reset mode to reset and halt", "Reset & Halt"),
    "actionDebugResetRun": ("Sets the reset mode to reset and run", "Reset & Run"),
    "actionWindowDock": ("Docks the active window", "Dock window"),
    "actionWindowUndock": ("Undocks the active window", "Undock window"),
    "actionWinAdd": ("Adds an item to the window", "Add item"),
    "actionWinClear": ("Clears the contents of the window", "Clear window"),
    "actionWinShowToolbar": ("Shows or hides the toolbar of the window", "Show toolbar"),
    "actionWinSetDisplayFormatAuto": ("Displays values in their default format", "Default format"),
    "actionWinSetDisplayFormatBinary": ("Displays values in binary", "Binary format"),
    "actionWinSetDisplayFormatChar": ("Displays values as characters", "Character format"),
    "actionWinSetDisplayFormatDec": ("Displays values in decimal", "Decimal format"),
    "actionWinSetDisplayFormatHex": ("Displays values in hexadecimal", "Hexadecimal format"),
    "actionDisplayAsHex": ("Displays the value in hexadecimal", "Hexadecimal"),
    "actionDisplayAsDec": ("Displays the value in decimal", "Decimal"),
    "actionDisplayAsBinary": ("Displays the value in binary", "Binary"),
    "actionDisplayAsChar": ("Displays the value as a character", "Character"),
    "actionExpandAll": ("Expands all items", "Expand all"),
    "actionCollapseAll": ("Collapses all items", "Collapse all"),
    "actionRefreshItem": ("Refreshes the selected item", "Refresh item"),
    "actionRefreshAll": ("Refreshes all items", "Refresh all"),
    "actionToggleFilterBar": ("Shows or hides the filter bar", "Toggle filter bar"),
    "actionWindowNewMemoryWindow": ("Opens a new memory window", "New memory window"),
    "actionWindowNewRegistersWindow": ("Opens a new registers window", "New registers window"),
    "actionSrcFindNextUnderCursor": ("Finds the next occurrence of the word under the cursor", "Find word under cursor"),
    "actionSrcGotoHeaderFile": ("Goes to the header file of the document", "Go to header file"),
    "actionSrcCut": ("Cuts the selected text", "Cut"),
    "actionSrcPaste": ("Pastes text from the clipboard", "Paste"),
    "actionSrcSelectAll": ("Selects the whole text", "Select all"),
    "actionCallGraphShowImpl": ("Shows the implementation of the function", "Show implementation"),
    "actionPowerGraphUniformSampleSpacing": ("Spaces the samples of the power graph uniformly", "Uniform sample spacing"),
    "actionCallstackCurrFrameOnTop": ("Shows the current frame at the top of the call stack", "Current frame on top"),
    "actionBPSet": ("Sets a breakpoint", "Set breakpoint"),
    "actionBPClear": ("Clears the breakpoint", "Clear breakpoint"),
    "actionBPEnable": ("Enables the breakpoint", "Enable breakpoint"),
    "actionBPDisable": ("Disables the breakpoint", "Disable breakpoint"),
    "actionBPEditDialog": ("Edits the breakpoint in a dialog", "Edit breakpoint"),
    "actionBPClearAllBP": ("Clears all breakpoints", "Clear all breakpoints"),
    "actionBPEditDialogWP": ("Edits the data breakpoint in a dialog", "Edit data breakpoint"),
    "actionBPClearAllWP": ("Clears all data breakpoints", "Clear all data breakpoints"),
    "actionBPClearAllTP": ("Clears all tracepoints", "Clear all tracepoints"),
    "actionBPClearAllVC": ("Clears all vector catches", "Clear all vector catches"),
    "actionBPToggleViewVC": ("Shows or hides the vector catch list", "Toggle vector catch view"),
    "actionMemUsageGotoDialog": ("Goes to an address chosen in a dialog", "Go to address"),
}


def split_camel(s):
    return re.findall(r"[A-Z]+(?=[A-Z][a-z]|\d|$)|[A-Z]?[a-z]+|[A-Z]+|\d+", s)


def word_text(w, first):
    t = WORDS.get(w)
    if t is None:
        t = w if (w.isupper() and len(w) > 1) else w.lower()
    if first:
        t = t[0].upper() + t[1:]
    return t


def third_person(verb):
    v = verb.lower()
    if v == "go to":
        return "Goes to"
    if v.endswith(("s", "sh", "ch", "x")):
        return verb + "es"
    if v.endswith("y") and v[-2:-1] not in "aeiou":
        return verb[:-1] + "ies"
    return verb + "s"


def derive_command_texts(name):
    group, sub = name.split(".", 1)
    words = split_camel(sub)
    phrase = " ".join(word_text(w, i == 0) for i, w in enumerate(words))
    verb = word_text(words[0], True)
    rest = " ".join(word_text(w, False) for w in words[1:])
    desc = third_person(verb) + (" " + rest if rest else " " + group.lower())
    return desc, phrase


def derive_action_texts(obj):
    if obj in ACTION_TEXTS:
        return ACTION_TEXTS[obj]
    base = obj[len("action"):]
    where, lead = "", ""
    for prefix, place, lead_word in ACTION_PREFIXES:
        if base.startswith(prefix) and len(base) > len(prefix):
            base = base[len(prefix):]
            where, lead = place, lead_word
            break
    words = split_camel(base)
    if lead:
        words = [lead] + words
    article = ""
    if where in ("window", "toolbar"):
        words = words + [where]
        where = ""
        article = "the "
    phrase = " ".join(word_text(w, i == 0) for i, w in enumerate(words))
    verb = word_text(words[0], True)
    rest = " ".join(word_text(w, False) for w in words[1:])
    desc = third_person(verb) + (" " + article + rest if rest else "")
    if where:
        desc += " " + where
    return desc, phrase


def c_string(s):
    return '"' + s.replace("\\", "\\\\").replace('"', '\\"') + '"'


def unquote(cell):
    cell = cell.strip()
    if cell.startswith('"') and cell.endswith('"') and len(cell) >= 2:
        return cell[1:-1]
    return cell


def main(path):
    text = open(path, encoding="utf-8").read().splitlines()
    fixed_desc = {}
    in_catalogue = False
    records = {}
    for line in text:
        if "The commands, group by group" in line:
            in_catalogue = True
        if in_catalogue and line.startswith("# "):
            break
        m = re.match(r'^- `([\w.]+)`: "([^"]*)"', line)
        if m and not in_catalogue:
            fixed_desc[m.group(1)] = m.group(2)
            # The catalogue's list may carry the next paragraph on the same line.
            rest = line[m.end():]
            if "The commands, group by group" in rest:
                in_catalogue = True
            continue
        if not in_catalogue or not re.match(r"^\| \d+ \|", line):
            continue
        cells = [c.strip() for c in line.strip().strip("|").split("|")]
        rid = int(cells[0])
        if len(cells) == 7:
            proto, labels, key, flags, script, obj = cells[1:]
            rec = dict(proto=unquote(proto), labels=unquote(labels), key=unquote(key),
                       flags=flags.split(), script=(script == "yes"), obj=obj.strip("`"))
        elif len(cells) == 5:
            obj, key, flags, labels = cells[1:]
            rec = dict(proto="", labels=unquote(labels), key=unquote(key), flags=flags.split(),
                       script=False, obj=obj.strip("`"))
        else:
            raise SystemExit("unexpected row: " + line)
        if rid in records:
            raise SystemExit("duplicate ID %d" % rid)
        records[rid] = rec
    if sorted(records) != list(range(405)):
        raise SystemExit("catalogue does not hold IDs 0 to 404 (%d rows)" % len(records))

    out = []
    out.append("// Generated by tools/gen_command_catalog.py from the command catalogue; do not edit by hand.")
    out.append("// The table of every user action: commands (with a prototype) and user-interface actions.")
    out.append("")
    out.append('#include "commands/CommandTable.h"')
    out.append("")
    out.append("// Fields: Id, DoEcho, IsRepeatable, IsRawArgs, DoClearArgs, DoEchoResult, DoEchoAfterRun,")
    out.append("// Handler, Shortcut, Prototype, ArgLabels, Description, ToolTip, ActionName, Action, SysVarIdx.")
    out.append("ACTION_DESC ActionTable[ACTION_COUNT + 1] = {")
    for rid in range(405):
        r = records[rid]
        name = ""
        if r["proto"]:
            name = re.match(r"__api__ int ([\w.]+)", r["proto"]).group(1)
        key = name or r["obj"]
        if name:
            desc, tip = TEXTS.get(name, (None, None))
            ddesc, dtip = derive_command_texts(name)
            desc = desc or ddesc
            tip = tip or dtip
        else:
            desc, tip = derive_action_texts(r["obj"])
        if key in fixed_desc:
            desc = fixed_desc[key]
        if key in FIXED_TEXTS:
            fd, ft = FIXED_TEXTS[key]
            desc = fd or desc
            tip = ft or tip
        f = r["flags"]
        bits = [1 if x in f else 0 for x in ("E", "R", "Q", "C", "V", "A")]
        handler = "ACTION_ScriptHandler" if r["script"] else "nullptr"
        sysvar = SYSVAR_OF.get(name, SYSVAR_NONE)
        out.append("    {%d, %s, %s, %s, %s, %s, %s, %s, %s, {}, %d}," % (
            rid, ", ".join(str(b) for b in bits), handler, c_string(r["key"]), c_string(r["proto"]),
            c_string(r["labels"]), c_string(desc), c_string(tip), c_string(r["obj"]), sysvar))
    out.append("    // The default record, the answer of every failed lookup.")
    out.append('    {ACTION_COUNT, 0, 0, 0, 1, 0, 0, nullptr, "", "", "", "", "", "", {}, %d},' % SYSVAR_NONE)
    out.append("};")
    print("\n".join(out))


if __name__ == "__main__":
    if len(sys.argv) != 2:
        raise SystemExit(__doc__)
    main(sys.argv[1])
