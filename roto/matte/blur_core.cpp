// The blur's region worker for the baseline instruction set.
#define BLUR_REGION blur_region_generic
#include "blur_core.inc"
