// OpenEXR, DPX and PNG through OpenImageIO, checked against OpenImageIO's own command-line tools on
// every side: plates written by oiiotool read into the same pixels as their SGI twins (written by
// oiiotool too), sub-rectangles equal crops of whole reads, and what our writers write is what
// iinfo and oiiotool --dumpdata report.
#include "raster_test_util.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

namespace
{

const char *const kOiiotool = "/usr/bin/oiiotool";
const char *const kIinfo = "/usr/bin/iinfo";

// The tools are a test dependency (tools/setup.sh installs them): a machine without them skips
// these tests with a message, CI fails them.
#define REQUIRE_OIIO_TOOLS()                                                                       \
    do {                                                                                           \
        if (access(kOiiotool, X_OK) != 0 || access(kIinfo, X_OK) != 0) {                           \
            if (std::getenv("CI"))                                                                 \
                FAIL() << "oiiotool and iinfo (openimageio-tools) are missing";                    \
            GTEST_SKIP() << "oiiotool and iinfo (openimageio-tools) are missing";                  \
        }                                                                                          \
    } while (0)

// The standard output of a command (its errors dropped).
std::string output_of(const std::string &cmd)
{
    std::string out;
    FILE *p = popen((cmd + " 2>/dev/null").c_str(), "r");
    if (!p)
        return out;
    char buf[4096];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, p)) > 0)
        out.append(buf, n);
    pclose(p);
    return out;
}

void oiiotool(const std::string &args)
{
    ASSERT_EQ(run(std::string(kOiiotool) + " " + args), 0) << args;
}

// A smooth four-corner gradient of n channels (1, 3 or 4), with a checker laid over it so that
// neighbouring samples differ.
std::string pattern(int n, const char *size)
{
    static const char *corners[4][4] = {{".1", ".9", "0", "1"},
                                        {".2", ".5", "1", "0"},
                                        {".3", ".1", ".5", "1"},
                                        {".4", "1", "0", ".5"}};
    std::string fill = "fill";
    const char *names[4] = {"topleft", "topright", "bottomleft", "bottomright"};
    for (int k = 0; k < 4; k++) {
        fill += std::string(":") + names[k] + "=";
        for (int c = 0; c < n; c++)
            fill += std::string(c ? "," : "") + corners[c][k];
    }
    return "--pattern " + fill + " " + size + " " + std::to_string(n) +
           " --pattern checker:width=3:height=2:color1=0.05:color2=0 " + size + " " +
           std::to_string(n) + " --add";
}

// The part of `whole` inside the box, as RAS_read_sub must give it: the clipped box, or one 8-bit
// pixel at the origin when the box misses the image.
RAS *crop(const RAS *whole, int x0, int y0, int x1, int y1)
{
    const RAS_window &w = whole->window;
    x0 = std::max(x0, (int)w.left), y0 = std::max(y0, (int)w.bottom);
    x1 = std::min(x1, (int)w.right), y1 = std::min(y1, (int)w.top);
    if (x1 < x0 || y1 < y0)
        return RAS_new4L(0, 0, 0, 0, 3, 0);
    RAS *r = whole->bpp == 1 ? RAS_new4L(x0, y0, x1, y1, whole->num_chan, whole->num_matte)
                             : RAS_new4Ls(x0, y0, x1, y1, whole->num_chan, whole->num_matte);
    RAS_subimg(r, whole, x0, y0, x1, y1);
    return r;
}

// Sub-rectangle reads of boxes inside, across every edge, exactly on, around and beside the
// image equal the crops of the whole read.
void expect_sub_reads_crop(const std::string &path, const RAS *whole)
{
    const RAS_window &w = whole->window;
    const int boxes[][4] = {
        {w.left + 3, w.bottom + 2, w.right - 4, w.top - 5},
        {w.left - 10, w.bottom - 10, w.left + 5, w.bottom + 6},
        {w.right - 5, w.top - 3, w.right + 50, w.top + 50},
        {w.left, w.bottom, w.right, w.top},
        {w.left - 1, w.bottom - 1, w.right + 1, w.top + 1},
        {w.left + 7, w.bottom + 7, w.left + 7, w.bottom + 7},
        {w.right + 10, w.bottom, w.right + 20, w.top},
    };
    for (const auto &b : boxes) {
        SCOPED_TRACE(testing::Message()
                     << "box " << b[0] << " " << b[1] << " " << b[2] << " " << b[3]);
        RAS *part = RAS_read_sub(path.c_str(), b[0], b[1], b[2], b[3]);
        ASSERT_NE(part, nullptr);
        RAS *want = crop(whole, b[0], b[1], b[2], b[3]);
        EXPECT_TRUE(same_raster(part, want));
        RAS_destroy(want);
        RAS_destroy(part);
    }
}

