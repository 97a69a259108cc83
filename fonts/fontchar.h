// One glyph of a raster font, the record the font tables are made of and the graphics layer's
// defrasterfont takes. Its bitmap starts `offset` words into the font's raster array and holds
// `h` rows of (w + 15) / 16 words, bottom row first, most significant bit leftmost. The bitmap's
// lower left corner lies (xoff, yoff) from the character position; `width` is the advance.
#ifndef ROTO_FONTS_FONTCHAR_H
#define ROTO_FONTS_FONTCHAR_H

#include <cstdint>

struct Fontchar {
    uint32_t offset;
    uint16_t w, h;
    int16_t xoff, yoff;
    int16_t width;
};

#endif
