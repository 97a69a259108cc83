// The raster record: constructors, plane access, fill, duplication, depth conversion, flips,
// transposition and sub-rectangle copy.
//
// Records and planes are allocated with malloc/calloc and freed with free, so that a plane handed
// to RAS_set_chan by a caller who allocated it with malloc is released by RAS_destroy.
#include "ras_int.h"

#include "msg.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdarg>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

// ---- Messages ----

// MSG_DEFINE's pair, with the sink held atomically: readers report from whichever thread reads a
// plate (read-ahead, a tracker), while the program may set the sink at any time.
static std::atomic<MSG_sink> ras_msg_sink{nullptr};

// The release store pairs with the acquire load in ras_msg, so a thread sending a message after
// the store sees the new sink; nullptr is stored as is, like any other sink.
void RAS_set_message_sink(RAS_message_sink sink)
{
    ras_msg_sink.store(sink, std::memory_order_release);
}

void ras_msg(const char *fmt, ...)
{
    va_list ap;
    va_start(ap, fmt);
    // The sink is loaded once per message, so a message sent while another thread changes the sink
    // goes whole to one sink, with stderr handed along beside it.
    msg_vsend(ras_msg_sink.load(std::memory_order_acquire), stderr, fmt, ap);
    va_end(ap);
}

// ---- Records ----

RAS *ras_alloc_record()
{
    // calloc zeroes the whole record: every plane pointer starts null, every count and
    // `incomplete` start at 0, and RAS_destroy can run on a half-built record.
    return (RAS *)std::calloc(1, sizeof(RAS));
}

// The arguments are long so that x1 - x0 + 1 cannot overflow before the check. Example: x0 = -100,
// x1 = 199 gives width 300, but x0 = -32768, x1 = 32767 gives 65536, which is refused although
// both ends fit.
int ras_set_box(RAS *ras, long x0, long y0, long x1, long y1)
{
    // The box and sizes are 16-bit fields: refuse what they cannot hold.
    if (x0 < INT16_MIN || y0 < INT16_MIN || x1 > INT16_MAX || y1 > INT16_MAX || x1 < INT16_MIN ||
        y1 < INT16_MIN || x0 > INT16_MAX || y0 > INT16_MAX || x1 - x0 + 1 > INT16_MAX ||
        y1 - y0 + 1 > INT16_MAX)
        return -1;
    // x maps to left/right and y to bottom/top, the RLA order of RAS_window.
    ras->window.left = (int16_t)x0;
    ras->window.right = (int16_t)x1;
    ras->window.bottom = (int16_t)y0;
    ras->window.top = (int16_t)y1;
    ras->active_window = ras->window;
    // An inverted box gives an empty raster.
    ras->width = (int16_t)std::max(0L, x1 - x0 + 1);
    ras->height = (int16_t)std::max(0L, y1 - y0 + 1);
    // Both sizes are at most INT16_MAX, so the product (at most 32767 * 32767) fits in 32 bits.
    ras->npixels = (int32_t)ras->width * ras->height;
    return 0;
}

void ras_header_defaults(RAS *ras, int bpp)
{
    ras->revision = -2;
    std::strcpy(ras->gamma, "1.0");
    std::strcpy(ras->red_pri, "0.670 0.330");
    std::strcpy(ras->green_pri, "0.210 0.710");
    std::strcpy(ras->blue_pri, "0.140 0.080");
    std::strcpy(ras->white_pt, "0.310 0.316");
    // The header's bit depth follows the sample size: 8 bits for bpp 1, 16 otherwise.
    ras->chan_bits = ras->matte_bits = (int16_t)(bpp == 1 ? 8 : 16);
}

// Zero-filled plane of npixels samples, 1 byte each at bpp 1 and 2 bytes otherwise; a zero count
// is raised to 1 so calloc is never asked for nothing.
static void *plane_alloc(const RAS *ras)
{
    size_t n = ras->npixels > 0 ? (size_t)ras->npixels : 0;
    return std::calloc(n ? n : 1, ras->bpp == 1 ? 1 : 2);
}

