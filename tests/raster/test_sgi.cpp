// SGI image files: writers, both readers, the position word, run-length packets and damaged files.
#include "raster_test_util.h"
#include "sgi_image.h"

#include <algorithm>
#include <cstring>
#include <sys/stat.h>

namespace
{

// Selects which writer write_kind calls; in SCOPED_TRACE messages RLE prints as 0 and VERBATIM as
// 1.
enum Kind { RLE, VERBATIM };

// Returns the writer's status, which every caller expects to be 0 on success; the run-length
// writer also sets the storage byte at offset 2 to 1, as the round-trip checks.
int write_kind(Kind k, const RAS *r, const std::string &path)
{
    return k == RLE ? RAS_write_runcoded(r, path.c_str()) : RAS_write(r, path.c_str());
}

// One channel arrangement: the colour and matte plane counts passed to pattern_raster, and the
// zsize the header must then carry, which is their sum.
struct Layout {
    const char *id;
    int ncolour, nalpha;
    unsigned zsize;
};

// Covers a matte-only file (zsize 1), colour alone, colour with one matte, and colour with three
// mattes (zsize 6).
const Layout layouts[] = {
    {"matte", 0, 1, 1},
    {"rgb", 3, 0, 3},
    {"rgba", 3, 1, 4},
    {"rgb+3", 3, 3, 6},
};

} // namespace

TEST(SgiRoundTrip, EveryKindReadsBackExactly)
{
    ScratchDir dir;
    for (Kind kind : {RLE, VERBATIM})
        for (int bpp : {1, 2})
            for (const Layout &l : layouts) {
                // Names both the trace and the file, for example "rle16-rgba".
                std::string id = std::string(kind == RLE ? "rle" : "verbatim") +
                                 (bpp == 1 ? "8-" : "16-") + l.id;
                SCOPED_TRACE(id);
                // The origin (3, -2) puts the bottom edge below zero, and 301 columns is more than
                // one 127-sample packet can hold.
                RAS *r = pattern_raster(bpp, 3, -2, 301, 7, l.ncolour, l.nalpha);
                std::string path = dir.file(id + ".rgb");
                ASSERT_EQ(write_kind(kind, r, path), 0);
                std::vector<uint8_t> f = read_bytes(path);
                // The header is 512 bytes, so a shorter file could not hold the fields checked
                // below.
                ASSERT_GE(f.size(), 512u);
                // 474 is the SGI magic number, stored big-endian at offset 0; offset 2 holds the
                // storage byte and offset 3 the bytes per sample.
                EXPECT_EQ(be16(f, 0), 474);
                EXPECT_EQ(f[2], kind == RLE ? 1 : 0);
                EXPECT_EQ(f[3], bpp);
                // The dimension field is 2 for a single-plane image and 3 when zsize is above 1.
                EXPECT_EQ(be16(f, 4), l.zsize > 1 ? 3 : 2);
                EXPECT_EQ(be16(f, 6), 301);
                EXPECT_EQ(be16(f, 8), 7);
                EXPECT_EQ(be16(f, 10), l.zsize);
                EXPECT_STREQ((const char *)&f[24], "no name");
                if (kind == VERBATIM) {
                    // A verbatim file is the header followed by every sample with no tables: for
                    // 8-bit rgba, 512 + 301*7*4*1 = 8940 bytes.
                    EXPECT_EQ(f.size(), 512u + 301u * 7 * l.zsize * bpp);
                }
                RAS *back = RAS_read(path.c_str());
                ASSERT_NE(back, nullptr);
                EXPECT_TRUE(same_raster(r, back));
                EXPECT_EQ(back->num_chan, l.ncolour);
                EXPECT_EQ(back->num_matte, l.nalpha);
                // Compares the first 8 bytes of both windows, so the reader must set the active
                // window equal to the image window.
                EXPECT_EQ(0, std::memcmp(&back->window, &back->active_window, 8));
                // The raster read back is named by the path it came from, not by the "no name" in
                // the header.
                EXPECT_STREQ(back->name, path.c_str());
                RAS_destroy(back);
                RAS_destroy(r);
            }
}

TEST(SgiHeader, PixelRangeWrittenByEachWriter)
{
    ScratchDir dir;
    static const struct {
        const char *id;
        Kind kind;
        int bpp;
        // The 32-bit pixel minimum and maximum expected at header offsets 12 and 16.
        uint32_t min, max;
    } cases[] = {
        {"rle8", RLE, 1, 0, 255},
        {"verbatim8", VERBATIM, 1, 0, 255},
        {"verbatim16", VERBATIM, 2, 0, 255}, // the documented maximum, whatever the samples
        {"rle16", RLE, 2, 0x0102, 50000},    // kept by putrow from the samples
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.id);
        // A 4 x 2 raster with only the matte plane, plane index 3, giving 8 samples.
        RAS *r = c.bpp == 1 ? RAS_new4L(0, 0, 3, 1, 0, 1) : RAS_new4Ls(0, 0, 3, 1, 0, 1);
        if (c.bpp == 2) {
            // All 8 samples start at 1000 and two are then set to the extremes, so the run-length
            // writer should record 0x0102 (258) as the minimum and 50000 as the maximum.
            std::fill_n(r->plane16[3], 8, (uint16_t)1000);
            r->plane16[3][5] = 50000;
            r->plane16[3][6] = 0x0102;
        }
        std::string path = dir.file(std::string(c.id) + ".sgi");
        ASSERT_EQ(write_kind(c.kind, r, path), 0);
        std::vector<uint8_t> f = read_bytes(path);
        EXPECT_EQ(be32(f, 12), c.min);
        EXPECT_EQ(be32(f, 16), c.max);
        // Sample 6 of the first row sits at 512 + 6*2 = 524, and big-endian order puts its high
        // byte 0x01 first.
        if (c.kind == VERBATIM && c.bpp == 2) { // samples big-endian
            EXPECT_EQ(f[512 + 12], 0x01);
            EXPECT_EQ(f[512 + 13], 0x02);
        }
        RAS_destroy(r);
    }
}

