// OpenEXR, DPX and PNG files through OpenImageIO: recognition by the first bytes, the whole-image
// and sub-rectangle reader, the viewport of a file, and the three writers. PNG files are decoded
// by libpng under an image input of our own (below), so that nothing is ever printed.
//
// Threads. Every call keeps what it needs in its own records: files may be read and written on
// several threads at once.
//
// Placement. These formats count rows from the top, a raster from the bottom. The file's display
// window (the frame) keeps its place: file row y becomes raster row D.y0 + D.y1 - y, where D.y0 ..
// D.y1 are the display window's rows. The raster covers the display window and the data window
// together, so an overscan margin or a DPX or PNG offset keeps its pixels; samples outside the data
// window are 0. A file written by RAS_write_exr has both windows on the raster's box and is read
// back at the same place.
//
// Depth. 8-bit files give 8-bit rasters; every other sample type gives 16 bits: 10- and 12-bit DPX
// arrive from the library already scaled to 16 bits, float and half 0..1 become 0..65535 (rounded;
// out of range clamped, NaN 0).
//
// Every failure of the library, reported or thrown, becomes one line "RAS_read ERROR: ..." (or the
// writer's "<writer> ERROR: ...") naming the file, and the neutral result.
//
// Contents: library messages; PNG through libpng; opening; DPX checks the library lacks; the
// checked layout; reading; writing.
#include "ras_int.h"

#include <OpenImageIO/filesystem.h>
#include <OpenImageIO/half.h>
#include <OpenImageIO/imageio.h>
#include <png.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <memory>
#include <stdexcept>
#include <string>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

using OIIO::ImageInput;
using OIIO::ImageOutput;
using OIIO::ImageSpec;
using OIIO::TypeDesc;
using OIIO::Filesystem::IOFile;
using OIIO::Filesystem::IOProxy;

// ---- Library messages ----

// One line "<who> ERROR: <text>" naming the file, whatever the library's text holds.
static void library_msg(const char *who, const char *path, std::string text)
{
    for (char &c : text)
        if (c == '\n' || c == '\r')
            c = ' ';
    while (!text.empty() && text.back() == ' ')
        text.pop_back();
    if (text.empty())
        text = "the image library failed";
    if (text.find(path) != std::string::npos)
        ras_msg("%s ERROR: %s\n", who, text.c_str());
    else
        ras_msg("%s ERROR: %s in %s\n", who, text.c_str(), path);
}

// ---- PNG through libpng ----
//
// The library's PNG plugin lets libpng print each error on standard error before it reports it
// (its handler returns to libpng, whose own handler prints and then leaves). Standard error is
// the whole program's, and plates are read on several threads at once: so PNG files are decoded
// here, through libpng with handlers of our own that never print, as an image input of our own
// that the rest of the reading treats as any other. It decodes as the plugin does (palette and
// depths under 8 bits expanded to 8, transparency to alpha, 16-bit samples in host order, the
// oFFs offset in pixels as the data window's origin, colour never multiplied by alpha) and
// reports in the plugin's words: "PNG read error: <libpng's text>", followed by "PNG library
// error" when it happens on a row.
class PngInput final : public ImageInput
{
  public:
    explicit PngInput(IOProxy *io) : io_(io) {}
    ~PngInput() override { close(); }
    const char *format_name() const override { return "png"; }
    using ImageInput::open; // with a configuration: none applies, colour is never multiplied
    bool open(const std::string &name, ImageSpec &newspec) override;
    bool close() override;
    bool read_native_scanline(int subimage, int miplevel, int y, int z, void *data) override;

  private:
    static void error_fn(png_structp png, png_const_charp text);
    static void warning_fn(png_structp, png_const_charp) {}
    static void read_fn(png_structp png, png_bytep data, size_t length);
    bool start();

    IOProxy *io_;
    png_structp png_ = nullptr;
    png_infop info_ = nullptr;
    bool interlaced_ = false;
    bool failed_ = false;
    int next_row_ = 0;
    std::vector<unsigned char> image_; // an interlaced image, decoded whole
};

// libpng's errors: the text goes to the input, and libpng is left at once by the jump set where
// it was called, never through libpng's own handler.
void PngInput::error_fn(png_structp png, png_const_charp text)
{
    PngInput *in = (PngInput *)png_get_error_ptr(png);
    try {
        in->errorfmt("PNG read error: {}", text ? text : "");
    } catch (...) {
    }
    png_longjmp(png, 1);
}

// A file that ends early reads as zeros past its end, which libpng refuses as damaged data (a CRC
// error) in its ordinary way.
void PngInput::read_fn(png_structp png, png_bytep data, size_t length)
{
    PngInput *in = (PngInput *)png_get_io_ptr(png);
    size_t n = in->io_->read(data, length);
    if (n < length)
        std::memset(data + n, 0, length - n);
}

