// TIFF and JPEG adapters: files made here with libtiff in every accepted layout, the writers'
// tags and row order, refusals, damaged files (one line, none, the program goes on), and
// ImageMagick cross-checks both ways.
#include "raster_test_util.h"

#include <cstdio>
#include <cstring>
#include <tiffio.h>

namespace
{

// Sample k of the pixel at column x of stored row t (the file's own row order).
unsigned file_sample(int k, int x, int t, bool sixteen)
{
    // Forwards to pattern_sample with t read as the stored row of the file, so libtiff writes, the
    // raw inputs fed to convert and the values holds_file expects all come from one formula and
    // can only differ through row order.
    return pattern_sample(k, x, t, sixteen);
}

// One TIFF for make_tiff to build; photometric and planar hold libtiff tag values, and
// rows_per_strip is used only when tile is 0.
struct TiffLayout {
    int w, h, bits, spp;
    int orientation; // 1 top-left, 4 bottom-left, or another value
    int tile;        // tile side, 0 for strips
    int rows_per_strip;
    int photometric;
    int planar;
};

// Writes a TIFF with libtiff: stored row t holds file_sample values.
bool make_tiff(const std::string &path, const TiffLayout &s)
{
    // If the file cannot be opened, make_tiff returns false before any tag is set.
    TIFF *tif = TIFFOpen(path.c_str(), "w");
    if (!tif)
        return false;
    bool sixteen = s.bits == 16;
    TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, (uint32_t)s.w);
    TIFFSetField(tif, TIFFTAG_IMAGELENGTH, (uint32_t)s.h);
    TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, s.bits);
    TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, s.spp);
    TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, s.photometric);
    TIFFSetField(tif, TIFFTAG_PLANARCONFIG, s.planar);
    TIFFSetField(tif, TIFFTAG_ORIENTATION, s.orientation);
    // Every file made here is deflate-compressed, so each layout also goes through the reader's
    // codec path.
    TIFFSetField(tif, TIFFTAG_COMPRESSION, COMPRESSION_DEFLATE);
    // With 2 or 4 samples the last one is declared an unassociated alpha extra sample; a 1-sample
    // file has no extra sample and is still read as the alpha plane.
    if (s.spp == 4 || s.spp == 2) {
        uint16_t extra = EXTRASAMPLE_UNASSALPHA;
        TIFFSetField(tif, TIFFTAG_EXTRASAMPLES, 1, &extra);
    }
    // Bytes per sample: 1 for 8 bits, 2 for 16.
    size_t bps = (size_t)s.bits / 8;
    // `at` counts samples, not bytes: a 16-bit sample goes to byte 2*at in host order, which is
    // how libtiff expects samples in its write buffers; an 8-bit one goes to byte at.
    auto put = [&](std::vector<uint8_t> &buf, size_t at, unsigned v) {
        if (sixteen) {
            uint16_t v16 = (uint16_t)v;
            std::memcpy(&buf[at * 2], &v16, 2);
        } else {
            buf[at] = (uint8_t)v;
        }
    };
    // Failures are gathered with &= so that one failed write does not stop the remaining tiles or
    // rows from being written.
    bool ok = true;
    if (s.tile) {
        TIFFSetField(tif, TIFFTAG_TILEWIDTH, (uint32_t)s.tile);
        TIFFSetField(tif, TIFFTAG_TILELENGTH, (uint32_t)s.tile);
        // A whole tile, even at the edges: with a 21x19 image and 16-pixel tiles the right tiles
        // hold columns 16..20 and the top-row tiles rows 16..18, the rest being padding.
        std::vector<uint8_t> buf((size_t)s.tile * s.tile * s.spp * bps);
        for (int ty = 0; ty < s.h; ty += s.tile)
            for (int tx = 0; tx < s.w; tx += s.tile) {
                // Refilled before every tile, so the padding of each tile is this byte and not
                // leftovers from the tile before.
                std::fill(buf.begin(), buf.end(), 0xEE); // outside the image: not to be copied
                for (int y = ty; y < std::min(ty + s.tile, s.h); y++)
                    for (int x = tx; x < std::min(tx + s.tile, s.w); x++)
                        for (int k = 0; k < s.spp; k++)
                            put(buf, ((size_t)(y - ty) * s.tile + (x - tx)) * s.spp + k,
                                file_sample(k, x, y, sixteen));
                // The tile is named by the pixel coordinates of its corner; z and sample are 0
                // because samples are interleaved. TIFFWriteTile gives -1 on failure.
                ok &= TIFFWriteTile(tif, buf.data(), (uint32_t)tx, (uint32_t)ty, 0, 0) >= 0;
            }
    } else {
        // layout() sets three rows per strip, so 19 rows make six full strips and a last strip of
        // one row.
        TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, (uint32_t)s.rows_per_strip);
        std::vector<uint8_t> buf((size_t)s.w * s.spp * bps);
        for (int t = 0; t < s.h; t++) {
            for (int x = 0; x < s.w; x++)
                for (int k = 0; k < s.spp; k++)
                    put(buf, (size_t)x * s.spp + k, file_sample(k, x, t, sixteen));
            // Rows go out in increasing order, which libtiff needs when writing compressed strips
            // one scanline at a time; -1 means failure.
            ok &= TIFFWriteScanline(tif, buf.data(), (uint32_t)t, 0) >= 0;
        }
    }
    // Closing writes the directory; its outcome is not part of ok.
    TIFFClose(tif);
    return ok;
}