TEST(SgiPosition, WordRoundTripsAtNegativeOrigins)
{
    ScratchDir dir;
    static const struct {
        int left, bottom;
        // The expected word is 0x80004000 plus the left edge modulo 16384 in the upper half and
        // the bottom edge modulo 16384 in the lower half: left -10 gives 16374 and bottom -1 gives
        // 16383.
        uint32_t word;
    } cases[] = {
        {-10, 5, 0x80004000u + 16374u * 65536u + 5u},
        {0, 0, 0x80004000u},
        {-8191, 8192, 0x80004000u + 8193u * 65536u + 8192u},
        {4000, -1, 0x80004000u + 4000u * 65536u + 16383u},
    };
    for (const auto &c : cases)
        for (Kind kind : {RLE, VERBATIM})
            for (int bpp : {1, 2}) {
                SCOPED_TRACE(testing::Message()
                             << c.left << "," << c.bottom << " kind " << kind << " bpp " << bpp);
                // A 9 x 6 image with three colours and one matte, placed at the case's origin.
                RAS *r = pattern_raster(bpp, c.left, c.bottom, 9, 6, 3, 1);
                // Every pass reuses one path, and each write replaces the file before it is read.
                std::string path = dir.file("pos.rgb");
                ASSERT_EQ(write_kind(kind, r, path), 0);
                EXPECT_EQ(be32(read_bytes(path), 20), c.word);
                RAS *whole = RAS_read(path.c_str());
                ASSERT_NE(whole, nullptr);
                EXPECT_TRUE(same_raster(r, whole));
                // The sub-rectangle reader places the box at the same coordinates.
                RAS *part = RAS_read_sgi_sub(path.c_str(), c.left + 2, c.bottom + 1, c.left + 5,
                                             c.bottom + 3);
                ASSERT_NE(part, nullptr);
                EXPECT_EQ(part->window.left, c.left + 2);
                EXPECT_EQ(part->window.bottom, c.bottom + 1);
                // Box corners are inclusive: left+2 to left+5 is 4 columns and bottom+1 to
                // bottom+3 is 3 rows.
                EXPECT_EQ(part->width, 4);
                EXPECT_EQ(part->height, 3);
                // sample indexes relative to each raster's own window, so (0, 0) of the part must
                // match (2, 1) of the full raster.
                for (int ch : {0, 1, 2, 3})
                    for (int y = 0; y < 3; y++)
                        for (int x = 0; x < 4; x++)
                            ASSERT_EQ(sample(part, ch, x, y), sample(r, ch, x + 2, y + 1));
                RAS_destroy(part);
                RAS_destroy(whole);
                RAS_destroy(r);
            }
}

TEST(SgiPosition, WordWithoutMarkerMeansOrigin)
{
    ScratchDir dir;
    RAS *r = pattern_raster(1, 50, 60, 4, 3, 3, 0);
    std::string path = dir.file("foreign.rgb");
    ASSERT_EQ(RAS_write_runcoded(r, path.c_str()), 0);
    // None of these words has the form the writer produces. 0xC000C000 has both marker bits but
    // also the bits next to them. Each must read as origin (0, 0) with the 4 x 3 size kept.
    for (uint32_t word : {0u, 0x12345678u, 0x80000000u, 0xC000C000u}) {
        SCOPED_TRACE(word);
        std::vector<uint8_t> f = read_bytes(path);
        // The whole 32-bit word at offset 20 is overwritten, so each pass replaces the previous
        // pass's patch.
        put_be32(f, 20, word);
        write_bytes(path, f);
        RAS *back = RAS_read(path.c_str());
        ASSERT_NE(back, nullptr);
        EXPECT_EQ(back->window.left, 0);
        EXPECT_EQ(back->window.bottom, 0);
        // A 4 x 3 image at the origin spans 0..3 by 0..2, inclusive.
        EXPECT_EQ(back->window.right, 3);
        EXPECT_EQ(back->window.top, 2);
        RAS_destroy(back);
    }
    RAS_destroy(r);
}

