// SGI image files: the whole-image and sub-rectangle readers and the uncompressed and run-coded
// writers, with the system's position word in the header's spare word.
//
// Contents: position word; channel table; 8-bit run-length chunk reader; whole-image reader;
// sub-rectangle reader; writers.
#include "ras_int.h"
#include "sgi_image.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>

// ---- Position word ----

static uint32_t position_word(int left, int bottom)
{
    return 0x80004000u + ((uint32_t)left & 0x3FFF) * 65536u + ((uint32_t)bottom & 0x3FFF);
}

static void position_from_word(uint32_t word, int *left, int *bottom)
{
    *left = *bottom = 0;
    if ((word & 0xC000C000u) != 0x80004000u)
        return; // written by other software
    int l = (int)((word >> 16) & 0x3FFF), b = (int)(word & 0x3FFF);
    *left = l > 8192 ? l - 16384 : l;
    *bottom = b > 8192 ? b - 16384 : b;
}

// ---- Channel table ----

// Raster channel of each file channel (-1: not read), and the plane counts, for a zsize.
struct ChannelMap {
    int ncolour, nalpha;
    int chan[6];
};

static ChannelMap channel_map(unsigned zsize)
{
    ChannelMap m = {0, 0, {-1, -1, -1, -1, -1, -1}};
    if (zsize == 1) {
        m.nalpha = 1;
        m.chan[0] = 3;
    } else if (zsize >= 3) {
        m.ncolour = 3;
        m.chan[0] = 0, m.chan[1] = 1, m.chan[2] = 2;
        if (zsize == 4) {
            m.nalpha = 1;
            m.chan[3] = 3;
        } else if (zsize >= 6) { // channels past the sixth are not read
            m.nalpha = 3;
            m.chan[3] = 3, m.chan[4] = 4, m.chan[5] = 5;
        }
    }
    return m;
}

// The file channels of a raster being written: zsize and the raster channel of each.
static unsigned write_channels(const RAS *ras, int chan[6])
{
    bool colour = ras->plane8[0] || ras->plane16[0];
    bool alpha0 = ras->plane8[3] || ras->plane16[3];
    bool alpha1 = ras->plane8[4] || ras->plane16[4];
    unsigned z = (colour ? 3 : 0) + (alpha0 ? 1 : 0) + (alpha1 ? 2 : 0);
    for (int j = 0; j < 6; j++)
        chan[j] = j;
    if (!colour)
        chan[0] = 3; // a one-channel image is alpha plane 0
    return z;
}

// ---- 8-bit run-length rows in large sorted chunks ----

enum { CHUNK_SIZE = 262144 };

struct RowEntry {
    uint32_t start, len;
    uint8_t *dest; // where the decoded row goes
};

// Reads and decodes the rows in chunks of at most CHUNK_SIZE bytes (a single longer row is read on
// its own). With `rowbuf`, each row is decoded into it and `width` samples from column `x0` are
// copied to the destination; without, rows are decoded straight into their destinations.
static bool read_rle8_rows(IMAGE *image, std::vector<RowEntry> &rows, int x0, int width,
                           uint8_t *rowbuf, const char *path)
{
    std::sort(rows.begin(), rows.end(),
              [](const RowEntry &a, const RowEntry &b) { return a.start < b.start; });
    std::vector<uint8_t> buf(CHUNK_SIZE);
    int xsize = image->xsize;
    image->pos = -1; // the library no longer knows where the file stands
    size_t i = 0;
    while (i < rows.size()) {
        uint64_t first = rows[i].start;
        uint64_t end = first + rows[i].len;
        size_t j = i + 1;
        while (j < rows.size() && (uint64_t)rows[j].start + rows[j].len <= first + CHUNK_SIZE) {
            end = std::max<uint64_t>(end, (uint64_t)rows[j].start + rows[j].len);
            j++;
        }
        size_t span = (size_t)(end - first);
        if (span > buf.size())
            buf.resize(span);
        if (std::fseek(image->fp, (long)first, SEEK_SET) != 0 ||
            std::fread(buf.data(), 1, span, image->fp) != span)
            return ras_fail(false, "ras_read_sgi ERROR: error on read of %s\n", path);
        for (size_t k = i; k < j; k++) {
            const uint8_t *src = buf.data() + (rows[k].start - first);
            uint8_t *out = rowbuf ? rowbuf : rows[k].dest;
            if (rowbuf) // a short row leaves zeros, not the samples of the row before
                std::memset(rowbuf, 0, (size_t)xsize);
            const long got = sgi_decode_row8(src, rows[k].len, out, xsize);
            if (got < 0)
                return ras_fail(false, "ras_read_sgi ERROR: damaged run-length data in %s\n", path);
            if (got < xsize)
                image->short_rows++;
            if (rowbuf)
                std::memcpy(rows[k].dest, rowbuf + x0, (size_t)width);
        }
        i = j;
    }
    return true;
}

