// TIFF files through libtiff: the whole-image and sub-rectangle readers (8 or 16 bits; 1, 3 or 4
// contiguous samples; RGB or min-is-black; tiled or stripped; top-left or bottom-left) and the
// writer (LZW, one row per strip, top row first). Rasters read from TIFF lie at (0, 0). Files are
// opened by our own descriptors: reading only regular files, writing through a temporary.
//
// libtiff's own errors come through our message sink as one line each; its warnings (unknown
// tags and the like) are dropped. The handlers are given to each file as it is opened, never set
// for the whole process, so that files may be read on several threads at once.
//
// Contents: library messages; the checked header; sample copying; readers; writer.
#include "ras_int.h"

#include <algorithm>
#include <cstdarg>
#include <cstring>
#include <fcntl.h>
#include <tiffio.h>
#include <unistd.h>
#include <vector>

// ---- Library messages ----

// The adapter operation and file that libtiff's messages belong to: handed to the library with
// each open file, so that files read on several threads at once keep their own.
struct TiffMessages {
    const char *who;
    const char *path;
};

static int tiff_error(TIFF *, void *user, const char *module, const char *fmt, va_list ap)
{
    const TiffMessages *m = (const TiffMessages *)user;
    char text[512];
    std::vsnprintf(text, sizeof text, fmt, ap);
    // One line whatever the library's text holds.
    for (char *p = text; *p; p++)
        if (*p == '\n')
            *p = ' ';
    const char *mod = module ? module : "";
    bool names_file = std::strcmp(mod, m->path) == 0 || std::strstr(text, m->path);
    if (names_file)
        ras_msg("%s ERROR: %s: %s\n", m->who, mod, text);
    else
        ras_msg("%s ERROR: %s: %s in %s\n", m->who, mod, text, m->path);
    return 1; // handled: the library's process-wide handlers stay out of it
}

static int tiff_warning(TIFF *, void *, const char *, const char *, va_list)
{
    return 1;
}

// TIFFFdOpen with our handlers for this file's messages; `m` must outlive the TIFF.
static TIFF *tiff_fd_open(int fd, const char *mode, TiffMessages *m)
{
    TIFFOpenOptions *options = TIFFOpenOptionsAlloc();
    if (!options)
        return nullptr;
    TIFFOpenOptionsSetErrorHandlerExtR(options, tiff_error, m);
    TIFFOpenOptionsSetWarningHandlerExtR(options, tiff_warning, m);
    TIFF *tif = TIFFFdOpenExt(fd, m->path, mode, options);
    TIFFOpenOptionsFree(options); // the open file keeps its own copy of the handlers
    return tif;
}

// ---- The checked header ----

// What the readers need from an open file, after the checks and messages they share.
struct TiffLayout {
    uint32_t width, height;
    uint16_t bits, spp;
    bool bottom_up; // orientation 4 (bottom-left)
    bool tiled;
    uint32_t tile_w, tile_h;
};

static const char *orientation_name(int o)
{
    switch (o) {
    case 2:
        return "is 2, TOPRIGHT in file\n";
    case 3:
        return "is 3, BOTRIGHT in file\n";
    case 5:
        return "is 5, RIGHTTOP in file\n";
    case 6:
        return "is 6, RIGHTBOT in file\n";
    case 7:
        return "is 7, LEFTBOT in file\n";
    default:
        return nullptr;
    }
}

// Decoded samples the image would make, against what the file could hold: no codec of TIFF
// expands its data by more than a few thousand times, so a header asking for more is damaged.
static bool size_plausible(const TiffLayout &t, const char *path)
{
    long fsize = ras_file_size(path);
    uint64_t bytes = (uint64_t)t.width * t.height * t.spp * (t.bits / 8);
    return fsize >= 0 && bytes <= (uint64_t)fsize * 4096 + (1u << 20);
}