TEST(SgiRunLength, PacketsOfTheDocumentedRows)
{
    auto repeat = [](int n, uint8_t v) { return std::vector<uint8_t>((size_t)n, v); };
    auto cat = [](std::vector<uint8_t> a, const std::vector<uint8_t> &b) {
        a.insert(a.end(), b.begin(), b.end());
        return a;
    };
    std::vector<uint8_t> ramp130(130);
    for (int i = 0; i < 130; i++)
        ramp130[i] = (uint8_t)i;
    // A literal header 0xFF (0x80 | 127) followed by samples 0..126: the first packet of the
    // 130-sample ramp.
    std::vector<uint8_t> lit127 = {0xFF};
    lit127.insert(lit127.end(), ramp130.begin(), ramp130.begin() + 127);
    static const std::vector<uint8_t> empty;
    // A byte 0x80|n is followed by n literal samples, a byte n below 128 by one sample to repeat n
    // times, and 0 ends the row. For 300 equal samples that is 127 + 127 + 46. For 129 equal
    // samples the 2 left over stay literal, because a run needs 3.
    const struct {
        const char *id;
        std::vector<uint8_t> row, packets;
    } cases[] = {
        {"mixed", {5, 5, 9, 9, 9, 2}, {0x82, 5, 5, 3, 9, 0x81, 2, 0}},
        {"300 equal", repeat(300, 7), {127, 7, 127, 7, 46, 7, 0}},
        {"129 equal", repeat(129, 4), {127, 4, 0x82, 4, 4, 0}},
        {"pairs stay literal", {1, 1, 2, 2, 3}, {0x85, 1, 1, 2, 2, 3, 0}},
        {"130 distinct", ramp130, cat(cat(lit127, {0x83, 127, 128, 129}), {0})},
        {"run at the end", {8, 6, 6, 6}, {0x81, 8, 3, 6, 0}},
        {"empty", empty, {0}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.id);
        // Sized far above any packet stream a row can need; the encoder's return value trims it to
        // the bytes it wrote.
        std::vector<uint8_t> out(c.row.size() * 4 + 2);
        size_t n = sgi_encode_row8(c.row.data(), (int)c.row.size(), out.data());
        out.resize(n);
        EXPECT_EQ(out, c.packets);
        std::vector<uint8_t> back(c.row.size());
        // The decoder returns the number of samples it produced, which must equal the row length,
        // 0 for the empty row.
        EXPECT_EQ(sgi_decode_row8(out.data(), out.size(), back.data(), (int)back.size()),
                  (long)back.size());
        EXPECT_EQ(back, c.row);
    }
}

// The packets by their definition, one sample at a time: a literal stretch ends where a run of
// 3 or more equal samples starts or at 127 samples; a run packet holds at most 127.
static std::vector<uint8_t> plain_packets(const std::vector<uint8_t> &row)
{
    std::vector<uint8_t> out;
    const size_t n = row.size();
    // Length of the run of samples equal to row[q] starting at q, capped at 127 and at the row's
    // end; it is always at least 1.
    auto run_at = [&](size_t q) {
        size_t r = 1;
        while (r < 127 && q + r < n && row[q + r] == row[q])
            r++;
        return r;
    };
    size_t p = 0;
    while (p < n) {
        size_t q = p;
        // Moves q over samples that do not start a run of 3 or more, stopping once the literal
        // stretch holds 127 samples.
        while (q < n && q - p < 127 && run_at(q) < 3)
            q++;
        if (q > p) {
            out.push_back((uint8_t)(0x80 | (q - p)));
            out.insert(out.end(), row.begin() + (long)p, row.begin() + (long)q);
        }
        // A run is emitted only when the literal stretch stopped because one starts there. When it
        // stopped at 127 samples, the next pass resumes at q. For the 130-sample ramp, pass one
        // emits 127 literals and pass two the last 3.
        if (q < n && q - p < 127) {
            const size_t r = run_at(q);
            out.push_back((uint8_t)r);
            out.push_back(row[q]);
            p = q + r;
        } else {
            p = q;
        }
    }
    // The closing 0 ends every row, so an empty row is the single byte 0.
    out.push_back(0);
    return out;
}

TEST(SgiRunLength, PacketsEqualTheirDefinitionOnMatteRows)
{
    // Rows as mattes make them: the dithered full value (254 and 255 in turn), runs of 0 and
    // 255 of every length around the scan's steps of 16, at every place up to the row's end.
    uint32_t seed = 12345;
    // A linear congruential generator with a fixed seed, so every run builds the same rows; the
    // low 8 bits are dropped before the modulo.
    auto rnd = [&](uint32_t m) {
        seed = seed * 1664525u + 1013904223u;
        return (seed >> 8) % m;
    };
    const int lengths[] = {0, 1, 2, 3, 15, 16, 17, 18, 19, 33, 126, 127, 128, 129, 254, 300, 2048};
    for (int len : lengths) {
        for (int trial = 0; trial < 40; trial++) {
            std::vector<uint8_t> row((size_t)len);
            // The dithered full value alternates 254 and 255, starting with 254 at x = 0, so no
            // two neighbours match and the base row is all literal.
            for (int x = 0; x < len; x++)
                row[(size_t)x] = (uint8_t)(254 + (x & 1));
            const int runs = (int)rnd(6);
            for (int k = 0; k < runs && len > 0; k++) {
                // A run may start anywhere in the row. The first 20 trials use runs up to 20 long
                // and the rest up to 300, which the min below clips at the row's end.
                const int at = (int)rnd((uint32_t)len), rl = 1 + (int)rnd(trial < 20 ? 20 : 300);
                // About a third of the runs are 255; of the rest, about half are 0 and half any
                // byte value.
                const uint8_t v = rnd(3) == 0 ? 255 : rnd(2) ? 0 : (uint8_t)rnd(256);
                for (int x = at; x < std::min(len, at + rl); x++)
                    row[(size_t)x] = v;
            }
            SCOPED_TRACE(testing::Message() << "length " << len << " trial " << trial);
            // Twice the row plus 2 is above the definition's worst case of one header byte per 127
            // literals plus the closing 0.
            std::vector<uint8_t> out(row.size() * 2 + 2);
            out.resize(sgi_encode_row8(row.data(), (int)row.size(), out.data()));
            ASSERT_EQ(out, plain_packets(row));
        }
    }
}

