/*
 * Describes each command line option as one row of a constant table: its spellings, the kind of
 * value it takes, the action that stores it in a TCliOptions, and its text for the help and the
 * manual page. CliOptionRows hands the table out, and nothing is parsed until a caller picks a row
 * and calls its Take with the options and the value. The helpers ahead of the table check a value
 * before it is stored and throw EUsageError for a bad one, so a refused value leaves the options
 * as they were. The --set and --min-run actions append to the same list, sets, so the order of the
 * calls is the order of the rows in it.
 */
#include "CliOptions.h"
#include "common/AsciiText.h"
#include "core/AddressMapRows.h"
#include "core/MinRunRow.h"
#include "core/ParamRows.h"
#include "core/PointerFormRows.h"

namespace {

// The parameter key `key` names, spelt as the grid spells it.
std::string ParamKeyOf(std::string_view key) {
    // The first match ends the lookup, and what is returned is the known spelling, never the typed
    // one: "ptrsize" and "PTRSIZE" both come back as "PtrSize". Rows stored from --set thus have
    // one spelling per parameter. The result is a new string, so it does not depend on the storage
    // behind the view that was passed in.
    for (std::string_view known : ParamKeys)
        if (SameText(key, known))
            return std::string(known);
    // Keys of the optional rows, which the help says go after the twelfth, are accepted from here
    // on. They are returned in the same way as the others, so AddSet neither knows nor records
    // which kind of row it has stored.
    for (std::string_view known : AddressMapKeys)
        if (SameText(key, known))
            return std::string(known);
    // The lists of keys come from the headers that define the rows, so a key added to one of these
    // lists is accepted here with no change to the loop. The error text below and the help of
    // --set name the keys by hand and have to be extended with it.
    for (std::string_view known : kPointerFormKeys)
        if (SameText(key, known))
            return std::string(known);
    // This key and the next are single constants and not lists, so each needs a test of its own;
    // without it --set would refuse the key as unknown.
    if (SameText(key, TableFileKey))
        return std::string(TableFileKey);
    // The --min-run option appends its row under this same constant. "--set minrun=4" and
    // "--min-run 4" therefore add an identical pair to sets, and code that reads the rows cannot
    // tell which option one came from.
    if (SameText(key, kMinRunKey))
        return std::string(kMinRunKey);
    // Reached when no known key matched, so a mistyped key stops with an error and is not stored
    // as a row that nobody reads. The message quotes the key as it was typed. AddSet lets an empty
    // key through to this point: "=5" is reported as unknown parameter "".
    throw EUsageError("--set: unknown parameter \"" + std::string(key) +
                      "\"; the parameters are File, TextBlockOffset, TextBlockSize, "
                      "TextMultiply, StopData, PtrBlockOffset, PtrBlockSize, PtrSize, "
                      "PtrReference, PtrStep, PtrInterval and Motorola, and after them "
                      "AddressMap, FileHeader, BankSize, BankBase, PtrForm, HighBlockOffset, "
                      "BankBlockOffset, PtrOpcodes, CodeWindow, PtrShift, MinRun and TableFile");
}

// Turns the value of --format into its enumerator. The comparison is exact, unlike that of the
// --set keys: "CSV", "js" and an empty value all end in the error. Only the name is judged here;
// whether the format suits the other options cannot be decided yet, since those may still follow
// on the command line.
TOutputFormat FormatOf(const std::string& name) {
    // The default can also be named outright. As the option's action overwrites the format on each
    // call, "--format csv" followed by "--format plain" ends as Plain when the options are taken
    // in that order.
    if (name == "plain")
        return TOutputFormat::Plain;
    if (name == "csv")
        return TOutputFormat::Csv;
    // By their help texts, --guess and --find-text also heed this format and then print an array
    // of objects, so its meaning is not limited to the result lines of a search.
    if (name == "json")
        return TOutputFormat::Json;
    // Accepted even when no table has been given so far: "--format atlas --table x.tbl" is as
    // valid as the reverse order, so a test for the table at this point would refuse good command
    // lines.
    if (name == "atlas")
        return TOutputFormat::Atlas;
    // The help refuses --not-found together with this format and with atlas. That rule too
    // concerns a pair of options, so it cannot be settled from the name alone.
    if (name == "dump")
        return TOutputFormat::Dump;
    // A new format needs a branch above and its name in this message, and also in the Help and
    // Manual texts of the --format row, which are written out separately.
    throw EUsageError("--format: unknown format \"" + name +
                      "\"; use plain, csv, json, atlas or dump");
}

// --set KEY=VALUE: one more row, its key spelt as the grid spells it.
void AddSet(TCliOptions& options, const std::string& set) {
    // The split is at the first equals sign, so a value may contain more of them. "File=a=b.bin"
    // gives eq = 4, the key "File" and the value "a=b.bin".
    const size_t eq = set.find('=');
    // This test has to come before the split. With npos, substr(0, eq) would be the whole text,
    // and eq + 1 would wrap round to 0 and make the value the whole text as well: "PtrSize" alone
    // would become a row PtrSize with the value "PtrSize".
    if (eq == std::string::npos)
        throw EUsageError("--set needs KEY=VALUE, not \"" + set + "\"");
    // An empty value is allowed: in "StopData=" eq is 8 and the length is 9, and substr(9) at
    // exactly the end gives an empty string and does not throw. The value is stored unchecked.
    // Rows are appended and earlier ones of the same key stay in the list, so the manual's rule
    // that later ones win rests on keeping this order. ParamKeyOf runs before the list grows, so
    // an unknown key adds nothing.
    options.sets.emplace_back(ParamKeyOf(set.substr(0, eq)), set.substr(eq + 1));
}

// Passes a file name through unchanged once it is known not to be empty, so that an action can
// check and assign in one expression. The result refers to the caller's own string and is valid
// only as long as that string; copy it, as the actions here do by assigning it, before the
// argument goes away. The option's name serves the message alone, so an empty name after -o is
// reported under "--output".
const std::string& FileName(std::string_view option, const std::string& name) {
    // An empty name is easily passed by accident, for example by a quoted shell variable that is
    // not set. Stopped here, the message can still name the option at fault. Nothing else is
    // tested: whether the file exists or can be opened is not looked at.
    if (name.empty())
        throw EUsageError("option " + std::string(option) + " needs a file name");
    return name;
}

// In the order --help and the manual page list them. Help is wrapped to
// end before column 80 once indented; Manual is the entry's body below
// its tag, which is made from Names and Value.
constexpr TCliOptionRow kRows[] = {
    {
        .Names = "--set",
        .Value = "KEY=VALUE",
        .Kind = TOptionKind::List,
        .Take = AddSet,
        .Help = R"~(set one parameter row as it would be typed into the
grid (the key's letter case does not matter); may be
repeated; a relative File path is taken relative to the
current folder; AddressMap, FileHeader, BankSize,
BankBase, PtrForm (Table, Split, ImmediatePair, Operand,
HiLo or Relative), HighBlockOffset, BankBlockOffset,
PtrOpcodes, CodeWindow, PtrShift, MinRun and TableFile
go into rows after the twelfth)~",
        .Manual = R"~(Set one parameter row as it would be typed into the window's grid.
The key's letter case does not matter.
.BR AddressMap ,
.BR FileHeader ,
.BR BankSize ,
.BR BankBase ,
.B PtrForm
.RB ( Table ,
.BR Split ,
.BR ImmediatePair ,
.BR Operand ,
.B HiLo
or
.BR Relative ),
.BR HighBlockOffset ,
.BR BankBlockOffset ,
.BR PtrOpcodes ,
.BR CodeWindow ,
.BR PtrShift ,
.B MinRun
and
.B TableFile
go into rows after the twelfth.
May be repeated; later ones win.)~",
    },
    {
        .Names = "-o,--output",
        .Value = "FILE",
        .Kind = TOptionKind::Value,
        .Take = [](TCliOptions& o,
                   const std::string& v) { o.outputPath = FileName("--output", v); },
        .Help = R"~(write what --format selects to FILE instead of printing
it: the result lines each followed by CR LF, as the
window's Save List does, the other formats as printed;
FILE may not be the searched file, the configuration
file or the table file, by any name or link (exit
status 2); a pipe or a device is written where it is)~",
        .Manual = R"~(Write what
.B \-\-format
selects to
.I FILE
instead of printing it: the result lines each followed by CR LF as the
window's Save List writes them, the other formats as they are printed.
.I FILE
may not be the searched file, the configuration file or the table file,
whatever name or link it is given by: such an output is refused with exit
status 2 before anything is written.
A regular file is replaced through a temporary file beside it; a named pipe
or a character device is written where it is; a writable file in a folder
where no temporary file can be made is written in place, which standard
error says.)~",
    },
    {
        .Names = "--not-found",
        .Value = "TEXT",
        .Kind = TOptionKind::Value,
        .Take = [](TCliOptions& o, const std::string& v) { o.notFoundText = v; },
        .Help = R"~(add TEXT as a line each time the scan for a string finds
no pointer or no further one)~",
        .Manual = R"~(Add