// The header, with the decoding set up; false after libpng's error. Each of these three calls
// libpng under a jump point of its own and holds nothing that a jump would leak.
static bool read_png_header(png_structp png, png_infop info, int *width, int *height, int *channels,
                            int *bit_depth, bool *interlaced, int *x, int *y)
{
    if (setjmp(png_jmpbuf(png)))
        return false;
    png_read_info(png, info);
    png_set_expand(png);
#if __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
    png_set_swap(png);
#endif
    *interlaced = png_get_interlace_type(png, info) != PNG_INTERLACE_NONE;
    if (*interlaced)
        png_set_interlace_handling(png);
    png_read_update_info(png, info);
    *width = (int)png_get_image_width(png, info);
    *height = (int)png_get_image_height(png, info);
    *channels = png_get_channels(png, info);
    *bit_depth = png_get_bit_depth(png, info);
    *x = png_get_x_offset_pixels(png, info);
    *y = png_get_y_offset_pixels(png, info);
    return true;
}

static bool read_png_row(png_structp png, png_bytep row)
{
    if (setjmp(png_jmpbuf(png)))
        return false;
    png_read_row(png, row, nullptr);
    return true;
}

static bool read_png_whole(png_structp png, png_bytepp rows)
{
    if (setjmp(png_jmpbuf(png)))
        return false;
    png_read_image(png, rows);
    png_read_end(png, nullptr);
    return true;
}

// Reads the header from the start of the file.
bool PngInput::start()
{
    next_row_ = 0;
    failed_ = false;
    image_.clear();
    if (!io_->seek(0)) {
        errorfmt("PNG read error: cannot seek");
        return false;
    }
    png_ = png_create_read_struct(PNG_LIBPNG_VER_STRING, this, error_fn, warning_fn);
    info_ = png_ ? png_create_info_struct(png_) : nullptr;
    if (!info_) {
        errorfmt("Could not create PNG read structure");
        return false;
    }
    png_set_read_fn(png_, this, read_fn);
    int width, height, channels, bits, x, y;
    bool interlaced;
    if (!read_png_header(png_, info_, &width, &height, &channels, &bits, &interlaced, &x, &y))
        return false;
    m_spec = ImageSpec(width, height, channels, bits == 16 ? TypeDesc::UINT16 : TypeDesc::UINT8);
    m_spec.default_channel_names();
    if (channels == 2) { // grey and alpha
        m_spec.channelnames[0] = "Y";
        m_spec.channelnames[1] = "A";
        m_spec.alpha_channel = 1;
    }
    m_spec.x = x;
    m_spec.y = y;
    interlaced_ = interlaced;
    return true;
}

bool PngInput::open(const std::string &, ImageSpec &newspec)
{
    close();
    if (!start()) {
        close();
        return false;
    }
    newspec = m_spec;
    return true;
}

bool PngInput::close()
{
    if (png_)
        png_destroy_read_struct(&png_, info_ ? &info_ : nullptr, nullptr);
    png_ = nullptr;
    info_ = nullptr;
    image_.clear();
    return true;
}

bool PngInput::read_native_scanline(int subimage, int miplevel, int y, int, void *data)
{
    lock_guard lock(*this);
    if (subimage != 0 || miplevel != 0 || !png_ || failed_)
        return false;
    y -= m_spec.y;
    if (y < 0 || y >= m_spec.height)
        return false;
    size_t row_bytes = m_spec.scanline_bytes();
    if (interlaced_) {
        if (image_.empty()) {
            image_.resize(row_bytes * m_spec.height);
            std::vector<png_bytep> rows(m_spec.height);
            for (int r = 0; r < m_spec.height; r++)
                rows[r] = &image_[row_bytes * r];
            if (!read_png_whole(png_, rows.data())) {
                failed_ = true;
                return false;
            }
        }
        std::memcpy(data, &image_[row_bytes * y], row_bytes);
        return true;
    }
    // Rows come in file order: an earlier one means starting again.
    if (y < next_row_) {
        close();
        if (!start()) {
            failed_ = true;
            return false;
        }
    }
    for (; next_row_ <= y; next_row_++)
        if (!read_png_row(png_, (png_bytep)data)) {
            failed_ = true;
            errorfmt("PNG library error");
            return false;
        }
    return true;
}

// ---- Opening ----

// An open input: our own descriptor (checked to be a regular file) handed to the library as its
// I/O, so the library never opens the path itself.
struct OiioInput {
    FILE *fp = nullptr;
    bool png = false, dpx = false;
    std::unique_ptr<IOFile> io;
    std::unique_ptr<ImageInput> in;
    ~OiioInput()
    {
        in.reset(); // closes through io
        io.reset();
        if (fp)
            std::fclose(fp);
    }
};

static bool dpx_complete(const OiioInput &f, const char *path);
static bool dpx_sane(FILE *fp, const char *path);
static bool exr_sane(FILE *fp, const char *path);