// Returns the pointer slot itself, in the array matching the depth, so callers can assign a new
// plane through it; any bpp other than 1 selects plane16.
static void *&plane_ref(RAS *ras, int chan)
{
    if (ras->bpp == 1)
        return reinterpret_cast<void *&>(ras->plane8[chan]);
    return reinterpret_cast<void *&>(ras->plane16[chan]);
}

static bool plane_present(const RAS *ras, int chan)
{
    return ras->bpp == 1 ? ras->plane8[chan] != nullptr : ras->plane16[chan] != nullptr;
}

// Only counts 1 and 3 are honoured; any other count leaves those planes absent and their count
// unchanged. An empty raster returns success with no planes. On failure, planes already made stay
// in the record for the caller to free.
int ras_alloc_planes(RAS *ras, int ncolour, int nalpha)
{
    if (ras->npixels <= 0)
        return 0;
    if (ncolour == 1 || ncolour == 3) {
        for (int c = 0; c < ncolour; c++)
            if (!(plane_ref(ras, c) = plane_alloc(ras)))
                return -1;
        ras->num_chan = (int16_t)ncolour;
    }
    if (nalpha == 1 || nalpha == 3) {
        // Alpha planes occupy channels 3..5, so nalpha 1 fills channel 3 only and nalpha 3 fills
        // 3, 4 and 5.
        for (int c = 3; c < 3 + nalpha; c++)
            if (!(plane_ref(ras, c) = plane_alloc(ras)))
                return -1;
        ras->num_matte = (int16_t)nalpha;
    }
    return 0;
}

static RAS *new_raster(const char *who, int bpp, int x0, int y0, int x1, int y1, int ncolour,
                       int nalpha)
{
    RAS *ras = ras_alloc_record();
    if (!ras)
        return ras_fail(nullptr, "%s ERROR: out of memory\n", who);
    if (ras_set_box(ras, x0, y0, x1, y1) != 0) {
        // No planes exist yet, so freeing the record alone is enough here.
        std::free(ras);
        return ras_fail(nullptr, "%s ERROR: box %d %d %d %d out of range\n", who, x0, y0, x1, y1);
    }
    // bpp is set before the defaults and planes because both choose their sizes by it.
    ras->bpp = bpp;
    ras_header_defaults(ras, bpp);
    if (ras_alloc_planes(ras, ncolour, nalpha) != 0) {
        // RAS_destroy releases whatever planes ras_alloc_planes made before it failed.
        RAS_destroy(ras);
        return ras_fail(nullptr, "%s ERROR: out of memory\n", who);
    }
    return ras;
}

RAS *RAS_new4L(int x0, int y0, int x1, int y1, int ncolour, int nalpha)
{
    // bpp 1 gives 8-bit planes; RAS_new4Ls below passes 2 for 16-bit planes.
    return new_raster("RAS_new4L", 1, x0, y0, x1, y1, ncolour, nalpha);
}

RAS *RAS_new4Ls(int x0, int y0, int x1, int y1, int ncolour, int nalpha)
{
    return new_raster("RAS_new4Ls", 2, x0, y0, x1, y1, ncolour, nalpha);
}

RAS *RAS_newBOX2S(const int16_t box[4], int ncolour, int nalpha)
{
    // The array is read as x0, y0, x1, y1.
    return RAS_new4L(box[0], box[1], box[2], box[3], ncolour, nalpha);
}

RAS *RAS_newBOX2Ss(const int16_t box[4], int ncolour, int nalpha)
{
    return RAS_new4Ls(box[0], box[1], box[2], box[3], ncolour, nalpha);
}

RAS *RAS_newBOX2L(const BOX2L *box, int ncolour, int nalpha)
{
    return RAS_new4L(box->x0, box->y0, box->x1, box->y1, ncolour, nalpha);
}