.I TEXT
as a line each time the scan for a string finds no pointer or no further
one.)~",
    },
    {
        .Names = "--format",
        .Value = "FORMAT",
        .Kind = TOptionKind::Value,
        .Take = [](TCliOptions& o, const std::string& v) { o.format = FormatOf(v); },
        .Help = R"~(plain: the result lines (the default);
csv, json: for every line the pointer's file offset, the
string's file offset, its text index, its first bytes
(up to 32, up to the terminator; \xNN for other than
printable ASCII, \\ for a backslash) and the value the
pointer holds (PtrSize bytes in hexadecimal, most
significant first); a not-found line has an empty (csv)
or null (json) pointer and value; with --table the text
is the whole string decoded, without its end;
atlas: an insertion script for inserters of the Atlas
command language (needs --table): the table added and
activated, the pointer declared (#CREATEPTR with the
signed PtrReference and 8 x PtrSize bits, #HDR for a
FileHeader, #SMA "LOROM00", "HIROM" or "GB" for LoROM,
HiROM and GameBoy, #ENDIANSWAP for Motorola), then for
each string with pointers, in text block order, #JMP to
it, one #WRITE per pointer and its decoded text with its
end; refused (exit status 2) for PtrSize 1 and for the
maps ExLoROM, ExHiROM and Banked, which the commands
cannot express;
dump: every string for translators, after a line
"//POINTER #N @ $POINTER - STRING #M @ $STRING" per
pointer or "//NO POINTER - STRING #M @ $STRING", then
an empty line; N and M count from 0; without --table
printable ASCII, other bytes as <$XX>;
--not-found is refused with atlas and dump)~",
        .Manual = R"~(.B plain
prints the result lines (the default).
.B csv
and
.B json
print for every line the pointer's file offset, the string's file offset,
its text index, its first bytes (up to 32, up to the terminator;
\fB\e\fRx\fINN\fR for a byte that is not printable ASCII, \fB\e\e\fR for a
backslash) and the value the pointer holds, its
.B PtrSize
bytes in hexadecimal with the most significant first (through an address
map: the address, minus
.BR PtrReference );
a not-found line has an empty (csv) or null (json) pointer and value.
With
.BR \-\-table ,
the text is the whole string decoded through the table, up to its
terminator or end token, without them.
.IP
.B atlas
prints an insertion script in the command language of the common
translation inserters (Atlas): a header that adds and activates the table
(\fB#VAR(Table, TABLE)\fR, \fB#ADDTBL("\fIFILE\fB.tbl", Table)\fR,
\fB#ACTIVETBL(Table)\fR), declares the pointer
(\fB#VAR(Ptr, CUSTOMPOINTER)\fR, \fB#CREATEPTR(Ptr, "LINEAR", $\fIREF\fB, \fIBITS\fB)\fR
with
.I REF
the signed
.B PtrReference
and
.I BITS
8 times
.BR PtrSize ),
then
.BI #HDR($ n )
for a
.BR FileHeader ,
.BR #SMA("LOROM00") ,
.B #SMA("HIROM")
or
.B #SMA("GB")
for the address maps LoROM, HiROM and GameBoy, and
.B #ENDIANSWAP("TRUE")
for
.BR Motorola .
Then, for every string that has pointers, in the order of the text block:
\fB#JMP($\fIstring\fB)\fR,
one
.BI "#WRITE(Ptr, $" pointer )
per pointer, and the decoded string with its end.
It needs
.BR \-\-table ;
1-byte pointers and the maps ExLoROM, ExHiROM and Banked, which the command
language cannot express, are refused with exit status 2.
.IP
.B dump
prints every string start of the walk for translators: a line
.BI "//POINTER #" n " @ $" pointer " \- STRING #" m " @ $" string
per pointer, or
.BI "//NO POINTER \- STRING #" m " @ $" string
for a string that nothing points at, then the decoded string with its end,
then an empty line.
Strings
.RI ( m )
and pointers
.RI ( n )
are counted from 0, in the order of the walk; offsets are written as the
result lines are.
Without
.B \-\-table
the bytes are shown as printable ASCII, every other byte as
.BI <$ XX >\fR.
.IP
.B \-\-not\-found
has no place in atlas and dump and is refused there;
.B \-o
writes the script or the dump.)~",
    },
    {
        .Names = "--min-run",
        .Value = "N",
        .Kind = TOptionKind::Value,
        .Take = [](TCliOptions& o,
                   const std::string& v) { o.sets.emplace_back(std::string(kMinRunKey), v); },
        .Help = R"~(keep only the hits in runs of at least N found pointers
(consecutive entries PtrStep apart that each point at a
string start: a table; in code, pointers close together),
in every format, in place of a MinRun row (of the
configuration or --set); N from 1, the default: every hit)~",
        .Manual = R"~(Keep only the hits that lie in runs of at least