// 1 open, 0 the file cannot be opened, -1 it cannot be interpreted; one line on failure.
static int open_input(OiioInput &f, const char *path)
{
    bool refused;
    f.fp = ras_fopen_read(path, "RAS_read ERROR", &refused);
    if (!f.fp)
        return refused ? 0 : ras_fail(0, "RAS_read ERROR: cannot open %s\n", path);
    uint8_t magic[8] = {};
    const char *format = ras_oiio_format(magic, std::fread(magic, 1, sizeof magic, f.fp));
    if (!format)
        return ras_fail(-1, "RAS_read ERROR: %s is not an OpenEXR, DPX or PNG file\n", path);
    std::rewind(f.fp);
    f.png = std::strcmp(format, "png") == 0;
    f.dpx = std::strcmp(format, "dpx") == 0;
    if ((f.dpx && !dpx_sane(f.fp, path)) ||
        (std::strcmp(format, "openexr") == 0 && !exr_sane(f.fp, path)))
        return -1;
    f.io.reset(new IOFile(f.fp, IOProxy::Read));
    if (f.png) {
        f.in.reset(new PngInput(f.io.get()));
    } else {
        f.in = ImageInput::create(format);
        if (!f.in) {
            library_msg("RAS_read", path, OIIO::geterror());
            return -1;
        }
        f.in->set_ioproxy(f.io.get());
    }
    // Samples as the file holds them: colour is not to be multiplied by its alpha.
    ImageSpec header, config;
    config.attribute("oiio:UnassociatedAlpha", 1);
    if (!f.in->open(path, header, config)) {
        library_msg("RAS_read", path, f.in->geterror());
        return -1;
    }
    return f.dpx && !dpx_complete(f, path) ? -1 : 1;
}

// ---- DPX: what the library does not check ----

// The fields of a DPX header (element 0) that the checks below need, in host order.
struct DpxHeader {
    bool big; // "SDPX": big-endian
    uint32_t file_size, user_size, data_offset, eol_pad;
    unsigned bits, packing, encoding;
};

static bool dpx_header(int fd, DpxHeader *h)
{
    uint8_t b[820];
    if (pread(fd, b, sizeof b, 0) != (ssize_t)sizeof b)
        return false;
    bool big = h->big = std::memcmp(b, "SDPX", 4) == 0;
    auto u32 = [&](int at) {
        return big ? ras_get32(b + at)
                   : (uint32_t)b[at] | b[at + 1] << 8 | b[at + 2] << 16 | (uint32_t)b[at + 3] << 24;
    };
    auto u16 = [&](int at) { return big ? ras_get16(b + at) : (uint16_t)(b[at] | b[at + 1] << 8); };
    h->file_size = u32(16);
    h->user_size = u32(32);
    h->data_offset = u32(808);
    h->eol_pad = u32(812) == 0xFFFFFFFFu ? 0 : u32(812);
    h->bits = b[803];
    h->packing = u16(804);
    h->encoding = u16(806);
    return true;
}

// The library sizes a buffer by the header's length of user data before anything else: a header
// whose parts do not fit in the file is refused before the library sees it.
static bool dpx_sane(FILE *fp, const char *path)
{
    DpxHeader h;
    struct stat st;
    if (fstat(fileno(fp), &st) != 0 || !dpx_header(fileno(fp), &h) ||
        h.user_size > (uint64_t)st.st_size || h.data_offset > (uint64_t)st.st_size)
        return ras_fail(false, "RAS_read ERROR: %s has a damaged DPX header\n", path);
    return true;
}

// The library takes a DPX file that ends before its header says it does, or before the pixels it
// declares (even packed as tightly as the format allows), for a whole one: the rows it lacks come
// out as whatever its buffers held. Refused here.
static bool dpx_complete(const OiioInput &f, const char *path)
{
    DpxHeader h;
    if (!dpx_header(fileno(f.fp), &h))
        return true; // the library has read the header: nothing to add
    const ImageSpec &s = f.in->spec();
    uint64_t samples =
        (uint64_t)std::max(s.width, 0) * std::max(s.height, 0) * std::max(s.nchannels, 0);
    uint64_t size = f.io->size(), least = (samples * std::max(h.bits, 1u) + 7) / 8;
    if (h.file_size > size || h.data_offset + least > size)
        return ras_fail(false, "RAS_read ERROR: %s ends before its header says it does\n", path);
    return true;
}