RAS *RAS_newBOX2Ls(const BOX2L *box, int ncolour, int nalpha)
{
    return RAS_new4Ls(box->x0, box->y0, box->x1, box->y1, ncolour, nalpha);
}

void RAS_destroy(RAS *ras)
{
    if (!ras)
        return;
    // Both arrays are freed for all six channels whatever the depth; free of a null pointer does
    // nothing.
    for (int c = 0; c < 6; c++) {
        std::free(ras->plane8[c]);
        std::free(ras->plane16[c]);
    }
    std::free(ras);
}

RAS *RAS_dup(const RAS *ras)
{
    RAS *copy = ras_alloc_record();
    if (!copy)
        return ras_fail(nullptr, "RAS_dup ERROR: out of memory\n");
    // The memcpy also copies the source's plane pointers; they are nulled in the loop before each
    // owned copy is made, so a failure part way frees only the copy's planes, never the source's.
    std::memcpy(copy, ras, sizeof(RAS));
    size_t bytes = (size_t)std::max(ras->npixels, 0) * (ras->bpp == 1 ? 1 : 2);
    for (int c = 0; c < 6; c++) {
        copy->plane8[c] = nullptr;
        copy->plane16[c] = nullptr;
        // Only planes of the current depth are copied; any plane left in the other depth's array
        // is not carried over.
        const void *src = ras->bpp == 1 ? (const void *)ras->plane8[c] : ras->plane16[c];
        if (!src)
            continue;
        void *p = std::malloc(bytes ? bytes : 1);
        if (!p) {
            RAS_destroy(copy);
            return ras_fail(nullptr, "RAS_dup ERROR: out of memory\n");
        }
        std::memcpy(p, src, bytes);
        plane_ref(copy, c) = p;
    }
    return copy;
}

// ---- Planes ----

static void add_planes(RAS *ras, int n, int first, int16_t *count)
{
    // Nothing happens when the raster is empty, when the first plane of the group already exists,
    // or when n is not 1 or 3.
    if (!ras || ras->npixels <= 0 || plane_present(ras, first) || (n != 1 && n != 3))
        return;
    for (int c = first; c < first + n; c++)
        if (!plane_present(ras, c))
            plane_ref(ras, c) = plane_alloc(ras);
    *count = (int16_t)n;
}

void RAS_add_color(RAS *ras, int n)
{
    if (ras)
        add_planes(ras, n, 0, &ras->num_chan);
}

void RAS_add_alpha(RAS *ras, int n)
{
    if (ras)
        add_planes(ras, n, 3, &ras->num_matte);
}

static void destroy_planes(RAS *ras, int first, int16_t *count)
{
    // All three slots of the group are freed, whatever the count says, as long as the group's
    // first plane exists.
    if (ras->npixels <= 0 || (ras->bpp != 1 && ras->bpp != 2) || !plane_present(ras, first))
        return;
    for (int c = first; c < first + 3; c++) {
        std::free(plane_ref(ras, c));
        plane_ref(ras, c) = nullptr;
    }
    *count = 0;
}

void RAS_destroy_color(RAS *ras)
{
    if (ras)
        destroy_planes(ras, 0, &ras->num_chan);
}

void RAS_destroy_alpha(RAS *ras)
{
    if (ras)
        destroy_planes(ras, 3, &ras->num_matte);
}

uint8_t *RAS_get_chan(RAS *ras, int chan)
{
    // The 8-bit array is returned at any depth; at bpp 2 the planes this file makes live in
    // plane16, so this gives null for them.
    return chan >= 0 && chan < 6 ? ras->plane8[chan] : nullptr;
}

uint16_t *RAS_get_schan(RAS *ras, int chan)
{
    return chan >= 0 && chan < 6 ? ras->plane16[chan] : nullptr;
}