TEST(SgiRunLength, FileHoldsTablesAndEncodedRows)
{
    ScratchDir dir;
    RAS *r = RAS_new4L(0, 0, 5, 1, 0, 1); // 6 x 2, matte only: zsize 1
    const uint8_t rows[12] = {5, 5, 9, 9, 9, 2, 1, 1, 1, 1, 1, 1};
    std::memcpy(r->plane8[3], rows, 12);
    std::string path = dir.file("m.rgb");
    ASSERT_EQ(RAS_write_runcoded(r, path.c_str()), 0);
    std::vector<uint8_t> f = read_bytes(path);
    EXPECT_EQ(be16(f, 10), 1);
    // The header, then two row starts and two row lengths of 4 bytes each (16 bytes), then 8 bytes
    // of packets for row 0 and 3 for row 1.
    ASSERT_EQ(f.size(), 512u + 16u + 8u + 3u);
    EXPECT_EQ(be32(f, 512), 528u); // row 0 starts after both tables
    EXPECT_EQ(be32(f, 516), 536u); // row 1 follows it
    EXPECT_EQ(be32(f, 520), 8u);   // lengths include the closing 0
    EXPECT_EQ(be32(f, 524), 3u);
    // Row 1 is six 1s, so it becomes the single run packet 6 1 and the closing 0.
    const std::vector<uint8_t> body = {0x82, 5, 5, 3, 9, 0x81, 2, 0, 6, 1, 0};
    EXPECT_EQ(std::vector<uint8_t>(f.begin() + 528, f.end()), body);
    RAS_destroy(r);
}

TEST(SgiSub, BoxesAgainstTheImage)
{
    ScratchDir dir;
    for (Kind kind : {RLE, VERBATIM})
        for (int bpp : {1, 2}) {
            SCOPED_TRACE(testing::Message() << "kind " << kind << " bpp " << bpp);
            // 40 x 30 at (100, 200), so the image's box is 100..139 by 200..229.
            RAS *r = pattern_raster(bpp, 100, 200, 40, 30, 3, 1);
            std::string path = dir.file("sub.rgb");
            ASSERT_EQ(write_kind(kind, r, path), 0);

            // Exactly the image's box goes through RAS_read; a larger one gives the whole image.
            for (BOX2L b : {BOX2L{100, 200, 139, 229}, BOX2L{-1000, -1000, 1000, 1000}}) {
                RAS *whole = RAS_read_sgi_sub(path.c_str(), b.x0, b.y0, b.x1, b.y1);
                ASSERT_NE(whole, nullptr);
                EXPECT_TRUE(same_raster(r, whole));
                RAS_destroy(whole);
            }
            // Overlapping a corner.
            RAS *corner = RAS_read_sgi_sub(path.c_str(), 130, 220, 180, 260);
            ASSERT_NE(corner, nullptr);
            EXPECT_EQ(corner->window.left, 130);
            EXPECT_EQ(corner->window.right, 139);
            EXPECT_EQ(corner->window.bottom, 220);
            EXPECT_EQ(corner->window.top, 229);
            for (int ch : {0, 1, 2, 3})
                for (int y = 0; y < 10; y++)
                    for (int x = 0; x < 10; x++)
                        ASSERT_EQ(sample(corner, ch, x, y), sample(r, ch, x + 30, y + 20));
            RAS_destroy(corner);
            // Missing the image: one pixel at the origin.
            RAS *miss = RAS_read_sgi_sub(path.c_str(), 0, 0, 10, 10);
            ASSERT_NE(miss, nullptr);
            EXPECT_EQ(miss->npixels, 1);
            EXPECT_EQ(miss->window.left, 0);
            EXPECT_EQ(miss->num_chan, 3);
            RAS_destroy(miss);
            RAS_destroy(r);
        }
}

TEST(SgiRead, ChannelTableForEveryDepthOfFile)
{
    // zsize 2 and 5 are written by other software only: patch a six-channel file down to them.
    ScratchDir dir;
    // 5 x 4 with 3 colours and 3 mattes: zsize 6 and 20 samples per channel.
    RAS *r = pattern_raster(1, 0, 0, 5, 4, 3, 3);
    std::string path = dir.file("z.rgb");
    static const struct {
        unsigned zsize;
        int num_chan, num_matte;
    } cases[] = {{2, 0, 0}, {5, 3, 0}, {6, 3, 3}, {9, 3, 3}};
    for (const auto &c : cases)
        for (Kind kind : {RLE, VERBATIM}) {
            // Patching zsize leaves a run-length file's tables inconsistent: only six stays valid.
            if (kind == RLE && c.zsize != 6)
                continue;
            SCOPED_TRACE(testing::Message() << "zsize " << c.zsize << " kind " << kind);
            ASSERT_EQ(write_kind(kind, r, path), 0);
            std::vector<uint8_t> f = read_bytes(path);
            // For zsize 9 the verbatim data grows to 20 bytes for each of the nine channels, and
            // the added channels are zero.
            if (c.zsize > 6)
                f.resize(512 + 20 * c.zsize, 0);
            put_be16(f, 10, (uint16_t)c.zsize);
            write_bytes(path, f);
            RAS *back = RAS_read(path.c_str());
            ASSERT_NE(back, nullptr);
            EXPECT_EQ(back->num_chan, c.num_chan);
            EXPECT_EQ(back->num_matte, c.num_matte);
            for (int ch = 0; ch < 6; ch++) {
                // Colour planes 0..2 should exist only when num_chan is 3; matte plane 3+k only
                // when k is below num_matte.
                bool want = ch < 3 ? c.num_chan == 3 : ch - 3 < c.num_matte;
                ASSERT_EQ(back->plane8[ch] != nullptr, want) << ch;
                // Only the first 20 bytes are compared, which is the whole 5 x 4 plane.
                for (int i = 0; want && i < 20; i++)
                    ASSERT_EQ(back->plane8[ch][i], r->plane8[ch][i]);
            }
            RAS_destroy(back);
        }
    RAS_destroy(r);
}