.I N
found pointers, in every format: consecutive entries
.B PtrStep
apart that each point at some string start of the text block, which a table
gives and chance rarely does; for the forms in code, found pointers at most
.B CodeWindow
bytes apart (HiLo: instructions; 16 bytes for Operand without a
.B CodeWindow
row).
It takes the place of a
.B MinRun
row, of the configuration or of
.BR \-\-set .
.I N
is 1 or more; 1, the default, keeps every hit.
The csv and json formats give every hit's run length as
.BR run ,
and the dump marks a pointer that stands alone (a run of 1) with
.BR "\- ALONE" .)~",
    },
    {
        .Names = "--table",
        .Value = "FILE.tbl",
        .Kind = TOptionKind::Value,
        .Take = [](TCliOptions& o, const std::string& v) { o.tablePath = FileName("--table", v); },
        .Help = R"~(decode the strings through the table file FILE.tbl for
csv, json, atlas and dump (see Table files below), in
place of a TableFile row)~",
        .Manual = R"~(Decode the strings through the table file
.IR FILE .tbl
(see
.BR "TABLE FILES" )
for csv, json, atlas and dump, in place of a
.B TableFile
row.)~",
    },
    {
        .Names = "--guess",
        .Value = "",
        .Kind = TOptionKind::Flag,
        .Take = [](TCliOptions& o, const std::string&) { o.guess = true; },
        .Help = R"~(find the pointer encoding instead of searching: from
the file, the text block rows and the pointer block
rows (PtrSize, PtrReference, PtrStep, PtrInterval,
Motorola and AddressMap are ignored; FileHeader is
used), the widths 1 to 4, both byte orders, every
reference and the maps Linear, LoROM, HiROM, ExLoROM,
ExHiROM and GameBoy that give the most strings a
pointer, well above what random bytes would give;
prints the ten best, one a line: the rows, the strings
with a pointer, the pointers, the strings expected
to have one by chance, and the pointers in runs of 4 or
more (--format json: an array of
objects); with -o FILE.cfg, writes the rows with the
best encoding as a configuration file instead)~",
        .Manual = R"~(Find the pointer encoding instead of searching.
