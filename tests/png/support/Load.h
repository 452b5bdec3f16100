// Loading a picture from bytes the way the program does (through a stream),
// with the outcome as one comparable string.
#pragma once

#include <string>

#include "png/PNGGraphic.h"
#include "support/PngWriter.h"

namespace pngtest {

// "ok", or "CLASS: MESSAGE" of the exception the load raised.
std::string LoadOutcome(png::TPNGGraphic& graphic, const Bytes& bytes);
std::string LoadOutcome(const Bytes& bytes);

}  // namespace pngtest
