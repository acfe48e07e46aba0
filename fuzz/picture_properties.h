#pragma once

// What must hold when guideprint-pdf decodes any picture, checked by the picture fuzzer and by
// the tests that replay its corpus:
//  1. the input, whatever its kind, gives its pixels or a problem, never both, never neither;
//  2. pixels come as width x height RGB bytes, within the limit, each pixel's aspect not 0;
//  3. the picture's place on a sheet lies within the rows and columns it is given, and keeps
//     the aspect its pixels give.
// Reads past the input and undefined behaviour are found by running it under the sanitizers.

#include <string_view>

namespace guideprint::fuzzing {

/// Decodes `input` as a picture. Returns nullptr when every property holds, or a sentence
/// naming the one that does not.
const char* check_picture_properties(std::string_view input);

}  // namespace guideprint::fuzzing
