// Cineon files: the header as written, 10-bit packing both ways, the four-channel variant, all
// eight orientations through both readers, damaged headers, the dump, and ImageMagick
// cross-checks.
#include "cineon.h"
#include "raster_test_util.h"

#include <cstdio>
#include <cstring>

namespace
{

// A 16-bit raster whose samples are exact 10-bit values (multiples of 64), distinct per pixel.
RAS *cineon_raster(int left, int bottom, int w, int h, int nalpha)
{
    RAS *r = RAS_new4Ls(left, bottom, left + w - 1, bottom + h - 1, 3, nalpha);
    // Each value is a 10-bit number times 64. Writing keeps the top 10 bits and reading multiplies
    // by 64, so round trips are exact. For example, pixel 0 of channel 0 is 5 * 64 = 320.
    for (int c = 0; c < 6; c++)
        if (r->plane16[c])
            for (int i = 0; i < r->npixels; i++)
                r->plane16[c][i] = (uint16_t)(((i * 37 + c * 301 + 5) % 1024) * 64);
    return r;
}

// A Cineon file made from the header we fill, with orientation, packing and channels set and the
// words given (already packed), written as they stand.
std::vector<uint8_t> cineon_file(uint32_t ppl, uint32_t lines, int orientation, int packing,
                                 int channels, int32_t xoff, int32_t yoff,
                                 const std::vector<uint32_t> &words)
{
    VuvuImage img;
    // Zeroing first leaves every field the layer does not fill as zero.
    std::memset(&img, 0, sizeof img);
    VuvuImage_FillHeader(&img, "made-by-test", ppl, lines, 0);
    img.header[CIN_ORIENTATION] = (uint8_t)orientation;
    img.header[CIN_PACKING] = (uint8_t)packing;
    img.header[CIN_NUM_CHANNELS] = (uint8_t)channels;
    vuvu_put32(&img, CIN_X_OFFSET, (uint32_t)xoff);
    vuvu_put32(&img, CIN_Y_OFFSET, (uint32_t)yoff);
    // The header bytes are followed by each word as four bytes through ras_put32, with no check
    // that their count fits the header.
    std::vector<uint8_t> f(img.header, img.header + CINEON_HEADER_SIZE);
    for (uint32_t w : words) {
        f.resize(f.size() + 4);
        ras_put32(&f[f.size() - 4], w);
    }
    return f;
}

uint32_t pack5(unsigned r, unsigned g, unsigned b)
{
    // Packing 5 puts red in bits 22-31, green in 12-21 and blue in 2-11, leaving the low two bits
    // zero.
    return r << 22 | g << 12 | b << 2;
}

} // namespace