// Defaults: three rows per strip, RGB for three or more samples and MINISBLACK otherwise,
// interleaved samples. layout(4, 3, 8, 2) thus gives a 2-sample MINISBLACK file, which Refusals
// relies on.
TiffLayout layout(int w, int h, int bits, int spp, int orientation = 1, int tile = 0)
{
    return {w,
            h,
            bits,
            spp,
            orientation,
            tile,
            3,
            spp >= 3 ? PHOTOMETRIC_RGB : PHOTOMETRIC_MINISBLACK,
            PLANARCONFIG_CONTIG};
}

// The raster channel of file sample k for a file of spp samples.
int chan_of(int k, int spp)
{
    // A one-sample file is alpha plane 0 (channel 3) of the raster; otherwise sample k is channel
    // k, so the alpha of a 4-sample file is channel 3 too.
    return spp == 1 ? 3 : k;
}

// Checks a raster read from a file of `s` (whole, or the box x0..y1 of it, y from the bottom).
::testing::AssertionResult holds_file(const RAS *r, const TiffLayout &s, int x0, int y0, int x1,
                                      int y1, bool bottom_up)
{
    // Checks in order: the box, the depth, which planes exist, then every sample, stopping at the
    // first mismatch with a message naming it.
    bool sixteen = s.bits == 16;
    if (r->window.left != x0 || r->window.bottom != y0 || r->window.right != x1 ||
        r->window.top != y1)
        return ::testing::AssertionFailure() << "box " << r->window.left << "," << r->window.bottom
                                             << " " << r->window.right << "," << r->window.top;
    if (r->bpp != (sixteen ? 2 : 1))
        return ::testing::AssertionFailure() << "bpp " << r->bpp;
    // Presence is tested at the raster's own depth: plane 0 for colour, plane 3 for alpha.
    bool colour = r->bpp == 1 ? r->plane8[0] != nullptr : r->plane16[0] != nullptr;
    bool alpha = r->bpp == 1 ? r->plane8[3] != nullptr : r->plane16[3] != nullptr;
    // Colour planes are expected for 3 or 4 samples and alpha for 1 or 4; for example spp 1 wants
    // alpha without colour, spp 3 colour without alpha.
    if (colour != (s.spp >= 3) || alpha != (s.spp != 3))
        return ::testing::AssertionFailure() << "planes: colour " << colour << " alpha " << alpha;
    // x and y are image coordinates with y counting up from the bottom; the raster is indexed
    // relative to the box corner x0, y0.
    for (int y = y0; y <= y1; y++)
        for (int x = x0; x <= x1; x++) {
            // A bottom-left file stores the bottom row first, so t = y; a top-left file stores the
            // top row first, so with h 19 the bottom row y 0 is stored row 18.
            int t = bottom_up ? y : s.h - 1 - y;
            for (int k = 0; k < s.spp; k++) {
                unsigned got = sample(r, chan_of(k, s.spp), x - x0, y - y0);
                unsigned want = file_sample(k, x, t, sixteen);
                if (got != want)
                    return ::testing::AssertionFailure() << "x " << x << " y " << y << " sample "
                                                         << k << ": " << got << " vs " << want;
            }
        }
    return ::testing::AssertionSuccess();
}

} // namespace

// Every accepted layout through both readers: 8/16 bits, 1/3/4 samples, top-left and bottom-left,
// strips (with a short last strip) and tiles (with partial edge tiles).
TEST(Tiff, ReadsEveryLayout)
{
    // Two depths, three sample counts, two orientations and strips or tiles: 24 files.
    ScratchDir dir;
    for (int bits : {8, 16})
        for (int spp : {1, 3, 4})
            for (int orientation : {1, 4})
                for (int tile : {0, 16}) {
                    std::string id = std::to_string(bits) + "-" + std::to_string(spp) +
                                     (orientation == 1 ? "-topleft" : "-botleft") +
                                     (tile ? "-tiled" : "-strips");
                    SCOPED_TRACE(id);
                    // 21x19 with 16-pixel tiles gives partial tiles on the right and at the top;
                    // with strips, the last strip holds one row.
                    TiffLayout s = layout(21, 19, bits, spp, orientation, tile);
                    std::string path = dir.file(id + ".tif");
                    ASSERT_TRUE(make_tiff(path, s));
                    bool bottom_up = orientation == 4;
                    RAS *r = RAS_read(path.c_str());
                    ASSERT_NE(r, nullptr);
                    // The whole image is the box 0,0 to 20,18.
                    EXPECT_TRUE(holds_file(r, s, 0, 0, 20, 18, bottom_up));
                    RAS_destroy(r);
                    // An inner box, one reaching past the top, one starting below and left of the
                    // image, and the single column 16, which is the first column of the second
                    // tile.
                    static const int boxes[][4] = {
                        {3, 2, 17, 16}, {0, 17, 20, 30}, {-5, -5, 4, 0}, {16, 0, 16, 18}};
                    for (const auto &b : boxes) {
                        SCOPED_TRACE("box " + std::to_string(b[0]) + "," + std::to_string(b[1]));
                        RAS *part = RAS_read_sub(path.c_str(), b[0], b[1], b[2], b[3]);
                        ASSERT_NE(part, nullptr);
                        // The expected box is the request clipped to the image: {-5, -5, 4, 0}
                        // becomes 0,0 to 4,0 and {0, 17, 20, 30} becomes 0,17 to 20,18.
                        EXPECT_TRUE(holds_file(part, s, std::max(b[0], 0), std::max(b[1], 0),
                                               std::min(b[2], 20), std::min(b[3], 18), bottom_up));
                        RAS_destroy(part);
                    }
                }
}