void RAS_set_chan(RAS *ras, int chan, uint8_t *plane)
{
    // The old pointer is overwritten, not freed, and num_chan / num_matte are not updated.
    if (chan >= 0 && chan < 6)
        ras->plane8[chan] = plane;
}

void RAS_set_schan(RAS *ras, int chan, uint16_t *plane)
{
    if (chan >= 0 && chan < 6)
        ras->plane16[chan] = plane;
}

// Clips the box to the intersection of the given windows; false when nothing remains.
static bool clip_box(const RAS_window &a, const RAS_window &b, int &x0, int &y0, int &x1, int &y1)
{
    // Clipping the box against the same window twice, as RAS_fillchan does, clips it to that one
    // window.
    x0 = std::max({x0, (int)a.left, (int)b.left});
    y0 = std::max({y0, (int)a.bottom, (int)b.bottom});
    x1 = std::min({x1, (int)a.right, (int)b.right});
    y1 = std::min({y1, (int)a.top, (int)b.top});
    return x0 <= x1 && y0 <= y1;
}

void RAS_fillchan(RAS *ras, int chan, int value, int x0, int y0, int x1, int y1)
{
    // The value is cut to the sample size: 300 fills an 8-bit plane with 44 (300 & 0xFF).
    if (chan < 0 || chan >= 6 || !plane_present(ras, chan))
        return;
    if (!clip_box(ras->window, ras->window, x0, y0, x1, y1))
        return;
    for (int y = y0; y <= y1; y++) {
        // Planes are row-major from the bottom row. Example: left 10, bottom 20, width 100: pixel
        // (15, 22) is at 2 * 100 + 5 = 205.
        size_t at = (size_t)(y - ras->window.bottom) * ras->width + (x0 - ras->window.left);
        size_t n = (size_t)(x1 - x0 + 1);
        if (ras->bpp == 1)
            std::memset(ras->plane8[chan] + at, value & 0xFF, n);
        else
            std::fill_n(ras->plane16[chan] + at, n, (uint16_t)(value & 0xFFFF));
    }
}

// ---- Depth conversion ----

void RAS_8to16(RAS *ras)
{
    if (ras->bpp != 1)
        return;
    size_t n = (size_t)std::max(ras->npixels, 0);
    for (int c = 0; c < 6; c++) {
        uint8_t *src = ras->plane8[c];
        if (!src)
            continue;
        uint16_t *dst = (uint16_t *)std::malloc(n ? n * 2 : 2);
        if (!dst) {
            ras_msg("RAS_8to16 ERROR: out of memory\n");
            continue;
        }
        for (size_t i = 0; i < n; i++)
            dst[i] = (uint16_t)(src[i] << 8);
        std::free(ras->plane16[c]);
        ras->plane16[c] = dst;
        ras->plane8[c] = nullptr;
        std::free(src);
    }
    ras->bpp = 2;
}

// The 16 by 16 ordered-dither matrix: M(1) = [0], M(2n) = [[4M, 4M+2], [4M+3, 4M+1]].
struct DitherMatrix {
    uint8_t m[16][16];
    DitherMatrix()
    {
        m[0][0] = 0;
        for (int n = 1; n < 16; n *= 2)
            for (int y = 0; y < n; y++)
                for (int x = 0; x < n; x++) {
                    int v = 4 * m[y][x];
                    m[y][x] = (uint8_t)v;
                    m[y][x + n] = (uint8_t)(v + 2);
                    m[y + n][x] = (uint8_t)(v + 3);
                    m[y + n][x + n] = (uint8_t)(v + 1);
                }
    }
};