// Damaged files: each is a valid file with one fault; the reader reports and the program goes on.
TEST(SgiDamaged, ReportedWithoutEndingTheProgram)
{
    ScratchDir dir;
    // A 20 x 6 image with 3 colours gives run-length tables of 18 entries, numbered channel*6 +
    // row. Row starts fill 512..583 and row lengths 584..655. So 512+4*7 is the start of channel 1
    // row 1, and 512+4*18+4*3 is the length of channel 0 row 3.
    RAS *r8 = pattern_raster(1, 0, 0, 20, 6, 3, 0);
    RAS *r16 = pattern_raster(2, 0, 0, 20, 6, 3, 0);
    std::string good8 = dir.file("good8.rgb"), good16 = dir.file("good16.rgb"),
                flat = dir.file("flat.rgb");
    ASSERT_EQ(RAS_write_runcoded(r8, good8.c_str()), 0);
    ASSERT_EQ(RAS_write_runcoded(r16, good16.c_str()), 0);
    ASSERT_EQ(RAS_write(r8, flat.c_str()), 0);
    using Mutate = void (*)(std::vector<uint8_t> &);
    // The "bad type" messages print the storage byte times 256 plus the bytes-per-sample byte in
    // hex: storage 1 with 3 bytes gives 103, and storage 7 with 1 byte gives 701.
    static const struct {
        const char *id;
        int source; // 0 rle8, 1 rle16, 2 verbatim8
        Mutate mutate;
        const char *message;   // the start of the one line
        bool raster;           // a raster is still returned
        bool sub_fine = false; // the sub-rectangle reader has no trouble with the box 1..3
    } cases[] = {
        {"header-truncated", 0, [](std::vector<uint8_t> &f) { f.resize(300); },
         "iopen: error on read of image header in ", false},
        {"bad-bpc", 0, [](std::vector<uint8_t> &f) { f[3] = 3; },
         "iopen: bad type 103 in image file ", false},
        {"bad-storage", 2, [](std::vector<uint8_t> &f) { f[2] = 7; },
         "iopen: bad type 701 in image file ", false},
        {"zero-width", 0, [](std::vector<uint8_t> &f) { put_be16(f, 6, 0); },
         "iopen: bad image size in file ", false},
        {"tables-past-end", 0, [](std::vector<uint8_t> &f) { put_be16(f, 8, 30000); },
         "iopen: row tables run past the end of ", false},
        {"verbatim-truncated", 2, [](std::vector<uint8_t> &f) { f.resize(f.size() - 1); },
         "iopen: image data runs past the end of ", false},
        {"verbatim-huge", 2, [](std::vector<uint8_t> &f) { put_be16(f, 6, 65535); },
         "iopen: image data runs past the end of ", false},
        {"row-past-end", 0, [](std::vector<uint8_t> &f) { put_be32(f, 512 + 4 * 7, 1u << 30); },
         "ERROR: image is incomplete\n", true},
        {"row-length-past-end", 0,
         [](std::vector<uint8_t> &f) { put_be32(f, 512 + 4 * 18 + 4 * 3, 0xFFFFFFF0u); },
         "ERROR: image is incomplete\n", true},
        {"run-past-row", 0,
         [](std::vector<uint8_t> &f) { f[be32(f, 516)] = 0x7F; }, // 127 copies in a row of 20
         "ras_read_sgi ERROR: damaged run-length data in ", false},
        {"literal-past-bytes", 0,
         [](std::vector<uint8_t> &f) {
             put_be32(f, 512 + 76, 1); // row 1 of channel 0 is one byte long
             f[be32(f, 516)] = 0x85;   // a literal of 5 with no samples after it
         },
         "ras_read_sgi ERROR: damaged run-length data in ", false},
        {"rle16-damaged", 1, [](std::vector<uint8_t> &f) { put_be16(f, be32(f, 516), 0x7F); },
         "getrow: damaged run-length data in row 1 of channel 0 of ", false},
        {"rle16-row-past-end", 1,
         [](std::vector<uint8_t> &f) { put_be32(f, 512 + 4 * 8, 1u << 30); },
         "getrow: error on read of row of ", false},
        // Zeros where the rows should be (a file never written whole): every row ends at once.
        {"rows-zeroed", 0,
         [](std::vector<uint8_t> &f) { std::fill(f.begin() + 512 + 8 * 18, f.end(), 0); },
         "ERROR: image is incomplete\n", true},
        {"rle16-rows-zeroed", 1,
         [](std::vector<uint8_t> &f) { std::fill(f.begin() + 512 + 8 * 18, f.end(), 0); },
         "ERROR: image is incomplete\n", true},
        {"tables-zeroed", 0,
         [](std::vector<uint8_t> &f) { std::fill(f.begin() + 512, f.begin() + 512 + 8 * 18, 0); },
         "ERROR: image is incomplete\n", true},
        {"too-wide-for-a-raster", 2,
         [](std::vector<uint8_t> &f) {
             // The width field says 40000, and the file grows to hold 40000*6*3 samples, so the
             // verbatim data is complete and only the whole image's size is refused.
             put_be16(f, 6, 40000);
             f.resize(512 + 40000 * 6 * 3, 0);
         },
         "ras_read_sgi ERROR: image of 40000x6 at 0, 0 is too large in ", false, true},
    };
    const std::string sources[] = {good8, good16, flat};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.id);
        std::vector<uint8_t> f = read_bytes(sources[c.source]);
        c.mutate(f);
        std::string path = dir.file(std::string(c.id) + ".rgb");
        write_bytes(path, f);
        testing::internal::CaptureStderr();
        RAS *whole = RAS_read(path.c_str());
        std::string err = testing::internal::GetCapturedStderr();
        // rfind from position 0 matches only at the start, so the expected message must be a
        // prefix of the output; the next check demands exactly one line.
        EXPECT_EQ(err.rfind(c.message, 0), 0u) << err;
        EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
        // Only the incomplete-row cases still return a raster; every other fault here yields null.
        EXPECT_EQ(whole != nullptr, c.raster);
        // An image kept in part says so: a frame reader must not take it for the picture.
        if (whole) {
            EXPECT_EQ(whole->incomplete, 1);
        }
        RAS_destroy(whole);
        testing::internal::CaptureStderr();
        // The general sub-rectangle reader meets the same fault and must print the same first
        // line, except where sub_fine says the box 1..3 avoids it.
        RAS *part = RAS_read_sub(path.c_str(), 1, 1, 3, 3);
        err = testing::internal::GetCapturedStderr();
        if (c.sub_fine) {
            EXPECT_EQ(err, "");
            ASSERT_NE(part, nullptr);
            EXPECT_EQ(part->width, 3);
        } else {
            EXPECT_EQ(err.rfind(c.message, 0), 0u) << err;
            EXPECT_EQ(part != nullptr, c.raster);
            if (part) {
                EXPECT_EQ(part->incomplete, 1);
            }
        }
        RAS_destroy(part);
    }
    // The undamaged sources must read with incomplete left at 0, so the flag comes only from the
    // faults.
    for (const std::string &good : sources) {
        RAS *whole = RAS_read(good.c_str());
        ASSERT_NE(whole, nullptr);
        EXPECT_EQ(whole->incomplete, 0) << good;
        RAS_destroy(whole);
    }
    RAS_destroy(r8);
    RAS_destroy(r16);
}

