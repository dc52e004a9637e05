#pragma once
// The CSV table of the disassembly export: one row per instruction or data unit
// of each address range, in UTF-8 with LF line ends. Long tables are made on
// worker threads a run of ranges at a time and written in order, so that the
// bytes are those one thread would have written.

#include <QLatin1StringView>
#include <QList>
#include <QPair>

#include <functional>
#include <string>

#include "base/Types.h"

// Takes the next bytes of the table; false stops the export.
using DASM_CSV_WRITE_FUNC = std::function<bool(const char* p, size_t Size)>;
// Told after each row the code bytes done so far.
using DASM_CSV_PROGRESS_FUNC = std::function<void(U64 Done)>;

// Writes the header and the rows of the ranges {start, size}, ranges split by
// empty lines, at most 30,000 rows each; addresses with Digits hexadecimal
// digits. False when pfWrite refused bytes.
bool DASM_WriteCsvTable(const QList<QPair<U64, U64>>& Ranges, U32 Digits, const DASM_CSV_WRITE_FUNC& pfWrite,
                        const DASM_CSV_PROGRESS_FUNC& pfProgress);

// The worker threads of long tables and the code bytes of a task (0 for the
// defaults: the cores, at most 8, and 16 KiB); tables of four tasks or more
// use them.
void DASM_SetCsvThreads(U32 NumThreads, U64 TaskBytes);

// Appends the Opcode and Operands cells of a CSV row for an instruction text of the
// disassembly cache (Latin-1): the text's first word between spaces, and the rest
// of the text after it, trimmed, with only its ASCII characters; each quoted as a
// text cell, separated by a comma.
void DASM_AppendInstructionCells(std::string* pOut, QLatin1StringView sText);