From the file, the text block rows, the pointer block rows and
.BR FileHeader ,
ignoring
.BR PtrSize ,
.BR PtrReference ,
.BR PtrStep ,
.BR PtrInterval ,
.B Motorola
and
.BR AddressMap ,
list the encodings under which the most string starts have a pointer in the
pointer block: widths 1 to 4, both byte orders, every reference, the maps
Linear, LoROM, HiROM, ExLoROM, ExHiROM and GameBoy, steps 8, 4, 2 and 1.
Each line gives the rows as the grid takes them and what a search with them
finds: the string starts with a pointer, the pointers, the string starts
that random bytes of the block's size would give a pointer by chance, and
the pointers that lie in runs of at least 4 entries PtrStep apart that each
point at a string start (a table's entries; chance seldom gives such runs),
and how many of those chance would give at the line's own density of hits.
The ten best are listed, ranked by how far they rise above chance, and only
those well above it; where single 2-byte values are too common to tell (a
block of hundreds of KiB), a table of 2-byte pointers at a step of 2 or 4
is found by its run of entries instead, and ranked by its pointers in runs
above their chance; where the pointer block starts the file, 2-byte pointers
in code are tried too, as ImmediatePair with the opcodes A9 A2 A0 and as
Operand with 21 11 01, and such a line ends with its PtrForm, PtrOpcodes and
CodeWindow rows; the low bytes of a table's pointers (a narrower width)
rank below the table's width, and references that only pair strings with
their neighbours' pointers are left out.
A table is found most surely when the text block holds only strings; in a
pointer block of over 8 MiB, a 3-byte table into a text that spans much of
the 3-byte values is left to the 4-byte pointers it shadows.
With
.BR "\-\-format json" ,
an array of objects with the keys PtrSize, Motorola, PtrReference, PtrStep,
AddressMap, strings, pointers, chance, inruns and runchance (and a code
form's PtrForm, PtrOpcodes and CodeWindow), best first.
With
.BI \-o " FILE" .cfg\fR,
write the configuration with the best encoding's rows instead (an
.B AddressMap
row after the twelfth when it is not Linear).
A relative path row is written relative to the written file's folder.
A text block with fewer than two string starts or an empty pointer block is
refused with exit status 2; when nothing rises above chance nothing is
listed and the exit status is 0, or 1 with
.BR \-o ,
which then writes nothing.)~",
    },
    {
        .Names = "--find-text",
        .Value = "WORD",
        .Kind = TOptionKind::List,
        .Take = [](TCliOptions& o, const std::string& v) { o.FindWords.push_back(v); },
        .Help = R"~(find where WORD is stored under an encoding whose
letters are in alphabetical order (8-bit, or 16-bit in
either byte order; the two cases each in order, apart),
in the whole file: given again, every word under one
encoding; * is any one character, other characters
than letters any unit that is no letter's (or the one
--table gives them); prints one
line a place (offset, width, byte order, the units of
the first letter, of A and of a, the text around it);
with -o FILE.tbl, writes the drafted table, with
-o FILE.cfg the text block's rows around the first
place and the table beside it; the operand may name
the file itself)~",
        .Manual = R"~(Find where
