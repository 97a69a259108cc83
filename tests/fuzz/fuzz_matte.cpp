// Feeds random outlines to the scan converter and random settings to the blur: edges with huge,
// tiny and off-raster coordinates, NaN and infinities; boxes and coefficients of any value. The
// bounded fill must give the bytes of the whole fill; nothing may read or write outside a plane.
//
// Input: width, height (1 byte each, 1..64), left, bottom (1 signed byte each), then records of
// 9 bytes: a selector byte and two 4-byte coordinates. The selector's low 2 bits pick how the
// coordinates are read (0 a raw float, so NaN and infinities come through; 1 a small fraction
// near the raster; 2 a raw 32-bit integer as a float; 3 a scaled byte). Selector bit 2 closes
// the current loop. The last 30 bytes, if present, set the blur: box (4 x int32), flag (int8),
// blur_x, blur_y (raw floats), and one spare byte.
#include "blur.h"
#include "fill.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

static float coord(uint8_t sel, const uint8_t *b, int span)
{
    uint32_t u;
    std::memcpy(&u, b, 4);
    switch (sel & 3) {
    case 0: {
        float f;
        std::memcpy(&f, b, 4);
        return f;
    }
    case 1:
        return (float)((int)(u % (uint32_t)(span * 3 * 64)) - span * 64) / 64.0f;
    case 2:
        return (float)(int32_t)u;
    default:
        return (float)(int8_t)b[0] * 0.37f;
    }
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 4)
        return 0;
    const int w = 1 + data[0] % 64, h = 1 + data[1] % 64;
    const int left = (int8_t)data[2], bottom = (int8_t)data[3];
    size_t pos = 4;
    const size_t blur_len = 30;
    const size_t end = (size > pos + blur_len) ? size - blur_len : size;

    ROTO_fill_ctx *whole = roto_fill_ctx_new(), *bounded = roto_fill_ctx_new();
    roto_ctx_init(whole, left, bottom, w, h);
    roto_ctx_init(bounded, left, bottom, w, h);
    std::vector<float> loop; // x, y pairs of the loop being drawn
    auto close_loop = [&]() {
        const size_t n = loop.size() / 2;
        for (size_t i = 0; i < n; i++) {
            const float *p0 = &loop[2 * i], *p1 = &loop[2 * ((i + 1) % n)];
            roto_ctx_edge(whole, p0, p1);
            roto_ctx_edge(bounded, p0, p1);
        }
        loop.clear();
    };
    for (; pos + 9 <= end; pos += 9) {
        const uint8_t sel = data[pos];
        loop.push_back(coord(sel, data + pos + 1, w) + (float)left);
        loop.push_back(coord(sel, data + pos + 5, h) + (float)bottom);
        if (sel & 4)
            close_loop();
    }
    close_loop();

    std::vector<uint8_t> a((size_t)w * (size_t)h, 0x5A), b((size_t)w * (size_t)h, 0);
    roto_ctx_fill(whole, a.data(), w);
    ROTO_region r = roto_ctx_fill_region(bounded, b.data(), w);
    for (int y = 0; y < h; y++)
        for (int x = 0; x < w; x++) {
            const bool in = x >= r.col0 && x <= r.col1 && y >= r.row0 && y <= r.row1;
            const uint8_t va = a[(size_t)y * (size_t)w + (size_t)x];
            const uint8_t vb = b[(size_t)y * (size_t)w + (size_t)x];
            if (va != vb || (!in && va != 0))
                __builtin_trap(); // the bounded fill lost or changed a pixel
        }
    roto_fill_ctx_destroy(whole);
    roto_fill_ctx_destroy(bounded);

    if (size >= 4 + blur_len) {
        const uint8_t *s = data + size - blur_len;
        int32_t box[4];
        std::memcpy(box, s, sizeof box);
        const int flag = (int8_t)s[16];
        float bx, by;
        std::memcpy(&bx, s + 17, 4);
        std::memcpy(&by, s + 21, 4);
        // The frame matte's box of the outline, or anything at all.
        if (s[25] & 1) {
            box[0] = left + (int)((uint32_t)box[0] % (uint32_t)(w + 8)) - 4;
            box[1] = bottom + (int)((uint32_t)box[1] % (uint32_t)(h + 8)) - 4;
            box[2] = box[0] + (int)((uint32_t)box[2] % (uint32_t)(w + 8));
            box[3] = box[1] + (int)((uint32_t)box[3] % (uint32_t)(h + 8));
        }
        if (s[25] & 2) // a usable blur of 1 to 40 pixels
            bx = 0.25f + 0.74f * (float)(s[26] % 100) / 100.0f;
        ROTO_blur_work *work = roto_blur_work_new();
        ROTO_region br = roto_blur_plane(work, a.data(), w, h, w, left, bottom, bx, by, box[0],
                                         box[1], box[2], box[3], flag);
        // The same blur added into a sum plane: the sum gains the written-back values over the
        // region and the matte there is cleared; nothing outside the region changes.
        std::vector<uint8_t> sum(b.size());
        for (size_t i = 0; i < sum.size(); i++)
            sum[i] = (uint8_t)(i * 37);
        ROTO_region ar = roto_blur_plane_add(work, b.data(), sum.data(), w, h, w, left, bottom, bx,
                                             by, box[0], box[1], box[2], box[3], flag);
        if (ar.col0 != br.col0 || ar.col1 != br.col1 || ar.row0 != br.row0 || ar.row1 != br.row1)
            __builtin_trap();
        for (int y = 0; y < h; y++)
            for (int x = 0; x < w; x++) {
                const size_t i = (size_t)y * (size_t)w + (size_t)x;
                const bool in = x >= br.col0 && x <= br.col1 && y >= br.row0 && y <= br.row1;
                const uint8_t s0 = (uint8_t)(i * 37);
                const int want_sum = in ? std::min(255, s0 + a[i]) : s0;
                if (sum[i] != want_sum || b[i] != (in ? 0 : a[i]))
                    __builtin_trap(); // the added blur differs from the written-back one
            }
        roto_blur_work_destroy(work);
    }
    return 0;
}