TEST(OiioRead, PlatesReadAsTheirSgiTwins)
{
    REQUIRE_OIIO_TOOLS();
    ScratchDir dir;
    // Each plate is made by oiiotool; its twin is the same file converted by oiiotool to SGI
    // (with the display window filled in), which our SGI reader reads independently.
    static const struct {
        const char *id;
        const char *ext;
        int nchan;
        const char *make; // after the pattern
        int bpp;
        const char *size = "37x23";
    } cases[] = {
        {"exr-half-scanline", "exr", 4, "-d half", 2},
        {"exr-float-scanline-out-of-range", "exr", 3, "--mulc 1.6 --subc 0.3 -d float", 2},
        {"exr-half-tiled", "exr", 4, "-d half --tile 16 16", 2},
        {"exr-float-tiled", "exr", 1, "-d float --tile 8 4", 2},
        {"exr-half-data-inside-display", "exr", 4, "--origin +5+3 --fullsize 50x31+0+0 -d half", 2},
        {"exr-float-tiled-data-inside-display", "exr", 3,
         "--origin +9+1 --fullsize 48x30+0+0 -d float --tile 16 8", 2},
        {"exr-half-piz", "exr", 4, "-d half --compression piz", 2},
        {"dpx-10-rgb", "dpx", 3, "-d uint10", 2},
        // oiiotool has the fault of the library that OiioRead.TenBitRgbaDpxLastColumn is about.
        {"dpx-10-rgba", "dpx", 4, "-d uint10", 2, "36x23"},
        {"dpx-8-rgb", "dpx", 3, "-d uint8", 1},
        {"png-8-grey", "png", 1, "-d uint8", 1},
        {"png-8-rgb", "png", 3, "-d uint8", 1},
        {"png-8-rgba", "png", 4, "-d uint8", 1},
        {"png-16-grey", "png", 1, "-d uint16", 2},
        {"png-16-rgb", "png", 3, "-d uint16", 2},
        {"png-16-rgba", "png", 4, "-d uint16", 2},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.id);
        std::string plate = dir.file(std::string(c.id) + "." + c.ext);
        std::string twin = dir.file(std::string(c.id) + ".sgi");
        oiiotool(pattern(c.nchan, c.size) + " " + c.make + " -o " + plate);
        oiiotool("--iconfig oiio:UnassociatedAlpha 1 " + plate + " --croptofull -d " +
                 (c.bpp == 1 ? "uint8" : "uint16") + " -o " + twin);
        Messages quiet;
        RAS *ours = RAS_read(plate.c_str());
        RAS *sgi = RAS_read(twin.c_str());
        ASSERT_NE(ours, nullptr) << quiet.text();
        ASSERT_NE(sgi, nullptr) << quiet.text();
        EXPECT_EQ(quiet.text(), "");
        EXPECT_EQ(ours->bpp, c.bpp);
        EXPECT_EQ(ours->num_chan, c.nchan == 1 ? 0 : 3);
        EXPECT_EQ(ours->num_matte, c.nchan == 3 ? 0 : 1);
        EXPECT_TRUE(same_raster(ours, sgi));
        EXPECT_STREQ(ours->name, plate.c_str());
        BOX2L vp;
        ASSERT_EQ(RAS_get_vp(plate.c_str(), &vp), 1);
        EXPECT_EQ(vp.x0, ours->window.left);
        EXPECT_EQ(vp.y0, ours->window.bottom);
        EXPECT_EQ(vp.x1, ours->window.right);
        EXPECT_EQ(vp.y1, ours->window.top);
        expect_sub_reads_crop(plate, ours);
        RAS_destroy(ours);
        RAS_destroy(sgi);
    }
}