TEST(SgiWrite, UnwritablePlaceIsRefused)
{
    ScratchDir dir;
    RAS *r = pattern_raster(1, 0, 0, 4, 4, 3, 0);
    // A path inside directories that do not exist, so neither writer can create the file.
    std::string path = dir.file("no/such/dir/out.rgb");
    for (Kind kind : {RLE, VERBATIM}) {
        testing::internal::CaptureStderr();
        EXPECT_NE(write_kind(kind, r, path), 0);
        EXPECT_EQ(testing::internal::GetCapturedStderr(),
                  "ERROR: cannot create raster file " + path + "\n");
    }
    // A raster without planes has no channel to write.
    RAS *none = RAS_new4L(0, 0, 3, 3, 0, 0);
    testing::internal::CaptureStderr();
    EXPECT_NE(RAS_write_runcoded(none, dir.file("empty.rgb").c_str()), 0);
    std::string err = testing::internal::GetCapturedStderr();
    // Only checks that the message appears somewhere in what was printed, not that it is the whole
    // output.
    EXPECT_NE(err.find("ERROR: cannot create raster file "), std::string::npos) << err;
    RAS_destroy(none);
    RAS_destroy(r);
}

TEST(SgiWrite, AutoPicksDepthAndKeepsTheRaster)
{
    ScratchDir dir;
    RAS *r8 = pattern_raster(1, 4, 4, 33, 5, 3, 1);
    // Three names: ".rgb16", ".rla" and no suffix. The checks below show the first written as a
    // 16-bit run-length file and the other two as 8-bit run-length files.
    std::string p16 = dir.file("deep.rgb16"), prla = dir.file("odd.rla"), bare = dir.file("bare");
    RAS_write_auto(r8, p16.c_str());
    RAS_write_auto(r8, prla.c_str());
    RAS_write_auto(r8, bare.c_str());
    // Writing must not convert the caller's raster: it stays 8-bit and keeps its planes.
    EXPECT_EQ(r8->bpp, 1);
    EXPECT_NE(r8->plane8[0], nullptr);
    RAS *deep = RAS_read(p16.c_str());
    ASSERT_NE(deep, nullptr);
    EXPECT_EQ(deep->bpp, 2);
    EXPECT_EQ(read_bytes(p16)[2], 1); // run-length
    for (int i = 0; i < r8->npixels; i++)
        ASSERT_EQ(deep->plane16[3][i], r8->plane8[3][i] * 256);
    for (const std::string &p : {prla, bare}) {
        RAS *back = RAS_read(p.c_str());
        ASSERT_NE(back, nullptr);
        EXPECT_TRUE(same_raster(r8, back));
        EXPECT_EQ(read_bytes(p)[2], 1);
        RAS_destroy(back);
    }
    // A 16-bit raster to ".rgb8": an 8-bit file of the dithered samples; the raster stays.
    std::string p8 = dir.file("flat.rgb8");
    RAS_write_auto(deep, p8.c_str());
    EXPECT_EQ(deep->bpp, 2);
    RAS *shallow = RAS_read(p8.c_str());
    ASSERT_NE(shallow, nullptr);
    EXPECT_TRUE(same_raster(r8, shallow)); // x * 256 dithers back to x
    RAS_destroy(shallow);
    RAS_destroy(deep);
    RAS_destroy(r8);
}