TEST(Cineon, HeaderAsWritten)
{
    ScratchDir dir;
    std::string path = dir.file("h.cin");
    RAS *r = cineon_raster(100, 50, 4, 2, 0);
    // Index 4 of a 4-wide raster is x 0, y 1, the top row, which the file writes first as its
    // first pixel word.
    r->plane16[0][4] = 65535; // top-left pixel: red 1023
    r->plane16[1][4] = 64 * 5;
    r->plane16[2][4] = 63; // below one 10-bit step: 0
    ASSERT_EQ(RAS_write_cineon(r, path.c_str()), 0);
    RAS_destroy(r);
    std::vector<uint8_t> f = read_bytes(path);
    // 2048 header bytes plus one 4-byte word for each of the 4 * 2 pixels.
    ASSERT_EQ(f.size(), 2048u + 4 * 2 * 4);
    // Header words are read big-endian with be32 at their byte offsets.
    static const struct {
        const char *id;
        size_t at;
        uint32_t want;
    } words[] = {
        {"magic", 0, 0x802A5FD7},
        {"image offset", 4, 2048},
        {"generic", 8, 1024},
        {"industry", 12, 1024},
        {"variable", 16, 0},
        {"file size", 20, 2048 + 32},
        {"ch0 pixels", 200, 4},
        {"ch0 lines", 204, 2},
        {"ch2 lines", 260, 2},
        {"ch0 max data", 216, 0x447FC000},     // 1023.0
        {"ch0 max quantity", 220, 0x40000000}, // 2.0
        {"white point x", 420, 0x4EFF0000},
        {"blue y", 448, 0x4EFF0000},
        {"x offset", 712, 100},
        {"y offset", 716, 50},
        {"x pitch", 972, 0x4326AB85},
        {"gamma", 980, 0x3F800000},
        {"film", 1024, 0xFFFFFFFF},
        {"prefix", 1028, 0xFFFFFFFF},
        {"frame position", 1068, 1},
        {"frame rate", 1072, 0x4EFF0000},
        {"first pixel", 2048, (1023u << 22) | (5u << 12)},
    };
    for (const auto &c : words) {
        SCOPED_TRACE(c.id);
        EXPECT_EQ(be32(f, c.at), c.want);
    }
    static const struct {
        const char *id;
        size_t at;
        uint8_t want;
    } bytes[] = {
        {"orientation", 192, 0},  {"channels", 193, 3}, {"unused", 194, 255},
        {"designator g", 225, 2}, {"bits", 198, 10},    {"interleave", 680, 0},
        {"packing", 681, 5},      {"signed", 682, 0},   {"label", 452, 0},
    };
    for (const auto &c : bytes) {
        SCOPED_TRACE(c.id);
        EXPECT_EQ(f[c.at], c.want);
    }
    static const struct {
        size_t at;
        const char *want;
    } texts[] = {{24, "V4.5"},    {844, "Processed image"}, {908, "Ondrel's code"},
                 {940, "unique"}, {1076, "none"},           {1108, "I'm sick of all these fields"}};
    for (const auto &t : texts)
        EXPECT_STREQ((const char *)&f[t.at], t.want);
    // The file's path is stored twice, at bytes 32 and 720.
    EXPECT_EQ(std::string((const char *)&f[32]), path);
    EXPECT_EQ(std::string((const char *)&f[720]), path);
    // Creation date and time in their documented shapes.
    std::string date((const char *)&f[132]), time((const char *)&f[144]);
    EXPECT_EQ(date.size(), 10u);
    EXPECT_EQ(date[4], ':');
    EXPECT_EQ(time.size(), 11u);
    EXPECT_EQ(time.substr(8), "+10");
}

TEST(Cineon, SampleConversion)
{
    ScratchDir dir;
    std::string path = dir.file("s.cin");
    // 8-bit rasters are written s * 4; 16-bit ones by their top 10 bits; 1023 reads as 65472.
    RAS *r8 = RAS_new4L(0, 0, 0, 0, 3, 0);
    r8->plane8[0][0] = 255, r8->plane8[1][0] = 1, r8->plane8[2][0] = 0;
    ASSERT_EQ(RAS_write_cineon(r8, path.c_str()), 0);
    // 255 * 4 = 1020 and 1 * 4 = 4, packed with pack5.
    EXPECT_EQ(be32(read_bytes(path), 2048), pack5(1020, 4, 0));
    RAS_destroy(r8);
    // One pixel: orientation 1, packing 5, 3 channels. It reads back as 1023 * 64 = 65472, 512 *
    // 64 and 1 * 64.
    write_bytes(path, cineon_file(1, 1, 1, 5, 3, 0, 0, {pack5(1023, 512, 1)}));
    RAS *r = RAS_read_cineon(path.c_str());
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->bpp, 2);
    EXPECT_EQ(r->plane16[0][0], 65472);
    EXPECT_EQ(r->plane16[1][0], 512 * 64);
    EXPECT_EQ(r->plane16[2][0], 64);
    RAS_destroy(r);
    // Packing 6: right-justified, bits 20-29, 10-19, 0-9; the top two bits are ignored.
    write_bytes(path,
                cineon_file(1, 1, 1, 6, 3, 0, 0, {0xC0000000u | 1023u << 20 | 2u << 10 | 700u}));
    r = RAS_read_cineon(path.c_str());
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->plane16[0][0], 1023 * 64);
    EXPECT_EQ(r->plane16[1][0], 2 * 64);
    EXPECT_EQ(r->plane16[2][0], 700 * 64);
    RAS_destroy(r);
}