// The library drops the last sample of every row of a 10-bit four-channel DPX file whose rows end
// in a word holding one sample (the width is 1 more than a multiple of 3): the alpha of the last
// column comes out 0 or stale. That word is read here, for the rows the raster holds; its first
// sample is the missing one (10 bits from bit 22, or from bit 20 in method B).
static void dpx_last_alpha(const OiioInput &f, const ImageSpec &s, long flip, RAS *ras)
{
    DpxHeader h;
    long x = (long)s.x + s.width - 1;
    if (s.nchannels != 4 || (4L * s.width) % 3 != 1 || !dpx_header(fileno(f.fp), &h) ||
        h.bits != 10 || (h.packing != 1 && h.packing != 2) || h.encoding != 0 ||
        x < ras->window.left || x > ras->window.right || !ras->plane16[3])
        return;
    uint64_t words = (4ull * s.width + 2) / 3, stride = words * 4 + h.eol_pad;
    for (int r = 0; r < s.height; r++) {
        long ry = flip - (s.y + r) - ras->window.bottom;
        if (ry < 0 || ry >= ras->height)
            continue;
        uint8_t b[4];
        if (pread(fileno(f.fp), b, 4, (off_t)(h.data_offset + r * stride + (words - 1) * 4)) != 4)
            return;
        uint32_t word =
            h.big ? ras_get32(b) : (uint32_t)b[0] | b[1] << 8 | b[2] << 16 | (uint32_t)b[3] << 24;
        unsigned v = (word >> (h.packing == 1 ? 22 : 20)) & 1023;
        ras->plane16[3][(size_t)ry * ras->width + (x - ras->window.left)] =
            (uint16_t)(v << 6 | v >> 4);
    }
}

// ---- The checked layout ----

// Decoded bytes an image may make from a file of `fsize` bytes: no codec of these formats expands
// its data by more than a few thousand times, so a header asking for more is damaged. The fuzz
// build lowers the bound so that fuzzing stays within its memory.
static uint64_t byte_limit(uint64_t fsize)
{
    uint64_t limit = fsize * 4096 + (1u << 20);
#ifdef ROTO_RAS_FUZZ_LIMITS
    limit = std::min<uint64_t>(limit, 1u << 24);
#endif
    return limit;
}

// ---- OpenEXR: what the library allocates from the header ----

// OpenEXR sizes its decoding buffers by the data window and the tiles as soon as a file is opened,
// gigabytes for a damaged header: every part's header is read here first, and a data window or a
// tile whose samples (at 4 bytes) the file could not hold is refused before the library sees it.
static bool exr_sane(FILE *fp, const char *path)
{
    struct stat st;
    std::vector<uint8_t> h(1 << 16);
    if (fstat(fileno(fp), &st) != 0)
        return ras_fail(false, "RAS_read ERROR: cannot open %s\n", path);
    size_t n = (size_t)pread(fileno(fp), h.data(), h.size(), 0);
    if (n > h.size())
        n = 0;
    uint64_t limit = byte_limit((uint64_t)st.st_size);
    bool multipart = n >= 8 && (h[5] & 0x10);
    size_t at = 8;
    auto le32 = [&](size_t i) {
        return (uint32_t)h[i] | h[i + 1] << 8 | h[i + 2] << 16 | (uint32_t)h[i + 3] << 24;
    };
    // name, type, size, value ... up to an empty name; parts one after the other up to an empty
    // header.
    for (int part = 0; part == 0 || multipart; part++) {
        if (at >= n)
            return ras_fail(false, "RAS_read ERROR: %s has a damaged OpenEXR header\n", path);
        if (part > 0 && h[at] == 0)
            return true;
        uint64_t w = 0, ht = 0, channels = 0, tw = 0, th = 0;
        while (at < n && h[at] != 0) {
            const uint8_t *name = &h[at];
            const uint8_t *name_end = (const uint8_t *)std::memchr(name, 0, n - at);
            const uint8_t *type_end =
                name_end
                    ? (const uint8_t *)std::memchr(name_end + 1, 0, n - at - (name_end + 1 - name))
                    : nullptr;
            if (!type_end || (size_t)(type_end - &h[0]) + 5 > n)
                return ras_fail(false, "RAS_read ERROR: %s has a damaged OpenEXR header\n", path);
            size_t value = (size_t)(type_end - &h[0]) + 5, size = le32(value - 4);
            if (size > n - value)
                return ras_fail(false, "RAS_read ERROR: %s has a damaged OpenEXR header\n", path);
            std::string key((const char *)name), type((const char *)name_end + 1);
            if (key == "dataWindow" && type == "box2i" && size == 16) {
                w = (uint64_t)((int64_t)(int32_t)le32(value + 8) - (int32_t)le32(value) + 1);
                ht = (uint64_t)((int64_t)(int32_t)le32(value + 12) - (int32_t)le32(value + 4) + 1);
            } else if (key == "tiles" && type == "tiledesc" && size >= 8) {
                tw = le32(value), th = le32(value + 4);
            } else if (key == "channels" && type == "chlist") {
                for (size_t i = value; i < value + size && h[i] != 0; channels++) {
                    const void *end = std::memchr(&h[i], 0, value + size - i);
                    if (!end)
                        break;
                    i = (size_t)((const uint8_t *)end - &h[0]) + 17;
                }
            }
            at = value + size;
        }
        at++;
        channels = std::max<uint64_t>(channels, 1);
        if (w == 0 || ht == 0 || w > (1u << 30) || ht > (1u << 30) || tw > (1u << 30) ||
            th > (1u << 30) || w * channels * 4 * std::max<uint64_t>(th, 64) > limit ||
            tw * th * channels * 4 > limit || w * ht * channels > limit)
            return ras_fail(false,
                            "RAS_read ERROR: image of %llux%llu is larger than %s can hold\n",
                            (unsigned long long)w, (unsigned long long)ht, path);
    }
    return true;
}