// The seeds of the SGI fuzz targets come from an encoder written apart from ours
// (data/make_sgi_seeds.py), with the same sample pattern as pattern_sample.
TEST(SgiRead, FilesOfAnIndependentEncoder)
{
    static const struct {
        const char *name;
        int bpp, zsize, left, bottom;
    } cases[] = {
        {"rle8-1", 1, 1, 0, 0},       {"rle8-3", 1, 3, 0, 0},       {"rle8-4", 1, 4, -10, 5},
        {"rle16-1", 2, 1, 0, 0},      {"rle16-3", 2, 3, 0, 0},      {"rle16-4", 2, 4, -10, 5},
        {"verbatim8-1", 1, 1, 0, 0},  {"verbatim8-3", 1, 3, 0, 0},  {"verbatim8-4", 1, 4, -10, 5},
        {"verbatim16-1", 2, 1, 0, 0}, {"verbatim16-3", 2, 3, 0, 0}, {"verbatim16-4", 2, 4, -10, 5},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        std::string path = std::string(ROTO_FUZZ_CORPUS) + "/sgi/" + c.name + ".rgb";
        RAS *r = RAS_read(path.c_str());
        ASSERT_NE(r, nullptr);
        EXPECT_EQ(r->bpp, c.bpp);
        EXPECT_EQ(r->window.left, c.left);
        EXPECT_EQ(r->window.bottom, c.bottom);
        ASSERT_EQ(r->width, 40);
        ASSERT_EQ(r->height, 12);
        for (int k = 0; k < c.zsize; k++) {
            // A single-channel file reads into the matte plane 3, and file channel k otherwise
            // lands in plane k; pattern_sample is asked for channel k either way.
            int chan = c.zsize == 1 ? 3 : k;
            for (int y = 0; y < 12; y++)
                for (int x = 0; x < 40; x++)
                    ASSERT_EQ(sample(r, chan, x, y), pattern_sample(k, x, y, c.bpp == 2))
                        << "channel " << k << " at " << x << "," << y;
        }
        RAS_destroy(r);
    }
}

// The image library on its own: rows put in any order come back from getrow, and RAS_read agrees.
TEST(SgiLibrary, PutrowGetrowEveryType)
{
    ScratchDir dir;
    // 150 samples per row is more than one 127-sample packet.
    const unsigned w = 150, h = 5, z = 3;
    // Types 1 and 2 are verbatim 8-bit and 16-bit; 257 and 258 (0x101, 0x102) are the run-length
    // forms, and SGI_BPC yields the bytes per sample.
    for (unsigned type : {1u, 2u, 257u, 258u}) {
        SCOPED_TRACE(type);
        bool sixteen = SGI_BPC(type) == 2;
        std::string path = dir.file("lib" + std::to_string(type) + ".rgb");
        IMAGE *out = iopen(path.c_str(), "w", type, 3, w, h, z);
        ASSERT_NE(out, nullptr);
        std::vector<uint16_t> row(w);
        for (unsigned c = z; c-- > 0;) // channels and rows backwards: tables place them
            for (unsigned y = h; y-- > 0;) {
                for (unsigned x = 0; x < w; x++)
                    row[x] = (uint16_t)pattern_sample((int)c, (int)x, (int)y, sixteen);
                ASSERT_EQ(putrow(out, row.data(), y, c), 0);
            }
        testing::internal::CaptureStderr();
        // Row h is one past the last row, so putrow refuses it with -1 and a single line naming
        // the row and channel.
        EXPECT_EQ(putrow(out, row.data(), h, 0), -1);
        EXPECT_EQ(testing::internal::GetCapturedStderr(),
                  "putrow: row 5 of channel 0 is not in " + path + "\n");
        ASSERT_EQ(iclose(out), 0);

        IMAGE *in = iopen(path.c_str(), "r");
        ASSERT_NE(in, nullptr);
        // The header read back must keep the type and dimension that iopen was given when writing.
        EXPECT_EQ(in->type, type);
        EXPECT_EQ(in->dim, 3);
        // Rows are read in a third order, channels inside rows, so getrow must find each row
        // through the tables and not by its place in the file.
        for (unsigned y = 0; y < h; y++)
            for (unsigned c = 0; c < z; c++) {
                ASSERT_EQ(getrow(in, row.data(), y, c), 0);
                for (unsigned x = 0; x < w; x++)
                    ASSERT_EQ(row[x], pattern_sample((int)c, (int)x, (int)y, sixteen));
            }
        testing::internal::CaptureStderr();
        // Channel z is one past the last channel.
        EXPECT_EQ(getrow(in, row.data(), 0, z), -1);
        EXPECT_EQ(testing::internal::GetCapturedStderr(),
                  "getrow: row 0 of channel 3 is not in " + path + "\n");
        iclose(in);

        RAS *r = RAS_read(path.c_str());
        ASSERT_NE(r, nullptr);
        for (unsigned c = 0; c < z; c++)
            for (unsigned y = 0; y < h; y++)
                for (unsigned x = 0; x < w; x++)
                    ASSERT_EQ(sample(r, (int)c, (int)x, (int)y),
                              pattern_sample((int)c, (int)x, (int)y, sixteen));
        RAS_destroy(r);
    }
    // The one failure iopen keeps silent: a file that cannot be opened for reading. iopen_read
    // tells it from a file that is there but not a usable SGI file (reported), and from success.
    int why = -1;
    testing::internal::CaptureStderr();
    EXPECT_EQ(iopen(dir.file("absent.rgb").c_str(), "r"), nullptr);
    EXPECT_EQ(iopen_read(dir.file("absent.rgb").c_str(), &why), nullptr);
    EXPECT_EQ(why, (int)SGI_OPEN_FAILED);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    // Four bytes: the magic 474 big-endian, then storage 1 and 1 byte per sample, with nothing
    // after them, so reading the header fails and is reported.
    write_bytes(dir.file("short.rgb"), {0x01, 0xDA, 0x01, 0x01});
    testing::internal::CaptureStderr();
    EXPECT_EQ(iopen_read(dir.file("short.rgb").c_str(), &why), nullptr);
    EXPECT_EQ(why, (int)SGI_BAD_FILE);
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "iopen: error on read of image header in " + dir.file("short.rgb") + "\n");
    IMAGE *in = iopen_read(dir.file("lib1.rgb").c_str(), &why);
    EXPECT_NE(in, nullptr);
    EXPECT_EQ(why, 0);
    iclose(in);
}

