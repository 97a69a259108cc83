// Wavefront RLA files (read only): dispatched to when the first 740 bytes pass the RLA
// plausibility test; the header is already in the record. After it, a table of one 32-bit file
// offset per scanline (bottom first); at each offset one record per channel present (red, green,
// blue, matte), each a 16-bit byte count and that many bytes of run-length data. Samples are taken
// as 8 bits.
//
// The byte counts and run-length data are checked against the file and the row: a damaged
// scanline gives a message and none, never a read or write outside a buffer.
#include "ras_int.h"

#include <algorithm>
#include <cstring>
#include <vector>

// Decodes run-length data into `width` samples: a signed byte c < 0 is followed by -c literal
// bytes, c >= 0 by one byte repeated c + 1 times. A packet running past the row's end is cut
// there. False when the data ends before the row does.
static bool decode_rle(const uint8_t *src, size_t len, uint8_t *out, int width)
{
    size_t i = 0;
    int x = 0;
    while (x < width) {
        if (i >= len)
            return false;
        int c = (int8_t)src[i++];
        int n = c < 0 ? -c : c + 1;
        size_t need = c < 0 ? (size_t)n : 1;
        if (i + need > len)
            return false;
        int keep = std::min(n, width - x);
        if (c < 0)
            std::memcpy(out + x, src + i, (size_t)keep);
        else
            std::memset(out + x, src[i], (size_t)keep);
        i += need;
        x += keep;
    }
    return true;
}

// The raster channels of the file's channel records, in file order.
static int rla_channels(const RAS *ras, int chan[4])
{
    int n = 0;
    if (ras->num_chan > 0) {
        chan[n++] = 0;
        if (ras->num_chan > 2)
            chan[n++] = 1, chan[n++] = 2;
    }
    if (ras->num_matte > 0)
        chan[n++] = 3;
    return n;
}

// Reads the image rows whose y lies in y0..y1 and the columns x0..x1 into planes of width
// x1 - x0 + 1 (row y - y0), from the file laid out for `window`. Closes nothing.
static bool read_rows(RAS *ras, FILE *fp, const RAS_window &win, int x0, int y0, int x1, int y1,
                      bool sub, const char *who)
{
    long fsize = -1;
    if (std::fseek(fp, 0, SEEK_END) == 0)
        fsize = std::ftell(fp);
    int full_w = win.right - win.left + 1, full_h = win.top - win.bottom + 1;
    // The offset table must lie inside the file: it also bounds the raster by the file's size.
    if (fsize < 0 || RAS_RLA_HEADER_SIZE + 4L * full_h > fsize)
        return ras_fail(false, "%s ERROR: file too short for %d scanlines\n", who, full_h);
    std::vector<uint8_t> table(4 * (size_t)full_h);
    if (std::fseek(fp, RAS_RLA_HEADER_SIZE, SEEK_SET) != 0 ||
        std::fread(table.data(), 1, table.size(), fp) != table.size())
        return ras_fail(false, "%s ERROR: cannot read the scanline table\n", who);
    int chan[4];
    int nchan = rla_channels(ras, chan);
    std::vector<uint8_t> data(65535), row((size_t)full_w);
    int w = x1 - x0 + 1;
    for (int i = 0; i < full_h; i++) {
        int y = win.bottom + i;
        uint32_t offset = ras_get32(&table[4 * (size_t)i]);
        if (y < y0 || y > y1)
            continue; // the sub-rectangle reader needs only the rows of its box
        if ((long)offset > fsize || std::fseek(fp, (long)offset, SEEK_SET) != 0) {
            if (sub)
                std::printf("seeking to line %d, offset = %d\n", y, y - win.bottom);
            ras_msg("fromrla: seek error\n");
        }
        for (int k = 0; k < nchan; k++) {
            uint8_t cnt[2];
            if (std::fread(cnt, 1, 2, fp) != 2)
                return ras_fail(false, "%s ERROR: file ends in scanline %d\n", who, i);
            size_t len = ras_get16(cnt);
            if (std::fread(data.data(), 1, len, fp) != len)
                return ras_fail(false, "%s ERROR: file ends in scanline %d\n", who, i);
            if (!decode_rle(data.data(), len, row.data(), full_w))
                return ras_fail(false, "%s ERROR: damaged run-length data in scanline %d\n", who,
                                i);
            std::memcpy(ras->plane8[chan[k]] + (size_t)(y - y0) * w, row.data() + (x0 - win.left),
                        (size_t)w);
        }
    }
    return true;
}

// The header's box and counts, as the readers rely on them (the dispatch has checked them, but
// RAS_read_rla_sub may be handed any record).
static bool header_usable(const RAS *ras)
{
    const RAS_window &w = ras->window;
    return w.right >= w.left && w.top >= w.bottom && (long)w.right - w.left < INT16_MAX &&
           (long)w.top - w.bottom < INT16_MAX && (ras->num_chan == 0 || ras->num_chan == 3) &&
           (ras->num_matte == 0 || ras->num_matte == 1) && ras->num_chan + ras->num_matte > 0;
}

// Clears the plane pointers and fixes the box and depth of a record holding a header.
static bool prepare(RAS *ras, long x0, long y0, long x1, long y1)
{
    for (int c = 0; c < 6; c++)
        ras->plane8[c] = nullptr, ras->plane16[c] = nullptr;
    ras->bpp = 1;
    ras->spare = 0;
    int16_t nchan = ras->num_chan, nmatte = ras->num_matte;
    ras->num_chan = ras->num_matte = 0;
    return ras_set_box(ras, x0, y0, x1, y1) == 0 && ras_alloc_planes(ras, nchan, nmatte) == 0;
}

RAS *ras_read_rla(RAS *ras, FILE *fp)
{
    if (!header_usable(ras)) {
        std::fclose(fp);
        RAS_destroy(ras);
        return ras_fail(nullptr, "ras_read_rla ERROR: bad RLA header\n");
    }
    RAS_window win = ras->window;
    bool ok = prepare(ras, win.left, win.bottom, win.right, win.top);
    if (!ok)
        ras_msg("ras_read_rla ERROR: out of memory\n");
    else
        ok = read_rows(ras, fp, win, win.left, win.bottom, win.right, win.top, false,
                       "ras_read_rla");
    std::fclose(fp);
    if (!ok) {
        RAS_destroy(ras);
        return nullptr;
    }
    return ras;
}

RAS *RAS_read_rla_sub(RAS *ras, FILE *fp, int x0, int y0, int x1, int y1)
{
    if (!header_usable(ras)) {
        std::fclose(fp);
        RAS_destroy(ras);
        return ras_fail(nullptr, "RAS_read_rla_sub ERROR: bad RLA header\n");
    }
    RAS_window win = ras->window;
    x0 = std::max(x0, (int)win.left);
    y0 = std::max(y0, (int)win.bottom);
    x1 = std::min(x1, (int)win.right);
    y1 = std::min(y1, (int)win.top);
    if (x1 < x0 || y1 < y0) {
        // The box misses the window: one pixel at the origin, as the Cineon reader answers.
        std::fclose(fp);
        RAS_destroy(ras);
        return RAS_new4L(0, 0, 0, 0, 3, 0);
    }
    bool ok = prepare(ras, x0, y0, x1, y1);
    if (!ok)
        ras_msg("RAS_read_rla_sub ERROR: out of memory\n");
    else
        ok = read_rows(ras, fp, win, x0, y0, x1, y1, true, "RAS_read_rla_sub");
    std::fclose(fp);
    if (!ok) {
        RAS_destroy(ras);
        return nullptr;
    }
    return ras;
}
