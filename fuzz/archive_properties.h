#pragma once

// What must hold when guideprint-pdf reads any archive, checked by the archive fuzzer and by
// the tests that replay its corpus:
//  1. the archive gives its members or its problem, never both;
//  2. no member's path climbs out of the archive: none is empty, none starts with "/", and no
//     name of it is empty, "." or "..";
//  3. the bytes kept are within the limits, and a member's kind is what its kept bytes make it;
//  4. each member is found by its own path, and the guide to start from is a guide it holds.
// Reads past the input and undefined behaviour are found by running it under the sanitizers.

#include <string_view>

namespace guideprint::fuzzing {

/// Reads `input` as an archive. Returns nullptr when every property holds, or a sentence
/// naming the one that does not.
const char* check_archive_properties(std::string_view input);

}  // namespace guideprint::fuzzing