TEST(Cineon, RoundTripAtOffset)
{
    ScratchDir dir;
    static const struct {
        const char *id;
        int left, bottom, w, h, nalpha;
    } cases[] = {
        {"colour", 100, 50, 7, 5, 0},
        {"negative-offset", -20, -3, 3, 4, 0},
        {"alpha-4px", 0, 0, 4, 1, 1}, // two 16-byte groups, the second holding one pixel
        {"alpha-odd", 5, 6, 5, 3, 1},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.id);
        std::string path = dir.file(std::string(c.id) + ".cin");
        RAS *r = cineon_raster(c.left, c.bottom, c.w, c.h, c.nalpha);
        Messages m;
        ASSERT_EQ(RAS_write_cineon(r, path.c_str()), 0);
        // With alpha, each group of 3 pixels takes 12 samples in four 10-bit-triple words, so 16
        // bytes. Worked: alpha-odd has 15 pixels, which is 5 groups and 80 bytes; alpha-4px has (4
        // + 2) / 3 = 2 groups. Byte 193 then holds 4 channels.
        if (c.nalpha) {
            EXPECT_EQ(m.text(), "Creating non-standard cineon-with-alpha image\n");
            size_t groups = ((size_t)c.w * c.h + 2) / 3;
            EXPECT_EQ(read_bytes(path).size(), 2048 + 16 * groups);
            EXPECT_EQ(read_bytes(path)[193], 4);
        }
        // RAS_read must restore the window position too, including negative offsets, since
        // same_raster compares left and bottom.
        RAS *back = RAS_read(path.c_str());
        ASSERT_NE(back, nullptr);
        EXPECT_TRUE(same_raster(r, back));
        RAS_destroy(back);
        RAS_destroy(r);
    }
}

TEST(Cineon, AlphaOnlyRasterIsWrittenAsGrey)
{
    ScratchDir dir;
    std::string path = dir.file("grey.cin");
    // Two pixels with no colour planes, only alpha.
    RAS *r = RAS_new4Ls(0, 0, 1, 0, 0, 1);
    r->plane16[3][0] = 64 * 100, r->plane16[3][1] = 64 * 900;
    ASSERT_EQ(RAS_write_cineon(r, path.c_str()), 0);
    RAS *back = RAS_read_cineon(path.c_str());
    ASSERT_NE(back, nullptr);
    // Every colour channel of the read-back holds the alpha values, and the file carries no alpha
    // of its own.
    for (int c = 0; c < 3; c++) {
        EXPECT_EQ(back->plane16[c][0], 64 * 100);
        EXPECT_EQ(back->plane16[c][1], 64 * 900);
    }
    EXPECT_EQ(back->plane16[3], nullptr);
    RAS_destroy(back);
    RAS_destroy(r);
}

// Every orientation: file line i, word j holds a value unique to (i, j); where it lands in the
// whole raster is derived here from what each orientation means, and the sub-rectangle reader
// must agree with the whole raster on every box.
TEST(Cineon, Orientations)
{
    ScratchDir dir;
    // Three pixels per line and two lines. Orientations 4..7 swap axes, giving a 2 by 3 raster.
    const uint32_t P = 3, L = 2; // pixels per line, lines
    const int xoff = 10, yoff = 20;
    std::vector<uint32_t> words;
    for (uint32_t i = 0; i < L; i++)
        for (uint32_t j = 0; j < P; j++)
            words.push_back(pack5(i * 16 + j, 1, 2));
    for (int o = 0; o < 8; o++) {
        SCOPED_TRACE("orientation " + std::to_string(o));
        std::string path = dir.file("o" + std::to_string(o) + ".cin");
        write_bytes(path, cineon_file(P, L, o, 5, 3, xoff, yoff, words));
        RAS *r = RAS_read_cineon(path.c_str());
        ASSERT_NE(r, nullptr);
        bool swap = o >= 4;
        int W = swap ? L : P, H = swap ? P : L;
        ASSERT_EQ(r->width, W);
        ASSERT_EQ(r->height, H);
        // Every orientation places the raster at the header offsets, whichever way its lines run.
        EXPECT_EQ(r->window.left, xoff);
        EXPECT_EQ(r->window.bottom, yoff);
        EXPECT_EQ(r->window.right, xoff + W - 1);
        EXPECT_EQ(r->window.top, yoff + H - 1);
        EXPECT_EQ(r->active_window.left, xoff);
        EXPECT_EQ(r->active_window.top, yoff + H - 1);
        for (uint32_t i = 0; i < L; i++)
            for (uint32_t j = 0; j < P; j++) {
                // Line i and word j: along x or y, forwards or backwards.
                int along = swap ? (int)i : (int)j, across = swap ? (int)j : (int)i;
                int line_len = swap ? L : P, nlines = swap ? P : L;
                bool x_reversed = o == 2 || o == 3 || o == 5 || o == 7;
                bool y_from_top = o == 0 || o == 2 || o == 4 || o == 5;
                int x = x_reversed ? line_len - 1 - along : along;
                int y = y_from_top ? nlines - 1 - across : across;
                // The file holds red as a 10-bit value, which the reader widens by 64.
                EXPECT_EQ(sample(r, 0, x, y), (i * 16 + j) * 64) << "line " << i << " word " << j;
            }
        // Every box inside the image is tried (18 for a 3 by 2 or 2 by 3 image), and the sub
        // reader must equal the same box copied from the whole read.
        for (int x0 = xoff; x0 < xoff + W; x0++)
            for (int y0 = yoff; y0 < yoff + H; y0++)
                for (int x1 = x0; x1 < xoff + W; x1++)
                    for (int y1 = y0; y1 < yoff + H; y1++) {
                        RAS *part = RAS_read_cineon_sub(path.c_str(), x0, y0, x1, y1);
                        ASSERT_NE(part, nullptr);
                        RAS *want = RAS_new4Ls(x0, y0, x1, y1, 3, 0);
                        RAS_subimg(want, r, x0, y0, x1, y1);
                        ASSERT_TRUE(same_raster(want, part))
                            << "box " << x0 << "," << y0 << " " << x1 << "," << y1;
                        RAS_destroy(want);
                        RAS_destroy(part);
                    }
        RAS_destroy(r);
    }
}