// What reading needs from the header, after the checks.
struct OiioLayout {
    long ax0, ay0, ax1, ay1; // data window, file coordinates (rows from the top), inclusive
    long flip;               // raster y = flip - file y
    long bx0, by0, bx1, by1; // the raster's box
    int nread;               // channels read from 0: 1 (alpha plane 0), 3 (colour) or 4
    TypeDesc type;           // UINT8 (8-bit raster), UINT16, HALF or FLOAT
    bool tiled;
    int tw, th;
};

static TypeDesc read_type(const ImageSpec &s, int nread)
{
    bool floating = false, all_half = true;
    for (int c = 0; c < nread; c++) {
        TypeDesc t = s.channelformat(c);
        floating = floating || t.is_floating_point();
        all_half = all_half && t == TypeDesc::HALF;
    }
    if (floating)
        return all_half ? TypeDesc::HALF : TypeDesc::FLOAT;
    bool all_8 = true;
    for (int c = 0; c < nread; c++)
        all_8 = all_8 && s.channelformat(c) == TypeDesc::UINT8;
    return all_8 ? TypeDesc::UINT8 : TypeDesc::UINT16;
}

static bool read_layout(const ImageInput &in, uint64_t fsize, OiioLayout *t, const char *path)
{
    const ImageSpec &s = in.spec();
    if (s.deep)
        return ras_fail(false, "RAS_read ERROR: deep image data cannot be read from %s\n", path);
    if (s.depth > 1)
        return ras_fail(false, "RAS_read ERROR: volume image data cannot be read from %s\n", path);
    if (s.nchannels != 1 && s.nchannels < 3)
        return ras_fail(false,
                        "RAS_read ERROR: %s has %d channels: only 1, 3 or 4 channel images are "
                        "read\n",
                        path, s.nchannels);
    if (s.width < 1 || s.height < 1)
        return ras_fail(false, "RAS_read ERROR: bad image size %dx%d in %s\n", s.width, s.height,
                        path);
    // Colour is the first three channels; alpha the fourth when the file says it is alpha.
    t->nread = s.nchannels == 1 ? 1 : s.alpha_channel == 3 ? 4 : 3;
    t->type = read_type(s, t->nread);
    t->ax0 = s.x, t->ay0 = s.y;
    t->ax1 = (long)s.x + s.width - 1, t->ay1 = (long)s.y + s.height - 1;
    // A missing display window is the data window.
    long dx0 = s.full_x, dy0 = s.full_y, dx1 = (long)s.full_x + s.full_width - 1,
         dy1 = (long)s.full_y + s.full_height - 1;
    if (s.full_width < 1 || s.full_height < 1)
        dx0 = t->ax0, dy0 = t->ay0, dx1 = t->ax1, dy1 = t->ay1;
    t->flip = dy0 + dy1;
    t->bx0 = std::min(dx0, t->ax0), t->bx1 = std::max(dx1, t->ax1);
    t->by0 = std::min(dy0, t->flip - t->ay1), t->by1 = std::max(dy1, t->flip - t->ay0);
    t->tiled = s.tile_width > 0;
    t->tw = std::max(s.tile_width, 1), t->th = std::max(s.tile_height, 1);
    long bw = t->bx1 - t->bx0 + 1, bh = t->by1 - t->by0 + 1;
    if (bw > INT16_MAX || bh > INT16_MAX || t->bx0 < INT16_MIN || t->by0 < INT16_MIN ||
        t->bx1 > INT16_MAX || t->by1 > INT16_MAX)
        return ras_fail(false, "RAS_read ERROR: image of %ldx%ld at %ld, %ld is too large in %s\n",
                        bw, bh, t->bx0, t->by0, path);
    // Both what the raster holds and what the library decodes (whole rows of the data window,
    // whole tiles) must be what the file could hold.
    uint64_t raster = (uint64_t)bw * bh * t->nread * (t->type == TypeDesc::UINT8 ? 1 : 2);
    uint64_t decoded = (uint64_t)(s.width + t->tw) * (s.height + t->th) * t->nread * 4;
    if (raster > byte_limit(fsize) || decoded > byte_limit(fsize))
        return ras_fail(false, "RAS_read ERROR: image of %dx%d is larger than %s can hold\n",
                        s.width, s.height, path);
    return true;
}

// ---- Reading ----

static inline uint16_t unit_to16(float f)
{
    if (!(f > 0.0f)) // also NaN
        return 0;
    if (f >= 1.0f)
        return 65535;
    return (uint16_t)(f * 65535.0f + 0.5f);
}

// The 16-bit sample of every half value, made once.
struct HalfTable {
    std::vector<uint16_t> v;
    HalfTable() : v(65536)
    {
        for (unsigned i = 0; i < 65536; i++) {
            half h;
            h.setBits((unsigned short)i);
            v[i] = unit_to16((float)h);
        }
    }
};