// PNG files are decoded by libpng under our own reader: the encodings oiiotool does not write
// (made by ImageMagick) read as OpenImageIO's own PNG reader reads them, in oiiotool.
TEST(OiioRead, PngEncodingsReadAsTheLibraryReadsThem)
{
    REQUIRE_OIIO_TOOLS();
    if (!have_convert())
        GTEST_SKIP() << "ImageMagick's convert is missing";
    ScratchDir dir;
    std::string rgba8 = dir.file("rgba8.png"), rgb16 = dir.file("rgb16.png");
    oiiotool(pattern(4, "37x23") + " -d uint8 -o " + rgba8);
    oiiotool(pattern(3, "37x23") + " -d uint16 -o " + rgb16);
    static const struct {
        const char *id;
        bool sixteen;     // made from the 16-bit RGB plate, else the 8-bit RGBA one
        const char *make; // ImageMagick's options
        int bpp;
    } cases[] = {
        {"interlaced-rgba8", false, "-interlace PNG", 1},
        {"interlaced-rgb16", true, "-interlace PNG", 2},
        {"palette-with-transparency", false, "-define png:format=png8", 1},
        {"grey-4-bit", false, "-alpha off -colorspace gray -depth 4", 1},
        {"grey-2-bit-interlaced", false, "-alpha off -colorspace gray -depth 2 -interlace PNG", 1},
        {"grey-1-bit", false, "-alpha off -colorspace gray -threshold 50% -depth 1", 1},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.id);
        std::string plate = dir.file(std::string(c.id) + ".png");
        std::string twin = dir.file(std::string(c.id) + ".sgi");
        ASSERT_EQ(run(std::string(kConvert) + " " + (c.sixteen ? rgb16 : rgba8) + " " + c.make +
                      " " + plate),
                  0);
        oiiotool("--iconfig oiio:UnassociatedAlpha 1 " + plate + " -d " +
                 (c.bpp == 1 ? "uint8" : "uint16") + " -o " + twin);
        Messages quiet;
        RAS *ours = RAS_read(plate.c_str());
        RAS *sgi = RAS_read(twin.c_str());
        ASSERT_NE(ours, nullptr) << quiet.text();
        ASSERT_NE(sgi, nullptr) << quiet.text();
        EXPECT_EQ(quiet.text(), "");
        EXPECT_EQ(ours->bpp, c.bpp);
        EXPECT_TRUE(same_raster(ours, sgi));
        expect_sub_reads_crop(plate, ours);
        RAS_destroy(ours);
        RAS_destroy(sgi);
    }
}

// Puts an oFFs chunk (an offset in pixels) right after the header of a PNG file.
void put_png_offset(const std::string &path, int32_t x, int32_t y)
{
    std::vector<uint8_t> f = read_bytes(path), chunk(4 + 4 + 9 + 4);
    put_be32(chunk, 0, 9);
    std::memcpy(&chunk[4], "oFFs", 4);
    put_be32(chunk, 8, (uint32_t)x);
    put_be32(chunk, 12, (uint32_t)y);
    chunk[16] = 0; // pixels
    uint32_t crc = 0xFFFFFFFFu;
    for (size_t i = 4; i < 17; i++) {
        crc ^= chunk[i];
        for (int k = 0; k < 8; k++)
            crc = crc & 1 ? (crc >> 1) ^ 0xEDB88320u : crc >> 1;
    }
    put_be32(chunk, 17, ~crc);
    f.insert(f.begin() + 33, chunk.begin(), chunk.end()); // signature 8, header chunk 25
    write_bytes(path, f);
}

// The display window is the frame: it keeps its place with y counted upwards, the data window
// lies in it where the file puts it (an overscan margin or an offset included), zeros around.
TEST(OiioRead, WindowsPlaceTheData)
{
    REQUIRE_OIIO_TOOLS();
    ScratchDir dir;
    static const struct {
        const char *id;
        const char *file;
        const char *make; // a 6 x 4 constant image of value 0.5 and its windows
        int box[4];       // the raster's box
        int data[4];      // where the samples of the data window land
        int png_offset[2] = {0, 0};
    } cases[] = {
        // Data rows 1..4 of a display 0..9 (top down) are raster rows 8..5.
        {"inside", "a.exr", "--origin +2+1 --fullsize 10x10+0+0", {0, 0, 9, 9}, {2, 5, 7, 8}},
        {"display-off-origin",
         "b.exr",
         "--origin +4+3 --fullsize 10x8+3+2",
         {3, 2, 12, 9},
         {4, 5, 9, 8}},
        // Overscan: the data window is larger than the display window.
        {"overscan", "c.exr", "--origin -1-2 --fullsize 4x2+0+0", {-1, 0, 4, 3}, {-1, 0, 4, 3}},
        // DPX: a frame from (0, 0) of the original size, the data at its offset.
        {"dpx-offset",
         "d.dpx",
         "--origin +3+2 --fullsize 12x10+0+0 -d uint16",
         {0, 0, 11, 9},
         {3, 4, 8, 7}},
        // PNG: a frame of the image's size at (0, 0), the data at its oFFs offset (data rows 2..5
        // of a frame 0..3, top down, are raster rows 1..-2). oiiotool writes no offset: the
        // chunk is put in afterwards.
        {"png-offset", "e.png", "-d uint16", {0, -2, 8, 3}, {3, -2, 8, 1}, {3, 2}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.id);
        std::string path = dir.file(c.file);
        oiiotool(std::string("--pattern constant:color=0.5 6x4 1 ") + c.make + " -o " + path);
        if (c.png_offset[0] || c.png_offset[1])
            put_png_offset(path, c.png_offset[0], c.png_offset[1]);
        RAS *r = RAS_read(path.c_str());
        ASSERT_NE(r, nullptr);
        EXPECT_EQ(r->window.left, c.box[0]);
        EXPECT_EQ(r->window.bottom, c.box[1]);
        EXPECT_EQ(r->window.right, c.box[2]);
        EXPECT_EQ(r->window.top, c.box[3]);
        for (int y = r->window.bottom; y <= r->window.top; y++)
            for (int x = r->window.left; x <= r->window.right; x++) {
                bool in = x >= c.data[0] && x <= c.data[2] && y >= c.data[1] && y <= c.data[3];
                ASSERT_EQ(sample(r, 3, x - r->window.left, y - r->window.bottom), in ? 32768u : 0u)
                    << x << "," << y;
            }
        RAS_destroy(r);
    }
}