TEST(Cineon, SubRectangle)
{
    ScratchDir dir;
    std::string path = dir.file("sub.cin");
    RAS *r = cineon_raster(100, 50, 9, 6, 0);
    ASSERT_EQ(RAS_write_cineon(r, path.c_str()), 0);
    // Clipped to the image; RAS_read_sub reaches the reader by content.
    RAS *part = RAS_read_sub(path.c_str(), 90, 53, 104, 80);
    ASSERT_NE(part, nullptr);
    RAS *want = RAS_new4Ls(100, 53, 104, 55, 3, 0);
    RAS_subimg(want, r, 100, 53, 104, 55);
    EXPECT_TRUE(same_raster(want, part));
    RAS_destroy(want);
    RAS_destroy(part);
    // A box that misses the image: one 8-bit pixel at the origin.
    part = RAS_read_cineon_sub(path.c_str(), 0, 0, 10, 10);
    ASSERT_NE(part, nullptr);
    EXPECT_EQ(part->bpp, 1);
    EXPECT_EQ(part->npixels, 1);
    EXPECT_EQ(part->window.left, 0);
    EXPECT_EQ(part->window.top, 0);
    RAS_destroy(part);
    RAS_destroy(r);
    // A four-channel file has no sub-rectangle reader.
    r = cineon_raster(0, 0, 4, 4, 1);
    {
        // The inner scope takes the non-standard-alpha message, so the outer Messages sees only
        // the refusal.
        Messages m;
        ASSERT_EQ(RAS_write_cineon(r, path.c_str()), 0);
    }
    Messages m;
    EXPECT_EQ(RAS_read_cineon_sub(path.c_str(), 0, 0, 1, 1), nullptr);
    EXPECT_EQ(m.text(), "ERROR: cannot read subviewport of cineon file with alpha\n");
    RAS_destroy(r);
}

