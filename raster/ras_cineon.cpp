// Cineon files: the whole-image and sub-rectangle readers and the writer, over the image-file layer
// of cineon.cpp. Samples are 10 bits in the file and 16 bits in the raster (v * 64). A raster with
// colour and alpha is written as the system's own four-channel variant: one stream of red, green,
// blue, alpha samples packed three to a word, four words to every three pixels.
//
// Contents: sample packing; orientation; whole-image reader; sub-rectangle reader; writer.
#include "cineon.h"
#include "ras_int.h"

#include <algorithm>
#include <cstring>
#include <vector>

// ---- Sample packing ----

// 16-bit raster sample of a 10-bit file value.
static uint16_t from10(unsigned v)
{
    return (uint16_t)(v * 64);
}

// 10-bit file value of a raster sample at the raster's depth.
static uint32_t to10(const RAS *ras, int chan, size_t i)
{
    if (ras->bpp == 1)
        return ras->plane8[chan] ? (uint32_t)ras->plane8[chan][i] * 4 : 0;
    return ras->plane16[chan] ? (uint32_t)ras->plane16[chan][i] >> 6 : 0;
}

// Decodes `n` words into consecutive pixels from index `at` of the colour planes.
static void decode_words(const VuvuImage *img, const uint32_t *words, size_t n, RAS *ras, size_t at)
{
    for (size_t i = 0; i < n; i++)
        for (int k = 0; k < 3; k++)
            ras->plane16[k][at + i] = from10(vuvu_field(img, words[i], k));
}

// ---- Orientation ----

// Brings a raster filled in file order (file line i in raster row i) to bottom-up order.
static void orient(RAS *ras, int orientation)
{
    if (orientation >= 4)
        RAS_transpose_resize(ras);
    switch (orientation) {
    case 0:
    case 4:
        RAS_flipy(ras);
        break;
    case 2:
        RAS_flipx(ras);
        RAS_flipy(ras);
        break;
    case 3:
    case 7:
        RAS_flipx(ras);
        break;
    case 5:
        RAS_flipx(ras);
        RAS_flipy(ras);
        break;
    default: // 1 and 6: as they stand
        break;
    }
}

// A cleared 16-bit raster with three colour planes (and alpha) over the box, or none.
static RAS *new_raster16(long x0, long y0, long x1, long y1, int nalpha, const char *path)
{
    RAS *ras = ras_alloc_record();
    if (!ras)
        return ras_fail(nullptr, "ERROR: out of memory for cineon file %s\n", path);
    ras->bpp = 2;
    ras_header_defaults(ras, 2);
    if (ras_set_box(ras, x0, y0, x1, y1) != 0) {
        RAS_destroy(ras);
        return ras_fail(nullptr, "ERROR: cineon image at %ld, %ld .. %ld, %ld is too large in %s\n",
                        x0, y0, x1, y1, path);
    }
    if (ras_alloc_planes(ras, 3, nalpha) != 0) {
        RAS_destroy(ras);
        return ras_fail(nullptr, "ERROR: out of memory for cineon file %s\n", path);
    }
    return ras;
}

// ---- Whole-image reader ----

// The four-channel stream: samples red, green, blue, alpha of pixel after pixel, three to a word.
static bool read_alpha_stream(VuvuImage *img, RAS *ras, const char *path)
{
    size_t n = (size_t)ras->npixels, nsamples = 4 * n;
    uint16_t *planes[4] = {ras->plane16[0], ras->plane16[1], ras->plane16[2], ras->plane16[3]};
    std::vector<uint8_t> group(16 * 1024);
    size_t s = 0;
    while (s < nsamples) {
        size_t got = std::fread(group.data(), 4, group.size() / 4, img->fp);
        if (got == 0) {
            ras_msg("- in file %s at line %d\n", path, (int)(s / 4 / std::max<int>(ras->width, 1)));
            return false;
        }
        for (size_t w = 0; w < got && s < nsamples; w++) {
            uint32_t word = ras_get32(&group[4 * w]);
            for (int k = 0; k < 3 && s < nsamples; k++, s++)
                planes[s % 4][s / 4] = from10(vuvu_field(img, word, k));
        }
    }
    return true;
}