.I WORD
is stored, in the whole file, under an encoding whose upper-case letters are
consecutive units in alphabetical order and whose lower-case letters are too,
the two runs apart: 8-bit, or 16-bit in either byte order.
Given again, only the places of encodings that store every word are listed.
In
.IR WORD ,
.B *
is any one character, and a character other than a letter is any unit that
is no letter's, the same unit wherever it repeats; with
.BR \-\-table ,
the unit that the table's entries of one byte (8-bit) or two bytes (16-bit)
give it.
Each line gives the place's file offset, the width, the byte order, the units
of the word's first letter, of A and of a (? where no word fixed it) and the
32 bytes either side as the drafted table reads them (. for a unit it has no
character for);
.B "\-\-format json"
gives an array of objects with the keys offset, width, Motorola, first, A, a
and context.
With
.BI \-o " FILE" .tbl\fR,
write the drafted table of the best encoding instead: its letters and the other
characters the words fixed, and the terminator found around the first place
as its end token.
With
.BI \-o " FILE" .cfg\fR,
write a configuration whose File, TextBlockOffset, TextBlockSize, StopData and
TextMultiply describe the run of strings around the first place, with a
TableFile row naming the drafted table, written beside it as
.IR FILE .tbl.
The operand may be a configuration (.cfg) or the file itself, whose pointer
block rows are then the whole file, as
.B \-\-guess
takes them.)~",
    },
    {
        .Names = "-q,--quiet",
        .Value = "",
        .Kind = TOptionKind::Flag,
        .Take = [](TCliOptions& o, const std::string&) { o.quiet = true; },
        .Help = R"~(show no progress bar; there is none either when
standard error is not a terminal)~",
        .Manual = R"~(Show no progress bar.
There is none either when standard error is not a terminal.)~",
    },
    {
        .Names = "-h,--help",
        .Value = "",
        .Kind = TOptionKind::Flag,
        .Take = [](TCliOptions& o, const std::string&) { o.help = true; },
        .Help = R"~(show this help and exit)~",
        .Manual = R"~(Show a summary of the options and exit.)~",
    },
    {
        .Names = "--version",
        .Value = "",
        .Kind = TOptionKind::Flag,
        .Take = [](TCliOptions& o, const std::string&) { o.version = true; },
        .Help = R"~(show the version and exit)~",
        .Manual = R"~(Show the version and exit.)~",
    },
};

} // namespace

// The table itself is local to this source file, so this function is how other code reaches it. A
// caller may pass any string to the Take of a Flag row, as those actions ignore their second
// argument. Value and List rows use it, and Take may then throw EUsageError, so a caller must be
// ready for that.
std::span<const TCliOptionRow> CliOptionRows() {
    // The span takes its length from the array, so a new row needs no count to be changed. It
    // stays valid for the whole run, because the array has static storage, and the rows cannot be
    // altered through it. Where a row is placed matters: the order is the one in which the options
    // are listed to the user. Its fields must be given in the order TCliOptionRow declares them,
    // as designated initialisers require.
    return kRows;
}
