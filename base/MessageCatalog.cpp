/*
 * Holds the program's message texts in a table and turns them into finished lines. On first use
 * the table is carried over into a catalogue that adds flags, a placeholder count and a prepared
 * text to each row; the id check in front of each lookup makes sure of that filling. Callers ask
 * for a message by id with printf-style arguments, or hand over an ELF parser error code, which is
 * first mapped to an id and then filled in from context strings. An unknown id or code yields an
 * empty string, null or -1, depending on the function.
 */
#include "base/MessageCatalog.h"

#include <cstdarg>
#include <cstring>
#include <mutex>
#include <string>

#include "base/FormatEngine.h"
#include "base/Util.h"

namespace {

// One row of aMessageTexts, whose position is the message id. A row put in the middle would
// renumber all that follow and shift them against the id ranges built into _FlagsForId and
// MSG_GetIdForElfCode. The format text has to be present, as _CountPlaceholders reads it without a
// null test; the other three may be null. The catalogue keeps these pointers and does not copy the
// strings.
struct MSG_TEXTS {
  const char* sFormat;
  const char* sDescription;
  const char* sCauses;
  const char* sRemedy;
};

// The messages by id: format text, description, likely causes, remedy.
const MSG_TEXTS aMessageTexts[MSG_COUNT] = {
    {"File not tagged with ELF magic number", "The ELF parser attempted to load an ELF file that does not contain the ELF file byte identification pattern", "1. Wrong file selected  2. File corrupted", "Rebuild the ELF file"},  // 0
    {"Not an executable ELF file", "The ELF file is not of the executable type and cannot be debugged", nullptr, nullptr},  // 1
    {"File class is ELF_CLASS_NONE", "The ELF file header does not state a valid file class (32 or 64 bit)", nullptr, nullptr},  // 2
    {"Data encoding is ELF_DATA_NONE", "The ELF file header does not state a valid data encoding (byte order)", nullptr, nullptr},  // 3
    {"Header version number is not EV_CURRENT", "The ELF file header carries a header version that the ELF parser does not know", nullptr, nullptr},  // 4
    {"Unsupported file version number", "The ELF file carries a file version that the ELF parser does not know", nullptr, nullptr},  // 5
    {"A maximum number of ELF files are already open", "The ELF parser cannot open a further ELF file because its table of open files is full", nullptr, nullptr},  // 6
    {"File could not be opened for reading", "The ELF file could not be opened for reading", nullptr, nullptr},  // 7
    {"Unexpected file size", "The size of the ELF file does not match the sizes stated in its headers", nullptr, nullptr},  // 8
    {"Parser is out of memory", "The ELF parser ran out of memory while loading the file", nullptr, nullptr},  // 9
    {"Error reading file data", "The ELF parser could not read the file's data", nullptr, nullptr},  // 10
    {"This ELF file cannot be executed on the selected target", "The machine type stated in the ELF file does not match the selected target", nullptr, nullptr},  // 11
    {"The ELF file's data endianess does not match the target configuration", "The data byte order of the ELF file differs from the byte order configured for the target", nullptr, nullptr},  // 12
    {"The ELF file's instruction endianess does not match the target configuration", "The instruction byte order of the ELF file differs from the byte order configured for the target", nullptr, nullptr},  // 13
    {"Cannot export code profile data: no data available", nullptr, nullptr, nullptr},  // 14
    {"Cannot export code profile data: invalid file path", nullptr, nullptr, nullptr},  // 15
    {"Cannot export disassembly data: invalid file path", nullptr, nullptr, nullptr},  // 16
    {"Cannot export disassembly data: address range could not be determined for symbol", nullptr, nullptr, nullptr},  // 17
    {"Cannot export instruction trace data: invalid file path", nullptr, nullptr, nullptr},  // 18
    {"Could not open file %s: file contains corrupt data record at line %d", nullptr, nullptr, nullptr},  // 19
    {"Connection failed", nullptr, nullptr, nullptr},  // 20
    {"Connection to target device lost", nullptr, nullptr, nullptr},  // 21
    {"Discarded invalid record in s-record file", nullptr, nullptr, nullptr},  // 22
    {"Project file path not specified", nullptr, nullptr, nullptr},  // 23
    {"Project file contents could not be read", nullptr, nullptr, nullptr},  // 24
    {"Already connected", nullptr, nullptr, nullptr},  // 25
    {"Not connected", nullptr, nullptr, nullptr},  // 26
    {"No breakpoint matches the given parameters", nullptr, nullptr, nullptr},  // 27
    {"Program is running", nullptr, nullptr, nullptr},  // 28
    {"Step in progress", nullptr, nullptr, nullptr},  // 29
    {"Not a number", nullptr, nullptr, nullptr},  // 30
    {"Wrong parameter count", nullptr, nullptr, nullptr},  // 31
    {"Invalid parameter", nullptr, nullptr, nullptr},  // 32
    {"Invalid number", nullptr, nullptr, nullptr},  // 33
    {"Invalid address", nullptr, nullptr, nullptr},  // 34
    {"Invalid filename", nullptr, nullptr, nullptr},  // 35
    {"Invalid project filename", nullptr, nullptr, nullptr},  // 36
    {"Could not read target memory", nullptr, nullptr, nullptr},  // 37
    {"File not found", nullptr, nullptr, nullptr},  // 38
    {"Out of memory", nullptr, nullptr, nullptr},  // 39
    {"Could not open file", nullptr, nullptr, nullptr},  // 40
    {"File is not open", nullptr, nullptr, nullptr},  // 41
    {"File names do not match", nullptr, nullptr, nullptr},  // 42
    {"Error saving memory data to file", nullptr, nullptr, nullptr},  // 43
    {"Required command missing in project file", nullptr, nullptr, nullptr},  // 44
    {"Error connecting to device", nullptr, nullptr, nullptr},  // 45
    {"Unknown reset mode", nullptr, nullptr, nullptr},  // 46
    {"Unknown connection mode", nullptr, nullptr, nullptr},  // 47
    {"Unknown color", nullptr, nullptr, nullptr},  // 48
    {"Unknown window", nullptr, nullptr, nullptr},  // 49
    {"Unknown toolbar", nullptr, nullptr, nullptr},  // 50
    {"Unknown symbol", nullptr, nullptr, nullptr},  // 51
    {"Could not resolve the memory location of this symbol", nullptr, nullptr, nullptr},  // 52
    {"Could not resolve the data location of this symbol", nullptr, nullptr, nullptr},  // 53
    {"Unknown font", nullptr, nullptr, nullptr},  // 54
    {"Unknown preference", nullptr, nullptr, nullptr},  // 55
    {"Unknown system variable", nullptr, nullptr, nullptr},  // 56
    {"Unknown symbol name", nullptr, nullptr, nullptr},  // 57
    {"Unknown device", nullptr, nullptr, nullptr},  // 58
    {"Unknown host interface", nullptr, nullptr, nullptr},  // 59
    {"Unknown target interface", nullptr, nullptr, nullptr},  // 60
    {"Unspecified error", nullptr, nullptr, nullptr},  // 61
    {"Required user function missing", nullptr, nullptr, nullptr},  // 62
    {"Invalid command argument", nullptr, nullptr, nullptr},  // 63
    {"Error in script function", nullptr, nullptr, nullptr},  // 64
    {"Target not halted", nullptr, nullptr, nullptr},  // 65
    {"No source info", nullptr, nullptr, nullptr},  // 66
    {"No source code definition information", nullptr, nullptr, nullptr},  // 67
    {"No source code declaration information", nullptr, nullptr, nullptr},  // 68
    {"Failed to activate ZYM ", "The ZYM channel could not be activated on the target", nullptr, nullptr},  // 69
    {"Could not evaluate expression", nullptr, nullptr, nullptr},  // 70
    {"Note that the data graph window only supports expressions that evaluate to base types of size <= 8 bytes", nullptr, nullptr, nullptr},  // 71
    {"Derived instruction breakpoints cannot be cleared", nullptr, nullptr, nullptr},  // 72
    {"Could not write Trilo settings to the project file See the log file for details", nullptr, nullptr, nullptr},  // 73
    {"Error writing project settings", nullptr, nullptr, nullptr},  // 74
    {"Failed to start high speed sampling (HSS)", "High speed sampling could not be started on the probe", nullptr, nullptr},  // 75
    {"Not contained in memory map", nullptr, nullptr, nullptr},  // 76
    {"Script interpretation failure: %s", "The project script contains a syntax or semantical error", "The project file was created with a newer version of Tavro and contains identifiers not supported by the current installation", "Remove features from the project file that are not supported by the current installation (as indicated by Tavro's changelog)"},  // 77
    {"Program file not found: %s", nullptr, nullptr, nullptr},  // 78
    {"The core support plugin for the selected target could not be loaded. In order to specify the plugin's file location manually, add command 'Project.SetCoralin(filepath)' to the project file. Debug controls are disabled", nullptr, nullptr, nullptr},  // 79
    {"Target device %s is unknown", nullptr, nullptr, nullptr},  // 80
    {"CPU register set description file not found - debugging w/o core registers. Check setting of project command 'Project.AddSvdFile'", "No register set description file was found for the selected core", nullptr, nullptr},  // 81
    {"The target device has not been specified", nullptr, nullptr, nullptr},  // 82
    {"Insufficient memory", "The ELF parser is out of memory", "The ELF file contains more debug symbols than fit into Host PC RAM", "Reduce the amount of debugging information emitted to the program file (e.g. use -g1 instead of -g3 on GCC and similar measures)"},  // 83
    {"The external ELF (data section) parser that feeds to libdwarf encountered an internal error", "The object access layer between the ELF parser and the DWARF library failed", nullptr, nullptr},  // 84
    {"ELF data section %s is empty.", "A data section of the ELF file that should hold debug information is empty", nullptr, nullptr},  // 85
    {"The ELF parser encountered an invalid debug information entry reference", "A debug information entry refers to an entry that does not exist", nullptr, nullptr},  // 86
    {"The ELF parser encountered an invalid location list reference", "A symbol refers to a location list that does not exist", nullptr, nullptr},  // 87
    {"Attribute %s of symbol %s has unsupported format %s", "An attribute of a symbol is encoded in a form that the ELF parser does not support", nullptr, nullptr},  // 88
    {"The symbol location decoder encountered an unsupported operand: %s", "A location description uses an operand that the location decoder does not support", nullptr, nullptr},  // 89
    {"The program file does not contain DWARF debug information", "The program file holds no DWARF debug information", nullptr, nullptr},  // 90
    {"The byte size of a compilation unit is less than expected from the unit's header information", "A compilation unit is shorter than its header states", nullptr, nullptr},  // 91
    {"The debug information for symbol %s is encoded in an unsupported version", "The debug information of a symbol uses a DWARF version that the ELF parser does not support", nullptr, nullptr},  // 92
    {"ELF data section '.debug_loc' has an unexpected byte size", "The size of the .debug_loc section does not fit its contents", nullptr, nullptr},  // 93
    {"ELF data section '.debug_line' has an unexpected byte size", "The size of the .debug_line section does not fit its contents", nullptr, nullptr},  // 94
    {"ELF data section 'debug.frame' has an unexpected byte size", "The size of the .debug_frame section does not fit its contents", nullptr, nullptr},  // 95
    {"The address mapping table decoder encountered an invalid file index", "A line table refers to a file index that it does not define", nullptr, nullptr},  // 96
    {"The address mapping table decoder encountered an invalid directory index", "A line table refers to a directory index that it does not define", nullptr, nullptr},  // 97
    {"ELF data section 'debug.frame' contains an unsupported address size field", "A common information entry states an address size that is not supported", nullptr, nullptr},  // 98
    {"ELF data section 'debug.frame' contains an unsupported segment size field", "A common information entry states a segment size that is not supported", nullptr, nullptr},  // 99
    {"The call frame decoder encountered an inconsistency within data section '.debug_frame'", "The call frame information is inconsistent", nullptr, nullptr},  // 100
    {"ELF data section 'debug.frame' contains an unsupported data augmentation", "A common information entry uses an augmentation that is not supported", nullptr, nullptr},  // 101
    {"The call frame decoder encountered an internal error state", "The call frame decoder reached an internal error state", nullptr, nullptr},  // 102
    {"ELF data section 'debug.frame' is encoded in an unsupported version", "The call frame information uses a version that is not supported", nullptr, nullptr},  // 103
    {"The address range decoder encountered an address range with an invalid debug section offset", "An address range refers to an invalid offset in a debug section", nullptr, nullptr},  // 104
    {"The program macro information decoder encountered an internal error state", "The macro information decoder reached an internal error state", nullptr, nullptr},  // 105
    {"The target has no memory zone named \"%s\"", "The memory zone named in the request does not exist on the target", nullptr, nullptr},  // 106
    {"The requested power sampling frequency (%s) is not supported. Selecting %s", "The probe does not support the requested power sampling frequency", nullptr, nullptr},  // 107
    {"Power sampling could not be started. Trilo error code: %d", "The probe could not start power sampling", nullptr, nullptr},  // 108
    {"No CPU register set description file specified, loading default: %s", nullptr, nullptr, nullptr},  // 109
    {"The target application seems to be using Xelos, but Xelos-awareness is not enabled. To enable Xelos-awareness in Tavro, add command 'Project.SetOSPlugin(\"XelosPlugin\")' to the project file", nullptr, nullptr, nullptr},  // 110
    {"The target application seems to be using FreeRTOS, but FreeRTOS-awareness is not enabled. To enable FreeRTOS-awareness in Tavro, add command 'Project.SetOSPlugin(\"FreeRTOSPlugin_<port>\") to the project file", nullptr, nullptr, nullptr},  // 111
    {"Project command specified twice: %s", nullptr, nullptr, nullptr},  // 112
    {"Terminal output dropped: data limit reached", nullptr, nullptr, nullptr},  // 113
    {"Instruction trace export was limited to %llu of %llu requested samples, as more samples are not available.", nullptr, nullptr, nullptr},  // 114
    {"Expression \"%s\" cannot be graphed: the expression does not evaluate to a base type of size <= 8 bytes", nullptr, nullptr, nullptr},  // 115
    {"Expression \"%s\" cannot be graphed: the expression contains register variables", nullptr, nullptr, nullptr},  // 116
    {"Expression \"%s\" cannot be graphed: the expression has no memory footprint", nullptr, nullptr, nullptr},  // 117
    {"Expression \"%s\" cannot be graphed: the expression contains at least one operand with an unknown data location", nullptr, nullptr, nullptr},  // 118
    {"Expression \"%s\" cannot be watched: the expression does not evaluate to a base type of size <= 8 bytes", nullptr, nullptr, nullptr},  // 119
    {"Expression \"%s\" cannot be watched: the expression contains register variables", nullptr, nullptr, nullptr},  // 120
    {"Expression \"%s\" cannot be watched: the expression has no memory footprint", nullptr, nullptr, nullptr},  // 121
    {"Expression \"%s\" cannot be watched: the expression contains at least one operand with an unknown data location", nullptr, nullptr, nullptr},  // 122
    {"Cannot set source breakpoint: too many derived breakpoints", nullptr, nullptr, nullptr},  // 123
    {"Cannot edit breakpoint: breakpoint is not set", nullptr, nullptr, nullptr},  // 124
    {"Cannot edit data breakpoint: breakpoint is not set", nullptr, nullptr, nullptr},  // 125
    {"Cannot break at symbol \"%s\": symbol address could not be determined", nullptr, nullptr, nullptr},  // 126
    {"Unsupported root node tag in SVD file %s", nullptr, nullptr, nullptr},  // 127
    {"The register window's CPU group contains more registers than expected for the selected core", nullptr, nullptr, nullptr},  // 128
    {"Invalid trace timestamp detected at cycle %llu, buffer index %u", nullptr, nullptr, nullptr},  // 129
    {"Not an executable source line and a best fit location could not be found", nullptr, nullptr, nullptr},  // 130
    {"Breakpoint already set", nullptr, nullptr, nullptr},  // 131
    {"Breakpoint not set", nullptr, nullptr, nullptr},  // 132
    {"Breakpoint not enabled", nullptr, nullptr, nullptr},  // 133
    {"Breakpoint not disabled", nullptr, nullptr, nullptr},  // 134
    {"Tracepoint already set", nullptr, nullptr, nullptr},  // 135
    {"Tracepoint not set", nullptr, nullptr, nullptr},  // 136
    {"Not a valid source location descriptor", nullptr, nullptr, nullptr},  // 137
    {"Invalid file number or not an ELF source file path", nullptr, nullptr, nullptr},  // 138
    {"Invalid line number", nullptr, nullptr, nullptr},  // 139
    {"Address without source line information", nullptr, nullptr, nullptr},  // 140
    {"Symbol without source line information", nullptr, nullptr, nullptr},  // 141
    {"Timestamp format \"%s\" is not supported when trace timestamps are disabled. Selecting format %s", nullptr, nullptr, nullptr},  // 142
    {"Timestamp format \"%s\" is not supported in combination with trace source %s. The timestamp format was changed to compatible format \"Instruction Count\"", nullptr, nullptr, nullptr},  // 143
    {"File not found: %s", nullptr, nullptr, nullptr},  // 144
    {"Logging terminal content to %s", nullptr, nullptr, nullptr},  // 145
    {"Auto-configuring the hardware for the byte order of the program file", nullptr, nullptr, nullptr},  // 146
    {"Set Offset and press Enter. Press ESC to cancel", nullptr, nullptr, nullptr},  // 147
    {"Hardware setup does not support data graphs", nullptr, nullptr, nullptr},  // 148
    {"Exporting code profile data...", nullptr, nullptr, nullptr},  // 149
    {"Exporting disassembly data...", nullptr, nullptr, nullptr},  // 150
    {"Exporting data graph data...", nullptr, nullptr, nullptr},  // 151
    {"Exporting power graph data...", nullptr, nullptr, nullptr},  // 152
    {"Exporting instruction trace data...", nullptr, nullptr, nullptr},  // 153
    {"Reading File...", nullptr, nullptr, nullptr},  // 154
    {"Saving File...", nullptr, nullptr, nullptr},  // 155
    {"Opening File...", nullptr, nullptr, nullptr},  // 156
    {"Downloading File...", nullptr, nullptr, nullptr},  // 157
    {"Writing Memory...", nullptr, nullptr, nullptr},  // 158
    {"Reading Memory...", nullptr, nullptr, nullptr},  // 159
    {"Resetting Device...", nullptr, nullptr, nullptr},  // 160
    {"Downloading data file...", nullptr, nullptr, nullptr},  // 161
    {"Connecting...", nullptr, nullptr, nullptr},  // 162
    {"CPU running...", nullptr, nullptr, nullptr},  // 163
    {"Stepping out...", nullptr, nullptr, nullptr},  // 164
    {"CPU halted", nullptr, nullptr, nullptr},  // 165
    {"Device was reset", nullptr, nullptr, nullptr},  // 166
    {"Ready", nullptr, nullptr, nullptr},  // 167
    {"Connected", nullptr, nullptr, nullptr},  // 168
    {"Disconnected", nullptr, nullptr, nullptr},  // 169
    {"Connection aborted", nullptr, nullptr, nullptr},  // 170
    {"Connected to target device", nullptr, nullptr, nullptr},  // 171
    {"Disconnected from target device", nullptr, nullptr, nullptr},  // 172
    {"See console window for more information", nullptr, nullptr, nullptr},  // 173
    {"Type ? or help for a list of available commands", nullptr, nullptr, nullptr},  // 174
    {"Target core support plugin loaded", nullptr, nullptr, nullptr},  // 175
    {"Target core support plugin unloaded", nullptr, nullptr, nullptr},  // 176
    {"RTOS awareness plugin loaded: %s", nullptr, nullptr, nullptr},  // 177
    {"Target core support plugin not loaded", nullptr, nullptr, nullptr},  // 178
    {"The target application seems to be using ZYM, but the hardware setup does not support background memory access. ZYM may still be used when BMA emulation is permitted (see system variable VAR_ALLOW_BMA_EMULATION)", nullptr, nullptr, nullptr},  // 179
    {"Executing Trilo Script", nullptr, nullptr, nullptr},  // 180
    {"Performing semihosting operation %s", nullptr, nullptr, nullptr},  // 181
    {"Semihosting operation %s completed with result code %lld", nullptr, nullptr, nullptr},  // 182
    {"Semihosting operation canceled", nullptr, nullptr, nullptr},  // 183
    {"Trilo settings were written to the project file", nullptr, nullptr, nullptr},  // 184
    {"Target memory map settings were written to the project file", nullptr, nullptr, nullptr},  // 185
    {"Trace settings were written to the project file", nullptr, nullptr, nullptr},  // 186
    {"System settings were written to the project file", nullptr, nullptr, nullptr},  // 187
    {"Project settings were written to the project file", nullptr, nullptr, nullptr},  // 188
    {"Memory auto-refresh switched off: hardware does not support background memory access or BMA emulation not permitted (see system variable VAR_ALLOW_BMA_EMULATION)", nullptr, nullptr, nullptr},  // 189
    {"ZYM switched off: hardware does not support background memory access or BMA emulation not permitted (see system variable VAR_ALLOW_BMA_EMULATION)", nullptr, nullptr, nullptr},  // 190
    {"Could not find dialog-generated text section in script function 'OnProjectLoad'", nullptr, nullptr, nullptr},  // 191
    {"Could not find user settings text section in script function 'OnProjectLoad'", nullptr, nullptr, nullptr},  // 192
    {"Could not determine text bounds of script function", nullptr, nullptr, nullptr},  // 193
    {"Using stop mode for background memory accesses: see the user manual, chapter \"Memory accesses\"", nullptr, nullptr, nullptr},  // 194
    {"Loading instruction trace data", nullptr, nullptr, nullptr},  // 195
    {"No occurence of \"%0\" found", nullptr, nullptr, nullptr},  // 196
    {"Generic DWARF library error", nullptr, nullptr, nullptr},  // 197
    {"Invalid argument to libdwarf function", nullptr, nullptr, nullptr},  // 198
    {"The data section %s was not found", nullptr, nullptr, nullptr},  // 199
    {"The program file does not contain macro information", nullptr, nullptr, nullptr},  // 200
    {"A requested abbreviation entry was not found", nullptr, nullptr, nullptr},  // 201
    {"Attribute %s for symbol %s was not found", nullptr, nullptr, nullptr},  // 202
    {"A debug information entry at debug section offset %s was not found", nullptr, nullptr, nullptr},  // 203
    {"No call frame information for PC 0x%X", nullptr, nullptr, nullptr},  // 204
    {"A requested debug information is not available", nullptr, nullptr, nullptr},  // 205
    {"The compilation unit was not made current for the input DIE", nullptr, nullptr, nullptr},  // 206
    {"Error only applicable for DWARF producers", nullptr, nullptr, nullptr},  // 207
    {"Invalid ELF file handle", nullptr, nullptr, nullptr},  // 208
    {"Recursion limit exceeded in ELF parser", nullptr, nullptr, nullptr},  // 209
    {"Symbol constant value data exceeds allocation size limit", nullptr, nullptr, nullptr},  // 210
    {"DW_OP_implicit_value with data size greater than 8 bytes is not supported", nullptr, nullptr, nullptr},  // 211
    {"DW_OP_entry_value opcode encountered that does not specify an entry location", nullptr, nullptr, nullptr},  // 212
    {"Symbol location description contains more parts than can be stored", nullptr, nullptr, nullptr},  // 213
    {"Byte-unaligned symbol data pieces not yet supported", nullptr, nullptr, nullptr},  // 214
    {"Failed to parse location description element", nullptr, nullptr, nullptr},  // 215
    {"Could not parse debug info for type unit", nullptr, nullptr, nullptr},  // 216
    {"Could not parse debug info for compilation unit", nullptr, nullptr, nullptr},  // 217
    {"Could not parse source file info for compilation unit", nullptr, nullptr, nullptr},  // 218
    {"Could not parse source line info for compilation unit", nullptr, nullptr, nullptr},  // 219
    {"Could not parse macro information", nullptr, nullptr, nullptr},  // 220
    {"Could not parse call frame info for compilation unit", nullptr, nullptr, nullptr},  // 221
    {"Could not initialize symbol name index", nullptr, nullptr, nullptr},  // 222
    {"Evaluation of opcode 'DW_EXPR_EXPRESSION' not yet implemented", nullptr, nullptr, nullptr},  // 223
    {"Evaluation of opcode 'DW_EXPR_VAL_EXPRESSION' not yet implemented", nullptr, nullptr, nullptr},  // 224
    {"Unknown cfi register table value type", nullptr, nullptr, nullptr},  // 225
};

// Severity and sinks follow from the id alone. The limits are tested in ascending order, so each
// test needs only the upper end of its range: id 83 fails the first and gets 0x42. _PrepareEntry
// reads the low bits back, 0x1 for information and 0x2 for a warning, and takes an entry with
// neither for an error.
U32 _FlagsForId(int Id) {
  if (Id <= 82) {
    return 0x44;  // error, all sinks
  }
  if (Id <= 144) {
    return 0x42;  // warning, all sinks
  }
  if (Id <= 196) {
    return 0x41;  // information, all sinks
  }
  return 0x1A;  // warning, standard output and log file (DWARF library messages)
}

// Counts percent signs, not directives, so "%%" would add two, and the "%0" of message 196 adds
// one. Message 88 gives 3. MSG_FromElfError takes this number as the count of context strings to
// read, so a literal percent sign in one of its texts would make it read one too many.
int _CountPlaceholders(const char* s) {
  int n = 0;
  for (; *s; ++s) {
    n += *s == '%';
  }
  return n;
}

MSG_ENTRY aCatalogue[MSG_COUNT];

bool _IsNonEmpty(const char* s) {
  return s && *s;
}

// The prepared text: with the lead-in of severity and id for a warning or
// error that has details, else the format text; each with a full stop. The
// format text goes in as an argument, so its placeholders stay.
void _PrepareEntry(MSG_ENTRY& e) {
  // One of the three is enough. The details do not enter the prepared text; they only decide on
  // the lead-in and stay available in the entry.
  const bool HasDetails = _IsNonEmpty(e.sDescription) || _IsNonEmpty(e.sCauses) || _IsNonEmpty(e.sRemedy);
  // Message 77 has details and error flags and becomes "error (77): Script interpretation failure:
  // %s.". Message 19 is an error too but has no details, so it only gains the full stop.
  // Information goes without the lead-in even if it has details.
  if (!(e.Flags & 0x1) && HasDetails) {
    const char* sSeverity = (e.Flags & 0x2) ? "warning" : "error";
    FormatToBuffer(e.acPrepared, MSG_TEXT_SIZE, "%s (%u): %s.", sSeverity, static_cast<U32>(e.Id), e.sFormat);
  } else {
    FormatToBuffer(e.acPrepared, MSG_TEXT_SIZE, "%s.", e.sFormat);
  }
}

// Runs once, under the call_once in _Catalogue. It works on aCatalogue directly, because going
// through _Catalogue from here would wait on the very once_flag that this call holds.
void _FillCatalogue() {
  for (int i = 0; i < MSG_COUNT; ++i) {
    MSG_ENTRY& e = aCatalogue[i];
    const MSG_TEXTS& t = aMessageTexts[i];
    e.Id = i;
    e.Flags = _FlagsForId(i);
    e.NumPlaceholders = _CountPlaceholders(t.sFormat);
    e.acPrepared[0] = 0;
    e.sFormat = t.sFormat;
    e.sDescription = t.sDescription;
    e.sCauses = t.sCauses;
    e.sRemedy = t.sRemedy;
  }
  // Preparing reads the id, the flags and the text pointers of an entry, so it comes after they
  // are set.
  for (MSG_ENTRY& e : aCatalogue) {
    _PrepareEntry(e);
  }
}

// The catalogue, filled and prepared on first use.
MSG_ENTRY* _Catalogue() {
  // Threads that arrive together wait here until the filling is done, so none of them sees
  // half-filled entries. Later calls only test the flag and return the same array, so callers can
  // simply ask for it each time.
  static std::once_flag Once;
  std::call_once(Once, _FillCatalogue);
  return aCatalogue;
}

// A Qt-style numbered placeholder ("%0" to "%9" not followed by a directive's
// size or conversion) is no directive: it is kept for QString::arg.
bool _IsNumberedPlaceholder(const char* p) {
  if (p[0] != '%' || p[1] < '0' || p[1] > '9') {
    return false;
  }
  // In message 196 a quote follows "%0", so it is numbered; in "%08X" or "%5d" the third character
  // makes it a directive, and so does the point in "%5.2f". For new texts this means that a
  // numbered placeholder must not be followed directly by a letter, a digit or a full stop, and
  // the full stop that _PrepareEntry appends counts as well.
  const char c = p[2];
  return !((c >= '0' && c <= '9') || c == '.' || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'));
}

// The prepared text as a format for the engine: "%%" escapes for the numbered
// placeholders, "%%" pairs passed through as they are.
const char* _EngineFormat(const char* sPrepared, std::string& Storage) {
  // The first pass only looks. Message 196 is the one text in the table that needs rewriting; the
  // others are returned as they came, without touching Storage.
  bool HasNumbered = false;
  for (const char* p = sPrepared; *p; ++p) {
    if (p[0] == '%' && p[1] == '%') {
      ++p;
    } else if (_IsNumberedPlaceholder(p)) {
      HasNumbered = true;
    }
  }
  if (!HasNumbered) {
    return sPrepared;
  }
  Storage.clear();
  for (const char* p = sPrepared; *p; ++p) {
    if (p[0] == '%' && p[1] == '%') {
      Storage += "%%";
      ++p;
    } else if (_IsNumberedPlaceholder(p)) {
      // Only the percent sign is doubled; the digit follows through the last branch on the next
      // turn. The "%0" of message 196 becomes "%%0", which is printed as "%0" again and uses up no
      // argument.
      Storage += "%%";
    } else {
      Storage += *p;
    }
  }
  // The pointer belongs to Storage and lasts only while the caller keeps that string unchanged, so
  // the callers declare it locally and format before they return.
  return Storage.c_str();
}

// The range test comes first because the id is then used as an index; it also refuses the -1 of
// MSG_GetIdForElfCode. Reaching the last test fills the catalogue, so a caller that got true can
// index it at once.
bool _IsValidId(int Id) {
  return Id >= 0 && Id < MSG_COUNT && _Catalogue()[Id].Id == Id;
}

}  // namespace

// Builds the prepared text of one message again, in place, from the fields of its entry. The id
// check has already filled the whole catalogue by then, so the text is there even before this
// second pass. The result is 0, or -1 for an id outside the table.
int MSG_Prepare(int Id) {
  if (!_IsValidId(Id)) {
    return -1;
  }
  _PrepareEntry(_Catalogue()[Id]);
  return 0;
}

// Calling this early moves the one-time cost of preparing all texts away from the first message; a
// second call changes nothing.
void MSG_PrepareAll() {
  _Catalogue();
}

// The entry lives in static storage, so the caller must not free it and the pointer stays good for
// the whole run. Its acPrepared still holds the placeholders and is no finished line for a message
// such as 78. An unknown id gives null.
const MSG_ENTRY* MSG_GetEntry(int Id) {
  return _IsValidId(Id) ? &_Catalogue()[Id] : nullptr;
}

// Formats the prepared text, with any lead-in and the full stop, into the caller's buffer or,
// without one, into a buffer of the calling thread. The next such call on the same thread
// overwrites that shared result, so two of them cannot be used in one expression. The arguments
// must match the placeholders in number, order and type: message 19 takes a string and an int,
// message 114 two unsigned long long values.
const char* MSG_Format(int Id, char* pBuf, int BufSize, ...) {
  thread_local char acShared[MSG_TEXT_SIZE];
  if (!_IsValidId(Id)) {
    return "";
  }
  // A size of zero or less counts as a missing buffer. The text then lands in the shared one and
  // only the returned pointer leads to it, so callers should read the result and not their own
  // buffer.
  if (!pBuf || BufSize <= 0) {
    pBuf = acShared;
    BufSize = MSG_TEXT_SIZE;
  }
  std::string Storage;
  va_list Args;
  va_start(Args, BufSize);
  FormatToBufferV(pBuf, BufSize, _EngineFormat(_Catalogue()[Id].acPrepared, Storage), Args);
  va_end(Args);
  return pBuf;
}

// Works from the raw format text, so message 77 comes out with neither "error (77): " in front nor
// a full stop behind. There is no shared buffer to fall back on: without a usable buffer the
// result is an empty string, the same as for an unknown id. The arguments must match the
// placeholders as for MSG_Format.
const char* MSG_FormatPlain(int Id, char* pBuf, int BufSize, ...) {
  if (!_IsValidId(Id) || !pBuf || BufSize <= 0) {
    return "";
  }
  std::string Storage;
  va_list Args;
  va_start(Args, BufSize);
  FormatToBufferV(pBuf, BufSize, _EngineFormat(_Catalogue()[Id].sFormat, Storage), Args);
  va_end(Args);
  return pBuf;
}

// Maps the parser's codes onto message ids in three blocks. The codes run from 1 to 63 without a
// gap, but the ids jump: 1 to 23 give 83 to 105, 24 to 52 give 197 to 225, and 53 to 63 give 0 to
// 10. Code 0 and codes from 64 on give -1.
int MSG_GetIdForElfCode(U32 Code) {
  struct CODE_RANGE {
    U32 First;
    U32 Last;
    int FirstId;
  };
  static const CODE_RANGE aRanges[] = {
      {1, 23, 83},
      {24, 52, 197},
      {53, 63, 0},
  };
  for (const CODE_RANGE& r : aRanges) {
    if (Code >= r.First && Code <= r.Last) {
      // Code 31 lies in the second range and gives 197 + (31 - 24) = 204. Code is not below First
      // here, so the unsigned subtraction cannot wrap.
      return r.FirstId + static_cast<int>(Code - r.First);
    }
  }
  return -1;
}

namespace {

// The program counter of message 204 from its context text ("0x1A2B" or
// plain hexadecimal digits).
bool _ParsePcText(const char* s, U32* pPc) {
  U64 Value = 0;
  const char* p = s;
  // The null test has to stay first, as the later parts read through s. A leading minus is refused
  // even when the number itself parses, because a program counter is not negative. On a refusal
  // pPc is left as it was, and the caller prints the text instead.
  if (!s || UTIL_ParseSignedHex(&p, &Value) != 0 || *s == '-') {
    return false;
  }
  // Blanks behind the number are allowed, anything else is not: "0x1A2B " passes, while "1A2B
  // main" is refused and not cut down to its number.
  while (*p == ' ' || *p == '\t') {
    ++p;
  }
  if (*p) {
    return false;
  }
  *pPc = static_cast<U32>(Value);
  return true;
}

}  // namespace

// Builds a finished message for a parser error: the code becomes an id, the context strings
// replace the placeholders, and pOut gets a copy of the entry with the final text in acPrepared.
// paContext may be null, and so may single strings in it, but otherwise it must hold as many
// pointers as the message has placeholders, since no count is passed. Code 6 leads to message 88,
// which needs three. The result is 0, or -1 with pOut untouched.
int MSG_FromElfError(U32 Code, const char* const* paContext, MSG_ENTRY* pOut) {
  thread_local char acText[MSG_TEXT_SIZE];
  const int Id = MSG_GetIdForElfCode(Code);
  if (!pOut || !_IsValidId(Id)) {
    return -1;
  }
  const MSG_ENTRY& e = _Catalogue()[Id];
  // asArgs and the last formatting call have four places, so a text with more placeholders must be
  // refused before the loop writes behind the array. The largest count among the messages that
  // codes map to is 3, in message 88.
  if (e.NumPlaceholders > 4) {
    return -1;
  }
  // All four go to the last formatting call, so the unused ones need a valid string too; arguments
  // beyond the placeholders of the format are ignored.
  const char* asArgs[4] = {"", "", "", ""};
  for (int i = 0; i < e.NumPlaceholders; ++i) {
    const char* s = paContext ? paContext[i] : nullptr;
    if (!s) {
      // A missing context shows as a question mark: message 92 then reads "warning (92): The debug
      // information for symbol ? is encoded in an unsupported version.".
      s = "?";
    } else if (std::strchr(s, '/') || std::strchr(s, '\\')) {
      // A text with a slash or backslash is taken for a path and shortened to its base name,
      // whatever placeholder it fills.
      s = UTIL_GetBaseName(s);
    }
    asArgs[i] = s;
  }
  U32 Pc = 0;
  // Message 204 is the one text among those that codes map to whose placeholder is not %s, and a
  // string argument would not match it. The context "1a2b" is turned into a number and printed as
  // "0x1A2B".
  if (Id == MSG_NO_CFI_FOR_PC && _ParsePcText(paContext ? paContext[0] : nullptr, &Pc)) {
    // Its placeholder is "%X": it takes the number, not the text.
    FormatToBuffer(acText, MSG_TEXT_SIZE, e.acPrepared, Pc);
  } else if (Id == MSG_NO_CFI_FOR_PC) {
    // The context is no number here, so "%s" takes the place of the whole "0x%X"; the prefix goes
    // too, as it would be wrong in front of other text. Without context the line reads "No call
    // frame information for PC ?.". The change is made in a copy because the catalogue entry
    // serves later calls.
    std::string Format = e.acPrepared;
    const size_t At = Format.find("0x%X");
    // This search depends on the exact spelling, so a reworded message 204 has to keep its "0x%X".
    if (At != std::string::npos) {
      Format.replace(At, 4, "%s");
    }
    FormatToBuffer(acText, MSG_TEXT_SIZE, Format.c_str(), asArgs[0]);
  } else {
    // The messages that get here have only %s placeholders, so strings fit all of them; a text
    // with %d or %u in the ranges of MSG_GetIdForElfCode would need a branch of its own.
    // _EngineFormat is not needed, because the numbered placeholder is in message 196, which no
    // code maps to.
    FormatToBuffer(acText, MSG_TEXT_SIZE, e.acPrepared, asArgs[0], asArgs[1], asArgs[2], asArgs[3]);
  }
  *pOut = e;
  UTIL_CopyString(pOut->acPrepared, acText, MSG_TEXT_SIZE);
  // The copy has no open places left. Whoever reads it must not use its text as a format again,
  // since a percent sign from a context string would then be taken for a directive.
  pOut->NumPlaceholders = 0;
  return 0;
}