// Three channels: up to 256 lines a read, each decoded word by word into the next pixels.
static bool read_lines(VuvuImage *img, RAS *ras, const char *path)
{
    size_t ppl = img->line_len, lines = (size_t)ras->npixels / ppl;
    std::vector<uint8_t> buf(ppl * 4 * 256);
    std::vector<uint32_t> words(ppl);
    size_t line = 0;
    while (line < lines) {
        size_t want = std::min<size_t>(256, lines - line);
        size_t got = std::fread(buf.data(), ppl * 4, want, img->fp);
        if (got == 0) {
            ras_msg("- in file %s at line %d\n", path, (int)line);
            return false;
        }
        for (size_t l = 0; l < got; l++) {
            for (size_t i = 0; i < ppl; i++)
                words[i] = ras_get32(&buf[(l * ppl + i) * 4]);
            decode_words(img, words.data(), ppl, ras, (line + l) * ppl);
        }
        line += got;
        if (got < want)
            return false;
    }
    return true;
}

RAS *RAS_read_cineon(const char *path)
{
    VuvuImage img;
    if (!VuvuImage_Open(&img, path))
        return ras_fail(nullptr, "ERROR: cannot open cineon file %s\n", path);
    long ppl = (long)vuvu_pixels_per_line(&img), lines = (long)vuvu_lines(&img);
    long xoff = vuvu_x_offset(&img), yoff = vuvu_y_offset(&img);
    int orientation = vuvu_orientation(&img);
    bool alpha = vuvu_channels(&img) == 4;
    // The image must fit the raster both as read (ppl by lines) and where it is placed.
    bool swap = orientation >= 4;
    long w = swap ? lines : ppl, h = swap ? ppl : lines;
    RAS *ras = nullptr;
    if (orientation > 7)
        ras_msg("ERROR: cineon orientation %d is unknown in %s\n", orientation, path);
    else if (ppl > INT16_MAX || lines > INT16_MAX || xoff + w - 1 > INT16_MAX ||
             yoff + h - 1 > INT16_MAX || xoff < INT16_MIN || yoff < INT16_MIN)
        ras_msg("ERROR: cineon image of %ldx%ld at %ld, %ld is too large in %s\n", ppl, lines, xoff,
                yoff, path);
    else
        ras = new_raster16(0, 0, ppl - 1, lines - 1, alpha ? 1 : 0, path);
    if (!ras) {
        VuvuImage_Close(&img);
        return nullptr;
    }
    if (alpha)
        ras->incomplete = !read_alpha_stream(&img, ras, path);
    else
        ras->incomplete = !read_lines(&img, ras, path);
    VuvuImage_Close(&img);
    orient(ras, orientation);
    // Keep the corner: the box lies at the header's offsets whatever the orientation.
    ras_set_box(ras, xoff, yoff, xoff + ras->width - 1, yoff + ras->height - 1);
    return ras;
}

// ---- Sub-rectangle reader ----

