#pragma once

// Which byte-level code is compiled: the x86 vector code, or the portable code that every other
// processor runs. Building with GUIDEPRINT_PORTABLE defined compiles the portable code on x86
// too, so that its tables can be run natively.
//   GUIDEPRINT_SSE2: 16-byte searches, classification and copies (every x86-64 has them);
//   GUIDEPRINT_X86_64: the AVX2 classification and the SSSE3 overstrike, chosen at start where
//   the processor reports them.

#if defined(__SSE2__) && !defined(GUIDEPRINT_PORTABLE)
#define GUIDEPRINT_SSE2 1
#endif
#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__)) && \
    !defined(GUIDEPRINT_PORTABLE)
#define GUIDEPRINT_X86_64 1
#endif
