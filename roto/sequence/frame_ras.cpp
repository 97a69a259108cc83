// The current frame raster. It belongs to the frame reader (frame.cpp), which replaces it on every
// frame read; it sits in a library of its own so that the matte fill, which takes its origin and
// size from it, links without the rest of the program.
#include "raster/ras.h"

RAS *ras = nullptr;