// Damaged files: each gives the layer's line, then the reader's, and none.
TEST(Cineon, DamagedFiles)
{
    ScratchDir dir;
    std::string path = dir.file("bad.cin");
    std::vector<uint32_t> six(6, pack5(1, 2, 3));
    // A valid 3 by 2 file, orientation 0, packing 5. Each case copies it and changes one word or
    // byte.
    std::vector<uint8_t> good = cineon_file(3, 2, 0, 5, 3, 0, 0, six);
    auto with = [&](size_t at, uint32_t v) {
        std::vector<uint8_t> f = good;
        put_be32(f, at, v);
        return f;
    };
    auto byte = [&](size_t at, uint8_t v) {
        std::vector<uint8_t> f = good;
        f[at] = v;
        return f;
    };
    std::vector<uint8_t> truncated(good.begin(), good.end() - 1);
    // The first 100 bytes only: too short to hold a header, so the layer reports the format, not
    // the size.
    std::vector<uint8_t> short_header(good.begin(), good.begin() + 100);
    // (6 + 2) / 3 = 2 groups of 4 words gives 8 words, but the file holds 6.
    std::vector<uint8_t> alpha_short = byte(193, 4); // 6 pixels with alpha need 8 words
    const std::string p = path;
    static const char *const open_fail = "ERROR: cannot open cineon file ";
    // In order after the packing cases: magic changed by one, 30000 pixels per line in channel 0,
    // the image offset pushed near 2^32, and zero lines.
    const struct {
        const char *id;
        std::vector<uint8_t> bytes;
        std::string layer;
    } cases[] = {
        {"packing-0", byte(681, 0), "Don't understand packing value of 0.\n"},
        {"packing-7", byte(681, 7), "Don't understand packing value of 7.\n"},
        {"magic", with(0, 0x802A5FD8), "Input file " + p + " not Vuvu image format.\n"},
        {"short-header", short_header, "Input file " + p + " not Vuvu image format.\n"},
        {"truncated", truncated, "Input file " + p + " is shorter than its header says.\n"},
        {"alpha-short", alpha_short, "Input file " + p + " is shorter than its header says.\n"},
        {"huge", with(200, 30000), "Input file " + p + " is shorter than its header says.\n"},
        {"offset", with(4, 0xFFFFFFF0), "Input file " + p + " is shorter than its header says.\n"},
        {"no-lines", with(204, 0), "Bad image size 3x0 in file " + p + ".\n"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.id);
        write_bytes(path, c.bytes);
        // Both readers must refuse with the same two lines: the layer's message, then the open
        // failure.
        for (bool sub : {false, true}) {
            Messages m;
            RAS *r =
                sub ? RAS_read_cineon_sub(path.c_str(), 0, 0, 5, 5) : RAS_read_cineon(path.c_str());
            EXPECT_EQ(r, nullptr);
            EXPECT_EQ(m.text(), c.layer + open_fail + p + "\n");
            RAS_destroy(r);
        }
    }
    {
        // An orientation outside 0..7.
        write_bytes(path, byte(192, 8));
        Messages m;
        EXPECT_EQ(RAS_read_cineon(path.c_str()), nullptr);
        EXPECT_EQ(m.text(), "ERROR: cineon orientation 8 is unknown in " + p + "\n");
    }
    {
        // A placement the raster's 16-bit box cannot hold.
        write_bytes(path, with(712, 32767));
        Messages m;
        EXPECT_EQ(RAS_read_cineon(path.c_str()), nullptr);
        EXPECT_NE(m.text().find("too large"), std::string::npos) << m.text();
    }
    Messages m;
    // A missing file gives the layer's open message before the reader's line.
    EXPECT_EQ(RAS_read_cineon(dir.file("absent.cin").c_str()), nullptr);
    EXPECT_EQ(m.text(), "Can't open input file " + dir.file("absent.cin") + ".\n" + open_fail +
                            dir.file("absent.cin") + "\n");
}

TEST(Cineon, WriteRefusals)
{
    RAS *r = cineon_raster(0, 0, 2, 2, 0);
    Messages m;
    // The directory does not exist, so creating the file fails and a nonzero value is returned.
    EXPECT_NE(RAS_write_cineon(r, "/nonexistent-dir/x.cin"), 0);
    EXPECT_EQ(m.text(),
              "RAS_write_cineon ERROR: cannot create raster file /nonexistent-dir/x.cin\n");
    RAS_destroy(r);
}

TEST(Cineon, Dump)
{
    VuvuImage img;
    std::memset(&img, 0, sizeof img);
    VuvuImage_FillHeader(&img, "frame.cin", 20, 10, 0);
    // A fixed date and time keep the dump's text stable.
    std::strcpy((char *)img.header + CIN_CREATE_DATE, "2026:01:02");
    std::strcpy((char *)img.header + CIN_CREATE_TIME, "03:04:05+10");
    // 512 is not the 1024 the writer stores, so the dump calls it strange. The file size 2848 is
    // 2048 + 20 * 10 * 4.
    vuvu_put32(&img, CIN_INDUSTRY_LEN, 512);
    // Offset CIN_CHANNEL0 + CIN_CHANNEL_SIZE is channel 1, whose bits byte of 255 prints as UNDEF.
    img.header[CIN_CHANNEL0 + CIN_CHANNEL_SIZE + CIN_CH_BITS] = 255;
    vuvu_put32(&img, CIN_CHANNEL_PAD, 0xFFFFFFFF);
    testing::internal::CaptureStdout();
    VuvuImage_Dump(&img);
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "File size: 2848\n"
              "Strange specific size: 512\n"
              "Variable data size: 0\n"
              "Image offset: 2048\n"
              "Version V4.5, name \"frame.cin\", created 2026:01:02, 03:04:05+10.\n"
              "Orientation 0, 3 channels.\n"
              "Channel 0: 20 pixels x 10 lines x 10 bits.\n"
              "Channel 1: 20 pixels x 10 lines x UNDEF bits.\n"
              "Channel 2: 20 pixels x 10 lines x 10 bits.\n"
              "Pixel interleaved 32 bit packed left one pixel per cell\n"
              "0 bytes line pad, UNDEF bytes channel pad\n");
    // These three bytes select the other wordings of the interleave and packing line; only that
    // line is checked.
    img.header[CIN_INTERLEAVE] = 7;
    img.header[CIN_PACKING] = 0x86;
    img.header[CIN_NUM_CHANNELS] = 1;
    testing::internal::CaptureStdout();
    VuvuImage_Dump(&img);
    std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("Strange interleave 32 bit packed right multi pixels per cell\n"),
              std::string::npos)
        << out;
    // With a zero magic word, the dump prints one line and nothing else.
    vuvu_put32(&img, CIN_MAGIC, 0);
    testing::internal::CaptureStdout();
    VuvuImage_Dump(&img);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "Not a Vuvu file.\n");
}

