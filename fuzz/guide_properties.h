#pragma once

// What must hold for the conversion of every input, checked by the fuzzer and by the
// regression tests that replay its corpus:
//  1. both styles give the same exit status, and for an input without a BS byte of its own,
//     deleting every "byte, BS" pair from the overstrike document gives the plain one;
//  2. every LF of the output follows a CR, and no CR stands elsewhere;
//  3. after the title page, no page (from one FF to the next) holds more than 63 lines;
//  4. taking body lines in blocks or one at a time changes neither the document nor the status.
// Crashes, sanitizer reports and leaks are found by running it under the sanitizers.

#include <string_view>

namespace guideprint::fuzzing {

/// Converts `guide` in memory in both styles. Returns nullptr when every property holds, or
/// a sentence naming the one that does not.
const char* check_guide_properties(std::string_view guide);

/// Property 4 alone: in both styles, the block render reading `block_piece` bytes at a time and
/// the line-by-line path reading `line_piece` bytes at a time write the same document with the
/// same status. Returns nullptr, or a sentence naming the style that differs.
const char* check_paths_agree(std::string_view guide,
                              std::size_t block_piece,
                              std::size_t line_piece);

}  // namespace guideprint::fuzzing