void RAS_16to8(RAS *ras)
{
    // A function-local static, built once on first use; C++ makes that first construction
    // thread-safe.
    static const DitherMatrix dither;
    if (ras->bpp != 2)
        return;
    int w = std::max((int)ras->width, 0), h = std::max((int)ras->height, 0);
    size_t n = (size_t)w * h;
    for (int c = 0; c < 6; c++) {
        uint16_t *src = ras->plane16[c];
        if (!src)
            continue;
        uint8_t *dst = (uint8_t *)std::malloc(n ? n : 1);
        if (!dst) {
            ras_msg("RAS_16to8 ERROR: out of memory\n");
            continue;
        }
        for (int r = 0; r < h; r++) {
            // The matrix row follows the absolute y, the column the column within the raster.
            const uint8_t *mrow = dither.m[(((ras->window.bottom + r) % 16) + 16) % 16];
            const uint16_t *s = src + (size_t)r * w;
            uint8_t *d = dst + (size_t)r * w;
            for (int x = 0; x < w; x++) {
                unsigned v = s[x];
                unsigned out = v >> 8;
                // The high byte is raised where the matrix entry is below the low byte. Example: v
                // = 0x1280 has low byte 128, so half of the 256 cells give 0x13 and the rest 0x12.
                // From 65280 up the high byte is already 255 and is left there.
                if (mrow[x & 15] < (v & 0xFF) && v < 65280)
                    out++;
                d[x] = (uint8_t)out;
            }
        }
        std::free(ras->plane8[c]);
        ras->plane8[c] = dst;
        ras->plane16[c] = nullptr;
        std::free(src);
    }
    ras->bpp = 1;
}

// ---- Flips ----

// The pair of columns (or rows) next to the axis at distance d from the first one, and the count
// of pairs to exchange; 0 when nothing changes.
static int mirror_pairs(float d, int size, int &l, int &r)
{
    // NaN fails both comparisons, so it is refused here too.
    if (!(d > -1e8f && d < 1e8f)) // far outside the raster, or not a number
        return 0;
    float fl = std::floor(d);
    float f = d - fl;
    int k = (int)fl;
    // d is the axis position relative to the first column. A fraction under 0.25 puts the axis on
    // column k, which stays put. From 0.25 up to 0.75 the axis falls between k and k + 1. From
    // 0.75 up it lies on column k + 1.
    if (f < 0.25f) {
        l = k - 1;
        r = k + 1;
    } else if (f < 0.75f) {
        l = k;
        r = k + 1;
    } else {
        l = k;
        r = k + 2;
    }
    // Pairs run outward until either edge is reached. Example: size 10, d = 4.5 gives l = 4, r =
    // 5, n = 5, reversing every column. d = 2 gives l = 1, r = 3, n = 2. A negative d gives n <=
    // 0.
    long n = (long)std::min((long)l, (long)size - r - 1) + 1;
    return n > 0 ? (int)n : 0;
}

template <typename T> static void swap_columns(T *p, int w, int h, int l, int r, int n)
{
    for (int y = 0; y < h; y++) {
        T *row = p + (size_t)y * w;
        for (int i = 0; i < n; i++)
            std::swap(row[l - i], row[r + i]);
    }
}

void RAS_flipx_center(RAS *ras, float center)
{
    int l, r;
    // center is an absolute x; subtracting window.left turns it into a column index.
    int n = mirror_pairs(center - (float)ras->window.left, ras->width, l, r);
    if (n <= 0 || ras->height <= 0)
        return;
    for (int c = 0; c < 6; c++) {
        if (ras->bpp == 1 && ras->plane8[c])
            swap_columns(ras->plane8[c], ras->width, ras->height, l, r, n);
        else if (ras->bpp == 2 && ras->plane16[c])
            swap_columns(ras->plane16[c], ras->width, ras->height, l, r, n);
    }
}