RAS *RAS_read_cineon_sub(const char *path, int x0, int y0, int x1, int y1)
{
    VuvuImage img;
    if (!VuvuImage_Open(&img, path))
        return ras_fail(nullptr, "ERROR: cannot open cineon file %s\n", path);
    if (vuvu_channels(&img) == 4) {
        VuvuImage_Close(&img);
        return ras_fail(nullptr, "ERROR: cannot read subviewport of cineon file with alpha\n");
    }
    int orientation = vuvu_orientation(&img);
    bool swap = orientation >= 4;
    long ppl = (long)vuvu_pixels_per_line(&img), lines = (long)vuvu_lines(&img);
    long left = vuvu_x_offset(&img), bottom = vuvu_y_offset(&img);
    long right = left + (swap ? lines : ppl) - 1, top = bottom + (swap ? ppl : lines) - 1;
    long cx0 = std::max<long>(x0, left), cy0 = std::max<long>(y0, bottom);
    long cx1 = std::min<long>(x1, right), cy1 = std::min<long>(y1, top);
    if (cx1 < cx0 || cy1 < cy0) {
        VuvuImage_Close(&img);
        return RAS_new4L(0, 0, 0, 0, 3, 0);
    }
    long ml = cx0 - left, mr = right - cx1, mb = cy0 - bottom, mt = top - cy1;
    static const int first_is[8] = {0, 0, 1, 1, 3, 3, 2, 2}; // 0 left, 1 right, 2 bottom, 3 top
    static const int skip_is[8] = {3, 2, 3, 2, 0, 1, 0, 1};
    long margins[4] = {ml, mr, mb, mt};
    long first = margins[first_is[orientation & 7]], skip = margins[skip_is[orientation & 7]];
    RAS *ras = nullptr;
    if (orientation > 7)
        ras_msg("ERROR: cineon orientation %d is unknown in %s\n", orientation, path);
    else if (swap)
        ras = new_raster16(cy0, cx0, cy1, cx1, 0, path);
    else
        ras = new_raster16(cx0, cy0, cx1, cy1, 0, path);
    if (!ras) {
        VuvuImage_Close(&img);
        return nullptr;
    }
    size_t w = (size_t)ras->width;
    if (VuvuImage_SkipLines(&img, skip)) {
        for (int r = 0; r < ras->height; r++) {
            if (!VuvuImage_ReadLine(&img)) {
                ras_msg("- in file %s at line %ld\n", path, skip + r);
                break;
            }
            decode_words(&img, img.line + first, w, ras, (size_t)r * w);
        }
    }
    VuvuImage_Close(&img);
    orient(ras, orientation);
    return ras;
}

// ---- Writer ----

static int write_cineon(const RAS *ras, const char *path, const char *temp)
{
    VuvuImage img;
    if (!VuvuImage_Create_Corvelight(&img, path, ras, temp))
        return ras_fail(-1, "ERROR: cannot create cineon file %s\n", path);
    int w = std::max<int>(ras->width, 0), h = std::max<int>(ras->height, 0);
    bool colour = ras->plane8[0] || ras->plane16[0];
    bool ok = true;
    if (vuvu_channels(&img) == 4) {
        ras_msg("Creating non-standard cineon-with-alpha image\n");
        // Rows from the top down; samples red, green, blue, alpha; three to a word, and the
        // last group of three pixels padded with zeros to its full four words.
        size_t nsamples = (size_t)w * h * 4;
        size_t nwords = (nsamples + 11) / 12 * 4;
        std::vector<uint8_t> out(nwords * 4, 0);
        size_t s = 0;
        for (int y = h - 1; y >= 0; y--)
            for (int x = 0; x < w; x++)
                for (int c = 0; c < 4; c++, s++) {
                    uint32_t v = to10(ras, c, (size_t)y * w + x);
                    uint8_t *word = &out[(s / 3) * 4];
                    ras_put32(word, ras_get32(word) | v << img.wshift[s % 3]);
                }
        ok = std::fwrite(out.data(), 1, out.size(), img.fp) == out.size();
        if (!ok)
            ras_msg("Missing data in image file.\n");
    } else {
        // Without colour planes the alpha plane is written as grey.
        int r = colour ? 0 : 3, g = colour ? 1 : 3, b = colour ? 2 : 3;
        for (int y = h - 1; y >= 0 && ok; y--) {
            for (int x = 0; x < w; x++) {
                size_t i = (size_t)y * w + x;
                img.line[x] = to10(ras, r, i) << img.wshift[0] | to10(ras, g, i) << img.wshift[1] |
                              to10(ras, b, i) << img.wshift[2];
            }
            ok = VuvuImage_WriteLine(&img) != 0;
        }
    }
    bool closed = std::fclose(img.fp) == 0;
    img.fp = nullptr;
    VuvuImage_Close(&img);
    if (!closed)
        return ras_fail(-1, "ERROR: cannot write cineon file %s\n", path);
    return ok ? 0 : -1;
}

int RAS_write_cineon(const RAS *ras, const char *path)
{
    if (ras_check_create_filename(path) != 0)
        return ras_fail(-1, "RAS_write_cineon ERROR: cannot create raster file %s\n", path);
    return ras_write_atomic(path, "RAS_write_cineon",
                            [&](const char *temp) { return write_cineon(ras, path, temp); });
}
