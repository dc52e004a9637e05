#pragma once
// Index step 6 of the open: the line map from the reader's source-line
// records, in both directions (address to locations, line to addresses).

void ELFWRAP_BuildLineMap();
