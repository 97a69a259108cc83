// The composite's blend for the baseline instruction set.
#define BLEND_BAND blend_band_generic
#include "blend_core.inc"