// Float samples: 0..1 to 0..65535 rounded, below 0 and NaN to 0, above 1 and infinity to 65535.
TEST(OiioRead, FloatSamplesClampAndRound)
{
    REQUIRE_OIIO_TOOLS();
    ScratchDir dir;
    std::string path = dir.file("edge.exr");
    oiiotool("--create 8x1 1 -d float --point:color=-0.5 0,0 --point:color=0.5 1,0 "
             "--point:color=1 2,0 --point:color=1.5 3,0 --point:color=inf 4,0 "
             "--point:color=nan 5,0 --point:color=0.00001 6,0 --point:color=0.25 7,0 -o " +
             path);
    RAS *r = RAS_read(path.c_str());
    ASSERT_NE(r, nullptr);
    const unsigned want[8] = {0, 32768, 65535, 65535, 65535, 0, 1, 16384};
    for (int x = 0; x < 8; x++)
        EXPECT_EQ(r->plane16[3][x], want[x]) << x;
    RAS_destroy(r);
}

// The library drops the last sample of each row of a 10-bit RGBA DPX whose width is 1 more than a
// multiple of 3 (ImageMagick reads it); we read it from the file, in every row a read holds.
TEST(OiioRead, TenBitRgbaDpxLastColumn)
{
    REQUIRE_OIIO_TOOLS();
    ScratchDir dir;
    for (const char *packing : {"filled method A", "filled method B"}) {
        SCOPED_TRACE(packing);
        std::string path = dir.file("a.dpx");
        oiiotool(std::string("--pattern constant:color=0.2,0.4,0.6,0.8 37x5 4 -d uint10 ") +
                 "--attrib dpx:Packing \"" + packing + "\" -o " + path);
        for (bool sub : {false, true}) {
            RAS *r = sub ? RAS_read_sub(path.c_str(), 30, 1, 40, 3) : RAS_read(path.c_str());
            ASSERT_NE(r, nullptr);
            for (int c = 0; c < 4; c++) {
                // oiiotool's 10 bits of the colour, scaled back to 16.
                unsigned t = (unsigned)((c + 1) * 0.2f * 65535 + 0.5f) >> 6;
                for (int i = 0; i < r->npixels; i++)
                    ASSERT_EQ(r->plane16[c][i], t << 6 | t >> 4)
                        << "channel " << c << " pixel " << i;
            }
            RAS_destroy(r);
        }
    }
}

// Recognition is by content: the suffix neither selects nor refuses the adapter.
TEST(OiioRead, RecognisedByContentNotName)
{
    REQUIRE_OIIO_TOOLS();
    ScratchDir dir;
    std::string png = dir.file("plate.exr"), exr = dir.file("plate.rgb"), dpx = dir.file("plate");
    oiiotool(pattern(3, "9x7") + " -d uint8 -o " + dir.file("p.png"));
    oiiotool(pattern(3, "9x7") + " -d half -o " + dir.file("p.exr"));
    oiiotool(pattern(3, "9x7") + " -d uint10 -o " + dir.file("p.dpx"));
    ASSERT_EQ(std::rename(dir.file("p.png").c_str(), png.c_str()), 0);
    ASSERT_EQ(std::rename(dir.file("p.exr").c_str(), exr.c_str()), 0);
    ASSERT_EQ(std::rename(dir.file("p.dpx").c_str(), dpx.c_str()), 0);
    for (const std::string &path : {png, exr, dpx}) {
        SCOPED_TRACE(path);
        Messages quiet;
        RAS *r = RAS_read(path.c_str());
        ASSERT_NE(r, nullptr) << quiet.text();
        EXPECT_EQ(r->width, 9);
        EXPECT_EQ(r->bpp, path == png ? 1 : 2);
        RAS_destroy(r);
    }
}

