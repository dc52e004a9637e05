#pragma once
// The texts of a disassembly row that the disassembly window and the source
// editor's inline rows share: the address, the encoding and the comment
// alignment of an instruction text.

#include <QChar>
#include <QString>

#include "base/Types.h"

// The separator of address groups: the hexadecimal block separator
// preference's character, none for "None" and "Half Space".
QChar DASM_GetAddressSeparator();
// Digits upper-case hexadecimal digits, no prefix, in groups of four joined
// by Sep (none when Sep is null).
QString DASM_FormatAddress(U64 Addr, int Digits, QChar Sep);
// The address text of the disassembly window: 2 x the core's address size digits.
QString DASM_FormatAddress(U64 Addr);
// The hexadecimal encoding of the instruction or data item at the address;
// texts of 8 or 16 digits grouped by four with the number formatting's group
// separator (a half space as a blank). Empty when the core has no text.
QString DASM_FormatInstEncoding(U64 Addr);
// The comment ("//", else ";") moved to column 45, at least one blank before it.
QString DASM_AlignComment(const QString& sText);