// A box wholly outside a 4x4 image.
TEST(Tiff, SubRectangleMissingTheImage)
{
    ScratchDir dir;
    std::string path = dir.file("m.tif");
    ASSERT_TRUE(make_tiff(path, layout(4, 4, 16, 3)));
    RAS *r = RAS_read_tiff_sub(path.c_str(), 10, 10, 20, 20);
    ASSERT_NE(r, nullptr);
    // The result is not null: the reader hands back a single 8-bit pixel with its box at x 0, even
    // for this 16-bit file.
    EXPECT_EQ(r->npixels, 1);
    EXPECT_EQ(r->bpp, 1);
    EXPECT_EQ(r->window.left, 0);
    RAS_destroy(r);
}

TEST(Tiff, Refusals)
{
    ScratchDir dir;
    // Two samples: layout makes it MINISBLACK with an extra alpha sample.
    TiffLayout two = layout(4, 3, 8, 2);
    TiffLayout bits32 = layout(4, 3, 8, 3);
    // make_tiff cannot write 32-bit samples, so this case is built by hand below.
    bits32.bits = 32;
    TiffLayout separate = layout(4, 3, 8, 3);
    separate.planar = PLANARCONFIG_SEPARATE;
    TiffLayout white = layout(4, 3, 8, 1);
    white.photometric = PHOTOMETRIC_MINISWHITE;
    const struct {
        const char *id;
        TiffLayout s;
        const char *message;
    } cases[] = {
        {"two-samples", two, "RAS_read_tiff ERROR: only works for 1, 3 or 4 channel images\n"},
        {"32-bit", bits32, "RAS_read_tiff ERROR: only works for 8 or 16 bit TIFF files, not 32\n"},
        {"separate", separate, "RAS_read_tiff ERROR: only works for CONTIG files\n"},
        {"min-is-white", white,
         "RAS_read_tiff ERROR: only works for RGB or MINISBLACK TIFF files\n"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.id);
        std::string path = dir.file(std::string(c.id) + ".tif");
        // Only the tags matter here: one row of four zeroed pixels, 4 pixels * 3 samples * 4
        // bytes.
        if (c.s.bits == 32) {
            // libtiff writes 32-bit samples as they come; the data does not matter here.
            TIFF *tif = TIFFOpen(path.c_str(), "w");
            ASSERT_NE(tif, nullptr);
            TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, 4u);
            TIFFSetField(tif, TIFFTAG_IMAGELENGTH, 1u);
            TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, 32);
            TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, 3);
            TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_RGB);
            TIFFSetField(tif, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
            std::vector<uint8_t> row(4 * 3 * 4);
            TIFFWriteScanline(tif, row.data(), 0, 0);
            TIFFClose(tif);
        } else if (c.s.planar == PLANARCONFIG_SEPARATE) {
            TIFF *tif = TIFFOpen(path.c_str(), "w");
            ASSERT_NE(tif, nullptr);
            TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, 4u);
            TIFFSetField(tif, TIFFTAG_IMAGELENGTH, 1u);
            TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, 8);
            TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, 3);
            TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_RGB);
            TIFFSetField(tif, TIFFTAG_PLANARCONFIG, PLANARCONFIG_SEPARATE);
            std::vector<uint8_t> row(4);
            for (uint16_t p = 0; p < 3; p++)
                TIFFWriteScanline(tif, row.data(), 0, p);
            TIFFClose(tif);
        } else {
            ASSERT_TRUE(make_tiff(path, c.s));
        }
        // The whole reader and the sub-rectangle reader must refuse with the same exact message.
        for (bool sub : {false, true}) {
            Messages m;
            RAS *r =
                sub ? RAS_read_tiff_sub(path.c_str(), 0, 0, 1, 1) : RAS_read_tiff(path.c_str());
            EXPECT_EQ(r, nullptr);
            EXPECT_EQ(m.text(), c.message);
            RAS_destroy(r);
        }
    }
    // A missing file: the reader's line must be among the messages, and every message must be a
    // whole line.
    Messages m;
    std::string absent = dir.file("absent.tif");
    EXPECT_EQ(RAS_read_tiff(absent.c_str()), nullptr);
    EXPECT_NE(m.text().find("RAS_read_tiff ERROR: can't open " + absent + "\n"), std::string::npos)
        << m.text();
    EXPECT_TRUE(m.one_line_each());
}

// Orientations other than top-left and bottom-left are complained about and read as top-left.
TEST(Tiff, OtherOrientationsReadAsTopLeft)
{
    // For each orientation value the reader reports an error line, a line naming the value, and
    // prints its assumption on stdout.
    ScratchDir dir;
    static const struct {
        int orientation;
        const char *line;
    } cases[] = {{2, "is 2, TOPRIGHT in file\n"}, {3, "is 3, BOTRIGHT in file\n"},
                 {5, "is 5, RIGHTTOP in file\n"}, {6, "is 6, RIGHTBOT in file\n"},
                 {7, "is 7, LEFTBOT in file\n"},  {8, "is 8, UNKNOWN in file\n"}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.orientation);
        std::string path = dir.file("o" + std::to_string(c.orientation) + ".tif");
        TiffLayout s = layout(5, 4, 8, 3, c.orientation);
        ASSERT_TRUE(make_tiff(path, s));
        Messages m;
        // The "Assuming topleft" line goes to standard output, not to the message sink, so it is
        // captured separately.
        testing::internal::CaptureStdout();
        RAS *r = RAS_read_tiff(path.c_str());
        EXPECT_EQ(testing::internal::GetCapturedStdout(), "Assuming topleft\n");
        EXPECT_EQ(
            m.text(),
            std::string("RAS_read_tiff ERROR: only works for TOPLEFT or BOTLEFT orientation\n") +
                c.line);
        ASSERT_NE(r, nullptr);
        // The file is read as top-left whatever its tag says: stored row 0 is the top row.
        EXPECT_TRUE(holds_file(r, s, 0, 0, 4, 3, false));
        RAS_destroy(r);
    }
}