static inline uint8_t raster_sample(uint8_t v)
{
    return v;
}
static inline uint16_t raster_sample(uint16_t v)
{
    return v;
}
static inline uint16_t raster_sample(float v)
{
    return unit_to16(v);
}
static inline uint16_t raster_sample(half v)
{
    static const HalfTable table;
    return table.v[v.bits()];
}

// A band of decoded rows: file rows y0 .. y1 (inclusive) of columns x0 .. x0 + w - 1, `nread`
// samples a pixel.
struct Band {
    const void *data;
    long x0, w, y0, y1;
};

// Copies the part of the band inside the raster into its planes.
template <typename T> static void copy_band(const Band &b, const OiioLayout &t, RAS *ras)
{
    using D = decltype(raster_sample(T()));
    D *planes[4];
    for (int c = 0; c < t.nread; c++) {
        int chan = t.nread == 1 ? 3 : c;
        planes[c] = (D *)(ras->bpp == 1 ? (void *)ras->plane8[chan] : (void *)ras->plane16[chan]);
    }
    long xa = std::max<long>(b.x0, ras->window.left);
    long xb = std::min<long>(b.x0 + b.w - 1, ras->window.right);
    for (long y = b.y0; y <= b.y1; y++) {
        long ry = t.flip - y - ras->window.bottom;
        if (ry < 0 || ry >= ras->height || xa > xb)
            continue;
        const T *src = (const T *)b.data + ((y - b.y0) * b.w + (xa - b.x0)) * t.nread;
        size_t at = (size_t)ry * ras->width + (size_t)(xa - ras->window.left);
        for (long x = 0; x <= xb - xa; x++)
            for (int c = 0; c < t.nread; c++)
                planes[c][at + x] = raster_sample(src[x * t.nread + c]);
    }
}

static void copy_band_as(TypeDesc type, const Band &b, const OiioLayout &t, RAS *ras)
{
    if (type == TypeDesc::UINT8)
        copy_band<uint8_t>(b, t, ras);
    else if (type == TypeDesc::UINT16)
        copy_band<uint16_t>(b, t, ras);
    else if (type == TypeDesc::HALF)
        copy_band<half>(b, t, ras);
    else
        copy_band<float>(b, t, ras);
}

// Reads into the raster the data-window pixels inside its box: only the scanlines (or the tiles)
// that cover it, some rows at a time. False after the library's one line.
static bool fill_raster(OiioInput &f, const OiioLayout &t, RAS *ras, const char *path)
{
    ImageInput &in = *f.in;
    // File rows and columns of the data window that fall inside the raster.
    long fy0 = std::max(t.ay0, t.flip - ras->window.top);
    long fy1 = std::min(t.ay1, t.flip - ras->window.bottom);
    long fx0 = std::max<long>(t.ax0, ras->window.left);
    long fx1 = std::min<long>(t.ax1, ras->window.right);
    if (fy0 > fy1 || fx0 > fx1)
        return true;
    // Tiles are read whole, from tile corners; scanlines always whole.
    long bx0 = t.ax0, bx1 = t.ax1, band = 64;
    if (t.tiled) {
        bx0 = t.ax0 + (fx0 - t.ax0) / t.tw * t.tw;
        bx1 = std::min(t.ax1, t.ax0 + (fx1 - t.ax0) / t.tw * t.tw + t.tw - 1);
        fy0 = t.ay0 + (fy0 - t.ay0) / t.th * t.th;
        fy1 = std::min(t.ay1, t.ay0 + (fy1 - t.ay0) / t.th * t.th + t.th - 1);
        band = std::max(1L, 64L / t.th) * t.th;
    }
    long w = bx1 - bx0 + 1;
    std::vector<uint8_t> buf((size_t)w * band * t.nread * t.type.size());
    for (long y = fy0; y <= fy1; y += band) {
        long y1 = std::min(y + band - 1, fy1);
        bool ok = t.tiled ? in.read_tiles(0, 0, (int)bx0, (int)bx1 + 1, (int)y, (int)y1 + 1, 0, 1,
                                          0, t.nread, t.type, buf.data())
                          : in.read_scanlines(0, 0, (int)y, (int)y1 + 1, 0, 0, t.nread, t.type,
                                              buf.data());
        if (!ok) {
            library_msg("RAS_read", path, in.geterror());
            return false;
        }
        copy_band_as(t.type, Band{buf.data(), bx0, w, y, y1}, t, ras);
    }
    return true;
}