static void *plane_of(RAS *ras, int chan)
{
    return ras->bpp == 1 ? (void *)ras->plane8[chan] : (void *)ras->plane16[chan];
}

// Reads `rows` rows of `xsize` samples of file channel z, from row `row0`, into dest (16-bit
// samples are big-endian in the file). Uncompressed files only.
static bool read_verbatim(IMAGE *image, unsigned z, unsigned row0, unsigned rows, int x0, int width,
                          void *dest, const char *path)
{
    unsigned bpc = SGI_BPC(image->type);
    size_t rowbytes = (size_t)image->xsize * bpc;
    long at = SGI_HEADER_SIZE + (long)(((size_t)z * image->ysize + row0) * rowbytes);
    image->pos = -1; // the library no longer knows where the file stands
    if (std::fseek(image->fp, at, SEEK_SET) != 0)
        return ras_fail(false, "ras_read_sgi ERROR: error on read of %s\n", path);
    if (bpc == 1 && x0 == 0 && width == image->xsize) { // whole 8-bit rows: straight into the plane
        if (std::fread(dest, 1, rowbytes * rows, image->fp) != rowbytes * rows)
            return ras_fail(false, "ras_read_sgi ERROR: error on read of %s\n", path);
        return true;
    }
    std::vector<uint8_t> buf(rowbytes * rows);
    if (std::fread(buf.data(), 1, buf.size(), image->fp) != buf.size())
        return ras_fail(false, "ras_read_sgi ERROR: error on read of %s\n", path);
    for (unsigned r = 0; r < rows; r++) {
        const uint8_t *src = buf.data() + r * rowbytes + (size_t)x0 * bpc;
        if (bpc == 1) {
            std::memcpy((uint8_t *)dest + (size_t)r * width, src, (size_t)width);
        } else {
            uint16_t *d = (uint16_t *)dest + (size_t)r * width;
            for (int x = 0; x < width; x++)
                d[x] = ras_get16(src + 2 * x);
        }
    }
    return true;
}

// ---- Reading a box of the image into a raster ----

enum BoxRead { BOX_READ, BOX_INCOMPLETE, BOX_FAILED };

