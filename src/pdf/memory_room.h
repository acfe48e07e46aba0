#pragma once

// Whether memory is left for a step that must not run short in the middle: some libraries
// (fontconfig, iconv) take a failed allocation for something else, and leave a wrong answer or
// a wrong cache behind.

#include <cstddef>

namespace guideprint::pdf {

/// Whether `size` bytes of address space can still be had (under ulimit -v, say): reserved,
/// never touched, and given back at once.
bool room_for(std::size_t size);

}  // namespace guideprint::pdf
