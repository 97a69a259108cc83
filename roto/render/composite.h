// The frame matte and composite: all paths of the document filled, blurred, combined (hold-outs
// cut out, motion-blur samples averaged) into the matte of the current frame, which is applied
// to the current frame raster `ras` in place.
#ifndef ROTO_RENDER_COMPOSITE_H
#define ROTO_RENDER_COMPOSITE_H

#include "raster/ras.h"

#include <cstdint>
#include <vector>

// Makes the matte of the panel's current frame and applies it to `ras` by the show mode
// (Roto, Matte) or, while generating, as the composite of the generation type.
void view_roto(void);

// The frame matte alone: one 8-bit value per pixel of `ras` (bottom row first), for the
// current frame with the document's motion blur. Empty without a frame raster or document. The
// buffer is kept for the next call, which overwrites it.
const std::vector<uint8_t> &roto_frame_matte(void);

// Whether the threads of a frame add its paths straight into the frame matte while no other
// thread draws over the same pixels (the default), or each into a sum of its own, merged at the
// end. The bytes are the same either way; the tests run both.
void roto_set_direct_draw(bool on);

// The instants of the matte of `frame` under the motion-blur preferences.
std::vector<float> roto_sample_instants(int frame);

#endif
