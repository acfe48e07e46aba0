#pragma once

// How far the byte-level helpers may reach past the bytes they are given. Kept apart from the
// helpers themselves, so that the buffers that must provide the room need not include the
// vector intrinsics.

#include <cstddef>

namespace guideprint {

/// Bytes past the end of their input that the padded searches, the classification and the line
/// copies may read: the input stream keeps that many readable bytes after what it has read.
inline constexpr std::size_t scan_slack = 128;

/// Bytes that the line copies may store past what they report as written: they move sixteen
/// bytes at a time.
inline constexpr std::size_t line_copy_slack = 128;

/// Bytes that write_overstruck may store past what it returns.
inline constexpr std::size_t overstrike_slack = 48;

}  // namespace guideprint