static bool read_layout(TIFF *tif, TiffLayout *t, const char *path)
{
    std::memset(t, 0, sizeof *t);
    t->tiled = TIFFIsTiled(tif) != 0;
    if (t->tiled) {
        TIFFGetField(tif, TIFFTAG_TILEWIDTH, &t->tile_w);
        TIFFGetField(tif, TIFFTAG_TILELENGTH, &t->tile_h);
    }
    TIFFGetField(tif, TIFFTAG_IMAGEWIDTH, &t->width);
    TIFFGetField(tif, TIFFTAG_IMAGELENGTH, &t->height);
    TIFFGetFieldDefaulted(tif, TIFFTAG_BITSPERSAMPLE, &t->bits);
    if (t->bits != 8 && t->bits != 16)
        return ras_fail(
            false, "RAS_read_tiff ERROR: only works for 8 or 16 bit TIFF files, not %d\n", t->bits);
    uint16_t photometric = 0;
    if (!TIFFGetField(tif, TIFFTAG_PHOTOMETRIC, &photometric) ||
        (photometric != PHOTOMETRIC_RGB && photometric != PHOTOMETRIC_MINISBLACK))
        return ras_fail(false,
                        "RAS_read_tiff ERROR: only works for RGB or MINISBLACK TIFF files\n");
    uint16_t orientation = ORIENTATION_TOPLEFT;
    TIFFGetFieldDefaulted(tif, TIFFTAG_ORIENTATION, &orientation);
    if (orientation != ORIENTATION_TOPLEFT && orientation != ORIENTATION_BOTLEFT) {
        ras_msg("RAS_read_tiff ERROR: only works for TOPLEFT or BOTLEFT orientation\n");
        if (const char *name = orientation_name(orientation))
            ras_msg("%s", name);
        else
            ras_msg("is %d, UNKNOWN in file\n", orientation);
        std::printf("Assuming topleft\n");
        std::fflush(stdout);
        orientation = ORIENTATION_TOPLEFT;
    }
    t->bottom_up = orientation == ORIENTATION_BOTLEFT;
    TIFFGetFieldDefaulted(tif, TIFFTAG_SAMPLESPERPIXEL, &t->spp);
    if (t->spp != 1 && t->spp != 3 && t->spp != 4)
        return ras_fail(false, "RAS_read_tiff ERROR: only works for 1, 3 or 4 channel images\n");
    uint16_t planar = PLANARCONFIG_CONTIG;
    TIFFGetFieldDefaulted(tif, TIFFTAG_PLANARCONFIG, &planar);
    if (planar != PLANARCONFIG_CONTIG)
        return ras_fail(false, "RAS_read_tiff ERROR: only works for CONTIG files\n");
    if (t->width == 0 || t->height == 0 || t->width > INT16_MAX || t->height > INT16_MAX)
        return ras_fail(false, "RAS_read_tiff ERROR: image of %ux%u is too large in %s\n", t->width,
                        t->height, path);
    if (t->tiled && (t->tile_w == 0 || t->tile_h == 0))
        return ras_fail(false, "RAS_read_tiff ERROR: bad tile size %ux%u in %s\n", t->tile_w,
                        t->tile_h, path);
    if (!size_plausible(*t, path))
        return ras_fail(false, "RAS_read_tiff ERROR: image of %ux%u is larger than %s can hold\n",
                        t->width, t->height, path);
    return true;
}

// ---- Sample copying ----

// Where the samples of a pixel go: the raster's planes in sample order (colour, then alpha).
struct Dest {
    RAS *ras;
    int nplanes;
    int chan[4];
};

static Dest dest_of(RAS *ras, int spp)
{
    Dest d = {ras, 0, {0, 0, 0, 0}};
    if (spp >= 3)
        d.chan[d.nplanes++] = 0, d.chan[d.nplanes++] = 1, d.chan[d.nplanes++] = 2;
    if (spp == 1 || spp == 4)
        d.chan[d.nplanes++] = 3;
    return d;
}

// Copies `n` pixels of a buffer row (samples interleaved, at the file's depth, host order) into
// the raster from plane index `at`.
static void copy_pixels(const Dest &d, const uint8_t *src, size_t n, size_t at)
{
    int spp = d.nplanes;
    if (d.ras->bpp == 1) {
        for (int s = 0; s < spp; s++) {
            uint8_t *p = d.ras->plane8[d.chan[s]] + at;
            for (size_t i = 0; i < n; i++)
                p[i] = src[i * spp + s];
        }
    } else {
        const uint16_t *src16 = (const uint16_t *)(const void *)src;
        for (int s = 0; s < spp; s++) {
            uint16_t *p = d.ras->plane16[d.chan[s]] + at;
            for (size_t i = 0; i < n; i++)
                p[i] = src16[i * spp + s];
        }
    }
}

// ---- Readers ----