// Writes through RAS_write_auto under a .tif name, then checks the tags and the first row with
// libtiff directly and reads the file back.
TEST(Tiff, WriterTagsAndRows)
{
    ScratchDir dir;
    static const struct {
        const char *id;
        int bpp, ncolour, nalpha, spp;
    } cases[] = {
        {"8-grey", 1, 0, 1, 1},
        {"8-rgb", 1, 3, 0, 3},
        {"8-rgba", 1, 3, 1, 4},
        {"16-grey", 2, 0, 1, 1},
        {"16-rgb", 2, 3, 0, 3},
        {"16-rgba", 2, 3, 1, 4},
        // Three alpha planes: only alpha plane 0 is a sample of the file.
        {"8-rgb-3alpha", 1, 3, 3, 4},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.id);
        const int w = 9, h = 5;
        // The box starts at 30,-4; the file keeps no position, so the read-back below lands at
        // 0,0.
        RAS *r = pattern_raster(c.bpp, 30, -4, w, h, c.ncolour, c.nalpha);
        std::string path = dir.file(std::string(c.id) + ".tif");
        RAS_write_auto(r, path.c_str());
        TIFF *tif = TIFFOpen(path.c_str(), "r");
        ASSERT_NE(tif, nullptr);
        uint32_t tw = 0, th = 0, rps = 0;
        // Zeroed so that a tag libtiff does not find shows up as 0 and fails its check.
        uint16_t bits = 0, comp = 0, photo = 0, orient = 0, spp = 0, planar = 0, nextra = 0;
        uint16_t *extra = nullptr;
        TIFFGetField(tif, TIFFTAG_IMAGEWIDTH, &tw);
        TIFFGetField(tif, TIFFTAG_IMAGELENGTH, &th);
        TIFFGetField(tif, TIFFTAG_BITSPERSAMPLE, &bits);
        TIFFGetField(tif, TIFFTAG_COMPRESSION, &comp);
        TIFFGetField(tif, TIFFTAG_PHOTOMETRIC, &photo);
        TIFFGetField(tif, TIFFTAG_ORIENTATION, &orient);
        TIFFGetField(tif, TIFFTAG_SAMPLESPERPIXEL, &spp);
        TIFFGetField(tif, TIFFTAG_PLANARCONFIG, &planar);
        TIFFGetField(tif, TIFFTAG_ROWSPERSTRIP, &rps);
        EXPECT_EQ(tw, (uint32_t)w);
        EXPECT_EQ(th, (uint32_t)h);
        EXPECT_EQ(bits, c.bpp == 1 ? 8 : 16);
        EXPECT_EQ(comp, COMPRESSION_LZW);
        EXPECT_EQ(photo, PHOTOMETRIC_RGB); // also for a one-sample matte
        EXPECT_EQ(orient, ORIENTATION_TOPLEFT);
        EXPECT_EQ(spp, c.spp);
        EXPECT_EQ(planar, PLANARCONFIG_CONTIG);
        // One row per strip.
        EXPECT_EQ(rps, 1u);
        // TIFFGetField returns 0 when the tag is absent: the written files carry no extra-sample
        // tag, even with alpha.
        EXPECT_EQ(TIFFGetField(tif, TIFFTAG_EXTRASAMPLES, &nextra, &extra), 0);
        // TIFF row 0 is the top raster row.
        std::vector<uint8_t> line((size_t)TIFFScanlineSize(tif));
        // TIFFReadScanline returns 1 on success.
        ASSERT_EQ(TIFFReadScanline(tif, line.data(), 0, 0), 1);
        for (int x = 0; x < w; x++)
            for (int k = 0; k < c.spp; k++) {
                // A grey file's only sample is channel 3; in an RGBA file sample 3 is also channel
                // 3.
                int chan = c.ncolour ? k : 3;
                // File row 0 must be the top raster row, y = h - 1.
                unsigned want = sample(r, chan, x, h - 1);
                // libtiff hands back 16-bit samples in host order, so the buffer is read as
                // uint16_t.
                unsigned got = c.bpp == 1 ? line[(size_t)x * c.spp + k]
                                          : ((uint16_t *)line.data())[(size_t)x * c.spp + k];
                ASSERT_EQ(got, want) << "x " << x << " sample " << k;
            }
        TIFFClose(tif);
        // Read back at (0, 0) with the same samples.
        RAS *back = RAS_read(path.c_str());
        ASSERT_NE(back, nullptr);
        EXPECT_EQ(back->window.left, 0);
        EXPECT_EQ(back->window.bottom, 0);
        // The expected raster is the original moved to 0,0 with alpha planes 1 and 2 removed,
        // since only alpha plane 0 reaches the file.
        RAS *want = RAS_dup(r);
        ras_set_box(want, 0, 0, w - 1, h - 1);
        // Both pointers are freed and cleared for each dropped plane; free on a null pointer does
        // nothing, so whichever depth is unused is harmless.
        for (int c2 : {4, 5}) { // alpha planes 1 and 2 are not written
            std::free(want->plane8[c2]);
            std::free(want->plane16[c2]);
            want->plane8[c2] = nullptr;
            want->plane16[c2] = nullptr;
        }
        EXPECT_TRUE(same_raster(want, back));
        RAS_destroy(want);
        RAS_destroy(back);
        RAS_destroy(r);
    }
}