// Damaged and hostile files: exactly one line "RAS_read ERROR: ..." naming the file, and none.
TEST(OiioRead, DamagedFilesGiveOneLineAndNone)
{
    REQUIRE_OIIO_TOOLS();
    ScratchDir dir;
    std::string exr = dir.file("good.exr"), png = dir.file("good.png"), dpx = dir.file("good.dpx");
    oiiotool(pattern(4, "40x30") + " -d half -o " + exr);
    oiiotool(pattern(3, "40x30") + " -d uint8 -o " + png);
    oiiotool(pattern(3, "40x30") + " -d uint10 -o " + dpx);
    std::string png_interlaced = dir.file("interlaced.png");
    if (have_convert())
        ASSERT_EQ(run(std::string(kConvert) + " " + png + " -interlace PNG " + png_interlaced), 0);
    else
        png_interlaced = png;
    // Offset of a named attribute's value in an OpenEXR header.
    auto exr_attr = [](std::vector<uint8_t> &f, const char *name) {
        std::string key = std::string(name) + '\0' + "box2i" + '\0';
        auto at = std::search(f.begin(), f.end(), key.begin(), key.end());
        return (size_t)(at - f.begin()) + key.size() + 4;
    };
    auto put_le32 = [](std::vector<uint8_t> &f, size_t at, int32_t v) {
        for (int i = 0; i < 4; i++)
            f[at + i] = (uint8_t)((uint32_t)v >> (8 * i));
    };
    struct Case {
        const char *id;
        const std::string *source;
        std::function<void(std::vector<uint8_t> &)> mutate;
    };
    const Case cases[] = {
        {"exr-truncated-header", &exr, [](std::vector<uint8_t> &f) { f.resize(60); }},
        {"exr-truncated-pixels", &exr, [](std::vector<uint8_t> &f) { f.resize(f.size() - 40); }},
        {"exr-display-window-huge-for-the-file", &exr,
         [&](std::vector<uint8_t> &f) {
             size_t at = exr_attr(f, "displayWindow");
             put_le32(f, at + 8, 30000), put_le32(f, at + 12, 30000);
         }},
        {"exr-display-window-beyond-a-raster", &exr,
         [&](std::vector<uint8_t> &f) { put_le32(f, exr_attr(f, "displayWindow") + 8, 70000); }},
        {"exr-data-window-huge", &exr,
         [&](std::vector<uint8_t> &f) { put_le32(f, exr_attr(f, "dataWindow") + 12, 1 << 30); }},
        {"exr-bad-compressed-data", &exr,
         [](std::vector<uint8_t> &f) {
             for (size_t i = f.size() - 30; i < f.size(); i++)
                 f[i] ^= 0x5A;
         }},
        {"png-truncated", &png, [](std::vector<uint8_t> &f) { f.resize(f.size() / 2); }},
        {"png-bad-crc", &png, [](std::vector<uint8_t> &f) { f[20] ^= 1; }},
        {"png-interlaced-bad-data", &png_interlaced,
         [](std::vector<uint8_t> &f) {
             const char idat[] = "IDAT";
             auto at = std::search(f.begin(), f.end(), idat, idat + 4);
             for (int i = 8; i < 40; i++)
                 at[i] ^= 0x21;
         }},
        {"dpx-truncated", &dpx, [](std::vector<uint8_t> &f) { f.resize(3000); }},
        {"dpx-huge-width", &dpx, // in either byte order
         [](std::vector<uint8_t> &f) { put_be32(f, 772, 0x01010101u); }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.id);
        std::vector<uint8_t> f = read_bytes(*c.source);
        c.mutate(f);
        std::string path = dir.file(c.id);
        write_bytes(path, f);
        for (bool sub : {false, true}) {
            Messages m;
            // Nothing else is printed (libpng would, left to itself).
            testing::internal::CaptureStderr();
            RAS *r = sub ? RAS_read_sub(path.c_str(), 0, 0, 39, 29) : RAS_read(path.c_str());
            EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
            EXPECT_EQ(r, nullptr);
            RAS_destroy(r);
            EXPECT_EQ(m.text().rfind("RAS_read ERROR: ", 0), 0u) << m.text();
            EXPECT_EQ(std::count(m.text().begin(), m.text().end(), '\n'), 1) << m.text();
            EXPECT_NE(m.text().find(path), std::string::npos) << m.text();
        }
    }
}

