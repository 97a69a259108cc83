// JPEG files through libjpeg (the IJG interface of libjpeg-turbo): the whole-image and
// sub-rectangle readers (three-component images into 8-bit rasters with three colour planes at
// (0, 0)) and the writer. A damaged file never ends the program: the library's fatal errors come
// back here through longjmp as one message line, and the reader cleans up and returns none; its
// warnings (a file that ends early, say) give one line and reading goes on.
//
// Contents: error manager; readers; writer.
#include "ras_int.h"

#include <algorithm>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <string>
// jpeglib.h needs size_t and FILE declared before it.
#include <jerror.h>
#include <jpeglib.h>

// ---- Error manager ----

struct JpegError {
    jpeg_error_mgr pub; // first, so the library's pointer is ours
    std::jmp_buf jump;
    const char *who;
    const char *path;
    bool ended_early; // the data stopped before the last scanline: the rest is filled in
    void (*library_emit)(j_common_ptr, int);
};

static void jpeg_error_exit(j_common_ptr cinfo)
{
    JpegError *err = (JpegError *)cinfo->err;
    char text[JMSG_LENGTH_MAX];
    (*cinfo->err->format_message)(cinfo, text);
    ras_msg("%s ERROR: %s in %s\n", err->who, text, err->path);
    std::longjmp(err->jump, 1);
}

static void jpeg_output_message(j_common_ptr cinfo)
{
    JpegError *err = (JpegError *)cinfo->err;
    char text[JMSG_LENGTH_MAX];
    (*cinfo->err->format_message)(cinfo, text);
    ras_msg("%s WARNING: %s in %s\n", err->who, text, err->path);
}

// Every warning passes here, also those the library does not print (only the first is): the
// end of the data before the last scanline is noted whichever warning came first.
static void jpeg_emit_message(j_common_ptr cinfo, int level)
{
    JpegError *err = (JpegError *)cinfo->err;
    if (level < 0 && cinfo->err->msg_code == JWRN_JPEG_EOF)
        err->ended_early = true;
    err->library_emit(cinfo, level);
}

static void install_errors(JpegError *err, const char *who, const char *path)
{
    jpeg_std_error(&err->pub);
    err->pub.error_exit = jpeg_error_exit;
    err->pub.output_message = jpeg_output_message;
    err->library_emit = err->pub.emit_message;
    err->pub.emit_message = jpeg_emit_message;
    err->who = who;
    err->path = path;
    err->ended_early = false;
}

// ---- Readers ----

// No JPEG coding makes more than a few thousand bytes of pixels from one byte of file: a header
// asking for more is damaged, and must not size the raster or the library's buffers.
static bool jpeg_size_plausible(long fsize, unsigned w, unsigned h, unsigned components)
{
    return fsize >= 0 &&
           (uint64_t)w * h * std::max(components, 1u) <= (uint64_t)fsize * 4096 + (1u << 20);
}

// Reads the part of the image inside the box (clipped to it); the whole image when `sub` is false.
static RAS *read_jpeg(const char *who, const char *path, bool sub, int bx0, int by0, int bx1,
                      int by1)
{
    bool refused;
    FILE *fp = ras_fopen_read(path, (std::string(who) + " ERROR").c_str(), &refused);
    if (!fp)
        return refused ? nullptr : ras_fail(nullptr, "%s ERROR: cannot open %s\n", who, path);
    long fsize = ras_file_size(path);
    jpeg_decompress_struct cinfo;
    JpegError err;
    RAS *volatile ras = nullptr;
    install_errors(&err, who, path);
    cinfo.err = &err.pub;
    if (setjmp(err.jump)) {
        jpeg_destroy_decompress(&cinfo);
        std::fclose(fp);
        RAS_destroy(ras);
        return nullptr;
    }
    jpeg_create_decompress(&cinfo);
    jpeg_stdio_src(&cinfo, fp);
    jpeg_read_header(&cinfo, TRUE);
    if (cinfo.image_width > INT16_MAX || cinfo.image_height > INT16_MAX ||
        !jpeg_size_plausible(fsize, cinfo.image_width, cinfo.image_height,
                             (unsigned)cinfo.num_components)) {
        ras_msg("%s ERROR: image of %ux%u is too large in %s\n", who, cinfo.image_width,
                cinfo.image_height, path);
        std::longjmp(err.jump, 1);
    }
    jpeg_start_decompress(&cinfo);
    if (cinfo.output_components != 3) {
        ras_msg("ERROR: only works with 3 channel images\n");
        std::longjmp(err.jump, 1);
    }
    int w = (int)cinfo.output_width, h = (int)cinfo.output_height;
    // The box lives in locals made after setjmp, so a jump back cannot find them clobbered.
    int x0 = 0, y0 = 0, x1 = w - 1, y1 = h - 1;
    if (sub) {
        x0 = std::max(bx0, 0), y0 = std::max(by0, 0);
        x1 = std::min(bx1, w - 1), y1 = std::min(by1, h - 1);
        if (x1 < x0 || y1 < y0) {
            // The box misses the image: one pixel at the origin, as for Cineon.
            jpeg_abort_decompress(&cinfo);
            jpeg_destroy_decompress(&cinfo);
            std::fclose(fp);
            return RAS_new4L(0, 0, 0, 0, 3, 0);
        }
    }
    ras = RAS_new4L(x0, y0, x1, y1, 3, 0);
    if (!ras)
        std::longjmp(err.jump, 1);
    // The row buffer belongs to the library's pool: it goes with the decompressor.
    JSAMPARRAY row =
        (*cinfo.mem->alloc_sarray)((j_common_ptr)&cinfo, JPOOL_IMAGE, (JDIMENSION)w * 3, 1);
    int rw = ras->width;
    uint8_t *r = ras->plane8[0], *g = ras->plane8[1], *b = ras->plane8[2];
    while (cinfo.output_scanline < cinfo.output_height) {
        int y = h - 1 - (int)cinfo.output_scanline; // the top scanline is the top row
        if (jpeg_read_scanlines(&cinfo, row, 1) != 1)
            break;
        if (y < y0 || y > y1)
            continue;
        size_t at = (size_t)(y - y0) * rw;
        const JSAMPLE *s = row[0] + 3 * x0;
        for (int x = 0; x < rw; x++) {
            r[at + x] = s[3 * x];
            g[at + x] = s[3 * x + 1];
            b[at + x] = s[3 * x + 2];
        }
    }
    const bool short_of_rows = cinfo.output_scanline < cinfo.output_height;
    jpeg_finish_decompress(&cinfo);
    jpeg_destroy_decompress(&cinfo);
    std::fclose(fp);
    ras->incomplete = err.ended_early || short_of_rows;
    return ras;
}

