// Helpers of the fill tests: outlines as loops of points, filled through a fill context.
#pragma once

#include "fill.h"
#include "reference.h"

#include <cstdint>
#include <vector>

namespace fill_test
{

using Loop = std::vector<ref_point>;

inline std::vector<uint8_t> fill_loops(int w, int h, int left, int bottom, const std::vector<Loop> &loops)
{
    ROTO_fill_ctx *ctx = roto_fill_ctx_new();
    roto_ctx_init(ctx, left, bottom, w, h);
    for (const Loop &l : loops)
        for (size_t i = 0; i < l.size(); i++) {
            const ref_point &a = l[i], &b = l[(i + 1) % l.size()];
            float p0[2] = {a.x, a.y}, p1[2] = {b.x, b.y};
            roto_ctx_edge(ctx, p0, p1);
        }
    // Garbage everywhere first: the fill must write every row.
    std::vector<uint8_t> out((size_t)w * (size_t)h, 0xA5);
    roto_ctx_fill(ctx, out.data(), w);
    roto_fill_ctx_destroy(ctx);
    return out;
}

inline Loop rect(float x0, float y0, float x1, float y1)
{
    return {{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}};
}

inline uint8_t at(const std::vector<uint8_t> &pix, int w, int col, int row)
{
    return pix[(size_t)row * (size_t)w + (size_t)col];
}

} // namespace fill_test