// Only the scanlines or tiles covering a sub-rectangle are decoded: with the last chunk of the
// file damaged (the bottom rows, the bottom right tile), the whole read fails and a sub-rectangle
// away from it reads as the crop of the undamaged image.
TEST(OiioRead, SubRectangleDecodesOnlyItsChunks)
{
    REQUIRE_OIIO_TOOLS();
    ScratchDir dir;
    for (const char *tiles : {"", "--tile 16 16"}) {
        SCOPED_TRACE(tiles);
        std::string good = dir.file("good.exr"), bad = dir.file("bad.exr");
        oiiotool(pattern(3, "64x64") + " -d half " + tiles + " -o " + good);
        std::vector<uint8_t> f = read_bytes(good);
        for (size_t i = f.size() - 16; i < f.size(); i++)
            f[i] ^= 0xA5;
        write_bytes(bad, f);
        RAS *whole = RAS_read(good.c_str());
        ASSERT_NE(whole, nullptr);
        {
            Messages m;
            EXPECT_EQ(RAS_read(bad.c_str()), nullptr);
            EXPECT_EQ(m.text().rfind("RAS_read ERROR: ", 0), 0u);
        }
        Messages m;
        RAS *part = RAS_read_sub(bad.c_str(), 0, 32, 40, 63); // file rows 0..31
        ASSERT_NE(part, nullptr) << m.text();
        RAS *want = crop(whole, 0, 32, 40, 63);
        EXPECT_TRUE(same_raster(part, want));
        EXPECT_EQ(m.text(), "");
        RAS_destroy(want);
        RAS_destroy(part);
        RAS_destroy(whole);
    }
}

// ---- Writers ----

// The pixels oiiotool --dumpdata prints: (x, y) of the file and the values, in file order.
struct DumpPixel {
    int x, y;
    std::vector<double> v;
};

std::vector<DumpPixel> dump(const std::string &path)
{
    std::vector<DumpPixel> out;
    std::istringstream in(output_of(std::string(kOiiotool) +
                                    " --iconfig oiio:UnassociatedAlpha 1 --dumpdata " + path));
    std::string line;
    while (std::getline(in, line)) {
        DumpPixel p;
        if (std::sscanf(line.c_str(), " Pixel (%d, %d):", &p.x, &p.y) != 2)
            continue;
        std::istringstream vals(line.substr(line.find("):") + 2));
        std::string tok;
        while (vals >> tok && tok[0] != '(')
            p.v.push_back(std::strtod(tok.c_str(), nullptr));
        out.push_back(p);
    }
    return out;
}

enum Writer { EXR, DPX, PNG };

int write_with(Writer w, const RAS *r, const std::string &path)
{
    return w == EXR   ? RAS_write_exr(r, path.c_str())
           : w == DPX ? RAS_write_dpx(r, path.c_str())
                      : RAS_write_png(r, path.c_str());
}

// The value the file holds for a raster sample, as --dumpdata prints it.
double file_value(Writer w, const char *type, const RAS *r, unsigned v)
{
    if (w == EXR)
        return r->bpp == 1 ? v / 255.0 : v / 65535.0;
    unsigned v16 = r->bpp == 1 && w == DPX ? v * 257 : v;
    if (std::string(type) == "uint10") { // 10 bits kept, shown scaled back to 16
        unsigned t = v16 >> 6;
        return (t << 6) | (t >> 4);
    }
    return v16;
}

