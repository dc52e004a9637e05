#pragma once
// The session-file lines of the breakpoint records: "Breakpoint", "DataBreakpoint" and
// "Tracepoint" lines, each a list of Key=value items of which only those that differ
// from the empty record are written. The readers resolve locations against the program
// that is open when the file is read. GUI thread only.

#include <QString>

#include "views/breakpoints/BreakpointRecords.h"

QString BREAK_GetSessionLine(const BP_RECORD& Bp);
QString BREAK_GetSessionLine(const WP_RECORD& Wp);
QString BREAK_GetSessionLine(const TP_RECORD& Tp);
// A line of another kind gives the empty record.
BP_RECORD BREAK_ParseBreakpointLine(const QString& sLine);
// The location is read as "0x" address, then as an expression of the program (which
// the record keeps, so that it follows the program's next build), then as plain
// hexadecimal digits, then as a source line.
WP_RECORD BREAK_ParseDataBreakpointLine(const QString& sLine);
TP_RECORD BREAK_ParseTracepointLine(const QString& sLine);