RAS *RAS_read_jpeg(const char *path)
{
    return read_jpeg("RAS_read_jpeg", path, false, 0, 0, 0, 0);
}

RAS *RAS_read_jpeg_sub(const char *path, int x0, int y0, int x1, int y1)
{
    return read_jpeg("RAS_read_jpeg_sub", path, true, x0, y0, x1, y1);
}

// ---- Writer ----

// Writes an 8-bit raster (colour planes 0, 1, 2; alpha plane 0 as grey when there is no colour)
// to the file `temp`; 0, or -1 after one line naming `path`.
static int write_jpeg8(const RAS *ras, const char *path, const char *temp, float quality)
{
    bool colour = ras->plane8[0] != nullptr;
    const uint8_t *planes[3];
    for (int k = 0; k < 3; k++)
        planes[k] = colour ? ras->plane8[k] : ras->plane8[3];
    FILE *fp = std::fopen(temp, "wb");
    if (!fp)
        return ras_fail(-1, "can't open %s\n", path);
    jpeg_compress_struct cinfo;
    JpegError err;
    install_errors(&err, "RAS_write_jpeg", path);
    cinfo.err = &err.pub;
    if (setjmp(err.jump)) {
        jpeg_destroy_compress(&cinfo);
        std::fclose(fp);
        return -1;
    }
    jpeg_create_compress(&cinfo);
    jpeg_stdio_dest(&cinfo, fp);
    int w = ras->width, h = ras->height;
    cinfo.image_width = (JDIMENSION)w;
    cinfo.image_height = (JDIMENSION)h;
    cinfo.input_components = 3;
    cinfo.in_color_space = JCS_RGB;
    jpeg_set_defaults(&cinfo);
    jpeg_set_quality(&cinfo, (int)(quality * 100), FALSE);
    jpeg_start_compress(&cinfo, TRUE);
    JSAMPARRAY row =
        (*cinfo.mem->alloc_sarray)((j_common_ptr)&cinfo, JPOOL_IMAGE, (JDIMENSION)w * 3, 1);
    for (int y = h - 1; y >= 0; y--) {
        size_t at = (size_t)y * w;
        for (int x = 0; x < w; x++)
            for (int k = 0; k < 3; k++)
                row[0][3 * x + k] = planes[k] ? planes[k][at + x] : 0;
        jpeg_write_scanlines(&cinfo, row, 1);
    }
    jpeg_finish_compress(&cinfo);
    jpeg_destroy_compress(&cinfo);
    // The library's stdio destination writes without looking back: the stream tells.
    bool ok = std::fflush(fp) == 0 && !std::ferror(fp);
    if (std::fclose(fp) != 0 || !ok)
        return ras_fail(-1, "RAS_write_jpeg ERROR: cannot write %s\n", path);
    return 0;
}

void RAS_write_jpeg(const RAS *ras, const char *path, float quality)
{
    if (!ras->plane8[0] && !ras->plane8[3] && !ras->plane16[0] && !ras->plane16[3]) {
        ras_msg("RAS_write_jpeg ERROR: nothing to write to %s\n", path);
        return;
    }
    // No file at all where none can be made: the writer's own message, not the temporary's.
    if (ras_check_create_filename(path) != 0) {
        ras_msg("can't open %s\n", path);
        return;
    }
    // A 16-bit raster goes out as its dithered 8-bit copy; the caller's raster is not changed.
    RAS *copy = nullptr;
    if (ras->bpp != 1) {
        copy = RAS_dup(ras);
        if (!copy)
            return;
        RAS_16to8(copy);
    }
    const RAS *out = copy ? copy : ras;
    ras_write_atomic(path, "RAS_write_jpeg",
                     [&](const char *temp) { return write_jpeg8(out, path, temp, quality); });
    RAS_destroy(copy);
}