void RAS_flipy_center(RAS *ras, float center)
{
    int l, r;
    int n = mirror_pairs(center - (float)ras->window.bottom, ras->height, l, r);
    if (n <= 0 || ras->width <= 0 || (ras->bpp != 1 && ras->bpp != 2))
        return;
    // Rows are exchanged whole, as raw bytes, through one buffer shared by all planes.
    size_t rowbytes = (size_t)ras->width * ras->bpp;
    std::vector<uint8_t> buf(rowbytes);
    for (int c = 0; c < 6; c++) {
        uint8_t *p = ras->bpp == 1 ? ras->plane8[c] : (uint8_t *)ras->plane16[c];
        if (!p)
            continue;
        for (int i = 0; i < n; i++) {
            uint8_t *a = p + (size_t)(l - i) * rowbytes, *b = p + (size_t)(r + i) * rowbytes;
            std::memcpy(buf.data(), a, rowbytes);
            std::memcpy(a, b, rowbytes);
            std::memcpy(b, buf.data(), rowbytes);
        }
    }
}

void RAS_flipx(RAS *ras)
{
    // Example: left 0, right 9 gives center 4.5, which reverses each row.
    RAS_flipx_center(ras, (ras->window.left + ras->window.right) * 0.5f);
}

void RAS_flipy(RAS *ras)
{
    RAS_flipy_center(ras, (ras->window.bottom + ras->window.top) * 0.5f);
}

// ---- Transposition ----

template <typename T> static void transpose_square(T *p, int w, int L)
{
    for (int j = 0; j < L; j++)
        for (int k = j + 1; k < L; k++)
            std::swap(p[(size_t)j * w + k], p[(size_t)k * w + j]);
}

void RAS_transpose(RAS *ras)
{
    int L = std::min(ras->width, ras->height);
    // The window and sizes are not changed.
    if (L <= 1)
        return;
    for (int c = 0; c < 6; c++) {
        if (ras->bpp == 1 && ras->plane8[c])
            transpose_square(ras->plane8[c], ras->width, L);
        else if (ras->bpp == 2 && ras->plane16[c])
            transpose_square(ras->plane16[c], ras->width, L);
    }
}

template <typename T> static void transpose_whole(T *p, T *tmp, int w, int h)
{
    // The source is copied to scratch first because the plane is overwritten in its new layout:
    // sample (row j, column k) moves to row k of a plane whose rows are h samples long.
    std::memcpy(tmp, p, (size_t)w * h * sizeof(T));
    for (int j = 0; j < h; j++)
        for (int k = 0; k < w; k++)
            p[(size_t)k * h + j] = tmp[(size_t)j * w + k];
}

void RAS_transpose_resize(RAS *ras)
{
    int w = std::max((int)ras->width, 0), h = std::max((int)ras->height, 0);
    if ((size_t)w * h > 0 && (ras->bpp == 1 || ras->bpp == 2)) {
        // One scratch buffer, sized for a whole plane, is reused for every plane.
        std::vector<uint8_t> tmp((size_t)w * h * ras->bpp);
        for (int c = 0; c < 6; c++) {
            if (ras->bpp == 1 && ras->plane8[c])
                transpose_whole(ras->plane8[c], tmp.data(), w, h);
            else if (ras->bpp == 2 && ras->plane16[c])
                transpose_whole(ras->plane16[c], (uint16_t *)tmp.data(), w, h);
        }
    }
    RAS_window o = ras->window;
    // The braces follow the struct order left, right, bottom, top, so the old y range becomes the
    // x range and the old x range the y range. npixels is unchanged because the product is the
    // same.
    ras->window = {o.bottom, o.top, o.left, o.right};
    o = ras->active_window;
    ras->active_window = {o.bottom, o.top, o.left, o.right};
    std::swap(ras->width, ras->height);
}

// ---- Sub-rectangle copy ----

template <typename T>
static void copy_box(T *dst, const RAS *d, const T *src, const RAS *s, int x0, int y0, int x1,
                     int y1)
{
    size_t n = (size_t)(x1 - x0 + 1);
    for (int y = y0; y <= y1; y++) {
        // The box is in absolute coordinates; each raster turns it into its own offset through its
        // own window and width.
        const T *from = src + (size_t)(y - s->window.bottom) * s->width + (x0 - s->window.left);
        T *to = dst + (size_t)(y - d->window.bottom) * d->width + (x0 - d->window.left);
        std::memcpy(to, from, n * sizeof(T));
    }
}