// Reads the image columns cx0..cx0+w-1 of TIFF rows r0..r0+h-1 into the raster, TIFF row r0 + i
// going to raster row i. Stops at the first tile or strip the library cannot read (it has said
// why); what was filled stays. False when any row of the box was not read whole.
static bool read_rows(TIFF *tif, const TiffLayout &t, RAS *ras, uint32_t cx0, uint32_t r0)
{
    Dest d = dest_of(ras, t.spp);
    size_t pixel_bytes = (size_t)t.spp * (t.bits / 8);
    uint32_t w = (uint32_t)ras->width, h = (uint32_t)ras->height, r1 = r0 + h - 1;
    if (t.tiled) {
        tmsize_t tile_size = TIFFTileSize(tif);
        if (tile_size <= 0 || (uint64_t)tile_size < (uint64_t)t.tile_w * t.tile_h * pixel_bytes)
            return false;
        std::vector<uint8_t> buf((size_t)tile_size);
        for (uint32_t ty = r0 / t.tile_h * t.tile_h; ty <= r1; ty += t.tile_h)
            for (uint32_t tx = cx0 / t.tile_w * t.tile_w; tx < cx0 + w; tx += t.tile_w) {
                if (TIFFReadTile(tif, buf.data(), tx, ty, 0, 0) < 0)
                    return false;
                uint32_t ya = std::max(ty, r0), yb = std::min(ty + t.tile_h - 1, r1);
                uint32_t xa = std::max(tx, cx0), xb = std::min(tx + t.tile_w - 1, cx0 + w - 1);
                for (uint32_t y = ya; y <= yb; y++) {
                    const uint8_t *src =
                        &buf[((size_t)(y - ty) * t.tile_w + (xa - tx)) * pixel_bytes];
                    copy_pixels(d, src, xb - xa + 1, (size_t)(y - r0) * w + (xa - cx0));
                }
            }
        return true;
    }
    uint32_t rps = 0;
    TIFFGetFieldDefaulted(tif, TIFFTAG_ROWSPERSTRIP, &rps);
    rps = std::min(std::max(rps, 1u), t.height);
    tmsize_t strip_size = TIFFStripSize(tif);
    if (strip_size <= 0)
        return false;
    std::vector<uint8_t> buf((size_t)strip_size);
    size_t row_bytes = (size_t)t.width * pixel_bytes;
    uint32_t nstrips = TIFFNumberOfStrips(tif);
    bool complete = (uint64_t)nstrips * rps >= (uint64_t)r1 + 1;
    for (uint32_t s = r0 / rps; s < nstrips && (uint64_t)s * rps <= r1; s++) {
        tmsize_t got = TIFFReadEncodedStrip(tif, s, buf.data(), (tmsize_t)-1);
        if (got < 0)
            return false;
        // Only the whole rows the strip delivered; the last strip may hold fewer than the others.
        uint32_t first = s * rps, nrows = (uint32_t)((size_t)got / row_bytes);
        if (nrows < std::min(rps, t.height - first) && (uint64_t)first + nrows <= r1)
            complete = false;
        for (uint32_t k = 0; k < nrows; k++) {
            uint32_t y = first + k;
            if (y < r0 || y > r1)
                continue;
            copy_pixels(d, &buf[(size_t)k * row_bytes + (size_t)cx0 * pixel_bytes], w,
                        (size_t)(y - r0) * w);
        }
    }
    return complete;
}

// Opens the file and reads the part x0..x1, y0..y1 (y from the bottom; already clipped) into a
// raster over that box.
static RAS *read_box(TIFF *tif, const TiffLayout &t, int x0, int y0, int x1, int y1,
                     const char *path)
{
    RAS *ras = ras_alloc_record();
    if (!ras)
        return ras_fail(nullptr, "RAS_read_tiff ERROR: out of memory for %s\n", path);
    ras->bpp = t.bits == 16 ? 2 : 1;
    ras_header_defaults(ras, ras->bpp);
    if (ras_set_box(ras, x0, y0, x1, y1) != 0 ||
        ras_alloc_planes(ras, t.spp >= 3 ? 3 : 0, t.spp == 3 ? 0 : 1) != 0) {
        RAS_destroy(ras);
        return ras_fail(nullptr, "RAS_read_tiff ERROR: out of memory for %s\n", path);
    }
    // TIFF rows of the box: counted from the top in a top-left file.
    uint32_t r0 = t.bottom_up ? (uint32_t)y0 : t.height - 1 - (uint32_t)y1;
    ras->incomplete = !read_rows(tif, t, ras, (uint32_t)x0, r0);
    if (!t.bottom_up)
        RAS_flipy(ras);
    return ras;
}

// Opens the file, checked to be a regular file, through our own descriptor; none after one line.
static TIFF *open_tiff(const char *path, TiffMessages *m)
{
    bool refused;
    int fd = ras_open_read(path, "RAS_read_tiff ERROR", &refused);
    if (fd < 0)
        return refused ? nullptr : ras_fail(nullptr, "RAS_read_tiff ERROR: can't open %s\n", path);
    TIFF *tif = tiff_fd_open(fd, "r", m); // TIFFClose closes fd
    if (!tif) {
        close(fd);
        return ras_fail(nullptr, "RAS_read_tiff ERROR: can't open %s\n", path);
    }
    return tif;
}