// A path in a directory that does not exist: a nonzero return and exactly one line naming the
// file.
TEST(Tiff, WriterRefusals)
{
    RAS *r = pattern_raster(1, 0, 0, 3, 3, 3, 0);
    Messages m;
    EXPECT_NE(RAS_write_tiff(r, "/nonexistent-dir/x.tif"), 0);
    EXPECT_EQ(m.text(), "ERROR: cannot create raster file /nonexistent-dir/x.tif\n");
    RAS_destroy(r);
}

// Damaged files give whole lines and none (or what could be read), never a crash.
TEST(Tiff, DamagedFiles)
{
    ScratchDir dir;
    std::string good = dir.file("good.tif");
    TiffLayout s = layout(40, 30, 8, 3);
    // All 30 rows in one strip, so damage to its start affects the whole image.
    s.rows_per_strip = 30;
    ASSERT_TRUE(make_tiff(good, s));
    std::vector<uint8_t> bytes = read_bytes(good);
    ASSERT_GT(bytes.size(), 200u);

    // The strip data cut short: libtiff reports it, the reader returns what it could.
    std::string path = dir.file("cut.tif");
    std::vector<uint8_t> cut = bytes;
    // libtiff writes the directory after the data: zero the data instead of cutting it off.
    std::fill(cut.begin() + 8, cut.begin() + 8 + 40, 0xFF);
    write_bytes(path, cut);
    {
        Messages m;
        // The result may be null or partial; only the shape of the messages is checked here.
        RAS_destroy(RAS_read(path.c_str()));
        EXPECT_TRUE(m.one_line_each()) << m.text();
    }
    // Strips that cannot be decoded at all (compression 0, which no codec has): the raster
    // comes back, marked incomplete, so that no frame is rendered from it.
    {
        // Three strips of ten rows, first read undamaged to show it is complete.
        TiffLayout z = layout(40, 30, 8, 3);
        z.rows_per_strip = 10;
        ASSERT_TRUE(make_tiff(path, z));
        RAS *whole = RAS_read(path.c_str());
        ASSERT_NE(whole, nullptr);
        EXPECT_EQ(whole->incomplete, 0);
        RAS_destroy(whole);
        // The compression entry of the (little-endian) first directory set to 0.
        std::vector<uint8_t> f = read_bytes(path);
        // 'I' means a little-endian file, which the patch code below assumes.
        ASSERT_EQ(f[0], 'I');
        // Reads n bytes little-endian from `at`; for example bytes 08 00 00 00 give 8.
        auto le = [&f](size_t at, int n) {
            uint32_t v = 0;
            for (int k = n - 1; k >= 0; k--)
                v = v << 8 | f[at + (size_t)k];
            return v;
        };
        // The first directory's offset sits at byte 4.
        const size_t ifd = le(4, 4);
        bool patched = false;
        // A directory is a 2-byte entry count followed by 12-byte entries of tag, type, count and
        // value; a short value occupies the first two bytes of the value field at +8.
        for (uint32_t e = 0; e < le(ifd, 2); e++) {
            const size_t at = ifd + 2 + 12 * (size_t)e;
            if (le(at, 2) == TIFFTAG_COMPRESSION) {
                f[at + 8] = f[at + 9] = 0;
                patched = true;
            }
        }
        ASSERT_TRUE(patched);
        write_bytes(path, f);
        Messages m;
        for (bool sub : {false, true}) {
            // Both readers must return a raster rather than null, flagged incomplete.
            RAS *got = sub ? RAS_read_sub(path.c_str(), 2, 2, 30, 25) : RAS_read(path.c_str());
            ASSERT_NE(got, nullptr) << m.text();
            EXPECT_EQ(got->incomplete, 1) << sub;
            RAS_destroy(got);
        }
    }
    // A TIFF signature and nothing sensible after it.
    std::vector<uint8_t> junk = {'I', 'I', 42, 0, 0xFF, 0xFF, 0xFF, 0x7F, 1, 2, 3};
    write_bytes(path, junk);
    {
        Messages m;
        EXPECT_EQ(RAS_read(path.c_str()), nullptr);
        EXPECT_TRUE(m.one_line_each()) << m.text();
        EXPECT_NE(m.text().find("RAS_read_tiff ERROR: can't open " + path + "\n"),
                  std::string::npos);
    }
    // A header asking for far more pixels than the file could hold.
    TIFF *tif = TIFFOpen(path.c_str(), "w");
    ASSERT_NE(tif, nullptr);
    TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, 30000u);
    TIFFSetField(tif, TIFFTAG_IMAGELENGTH, 30000u);
    TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, 16);
    TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, 4);
    TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_RGB);
    TIFFSetField(tif, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, 30000u);
    TIFFSetField(tif, TIFFTAG_COMPRESSION, COMPRESSION_NONE);
    TIFFWriteDirectory(tif);
    TIFFClose(tif);
    Messages m;
    EXPECT_EQ(RAS_read(path.c_str()), nullptr);
    EXPECT_TRUE(m.one_line_each()) << m.text();
}

// ---- JPEG ----

