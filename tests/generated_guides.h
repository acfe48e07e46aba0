#pragma once

// Guides made from a seed, awkward on purpose, for tests that compare two ways of converting
// the same input.

#include <cstdint>
#include <string>

namespace guideprint::test_support {

/// A guide made from `seed`, the same on every machine. It holds a front matter of title-page
/// commands in any case; node lines with plain and quoted names in any case, end-of-node lines
/// and text between nodes; and body lines of words, inline commands in any case (closed,
/// unclosed, links), escapes, every byte value from 0 to 255 (0x1A, which ends a guide, only
/// near its end), lines of 158 to 160 and 318 to 320 characters, CR LF and lone CRs. Every
/// fourth seed makes a guide longer than 128 KiB, whose lines straddle the input's first
/// read block at a place the seed chooses.
std::string generated_guide(std::uint32_t seed);

}  // namespace guideprint::test_support
