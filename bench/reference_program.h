// The body of the reference programs (haru_invoice, cairo_invoice), the
// counterparts of `nimbra pdf` in the whole-process benchmark:
//   NAME --header FILE --detail FILE --importe-file FILE --logo PNG
//        --seal PPM --cadena PPM -o OUT.pdf
// Text files are UTF-8 (the amount in words as the host passes it, in
// Windows-1252); the rasters are binary PPM files.
#pragma once

#include <cstdint>
#include <vector>

#include "reference_layout.h"

namespace nimbra::bench {

using ReferenceWriter = std::vector<std::uint8_t> (*)(const ReferenceInput&);

int reference_program_main(int argc, char** argv, const char* name, ReferenceWriter write);

}  // namespace nimbra::bench