// The layer's other operations: a file with a variable section, cloned, keeps the section and the
// image data offset; lines written through the clone read back.
TEST(Cineon, VariableSectionAndClone)
{
    ScratchDir dir;
    std::string a = dir.file("a.cin"), b = dir.file("b.cin");
    VuvuImage out;
    // Image data at 2048 + 16 leaves a 16-byte variable section between the header and the pixels.
    // The layer's calls return 1 on success.
    ASSERT_EQ(VuvuImage_CreateOffs(&out, a.c_str(), 2, 1, 2048 + 16), 1);
    out.line[0] = pack5(1, 2, 3);
    out.line[1] = pack5(4, 5, 6);
    ASSERT_EQ(VuvuImage_WriteLine(&out), 1);
    VuvuImage_Close(&out);
    // Fill the variable section with known bytes.
    std::vector<uint8_t> f = read_bytes(a);
    ASSERT_EQ(f.size(), 2048u + 16 + 8);
    // Bytes 1..16 fill the section so the read and the clone can be checked.
    for (int i = 0; i < 16; i++)
        f[2048 + i] = (uint8_t)(i + 1);
    write_bytes(a, f);

    VuvuImage in;
    ASSERT_EQ(VuvuImage_Open(&in, a.c_str()), 1);
    std::vector<uint8_t> var(16);
    testing::internal::CaptureStdout();
    // The section read prints its seek and size on standard output.
    ASSERT_EQ(VuvuImage_ReadVariableFormatData(&in, var.data(), var.size()), 1);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "+++Seeking to 2048\n+++Reading 16 bytes\n");
    EXPECT_EQ(var[15], 16);
    {
        Messages m;
        // An 8-byte buffer cannot hold the 16-byte section, so the call fails with a message.
        EXPECT_EQ(VuvuImage_ReadVariableFormatData(&in, var.data(), 8), 0); // too small a buffer
        EXPECT_FALSE(m.text().empty());
    }
    ASSERT_EQ(VuvuImage_ReadLine(&in), 1); // still positioned at the image data
    EXPECT_EQ(in.line[1], pack5(4, 5, 6));
    VuvuImage clone;
    // The clone takes the source header under the new name; its line length follows the source's 2
    // pixels.
    ASSERT_EQ(VuvuImage_Clone(&clone, b.c_str(), &in), 1);
    ASSERT_EQ(clone.line_len, 2u);
    std::memcpy(clone.line, in.line, 2 * sizeof *clone.line);
    ASSERT_EQ(VuvuImage_WriteLine(&clone), 1);
    VuvuImage_Close(&clone);
    VuvuImage_Close(&in);
    std::vector<uint8_t> g = read_bytes(b);
    ASSERT_EQ(g.size(), f.size());
    // From byte 2048 on, the clone holds the same variable section and pixel words as the source,
    // while its name field carries the new path.
    EXPECT_TRUE(std::equal(f.begin() + 2048, f.end(), g.begin() + 2048));
    EXPECT_EQ(std::string((const char *)&g[32]), b);
    RAS *r = RAS_read_cineon(b.c_str());
    ASSERT_NE(r, nullptr);
    // Pixel 1 was packed with blue 6, which reads back as 6 * 64.
    EXPECT_EQ(r->plane16[2][1], 6 * 64);
    RAS_destroy(r);
}