void RAS_subimg(RAS *dst, const RAS *src, int x0, int y0, int x1, int y1)
{
    // A raster is never copied into itself.
    if (dst == src)
        return;
    // The box is clipped to both windows, so only the overlap is copied.
    if (!clip_box(src->window, dst->window, x0, y0, x1, y1))
        return;
    if (src->bpp == 1 && dst->bpp == 1) {
        for (int c = 0; c < 6; c++)
            if (src->plane8[c] && dst->plane8[c])
                copy_box(dst->plane8[c], dst, (const uint8_t *)src->plane8[c], src, x0, y0, x1, y1);
    } else if (src->bpp == 2 && dst->bpp == 2) {
        for (int c = 0; c < 6; c++)
            if (src->plane16[c] && dst->plane16[c])
                copy_box(dst->plane16[c], dst, (const uint16_t *)src->plane16[c], src, x0, y0, x1,
                         y1);
    } else {
        // At mixed depths nothing is copied and only this message is sent.
        ras_msg("subimg Error, bpp for src = %d, dst = %d\n", src->bpp, dst->bpp);
    }
}

// ---- Small helpers shared by the readers ----

void ras_set_name(RAS *ras, const char *path)
{
    std::strncpy(ras->name, path, sizeof ras->name - 1);
    // strncpy leaves the string unterminated when the path fills the limit, hence the explicit
    // terminator. Longer paths are cut to 127 characters.
    ras->name[sizeof ras->name - 1] = '\0';
}

static inline int16_t swap16(int16_t v)
{
    return (int16_t)ras_get16((const uint8_t *)&v);
}
static inline int32_t swap32(int32_t v)
{
    return (int32_t)ras_get32((const uint8_t *)&v);
}

void ras_rla_header_swap(RAS *ras)
{
    // Every 16-bit field of the header part is converted in place here, and the two 32-bit fields
    // below; the char arrays need no change.
    int16_t *shorts[] = {&ras->window.left,
                         &ras->window.right,
                         &ras->window.bottom,
                         &ras->window.top,
                         &ras->active_window.left,
                         &ras->active_window.right,
                         &ras->active_window.bottom,
                         &ras->active_window.top,
                         &ras->frame,
                         &ras->storage_type,
                         &ras->num_chan,
                         &ras->num_matte,
                         &ras->num_aux,
                         &ras->revision,
                         &ras->field,
                         &ras->chan_bits,
                         &ras->matte_type,
                         &ras->matte_bits,
                         &ras->aux_type,
                         &ras->aux_bits};
    for (int16_t *p : shorts)
        *p = swap16(*p);
    ras->job_num = swap32(ras->job_num);
    ras->next = swap32(ras->next);
}

// The RLA reader reads a file's header straight into the record: keep the layout exact.
static_assert(offsetof(RAS, active_window) == 8, "RLA header layout");
static_assert(offsetof(RAS, num_chan) == 20, "RLA header layout");
static_assert(offsetof(RAS, gamma) == 28, "RLA header layout");
static_assert(offsetof(RAS, job_num) == 140, "RLA header layout");
static_assert(offsetof(RAS, name) == 144, "RLA header layout");
static_assert(offsetof(RAS, field) == 612, "RLA header layout");
static_assert(offsetof(RAS, chan_bits) == 658, "RLA header layout");
static_assert(offsetof(RAS, aux) == 668, "RLA header layout");
static_assert(offsetof(RAS, next) == 736, "RLA header layout");
// The planes and sizes must lie past the 740 header bytes, so reading a file's header into the
// record cannot overwrite them.
static_assert(offsetof(RAS, plane16) >= RAS_RLA_HEADER_SIZE, "RLA header layout");