static RAS *read_open(OiioInput &f, const char *path, const int *box)
{
    OiioLayout t;
    if (!read_layout(*f.in, f.io->size(), &t, path))
        return nullptr;
    long x0 = t.bx0, y0 = t.by0, x1 = t.bx1, y1 = t.by1;
    if (box) {
        x0 = std::max<long>(x0, box[0]), y0 = std::max<long>(y0, box[1]);
        x1 = std::min<long>(x1, box[2]), y1 = std::min<long>(y1, box[3]);
        if (x1 < x0 || y1 < y0) // the box misses the image, as for Cineon
            return RAS_new4L(0, 0, 0, 0, 3, 0);
    }
    RAS *ras = ras_alloc_record();
    if (!ras)
        return ras_fail(nullptr, "RAS_read ERROR: out of memory for %s\n", path);
    ras->bpp = t.type == TypeDesc::UINT8 ? 1 : 2;
    ras_header_defaults(ras, ras->bpp);
    if (ras_set_box(ras, x0, y0, x1, y1) != 0 ||
        ras_alloc_planes(ras, t.nread >= 3 ? 3 : 0, t.nread == 3 ? 0 : 1) != 0) {
        RAS_destroy(ras);
        return ras_fail(nullptr, "RAS_read ERROR: out of memory for %s\n", path);
    }
    if (!fill_raster(f, t, ras, path)) {
        RAS_destroy(ras);
        return nullptr;
    }
    if (f.dpx)
        dpx_last_alpha(f, f.in->spec(), t.flip, ras);
    return ras;
}

RAS *ras_read_oiio(const char *path, const int *box)
{
    try {
        OiioInput f;
        if (open_input(f, path) != 1)
            return nullptr;
        return read_open(f, path, box);
    } catch (const std::exception &e) {
        library_msg("RAS_read", path, e.what());
    } catch (...) {
        library_msg("RAS_read", path, "");
    }
    return nullptr;
}

int ras_oiio_box(const char *path, BOX2L *box)
{
    try {
        OiioInput f;
        int opened = open_input(f, path);
        if (opened != 1)
            return opened;
        OiioLayout t;
        if (!read_layout(*f.in, f.io->size(), &t, path))
            return -1;
        *box = {(int32_t)t.bx0, (int32_t)t.by0, (int32_t)t.bx1, (int32_t)t.by1};
        return 1;
    } catch (const std::exception &e) {
        library_msg("RAS_read", path, e.what());
    } catch (...) {
        library_msg("RAS_read", path, "");
    }
    return -1;
}

// ---- Writing ----

// The planes written: red, green, blue when colour plane 0 exists (a missing one of the three as
// zeros), then alpha plane 0 when it exists.
struct OutPlanes {
    int n;
    int chan[4];
};

static OutPlanes out_planes(const RAS *ras)
{
    OutPlanes p = {0, {0, 0, 0, 0}};
    if (ras->plane8[0] || ras->plane16[0])
        p.chan[p.n++] = 0, p.chan[p.n++] = 1, p.chan[p.n++] = 2;
    if (ras->plane8[3] || ras->plane16[3])
        p.chan[p.n++] = 3;
    return p;
}

// Interleaves raster rows top .. top - rows + 1 (counted from the bottom) into `buf`, top first.
template <typename T>
static void interleave(const RAS *ras, const OutPlanes &p, int top, int rows, T *buf)
{
    int w = ras->width;
    for (int k = 0; k < p.n; k++) {
        const T *plane = (const T *)(ras->bpp == 1 ? (const void *)ras->plane8[p.chan[k]]
                                                   : ras->plane16[p.chan[k]]);
        for (int r = 0; r < rows; r++) {
            T *out = buf + (size_t)r * w * p.n + k;
            if (!plane) {
                for (int x = 0; x < w; x++)
                    out[(size_t)x * p.n] = 0;
                continue;
            }
            const T *in = plane + (size_t)(top - r) * w;
            for (int x = 0; x < w; x++)
                out[(size_t)x * p.n] = in[x];
        }
    }
}

// Writes the raster with the image header (sizes, channels, windows, format set by the caller) to
// the file `temp` in `plugin`'s format, the header naming `path`. 0, or -1 after one line.
static int write_file(const RAS *ras, const OutPlanes &p, const ImageSpec &header,
                      const char *plugin, const char *who, const char *path, const char *temp)
{
    FILE *fp = std::fopen(temp, "wb");
    if (!fp)
        return ras_fail(-1, "ERROR: cannot create raster file %s\n", path);
    bool ok = true;
    std::string error;
    try {
        IOFile io(fp, IOProxy::Write);
        std::unique_ptr<ImageOutput> out = ImageOutput::create(plugin);
        if (!out)
            throw std::runtime_error(OIIO::geterror());
        out->set_ioproxy(&io);
        // libpng prints its errors itself (see PngInput), but a write meets none: the header is
        // always one it takes, and a failing write comes back through our stream, checked below.
        ok = out->open(path, header);
        // Rows go out from the top, some at a time, converted by the library to the file's type.
        const int band = 64, h = ras->height;
        TypeDesc type = ras->bpp == 1 ? TypeDesc::UINT8 : TypeDesc::UINT16;
        std::vector<uint8_t> buf((size_t)ras->width * band * p.n * type.size());
        for (int top = h - 1; ok && top >= 0; top -= band) {
            int rows = std::min(band, top + 1);
            if (ras->bpp == 1)
                interleave(ras, p, top, rows, buf.data());
            else
                interleave(ras, p, top, rows, (uint16_t *)buf.data());
            int y = header.y + (h - 1 - top);
            ok = out->write_scanlines(y, y + rows, 0, type, buf.data());
        }
        ok = out->close() && ok;
        if (!ok)
            error = out->geterror();
    } catch (const std::exception &e) {
        ok = false;
        error = e.what();
    }
    // What the library wrote goes through our stream: its errors are ours to find.
    bool written = std::fflush(fp) == 0 && !std::ferror(fp);
    if (std::fclose(fp) != 0)
        written = false;
    if (!ok) {
        library_msg(who, path, error);
        return -1;
    }
    if (!written)
        return ras_fail(-1, "%s ERROR: cannot write %s\n", who, path);
    return 0;
}

