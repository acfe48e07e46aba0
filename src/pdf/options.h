#pragma once

// guideprint-pdf's command line.

#include <optional>
#include <string>
#include <vector>

#include "guide/reading_layout.h"
#include "pdf/guide_binding.h"
#include "pdf/pdf_document.h"
#include "pdf/sheet_layout.h"
#include "pdf/text_encoding.h"

namespace guideprint::pdf {

inline constexpr const char* usage =
    "usage: guideprint-pdf [-f [--root DIR]] [-v] [-P] [-T] [-r | -R] [-p paper] [-e encoding] "
    "[-o out.pdf] [guide ...]";

/// What -h prints after the usage line: a line per option.
inline constexpr const char* option_help =
    "Prints hypertext guides as one PDF of guideprint's pages, with a bookmark per node and\n"
    "every link clickable, those between the guides too; reads the guides named, in order,\n"
    "or standard input.\n"
    "  -f, --follow             bind also the guides and texts the guides link to, found\n"
    "                           on disk inside the package folder (the first guide's)\n"
    "      --root DIR           the package folder -f binds files from\n"
    "  -v, --verbose            a line for every link that leads nowhere, and why\n"
    "  -P, --printer-pages      the sheets a printer gets from guideprint, lines cut at 159\n"
    "                           characters; by default lines are whole, wrapped where the\n"
    "                           guide asks (@wordwrap, @smartwrap)\n"
    "  -T, --no-title-pages     leave out each guide's title page and the sheet after it\n"
    "  -p, --paper PAPER        any paper libpaper knows (a4, letter, legal, a5, ...);\n"
    "                           by default the system's (PAPERSIZE, /etc/papersize)\n"
    "  -e, --encoding ENCODING  how the guide is read: auto (the default: UTF-8 when it is,\n"
    "                           else latin1), latin1, utf-8, amiga-pl (the Amiga's Polish\n"
    "                           set), or any single-byte set iconv knows (iso-8859-2, koi8-r)\n"
    "  -o, --output OUT.pdf     where the PDF goes; - (the default) is standard output\n"
    "  -r, --landscape          every sheet on its side\n"
    "  -R, --portrait           every sheet upright; by default each node's sheets lie\n"
    "                           on their side only where that gives larger type\n"
    "  -h, --help               this help\n"
    "      --version            the program's version\n";

/// What the command line asks for.
enum class request { print, help, version };

struct options {
  request asked = request::print;
  std::string paper;  // as given with -p; empty when not given
  guide_encoding encoding = guide_encoding::automatic;
  std::string character_set;  // the set's name, for guide_encoding::single_byte
  pdf::orientation orientation = pdf::orientation::automatic;
  line_rule lines = line_rule::reading_layout;   // -P: the printer's pieces
  title_pages titles = title_pages::drawn;       // -T: left out
  linked_files linked = linked_files::left_out;  // -f: bound
  std::string root;                         // --root: the package folder; empty: the first guide's
  lost_report lost = lost_report::counted;  // -v: a line for every link that leads nowhere
  std::string output = "-";                 // "-": standard output
  std::vector<std::string> guides = {"-"};  // "-": standard input
};

/// Reads the arguments after the program's name. Options may stand before or after the guide;
/// short ones take their value joined or as the next argument, long ones after "=" or as the
/// next argument; "--" ends them. Returns the options, or sets `error` to a sentence and
/// returns nothing.
std::optional<options> parse_options(const std::vector<std::string>& arguments, std::string& error);

}  // namespace guideprint::pdf