namespace
{

// A smooth colour raster (JPEG keeps it close).
RAS *smooth_raster(int w, int h)
{
    // An 8-bit raster with three colour planes and no alpha, as the plane8 writes below and
    // max_difference assume.
    RAS *r = RAS_new4L(0, 0, w - 1, h - 1, 3, 0);
    for (int y = 0; y < h; y++)
        for (int x = 0; x < w; x++) {
            // Red ramps with x, green with y, blue stays at 128: with w 40, x 39 gives 255 and x
            // 20 gives 5100 / 39 = 130. Sizes of 1 would divide by zero; callers pass at least 8.
            r->plane8[0][y * w + x] = (uint8_t)(x * 255 / (w - 1));
            r->plane8[1][y * w + x] = (uint8_t)(y * 255 / (h - 1));
            r->plane8[2][y * w + x] = 128;
        }
    return r;
}

// Largest absolute difference over the three colour planes; both rasters must be 8-bit with the
// same pixel count.
int max_difference(const RAS *a, const RAS *b)
{
    int worst = 0;
    for (int c = 0; c < 3; c++)
        for (int i = 0; i < a->npixels; i++)
            worst = std::max(worst, std::abs((int)a->plane8[c][i] - (int)b->plane8[c][i]));
    return worst;
}

} // namespace

TEST(Jpeg, RoundTripAndSubRectangle)
{
    ScratchDir dir;
    std::string path = dir.file("s.jpg");
    RAS *r = smooth_raster(40, 24);
    RAS_write_auto(r, path.c_str());
    std::vector<uint8_t> f = read_bytes(path);
    ASSERT_GE(f.size(), 4u);
    // The file must start with the JPEG start-of-image marker.
    EXPECT_EQ(be16(f, 0), 0xFFD8);
    EXPECT_EQ(be16(f, 2), 0xFFE0); // APP0: what the dispatch recognises
    RAS *back = RAS_read(path.c_str());
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->width, 40);
    EXPECT_EQ(back->height, 24);
    EXPECT_EQ(back->bpp, 1);
    EXPECT_EQ(back->plane8[3], nullptr);
    // Green runs 0..255 from bottom to top, so a flipped read would differ by far more than 6.
    EXPECT_LE(max_difference(r, back), 6); // and the rows are not upside down
    // An inner box, a column range spanning the full height and past it, and the single top-right
    // pixel.
    static const int boxes[][4] = {{5, 3, 30, 20}, {-4, -4, 2, 50}, {39, 23, 39, 23}};
    for (const auto &b : boxes) {
        SCOPED_TRACE(b[0]);
        RAS *part = RAS_read_sub(path.c_str(), b[0], b[1], b[2], b[3]);
        ASSERT_NE(part, nullptr);
        int x0 = std::max(b[0], 0), y0 = std::max(b[1], 0);
        int x1 = std::min(b[2], 39), y1 = std::min(b[3], 23);
        // The expected box is cut from the decoded whole image, not the original, so the
        // comparison is exact despite JPEG loss.
        RAS *want = RAS_new4L(x0, y0, x1, y1, 3, 0);
        RAS_subimg(want, back, x0, y0, x1, y1);
        EXPECT_TRUE(same_raster(want, part));
        RAS_destroy(want);
        RAS_destroy(part);
    }
    // A box missing the image gives a one-pixel raster, as in the TIFF reader.
    RAS *miss = RAS_read_jpeg_sub(path.c_str(), 100, 100, 200, 200);
    ASSERT_NE(miss, nullptr);
    EXPECT_EQ(miss->npixels, 1);
    RAS_destroy(miss);
    // A 16-bit raster goes out through its 8-bit copy and is left as it was.
    RAS *r16 = RAS_dup(r);
    RAS_8to16(r16);
    uint16_t before = r16->plane16[0][100];
    RAS_write_jpeg(r16, path.c_str(), 0.98f);
    EXPECT_EQ(r16->bpp, 2);
    EXPECT_EQ(r16->plane16[0][100], before);
    RAS *back16 = RAS_read_jpeg(path.c_str());
    ASSERT_NE(back16, nullptr);
    // back16 is compared to the 8-bit original, since the JPEG reader gives 8-bit planes.
    EXPECT_LE(max_difference(r, back16), 6);
    RAS_destroy(back16);
    RAS_destroy(r16);
    RAS_destroy(back);
    RAS_destroy(r);
}

TEST(Jpeg, Refusals)
{
    ScratchDir dir;
    RAS *r = smooth_raster(8, 8);
    {
        Messages m;
        RAS_write_jpeg(r, "/nonexistent-dir/x.jpg", 0.9f);
        // The open failure is one exact line naming the path.
        EXPECT_EQ(m.text(), "can't open /nonexistent-dir/x.jpg\n");
    }
    RAS_destroy(r);
    // A greyscale JPEG is only available from convert, so the rest is skipped without it.
    if (!have_convert())
        GTEST_SKIP() << "/usr/bin/convert is not installed: no greyscale JPEG to refuse";
    std::string grey = dir.file("grey.jpg");
    ASSERT_EQ(run(std::string(kConvert) +
                  " -size 8x8 gradient: -colorspace Gray -type Grayscale '" + grey + "'"),
              0);
    Messages m;
    EXPECT_EQ(RAS_read_jpeg(grey.c_str()), nullptr);
    // A one-channel JPEG is refused with a single line.
    EXPECT_EQ(m.text(), "ERROR: only works with 3 channel images\n");
}