TEST(OiioWrite, ToolsReadWhatWeWrite)
{
    REQUIRE_OIIO_TOOLS();
    ScratchDir dir;
    static const struct {
        const char *id;
        Writer writer;
        int bpp, ncolour, nalpha, left, bottom;
        const char *summary;     // the end of iinfo's first line
        const char *channels;    // iinfo's channel list
        int file_x0, file_y_top; // file x of raster x = left; file y of the raster's top row
    } cases[] = {
        {"exr-rgba16", EXR, 2, 3, 1, -5, 7, "4 channel, half openexr", "R, G, B, A", -5, 7},
        {"exr-rgb8", EXR, 1, 3, 0, 0, 0, "3 channel, half openexr", "R, G, B", 0, 0},
        {"exr-alpha16", EXR, 2, 0, 1, 20, -3, "1 channel, half openexr", "A", 20, -3},
        {"dpx-rgb16", DPX, 2, 3, 0, 3, 2, "3 channel, uint10 dpx", "R, G, B", 3, 0},
        {"dpx-rgb8", DPX, 1, 3, 0, 0, 0, "3 channel, uint10 dpx", "R, G, B", 0, 0},
        {"dpx-rgba16", DPX, 2, 3, 1, 0, 0, "4 channel, uint16 dpx", "R, G, B, A", 0, 0},
        {"dpx-alpha8", DPX, 1, 0, 1, -4, 0, "1 channel, uint16 dpx", "A", 0, 0},
        {"png-grey8", PNG, 1, 0, 1, 0, 0, "1 channel, uint8 png", "Y", 0, 0},
        {"png-rgb16", PNG, 2, 3, 0, 0, 0, "3 channel, uint16 png", "R, G, B", 0, 0},
        {"png-rgba8", PNG, 1, 3, 1, 6, 6, "4 channel, uint8 png", "R, G, B, A", 0, 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.id);
        const int w = 21, h = 13;
        RAS *r = pattern_raster(c.bpp, c.left, c.bottom, w, h, c.ncolour, c.nalpha);
        std::string path = dir.file(std::string(c.id) + (c.writer == EXR   ? ".exr"
                                                         : c.writer == DPX ? ".dpx"
                                                                           : ".png"));
        {
            Messages quiet;
            ASSERT_EQ(write_with(c.writer, r, path), 0) << quiet.text();
            EXPECT_EQ(quiet.text(), "");
        }
        std::string info = output_of(std::string(kIinfo) + " -v " + path);
        EXPECT_NE(info.find(std::to_string(w) + " x   " + std::to_string(h) + ", " + c.summary),
                  std::string::npos)
            << info;
        EXPECT_NE(info.find(std::string("channel list: ") + c.channels + "\n"), std::string::npos)
            << info;
        if (c.writer == EXR) {
            EXPECT_NE(info.find("compression: \"zip\""), std::string::npos) << info;
        }
        std::string type = std::string(c.summary).substr(std::string(c.summary).rfind(", ") + 2);
        type = type.substr(0, type.find(' '));
        std::vector<DumpPixel> px = dump(path);
        ASSERT_EQ(px.size(), (size_t)(w * h));
        int planes[4], n = 0;
        if (c.ncolour)
            planes[n++] = 0, planes[n++] = 1, planes[n++] = 2;
        if (c.nalpha)
            planes[n++] = 3;
        for (const DumpPixel &p : px) {
            int x = p.x - c.file_x0, y = h - 1 - (p.y - c.file_y_top);
            ASSERT_TRUE(x >= 0 && x < w && y >= 0 && y < h) << p.x << "," << p.y;
            ASSERT_EQ(p.v.size(), (size_t)n);
            for (int k = 0; k < n; k++) {
                double want = file_value(c.writer, type.c_str(), r, sample(r, planes[k], x, y));
                // Half keeps 11 significant bits.
                double tol = c.writer == EXR ? want / 1024 + 1e-7 : 0;
                ASSERT_NEAR(p.v[k], want, tol) << "pixel " << p.x << "," << p.y << " plane " << k;
            }
        }
        RAS_destroy(r);
    }
}