// Reads image rows row0 .. row0 + nrows - 1 (from the bottom), columns x0 .. x0 + width - 1, of
// the mapped channels into the raster's planes (raster row 0 is image row row0). Whole rows are
// decoded straight into the planes, part rows through a row buffer. An 8-bit run-length file whose
// rows end past the end of the file is reported incomplete before anything is read.
static BoxRead read_box(IMAGE *image, RAS *ras, const ChannelMap &map, unsigned row0,
                        unsigned nrows, int x0, int width, const char *path)
{
    const unsigned zmax = std::min<unsigned>(image->zsize, 6);
    const bool whole_rows = x0 == 0 && width == (int)image->xsize;
    bool ok = true;
    if (SGI_ISRLE(image->type) && SGI_BPC(image->type) == 1) {
        std::vector<RowEntry> rows;
        uint64_t last = 0;
        for (unsigned z = 0; z < zmax; z++) {
            if (map.chan[z] < 0)
                continue;
            for (unsigned r = 0; r < nrows; r++) {
                size_t idx = (size_t)z * image->ysize + row0 + r;
                RowEntry e = {image->rowstart[idx], image->rowsize[idx],
                              ras->plane8[map.chan[z]] + (size_t)r * width};
                last = std::max<uint64_t>(last, (uint64_t)e.start + e.len);
                rows.push_back(e);
            }
        }
        if (last > (uint64_t)image->file_size) {
            ras_msg("ERROR: image is incomplete\n");
            return BOX_INCOMPLETE;
        }
        std::vector<uint8_t> rowbuf(whole_rows ? 0 : image->xsize);
        ok = read_rle8_rows(image, rows, x0, width, whole_rows ? nullptr : rowbuf.data(), path);
    } else if (SGI_ISRLE(image->type)) {
        std::vector<uint16_t> row(whole_rows ? 0 : image->xsize);
        for (unsigned r = 0; r < nrows && ok; r++)
            for (unsigned z = 0; z < zmax && ok; z++) {
                if (map.chan[z] < 0)
                    continue;
                uint16_t *dest = ras->plane16[map.chan[z]] + (size_t)r * width;
                ok = getrow(image, whole_rows ? dest : row.data(), row0 + r, z) == 0;
                if (ok && !whole_rows)
                    std::memcpy(dest, row.data() + x0, (size_t)width * 2);
            }
    } else {
        for (unsigned z = 0; z < zmax && ok; z++)
            if (map.chan[z] >= 0)
                ok = read_verbatim(image, z, row0, nrows, x0, width, plane_of(ras, map.chan[z]),
                                   path);
    }
    if (!ok)
        return BOX_FAILED;
    // Rows that end early leave zeros where the picture should be: a file that was never
    // written whole (zeros in place of its rows) reads so.
    if (image->short_rows > 0) {
        ras_msg("ERROR: image is incomplete\n");
        return BOX_INCOMPLETE;
    }
    return BOX_READ;
}

// ---- Whole-image reader ----

int ras_read_sgi(RAS *ras, const char *path)
{
    if (ras_file_size(path) < 0)
        return ras_fail(-1, "ras_read_sgi ERROR: cannot open sgi file %s\n", path);
    std::memset(ras, 0, sizeof *ras);
    int why;
    IMAGE *image = iopen_read(path, &why);
    if (!image) {
        if (why != SGI_OPEN_FAILED)
            return -1; // damaged: the library has said why
        ras_msg("ERROR: cannot open %s\n", path);
        ras->bpp = 1;
        ras_set_box(ras, 0, 0, 0, 0);
        return ras_alloc_planes(ras, 3, 0) == 0 ? 0 : -1;
    }
    int left, bottom;
    position_from_word(image->wastebytes, &left, &bottom);
    unsigned bpc = SGI_BPC(image->type);
    if (ras_set_box(ras, left, bottom, (long)left + image->xsize - 1,
                    (long)bottom + image->ysize - 1) != 0) {
        ras_msg("ras_read_sgi ERROR: image of %dx%d at %d, %d is too large in %s\n", image->xsize,
                image->ysize, left, bottom, path);
        iclose(image);
        return -1;
    }
    ras->bpp = (int32_t)bpc;
    ChannelMap map = channel_map(image->zsize);
    if (ras_alloc_planes(ras, map.ncolour, map.nalpha) != 0) {
        ras_msg("ras_read_sgi ERROR: out of memory for %s\n", path);
        iclose(image);
        return -1;
    }
    BoxRead got = read_box(image, ras, map, 0, image->ysize, 0, image->xsize, path);
    iclose(image);
    // An incomplete image is kept as it is (the viewer shows what there is), marked as such.
    ras->incomplete = got == BOX_INCOMPLETE;
    return got == BOX_FAILED ? -1 : 0;
}

// ---- Sub-rectangle reader ----