// The format-specific part of a writer: the sample format and the windows of the image header.
typedef void (*HeaderFn)(const RAS *ras, const OutPlanes &p, ImageSpec &header);

static int write_oiio(const RAS *ras, const char *path, const char *who, const char *plugin,
                      HeaderFn fill)
{
    if (ras_check_create_filename(path) != 0)
        return ras_fail(-1, "ERROR: cannot create raster file %s\n", path);
    OutPlanes p = out_planes(ras);
    if (p.n == 0 || ras->width <= 0 || ras->height <= 0)
        return ras_fail(-1, "%s ERROR: nothing to write to %s\n", who, path);
    ImageSpec header(ras->width, ras->height, p.n, TypeDesc::UINT16);
    if (p.n == 1) {
        header.channelnames = {"A"};
        header.alpha_channel = 0;
    }
    fill(ras, p, header);
    return ras_write_atomic(path, who, [&](const char *temp) {
        return write_file(ras, p, header, plugin, who, path, temp);
    });
}

// Both windows on the raster's box: read back at the same place.
static void exr_header(const RAS *ras, const OutPlanes &, ImageSpec &header)
{
    header.set_format(TypeDesc::HALF);
    header.x = header.full_x = ras->window.left;
    header.y = header.full_y = ras->window.bottom;
    header.full_width = ras->width;
    header.full_height = ras->height;
    const char *env = std::getenv("ROTO_EXR_COMPRESSION");
    const char *compression = "zip";
    if (env && strcasecmp(env, "piz") == 0)
        compression = "piz";
    else if (env && *env && strcasecmp(env, "zip") != 0)
        ras_msg("RAS_write_exr WARNING: ROTO_EXR_COMPRESSION=%s is neither zip nor piz: writing "
                "zip\n",
                env);
    header.attribute("compression", compression);
}

// DPX keeps an offset of the data but no origin of the frame: a raster at x, y >= 0 is placed in a
// frame from (0, 0) to its top right corner, its top row the frame's; one elsewhere at (0, 0).
static void dpx_header(const RAS *ras, const OutPlanes &p, ImageSpec &header)
{
    header.attribute("oiio:BitsPerSample", p.n == 3 ? 10 : 16);
    header.x = header.y = header.full_x = header.full_y = 0;
    header.full_width = ras->width;
    header.full_height = ras->height;
    if (ras->window.left >= 0 && ras->window.bottom >= 0) {
        header.x = ras->window.left;
        header.full_width = ras->window.right + 1;
        header.full_height = ras->window.top + 1;
    }
}

static void png_header(const RAS *ras, const OutPlanes &p, ImageSpec &header)
{
    header.set_format(ras->bpp == 1 ? TypeDesc::UINT8 : TypeDesc::UINT16);
    header.attribute("oiio:UnassociatedAlpha", 1); // the colour as it is, not divided by alpha
    // zlib level 3 rather than the library's 6: a 16-bit 2K frame with grain writes four times
    // as fast for a file 4 % larger (bench_formats).
    header.attribute("png:compressionLevel", 3);
    if (p.n == 1) { // a one-channel PNG is grey
        header.default_channel_names();
        header.alpha_channel = -1;
    }
}

int RAS_write_exr(const RAS *ras, const char *path)
{
    return write_oiio(ras, path, "RAS_write_exr", "openexr", exr_header);
}

int RAS_write_dpx(const RAS *ras, const char *path)
{
    return write_oiio(ras, path, "RAS_write_dpx", "dpx", dpx_header);
}

int RAS_write_png(const RAS *ras, const char *path)
{
    return write_oiio(ras, path, "RAS_write_png", "png", png_header);
}

#ifdef ROTO_OIIO_MODULE
// The module's one entry point (ras_oiio_load.cpp).
extern "C" __attribute__((visibility("default"))) const RasOiioTable *roto_oiio_table(void)
{
    static const RasOiioTable table = {
        RAS_OIIO_TABLE_VERSION, sizeof(RasOiioTable), // the head, checked by the loader
        ras_read_oiio,          ras_oiio_box,         RAS_write_exr, RAS_write_dpx, RAS_write_png};
    return &table;
}
#endif