// What we write, we read back: PNG exactly, at (0, 0); OpenEXR at the raster's place, within
// half's precision; DPX with the position of a raster at x, y >= 0, inside a box from (0, 0).
TEST(OiioWrite, ReadBackByUs)
{
    ScratchDir dir;
    RAS *r16 = pattern_raster(2, 4, 3, 30, 20, 3, 1);
    RAS *r8 = pattern_raster(1, 4, 3, 30, 20, 0, 1);
    std::string png16 = dir.file("a.png"), png8 = dir.file("b.png"), exr = dir.file("c.exr"),
                dpx = dir.file("d.dpx");
    ASSERT_EQ(RAS_write_png(r16, png16.c_str()), 0);
    ASSERT_EQ(RAS_write_png(r8, png8.c_str()), 0);
    ASSERT_EQ(RAS_write_exr(r16, exr.c_str()), 0);
    ASSERT_EQ(RAS_write_dpx(r16, dpx.c_str()), 0);
    for (auto [path, src] : {std::pair{png16, r16}, std::pair{png8, r8}}) {
        RAS *back = RAS_read(path.c_str());
        ASSERT_NE(back, nullptr);
        RAS *at_origin = RAS_dup(src);
        ras_set_box(at_origin, 0, 0, src->width - 1, src->height - 1);
        EXPECT_TRUE(same_raster(back, at_origin)) << path;
        RAS_destroy(at_origin);
        RAS_destroy(back);
    }
    RAS *e = RAS_read(exr.c_str());
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->window.left, 4);
    EXPECT_EQ(e->window.bottom, 3);
    EXPECT_EQ(e->width, 30);
    EXPECT_EQ(e->height, 20);
    for (int c = 0; c < 4; c++)
        for (int i = 0; i < r16->npixels; i++)
            ASSERT_NEAR(e->plane16[c][i], r16->plane16[c][i], r16->plane16[c][i] / 1024.0 + 1)
                << c << " " << i;
    RAS_destroy(e);
    RAS *d = RAS_read(dpx.c_str());
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->window.left, 0);
    EXPECT_EQ(d->window.bottom, 0);
    EXPECT_EQ(d->window.right, 33);
    EXPECT_EQ(d->window.top, 22);
    EXPECT_EQ(d->plane16[3][0], 0); // outside the data
    for (int y = 0; y < 20; y++)
        for (int x = 0; x < 30; x++) {
            unsigned t = r16->plane16[3][y * 30 + x];
            ASSERT_EQ(sample(d, 3, x + 4, y + 3), t) << x << "," << y; // 16-bit alpha
        }
    RAS_destroy(d);
    RAS_destroy(r16);
    RAS_destroy(r8);
}

TEST(OiioWrite, ExrCompressionFromTheEnvironment)
{
    REQUIRE_OIIO_TOOLS();
    ScratchDir dir;
    RAS *r = pattern_raster(2, 0, 0, 40, 40, 3, 1);
    static const struct {
        const char *value; // none: unset
        const char *compression;
        const char *warning;
    } cases[] = {
        {nullptr, "zip", ""},
        {"piz", "piz", ""},
        {"PIZ", "piz", ""},
        {"zip", "zip", ""},
        {"b44", "zip",
         "RAS_write_exr WARNING: ROTO_EXR_COMPRESSION=b44 is neither zip nor piz: writing zip\n"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.value ? c.value : "(unset)");
        if (c.value)
            setenv("ROTO_EXR_COMPRESSION", c.value, 1);
        else
            unsetenv("ROTO_EXR_COMPRESSION");
        std::string path = dir.file("c.exr");
        Messages m;
        ASSERT_EQ(RAS_write_exr(r, path.c_str()), 0);
        EXPECT_EQ(m.text(), c.warning);
        std::string info = output_of(std::string(kIinfo) + " -v " + path);
        EXPECT_NE(info.find(std::string("compression: \"") + c.compression + "\""),
                  std::string::npos)
            << info;
        // Lossless: the half values read back are those of the raster's.
        RAS *back = RAS_read(path.c_str());
        ASSERT_NE(back, nullptr);
        for (int i = 0; i < r->npixels; i++)
            ASSERT_NEAR(back->plane16[1][i], r->plane16[1][i], r->plane16[1][i] / 1024.0 + 1);
        RAS_destroy(back);
    }
    unsetenv("ROTO_EXR_COMPRESSION");
    RAS_destroy(r);
}

TEST(OiioWrite, RefusedWithTheWritersMessages)
{
    ScratchDir dir;
    RAS *empty = RAS_new4L(0, 0, 9, 9, 0, 0);
    RAS *r = pattern_raster(1, 0, 0, 4, 4, 3, 0);
    std::string nodir = dir.file("no/such/folder/x.exr");
    Messages m;
    EXPECT_EQ(RAS_write_exr(empty, dir.file("e.exr").c_str()), -1);
    EXPECT_EQ(RAS_write_png(empty, dir.file("e.png").c_str()), -1);
    EXPECT_EQ(RAS_write_dpx(r, nodir.c_str()), -1);
    EXPECT_EQ(m.text(), "RAS_write_exr ERROR: nothing to write to " + dir.file("e.exr") +
                            "\nRAS_write_png ERROR: nothing to write to " + dir.file("e.png") +
                            "\nERROR: cannot create raster file " + nodir + "\n");
    EXPECT_EQ(read_bytes(dir.file("e.exr")).size(), 0u);
    RAS_destroy(empty);
    RAS_destroy(r);
}

} // namespace