// Frames larger than one read chunk (262144 bytes), and a row longer than a chunk on its own.
TEST(SgiRead, RowsAcrossManyChunks)
{
    ScratchDir dir;
    // Columns -7..992 are 1000 and rows 3..302 are 300, with three colours and a matte.
    RAS *r = RAS_new4L(-7, 3, 992, 302, 3, 1); // 1000 x 300, about 1.2 MB of literal rows
    unsigned seed = 1;
    for (int c = 0; c < 4; c++)
        for (int i = 0; i < r->npixels; i++) {
            seed = seed * 1103515245u + 12345u;
            // Every seventh 1000-sample row is one repeated value and so becomes run packets; the
            // other rows are pseudo-random bytes and stay mostly literal.
            r->plane8[c][i] = (i / 1000) % 7 == 0 ? (uint8_t)c : (uint8_t)(seed >> 16);
        }
    std::string path = dir.file("big.rgb");
    ASSERT_EQ(RAS_write_runcoded(r, path.c_str()), 0);
    // Over four chunks of 262144 bytes, so rows fall across chunk boundaries.
    ASSERT_GT(read_bytes(path).size(), 4u * 262144u);
    RAS *whole = RAS_read(path.c_str());
    ASSERT_NE(whole, nullptr);
    EXPECT_TRUE(same_raster(r, whole));
    // Subtracting the origin (-7, 3) from the box's corner gives the part's offset in the raster:
    // 100+7 = 107 and 50-3 = 47.
    RAS *part = RAS_read_sub(path.c_str(), 100, 50, 700, 280);
    ASSERT_NE(part, nullptr);
    for (int c = 0; c < 4; c++)
        for (int y = 0; y < part->height; y++)
            for (int x = 0; x < part->width; x++)
                ASSERT_EQ(sample(part, c, x, y), sample(r, c, x + 107, y + 47));
    RAS_destroy(part);
    RAS_destroy(whole);
    RAS_destroy(r);

    // One row whose table length runs 300000 bytes past its packets (the file holds them all).
    RAS *one = RAS_new4L(0, 0, 9, 1, 0, 1);
    for (int i = 0; i < 20; i++)
        one->plane8[3][i] = (uint8_t)(i * 11);
    ASSERT_EQ(RAS_write_runcoded(one, path.c_str()), 0);
    std::vector<uint8_t> f = read_bytes(path);
    // Tables: row starts at 512 and 516, row lengths at 520 and 524; rows from byte 528.
    uint32_t len0 = be32(f, 520);
    std::vector<uint8_t> row0(f.begin() + 528, f.begin() + 528 + len0);
    // Row 0's start now points at the old end of the file, where a copy of its packets is
    // appended.
    put_be32(f, 512, (uint32_t)f.size()); // row 0 moves to the end of the file
    f.insert(f.end(), row0.begin(), row0.end());
    // The recorded length now exceeds the packets by 300000 bytes of 0xEE, so this row is longer
    // than a chunk, and the raster read back must still match.
    put_be32(f, 520, len0 + 300000);
    f.resize(f.size() + 300000, 0xEE);
    write_bytes(path, f);
    RAS *back = RAS_read(path.c_str());
    ASSERT_NE(back, nullptr);
    EXPECT_TRUE(same_raster(one, back));
    RAS_destroy(back);
    RAS_destroy(one);
}