RAS *RAS_read_sgi_sub(const char *path, int x0, int y0, int x1, int y1)
{
    int why;
    IMAGE *image = iopen_read(path, &why);
    if (!image) {
        if (why == SGI_OPEN_FAILED)
            ras_msg("ERROR: cannot open %s\n", path);
        return nullptr;
    }
    int left, bottom;
    position_from_word(image->wastebytes, &left, &bottom);
    long right = (long)left + image->xsize - 1, top = (long)bottom + image->ysize - 1;
    if (x0 == left && y0 == bottom && x1 == right && y1 == top) {
        iclose(image);
        return RAS_read(path);
    }
    x0 = std::max(x0, left);
    y0 = std::max(y0, bottom);
    x1 = (int)std::min<long>(x1, right);
    y1 = (int)std::min<long>(y1, top);
    if (x1 < x0 || y1 < y0) {
        // The box misses the image: one pixel at the origin, as the Cineon reader answers.
        iclose(image);
        return RAS_new4L(0, 0, 0, 0, 3, 0);
    }
    RAS *ras = ras_alloc_record();
    if (!ras) {
        iclose(image);
        return ras_fail(nullptr, "ras_read_sgi ERROR: out of memory for %s\n", path);
    }
    unsigned bpc = SGI_BPC(image->type);
    ChannelMap map = channel_map(image->zsize);
    ras->bpp = (int32_t)bpc;
    if (ras_set_box(ras, x0, y0, x1, y1) != 0 || ras_alloc_planes(ras, map.ncolour, map.nalpha)) {
        iclose(image);
        RAS_destroy(ras);
        return ras_fail(nullptr, "ras_read_sgi ERROR: cannot hold the box of %s\n", path);
    }
    BoxRead got = read_box(image, ras, map, (unsigned)(y0 - bottom), (unsigned)ras->height,
                           x0 - left, ras->width, path);
    iclose(image);
    if (got == BOX_FAILED) {
        RAS_destroy(ras);
        return nullptr;
    }
    ras->incomplete = got == BOX_INCOMPLETE; // kept as it is, marked
    return ras;
}

// ---- Writers ----

// Row r of raster channel c at 8 bits, or zeros when the plane is absent.
static const uint8_t *row8(const RAS *ras, int c, int r, const std::vector<uint8_t> &zeros)
{
    return ras->plane8[c] ? ras->plane8[c] + (size_t)r * ras->width : zeros.data();
}

// What both writers share: the file channels of the raster and the handle of the new file
// `temp` (none after the cannot-create message naming `path`), with the position word set.
struct SgiOut {
    IMAGE *image;
    unsigned bpc, z;
    int w, h;
    int chan[6];
};

static bool create_sgi(const RAS *ras, const char *path, const char *temp, bool runcoded, SgiOut *o)
{
    o->bpc = ras->bpp == 2 ? 2 : 1;
    o->z = write_channels(ras, o->chan);
    o->w = std::max<int>(ras->width, 0), o->h = std::max<int>(ras->height, 0);
    o->image =
        iopen(temp, "w", (runcoded ? 256 : 0) + o->bpc, 3, (unsigned)o->w, (unsigned)o->h, o->z);
    if (!o->image)
        return ras_fail(false, "ERROR: cannot create raster file %s\n", path);
    o->image->wastebytes = position_word(ras->window.left, ras->window.bottom);
    return true;
}

// Reopens the file the library has closed, for writing the data behind the header with large
// writes; none after the cannot-create message.
static FILE *reopen(const char *path, const char *temp)
{
    FILE *fp = std::fopen(temp, "r+b");
    if (!fp)
        return ras_fail(nullptr, "ERROR: cannot create raster file %s\n", path);
    std::setvbuf(fp, nullptr, _IOFBF, 1 << 20);
    return fp;
}

