#pragma once

// IFF ILBM pictures, as the Amiga's own programs show them: 1 to 8 bitplanes through the
// CMAP (EHB's darker half, HAM6 and HAM8 included), 24 and 32 deep, uncompressed or ByteRun1,
// and the BMHD's pixel aspect.

#include <string_view>

#include "pdf/pictures.h"

namespace guideprint::pdf {

/// Decodes the ILBM `bytes` ("FORM", its length, "ILBM", then chunks). A chunk or a BODY that
/// ends before the header says, a missing BMHD or BODY, a depth it does not draw, or a size
/// beyond most_pixels gives its problem. Never reads past `bytes`.
picture_result decode_ilbm(std::string_view bytes);

}  // namespace guideprint::pdf