TEST(CineonMagick, ImageMagickReadsWhatWeWrite)
{
    if (!have_convert())
        GTEST_SKIP() << "/usr/bin/convert is not installed";
    ScratchDir dir;
    const int w = 13, h = 5;
    RAS *r = cineon_raster(7, 9, w, h, 0);
    std::string path = dir.file("ours.cin"), raw = dir.file("ours.raw");
    ASSERT_EQ(RAS_write_cineon(r, path.c_str()), 0);
    // Log data as it stands: no conversion to linear light.
    ASSERT_EQ(run(std::string(kConvert) + " '" + path +
                  "' -set colorspace sRGB -depth 16 -endian " + "MSB rgb:'" + raw + "'"),
              0);
    std::vector<uint8_t> px = read_bytes(raw);
    ASSERT_EQ(px.size(), (size_t)w * h * 6);
    for (int t = 0; t < h; t++)
        for (int x = 0; x < w; x++)
            for (int c = 0; c < 3; c++) {
                // Our 10-bit value is the plane sample divided by 64, exact since cineon_raster
                // uses multiples of 64.
                unsigned v10 = sample(r, c, x, h - 1 - t) / 64;
                unsigned got = be16(px, ((size_t)t * w + x) * 6 + 2 * c);
                // ImageMagick scales 10 bits to 16 by 65535 / 1023.
                ASSERT_EQ((got * 1023 + 32767) / 65535, v10) << x << "," << t << " c" << c;
            }
    RAS_destroy(r);
}

TEST(CineonMagick, WeReadWhatImageMagickWrites)
{
    if (!have_convert())
        GTEST_SKIP() << "/usr/bin/convert is not installed";
    ScratchDir dir;
    const int w = 11, h = 6;
    std::vector<uint8_t> raw;
    for (int t = 0; t < h; t++)
        for (int x = 0; x < w; x++)
            for (int c = 0; c < 3; c++) {
                // Values spread over the full 16-bit range so that the 10-bit file holds more than
                // the two extremes.
                unsigned v = (unsigned)(t * 9601 + x * 2371 + c * 13511) % 65536;
                raw.push_back((uint8_t)(v >> 8));
                raw.push_back((uint8_t)v);
            }
    std::string in = dir.file("in.raw"), out = dir.file("theirs.cin"), dec = dir.file("dec.raw");
    write_bytes(in, raw);
    // ImageMagick writes 10-bit Cineon data from the raw input, tagged as log data.
    ASSERT_EQ(run(std::string(kConvert) + " -size 11x6 -depth 16 -endian MSB rgb:'" + in +
                  "' -set colorspace Log -depth 10 '" + out + "'"),
              0);
    // ImageMagick's own decode of its file: 10-bit values widened by 65535 / 1023.
    ASSERT_EQ(run(std::string(kConvert) + " '" + out +
                  "' -set colorspace sRGB -depth 16 -endian MSB rgb:'" + dec + "'"),
              0);
    std::vector<uint8_t> px = read_bytes(dec);
    ASSERT_EQ(px.size(), (size_t)w * h * 6);
    RAS *r = RAS_read(out.c_str());
    ASSERT_NE(r, nullptr);
    ASSERT_EQ(r->width, w);
    ASSERT_EQ(r->height, h);
    // The test expects ImageMagick's file to place the image at x 0.
    EXPECT_EQ(r->window.left, 0);
    bool varied = false;
    for (int t = 0; t < h; t++)
        for (int x = 0; x < w; x++)
            for (int c = 0; c < 3; c++) {
                unsigned theirs = be16(px, ((size_t)t * w + x) * 6 + 2 * c);
                // Their 16-bit decode is rounded back to 10 bits, the reverse of their widening.
                // For example, 65535 gives 1023.
                unsigned v10 = (theirs * 1023 + 32767) / 65535;
                // This guards against the data being clipped to 0 and 1023, which would make the
                // comparison trivial.
                varied |= v10 != 0 && v10 != 1023;
                // Our reader must give the same 10-bit value widened by 64, with rows flipped to
                // count from the bottom.
                ASSERT_EQ(sample(r, c, x, h - 1 - t), v10 * 64) << x << "," << t << " c" << c;
            }
    EXPECT_TRUE(varied);
    RAS_destroy(r);
}