static int write_plain(const RAS *ras, const char *path, const char *temp)
{
    SgiOut o;
    if (!create_sgi(ras, path, temp, false, &o))
        return -1;
    o.image->min = 0;
    o.image->max = 255;
    if (iclose(o.image) != 0)
        return ras_fail(-1, "ERROR: cannot create raster file %s\n", path);
    FILE *fp = reopen(path, temp);
    if (!fp)
        return -1;
    bool ok = std::fseek(fp, SGI_HEADER_SIZE, SEEK_SET) == 0;
    size_t n = (size_t)ras->npixels;
    std::vector<uint8_t> out(n * o.bpc);
    for (unsigned j = 0; j < o.z && ok; j++) {
        // A channel the raster lacks (a raster with one colour plane) is written as zeros.
        if (o.bpc == 1) {
            if (ras->plane8[o.chan[j]])
                std::memcpy(out.data(), ras->plane8[o.chan[j]], n);
            else
                std::fill(out.begin(), out.end(), 0);
        } else {
            const uint16_t *p = ras->plane16[o.chan[j]];
            for (size_t i = 0; i < n; i++)
                ras_put16(&out[2 * i], p ? p[i] : 0);
        }
        ok = std::fwrite(out.data(), 1, out.size(), fp) == out.size();
    }
    if (std::fclose(fp) != 0 || !ok)
        return ras_fail(-1, "ERROR: cannot write raster file %s\n", path);
    return 0;
}

static int write_runcoded(const RAS *ras, const char *path, const char *temp)
{
    SgiOut o;
    if (!create_sgi(ras, path, temp, true, &o))
        return -1;
    int w = o.w, h = o.h;
    unsigned z = o.z;
    if (o.bpc == 2) {
        std::vector<uint16_t> zeros((size_t)w);
        int status = 0;
        for (int i = 0; i < h && status == 0; i++)
            for (unsigned j = 0; j < z && status == 0; j++) {
                const uint16_t *p = ras->plane16[o.chan[j]];
                status = putrow(o.image, p ? p + (size_t)i * w : zeros.data(), (unsigned)i, j);
            }
        if (iclose(o.image) != 0 || status != 0)
            return ras_fail(-1, "ERROR: cannot write raster file %s\n", path);
        return 0;
    }

    o.image->min = 0;
    o.image->max = 255;
    size_t rows = (size_t)h * z;
    std::vector<uint32_t> start(rows), length(rows);
    std::vector<uint8_t> buf((size_t)w * 4 + 2), zeros((size_t)w);
    if (iclose(o.image) != 0)
        return ras_fail(-1, "ERROR: cannot create raster file %s\n", path);
    FILE *fp = reopen(path, temp);
    if (!fp)
        return -1;
    uint64_t pos = SGI_HEADER_SIZE + 8 * (uint64_t)rows;
    bool ok = std::fseek(fp, (long)pos, SEEK_SET) == 0;
    for (int i = 0; i < h && ok; i++)
        for (unsigned j = 0; j < z && ok; j++) {
            size_t len = sgi_encode_row8(row8(ras, o.chan[j], i, zeros), w, buf.data());
            if (pos + len > 0xFFFFFFFFull) {
                ok = false;
                break;
            }
            start[j * h + i] = (uint32_t)pos;
            length[j * h + i] = (uint32_t)len;
            ok = std::fwrite(buf.data(), 1, len, fp) == len;
            pos += len;
        }
    std::vector<uint8_t> tables(8 * rows);
    for (size_t k = 0; k < rows; k++) {
        ras_put32(&tables[4 * k], start[k]);
        ras_put32(&tables[4 * (rows + k)], length[k]);
    }
    ok = ok && std::fseek(fp, SGI_HEADER_SIZE, SEEK_SET) == 0 &&
         std::fwrite(tables.data(), 1, tables.size(), fp) == tables.size();
    if (std::fclose(fp) != 0 || !ok)
        return ras_fail(-1, "ERROR: cannot write raster file %s\n", path);
    return 0;
}

// Both writers check the name first, then write through a temporary renamed onto it.
static int write_sgi(const RAS *ras, const char *path, bool runcoded)
{
    if (ras_check_create_filename(path) != 0)
        return ras_fail(-1, "ERROR: cannot create raster file %s\n", path);
    return ras_write_atomic(
        path, runcoded ? "RAS_write_runcoded" : "RAS_write", [&](const char *temp) {
            return runcoded ? write_runcoded(ras, path, temp) : write_plain(ras, path, temp);
        });
}

int RAS_write(const RAS *ras, const char *path)
{
    return write_sgi(ras, path, false);
}

int RAS_write_runcoded(const RAS *ras, const char *path)
{
    return write_sgi(ras, path, true);
}