// Damaged JPEG files: the library's complaint as one line, none, and the program goes on.
TEST(Jpeg, DamagedFiles)
{
    ScratchDir dir;
    std::string good = dir.file("good.jpg"), path = dir.file("bad.jpg");
    RAS *r = smooth_raster(64, 48);
    RAS_write_jpeg(r, good.c_str(), 0.9f);
    RAS_destroy(r);
    std::vector<uint8_t> bytes = read_bytes(good);
    ASSERT_GT(bytes.size(), 400u);
    // Only the first 30 bytes remain: the headers are cut off.
    std::vector<uint8_t> header_cut(bytes.begin(), bytes.begin() + 30);
    std::vector<uint8_t> garbage = bytes;
    // Bytes 20..199 become i * 7 truncated to a byte, overwriting the headers and tables near the
    // start.
    for (size_t i = 20; i < 200; i++)
        garbage[i] = (uint8_t)(i * 7);
    std::vector<uint8_t> huge = bytes;
    // The frame header's height and width (SOF0: FFC0, length, precision, height, width).
    for (size_t i = 2; i + 9 < huge.size(); i++)
        if (huge[i] == 0xFF && huge[i + 1] == 0xC0) {
            put_be16(huge, i + 5, 30000);
            put_be16(huge, i + 7, 30000);
            break;
        }
    const struct {
        const char *id;
        std::vector<uint8_t> bytes;
    } cases[] = {{"header-cut", header_cut}, {"garbage-tables", garbage}, {"huge", huge}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.id);
        write_bytes(path, c.bytes);
        for (bool sub : {false, true}) {
            Messages m;
            RAS *got =
                sub ? RAS_read_jpeg_sub(path.c_str(), 0, 0, 5, 5) : RAS_read_jpeg(path.c_str());
            EXPECT_EQ(got, nullptr);
            EXPECT_TRUE(m.one_line_each()) << m.text();
            // The error prefix names whichever reader was called.
            EXPECT_NE(m.text().find(sub ? "RAS_read_jpeg_sub ERROR: " : "RAS_read_jpeg ERROR: "),
                      std::string::npos)
                << m.text();
            RAS_destroy(got);
        }
    }
    // Scan data cut short: a warning line, and the image as far as it goes.
    size_t sos = 0;
    // The first start-of-scan marker; the loop stops once sos is set.
    for (size_t i = 2; i + 1 < bytes.size() && !sos; i++)
        if (bytes[i] == 0xFF && bytes[i + 1] == 0xDA)
            sos = i;
    ASSERT_GT(sos, 0u);
    // Keeps half of what follows the marker: with sos 600 and a 2000-byte file, 1300 bytes remain.
    std::vector<uint8_t> scan_cut(bytes.begin(), bytes.begin() + (long)(sos + bytes.size()) / 2);
    write_bytes(path, scan_cut);
    Messages m;
    RAS *part = RAS_read_jpeg(path.c_str());
    ASSERT_NE(part, nullptr);
    EXPECT_EQ(part->width, 64);
    // The width comes from the intact header; the missing scan data is flagged as incomplete.
    EXPECT_EQ(part->incomplete, 1);
    EXPECT_TRUE(m.one_line_each()) << m.text();
    EXPECT_NE(m.text().find("RAS_read_jpeg WARNING: "), std::string::npos) << m.text();
    RAS_destroy(part);
}

// ---- ImageMagick cross-checks ----

namespace
{

// Raw interleaved samples of a test picture, stored row t first; `map` is gray, rgb or rgba.
std::vector<uint8_t> raw_picture(int w, int h, int nsamples, bool sixteen)
{
    // 16-bit samples are stored high byte first, matching the -endian MSB given to convert.
    std::vector<uint8_t> raw;
    for (int t = 0; t < h; t++)
        for (int x = 0; x < w; x++)
            for (int k = 0; k < nsamples; k++) {
                unsigned v = file_sample(k, x, t, sixteen);
                if (sixteen)
                    raw.push_back((uint8_t)(v >> 8));
                raw.push_back((uint8_t)v);
            }
    return raw;
}

} // namespace

TEST(TiffMagick, WeReadWhatImageMagickWrites)
{
    if (!have_convert())
        GTEST_SKIP() << "/usr/bin/convert is not installed";
    ScratchDir dir;
    const int w = 37, h = 21;
    // Indexed by sample count; entries 0 and 2 are never used.
    static const char *const maps[] = {"", "gray", "", "rgb", "rgba"};
    for (int bits : {8, 16})
        for (int spp : {1, 3, 4})
            for (bool bottom_up : {false, true})
                for (bool tiled : {false, true}) {
                    std::string id = std::to_string(bits) + "-" + maps[spp] +
                                     (bottom_up ? "-botleft" : "-topleft") +
                                     (tiled ? "-tiled" : "-strips");
                    SCOPED_TRACE(id);
                    std::string in = dir.file(id + ".raw"), out = dir.file(id + ".tif");
                    write_bytes(in, raw_picture(w, h, spp, bits == 16));
                    // The 37x21 size in the command must match w and h.
                    std::string cmd = std::string(kConvert) + " -size 37x21 -depth " +
                                      std::to_string(bits) + " -endian MSB " + maps[spp] + ":'" +
                                      in + "'" + (bottom_up ? " -orient bottom-left" : "") +
                                      (tiled ? " -define tiff:tile-geometry=16x16" : "") +
                                      (spp == 1 ? " -type Grayscale" : "") + " '" + out + "'";
                    ASSERT_EQ(run(cmd), 0) << cmd;
                    // What ImageMagick wrote, as libtiff sees it.
                    TIFF *tif = TIFFOpen(out.c_str(), "r");
                    ASSERT_NE(tif, nullptr);
                    uint16_t orient = 0, got_spp = 0;
                    // The defaulted getter reports an absent orientation tag as top-left.
                    TIFFGetFieldDefaulted(tif, TIFFTAG_ORIENTATION, &orient);
                    TIFFGetFieldDefaulted(tif, TIFFTAG_SAMPLESPERPIXEL, &got_spp);
                    EXPECT_EQ(orient, bottom_up ? ORIENTATION_BOTLEFT : ORIENTATION_TOPLEFT);
                    EXPECT_EQ(got_spp, spp);
                    EXPECT_EQ(TIFFIsTiled(tif) != 0, tiled);
                    TIFFClose(tif);
                    RAS *r = RAS_read(out.c_str());
                    ASSERT_NE(r, nullptr);
                    // Only depth, sample count and height of this layout feed holds_file.
                    TiffLayout s = layout(w, h, bits, spp);
                    EXPECT_TRUE(holds_file(r, s, 0, 0, w - 1, h - 1, bottom_up));
                    RAS_destroy(r);
                }
}