// The whole image (`box` none) or the part inside box x0, y0, x1, y1.
static RAS *read_tiff(const char *who, const char *path, const int *box)
{
    TiffMessages m = {who, path};
    TIFF *tif = open_tiff(path, &m);
    if (!tif)
        return nullptr;
    TiffLayout t;
    RAS *ras = nullptr;
    if (read_layout(tif, &t, path)) {
        int x0 = 0, y0 = 0, x1 = (int)t.width - 1, y1 = (int)t.height - 1;
        if (box) {
            x0 = std::max(box[0], 0);
            y0 = std::max(box[1], 0);
            x1 = std::min(box[2], x1);
            y1 = std::min(box[3], y1);
        }
        if (x1 < x0 || y1 < y0)
            ras = RAS_new4L(0, 0, 0, 0, 3, 0); // the box misses the image, as for Cineon
        else
            ras = read_box(tif, t, x0, y0, x1, y1, path);
    }
    TIFFClose(tif);
    return ras;
}

RAS *RAS_read_tiff(const char *path)
{
    return read_tiff("RAS_read_tiff", path, nullptr);
}

RAS *RAS_read_tiff_sub(const char *path, int x0, int y0, int x1, int y1)
{
    const int box[4] = {x0, y0, x1, y1};
    return read_tiff("RAS_read_tiff_sub", path, box);
}

// ---- Writer ----

// Writes the file `temp`, named `path` in the library's messages.
static int write_tiff(const RAS *ras, const char *path, const char *temp)
{
    // The samples written are those of the planes present: red, green, blue with colour plane 0
    // (a missing plane of the three gives zeros), then alpha plane 0.
    bool colour = ras->plane8[0] || ras->plane16[0];
    bool alpha = ras->plane8[3] || ras->plane16[3];
    int spp = (colour ? 3 : 0) + (alpha ? 1 : 0);
    int w = ras->width, h = ras->height;
    if (spp == 0 || w <= 0 || h <= 0)
        return ras_fail(-1, "RAS_write_tiff ERROR: nothing to write to %s\n", path);
    TiffMessages m = {"RAS_write_tiff", path};
    // libtiff closes the descriptor it is given without a word; the second one tells us whether
    // the file was closed whole.
    int fd = open(temp, O_RDWR | O_CLOEXEC);
    int keep = fd < 0 ? -1 : dup(fd);
    TIFF *tif = keep < 0 ? nullptr : tiff_fd_open(fd, "w", &m);
    if (!tif) {
        if (fd >= 0)
            close(fd);
        if (keep >= 0)
            close(keep);
        return ras_fail(-1, "Can create file, but TIFFOpen failed on %s\n", path);
    }
    bool sixteen = ras->bpp == 2;
    TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, (uint32_t)w);
    TIFFSetField(tif, TIFFTAG_IMAGELENGTH, (uint32_t)h);
    TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, sixteen ? 16 : 8);
    TIFFSetField(tif, TIFFTAG_COMPRESSION, COMPRESSION_LZW);
    // RGB also for a one-sample matte: libtiff, ImageMagick and our reader take it as grey.
    TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_RGB);
    TIFFSetField(tif, TIFFTAG_ORIENTATION, ORIENTATION_TOPLEFT);
    TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, spp);
    TIFFSetField(tif, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, 1);
    int chans[4], n = 0;
    if (colour)
        chans[n++] = 0, chans[n++] = 1, chans[n++] = 2;
    if (alpha)
        chans[n++] = 3;
    std::vector<uint8_t> line8(sixteen ? 0 : (size_t)w * spp);
    std::vector<uint16_t> line16(sixteen ? (size_t)w * spp : 0);
    bool ok = true;
    // TIFF row 0 is the top raster row; rows go out in file order, as the codec wants them.
    for (int trow = 0; trow < h; trow++) {
        int row = h - 1 - trow;
        for (int s = 0; s < spp; s++) {
            size_t at = (size_t)row * w;
            if (sixteen) {
                const uint16_t *p = ras->plane16[chans[s]];
                for (int x = 0; x < w; x++)
                    line16[(size_t)x * spp + s] = p ? p[at + x] : 0;
            } else {
                const uint8_t *p = ras->plane8[chans[s]];
                for (int x = 0; x < w; x++)
                    line8[(size_t)x * spp + s] = p ? p[at + x] : 0;
            }
        }
        void *line = sixteen ? (void *)line16.data() : (void *)line8.data();
        if (TIFFWriteScanline(tif, line, (uint32_t)trow, 0) < 0) {
            ras_msg(sixteen ? "Ras_write_tiff Error: in writing scanline\n"
                            : "RAS_write_tiff Error: in writing scanline\n");
            ok = false;
        }
    }
    ok = TIFFFlush(tif) == 1 && ok;
    TIFFClose(tif);
    if (close(keep) != 0)
        ok = false;
    return ok ? 0 : -1;
}

int RAS_write_tiff(const RAS *ras, const char *path)
{
    if (ras_check_create_filename(path) != 0)
        return ras_fail(-1, "ERROR: cannot create raster file %s\n", path);
    return ras_write_atomic(path, "RAS_write_tiff",
                            [&](const char *temp) { return write_tiff(ras, path, temp); });
}
