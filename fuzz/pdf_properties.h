#pragma once

// What must hold when guideprint-pdf draws any input, checked by the PDF fuzzer and by the
// tests that replay its corpus:
//  1. the guide's text, read as the first byte of the input says (automatic, Latin-1, UTF-8 or
//     KOI8-R; A4 or Letter; sheets as they come, upright or on their side), bound as the
//     program binds it, and a guide with a node, or a text, draws a whole PDF, in DejaVu Sans
//     Mono where its letters need it;
//  2. every page the conversion reports begins a sheet; the reading layout (chosen by the first
//     byte's top bit; its bit 0x20 leaves the title pages out) gives a guide with no long line and
//     no wrap command exactly the printer's pages;
//  3. every place of a link label lies on a sheet of the document, on one of its rows, over
//     cells that row has.
// Crashes and sanitizer reports in the drawing are found by running it under the sanitizers.

#include <string_view>

namespace guideprint::fuzzing {

/// Draws the PDF of `input` (its first byte chooses how, the rest is the guide) into a
/// sink that keeps nothing. Returns nullptr when every property holds, or a sentence naming
/// the one that does not.
const char* check_pdf_properties(std::string_view input);

}  // namespace guideprint::fuzzing
