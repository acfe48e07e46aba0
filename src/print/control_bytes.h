#pragma once

// The control bytes that the guide and the print document use.

namespace guideprint {

inline constexpr char BS = 0x08;   // backspace: overstrikes the previous character
inline constexpr char LF = 0x0A;   // line feed: ends a line
inline constexpr char FF = 0x0C;   // form feed: starts a printed page
inline constexpr char CR = 0x0D;   // carriage return: written before every LF, dropped on input
inline constexpr char SUB = 0x1A;  // end-of-file mark of DOS text files: ends the input

}  // namespace guideprint