TEST(TiffMagick, ImageMagickReadsWhatWeWrite)
{
    if (!have_convert())
        GTEST_SKIP() << "/usr/bin/convert is not installed";
    ScratchDir dir;
    const int w = 29, h = 11;
    static const struct {
        const char *id;
        int bpp, ncolour, nalpha;
        const char *map;
        int nsamples;
    } cases[] = {
        {"8-grey", 1, 0, 1, "gray", 1}, {"8-rgb", 1, 3, 0, "rgb", 3},
        {"8-rgba", 1, 3, 1, "rgba", 4}, {"16-grey", 2, 0, 1, "gray", 1},
        {"16-rgb", 2, 3, 0, "rgb", 3},  {"16-rgba", 2, 3, 1, "rgba", 4},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.id);
        // The box at 3,4 is not in the file; convert sees only the pixels.
        RAS *r = pattern_raster(c.bpp, 3, 4, w, h, c.ncolour, c.nalpha);
        std::string path = dir.file(std::string(c.id) + ".tif"), raw = dir.file("out.raw");
        ASSERT_EQ(RAS_write_tiff(r, path.c_str()), 0);
        ASSERT_EQ(run(std::string(kConvert) + " '" + path + "' -depth 16 -endian MSB " + c.map +
                      ":'" + raw + "'"),
                  0);
        std::vector<uint8_t> px = read_bytes(raw);
        // convert writes 16-bit big-endian samples: 2 bytes each.
        ASSERT_EQ(px.size(), (size_t)w * h * c.nsamples * 2);
        // 8-bit samples widen by 257 in convert: 1 becomes 257 and 255 becomes 65535.
        unsigned scale = c.bpp == 1 ? 257 : 1;
        for (int t = 0; t < h; t++)
            for (int x = 0; x < w; x++)
                for (int k = 0; k < c.nsamples; k++) {
                    int chan = c.ncolour ? k : 3;
                    // Raw row t = 0 is the top raster row y = h - 1.
                    unsigned want = sample(r, chan, x, h - 1 - t) * scale;
                    ASSERT_EQ(be16(px, (((size_t)t * w + x) * c.nsamples + k) * 2), want)
                        << x << "," << t << " sample " << k;
                }
        RAS_destroy(r);
    }
}

// Our decoder must match convert's decoder exactly, for three chroma samplings, baseline and
// progressive; 45x29 is no multiple of 8 or 16, so edge blocks are partial.
TEST(JpegMagick, WeDecodeAsImageMagickDoes)
{
    if (!have_convert())
        GTEST_SKIP() << "/usr/bin/convert is not installed";
    ScratchDir dir;
    const int w = 45, h = 29;
    for (const char *sampling : {"4:2:0", "4:4:4", "4:2:2"})
        for (bool progressive : {false, true}) {
            std::string id = std::string(sampling) + (progressive ? "-progressive" : "");
            SCOPED_TRACE(id);
            std::string in = dir.file("in.raw"), jpg = dir.file("p.jpg"), dec = dir.file("dec.raw");
            write_bytes(in, raw_picture(w, h, 3, false));
            ASSERT_EQ(run(std::string(kConvert) + " -size 45x29 -depth 8 rgb:'" + in +
                          "' -quality 90 -sampling-factor " + sampling +
                          (progressive ? " -interlace JPEG" : "") + " '" + jpg + "'"),
                      0);
            ASSERT_EQ(run(std::string(kConvert) + " '" + jpg + "' -depth 8 rgb:'" + dec + "'"), 0);
            std::vector<uint8_t> px = read_bytes(dec);
            ASSERT_EQ(px.size(), (size_t)w * h * 3);
            RAS *r = RAS_read(jpg.c_str());
            ASSERT_NE(r, nullptr);
            ASSERT_EQ(r->width, w);
            ASSERT_EQ(r->height, h);
            for (int t = 0; t < h; t++)
                for (int x = 0; x < w; x++)
                    for (int c = 0; c < 3; c++)
                        ASSERT_EQ(sample(r, c, x, h - 1 - t), px[((size_t)t * w + x) * 3 + c])
                            << x << "," << t << " c" << c;
            RAS_destroy(r);
        }
}

TEST(JpegMagick, WrittenThroughWriteAutoAtQuality98)
{
    if (!have_convert())
        GTEST_SKIP() << "/usr/bin/convert is not installed";
    ScratchDir dir;
    std::string path = dir.file("q.jpg");
    RAS *r = smooth_raster(32, 16);
    RAS_write_auto(r, path.c_str());
    RAS_destroy(r);
    // identify's %Q prints the quality it finds in the file; the test expects 98 for a .jpg
    // written by RAS_write_auto.
    FILE *p = popen(("/usr/bin/identify -format %Q '" + path + "'").c_str(), "r");
    ASSERT_NE(p, nullptr);
    char buf[32] = {};
    // At most 31 bytes are read; only the n bytes read are compared.
    size_t n = std::fread(buf, 1, sizeof buf - 1, p);
    pclose(p);
    EXPECT_EQ(std::string(buf, n), "98");
}
