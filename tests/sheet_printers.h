#pragma once

// How test failures show the PDF program's sheet marks. Every test that compares them includes
// this, so that all print them alike.

#include <ostream>

#include "pdf/sheet_layout.h"
#include "pdf/sheet_marks.h"

namespace guideprint::pdf {

inline void PrintTo(const column_span& span, std::ostream* out) {
  *out << "[" << span.first << ", " << span.last << ")";
}

inline void PrintTo(const label_place& place, std::ostream* out) {
  *out << "sheet " << place.sheet << " row " << place.row << " columns ";
  PrintTo(place.columns, out);
}

inline void PrintTo(const page_label& label, std::ostream* out) {
  *out << "sheet " << label.sheet << (label.style == numbering::lower_roman ? " roman " : " ")
       << "'" << label.prefix << "' from " << label.first;
}

}  // namespace guideprint::pdf
