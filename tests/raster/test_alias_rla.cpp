// Alias pix and RLA readers: files built here byte by byte, whole and sub-rectangle reads, the
// run-length packets, and damaged files (a message and none, never a read past a buffer).
#include "raster_test_util.h"

#include <cstring>

namespace
{

// ---- Alias ----

struct AliasPacket {
    uint8_t count, b, g, r;
};

// Builds an Alias file as bytes: a 10-byte header of five big-endian 16-bit words (width, height,
// x offset, y offset, then 24), followed by every row's packets in order with nothing between
// rows. The reader finds a row's end only by summing packet counts against the width, so a caller
// can build overflowing, short or zero-count rows just by choosing the packets.
std::vector<uint8_t> alias_file(int w, int h, int xoff, int yoff,
                                const std::vector<std::vector<AliasPacket>> &rows)
{
    std::vector<uint8_t> f(10);
    put_be16(f, 0, (uint16_t)w);
    put_be16(f, 2, (uint16_t)h);
    put_be16(f, 4, (uint16_t)xoff);
    put_be16(f, 6, (uint16_t)yoff);
    put_be16(f, 8, 24);
    for (const auto &row : rows)
        for (const AliasPacket &p : row) {
            // Each packet is four bytes in file order: count, blue, green, red. The reader returns
            // them as red, green, blue planes.
            f.push_back(p.count);
            f.push_back(p.b);
            f.push_back(p.g);
            f.push_back(p.r);
        }
    return f;
}

// ---- RLA ----

// Run-length data of one row: runs of two or more equal samples as repeat packets, the rest as
// literal packets.
std::vector<uint8_t> rla_encode(const std::vector<uint8_t> &row)
{
    // Worked example: row {5,5,5,1,2,3,3} encodes as {2,5, 0xFE,1,2, 1,3}. That is a repeat of
    // three 5s, a literal of 1 and 2, and a repeat of two 3s.
    std::vector<uint8_t> out;
    size_t i = 0;
    while (i < row.size()) {
        size_t run = 1;
        // The run is capped at 128, so the count byte run - 1 stays within 0..127 and reads as a
        // non-negative repeat count.
        while (i + run < row.size() && row[i + run] == row[i] && run < 128)
            run++;
        if (run >= 2) {
            out.push_back((uint8_t)(run - 1));
            out.push_back(row[i]);
            i += run;
            continue;
        }
        size_t lit = 1;
        // A literal stops just before two equal samples so that the pair can start a repeat
        // packet. It is capped at 128 so that -lit still fits a signed byte.
        while (i + lit < row.size() && lit < 128 &&
               !(i + lit + 1 < row.size() && row[i + lit] == row[i + lit + 1]))
            lit++;
        // Literal packets carry a negative count: three literal bytes give 0xFD, as in the packets
        // test below.
        out.push_back((uint8_t)(int8_t)(-(int)lit));
        out.insert(out.end(), row.begin() + (long)i, row.begin() + (long)(i + lit));
        i += lit;
    }
    return out;
}

// Sample of channel c (0..2 colour, 3 matte) at (x, y) relative to the window's corner.
uint8_t rla_sample(int c, int x, int y)
{
    // Columns 3..5, 9..11 and so on get a value that depends only on channel and row, which gives
    // runs. Other columns change with x, which gives literals. Values wrap to a byte.
    return (uint8_t)((x / 3) % 2 ? c * 50 + y : x * 11 + y * 5 + c);
}

// An RLA file of the window with the given channels; `data` (if given) replaces the encoded
// records of a scanline: data[i] is used for scanline i when not empty.
std::vector<uint8_t> rla_file(int left, int right, int bottom, int top, int nchan, int nmatte,
                              std::vector<std::vector<uint8_t>> data = {})
{
    // The bounds are inclusive: window 2..30 by 5..12 gives 29 by 8.
    int w = right - left + 1, h = top - bottom + 1;
    // The file starts as the header plus one 32-bit offset per scanline. Records are appended
    // after it.
    std::vector<uint8_t> f(RAS_RLA_HEADER_SIZE + 4 * (size_t)h);
    put_be16(f, 0, (uint16_t)left), put_be16(f, 2, (uint16_t)right);
    put_be16(f, 4, (uint16_t)bottom), put_be16(f, 6, (uint16_t)top);
    std::memcpy(&f[8], &f[0], 8); // active window
    // Any nonzero nchan gives all three colour channels; any nonzero nmatte gives one matte
    // channel.
    put_be16(f, 20, (uint16_t)nchan);
    put_be16(f, 22, (uint16_t)nmatte);
    put_be16(f, 26, (uint16_t)-2);
    put_be16(f, 658, 8);
    // The reader keeps this header text, which the channels test checks as r->program.
    std::strcpy((char *)&f[400], "test program");
    // Resizing gives every scanline an entry, so scanlines without supplied bytes fall back to
    // encoded rows.
    data.resize((size_t)h);
    for (int i = 0; i < h; i++) {
        // The offset table entry for scanline i is the file size before its records are appended.
        // Scanline 0 is the bottom row, since the checks compare rla_sample(c, x, y) with y
        // counted from the bottom.
        put_be32(f, RAS_RLA_HEADER_SIZE + 4 * (size_t)i, (uint32_t)f.size());
        if (!data[i].empty()) {
            // Supplied bytes stand for all of the scanline's channel records, with no length word
            // added. The caller must include the two-byte length itself, as {0, 6, ...} does.
            f.insert(f.end(), data[i].begin(), data[i].end());
            continue;
        }
        std::vector<int> chans;
        if (nchan)
            chans = {0, 1, 2};
        if (nmatte)
            chans.push_back(3);
        // Records go in channel order: colour 0..2, then the matte as channel 3.
        for (int c : chans) {
            std::vector<uint8_t> row((size_t)w);
            for (int x = 0; x < w; x++)
                row[x] = rla_sample(c, x, i);
            std::vector<uint8_t> enc = rla_encode(row);
            // Each record starts with the big-endian 16-bit byte count of its encoded data.
            f.push_back((uint8_t)(enc.size() >> 8));
            f.push_back((uint8_t)enc.size());
            f.insert(f.end(), enc.begin(), enc.end());
        }
    }
    return f;
}

} // namespace

TEST(Alias, ReadsPacketsFromTheTopRow)
{
    ScratchDir dir;
    std::string path = dir.file("a.als");
    // 4 wide, 2 high, top row at y 11: file row 0 is the top row.
    write_bytes(path, alias_file(4, 2, 5, 11,
                                 {{{3, 10, 20, 30}, {1, 1, 2, 3}}, {{2, 7, 8, 9}, {2, 4, 5, 6}}}));
    RAS *r = RAS_read(path.c_str());
    ASSERT_NE(r, nullptr);
    // yoff 11 is the top row, so bottom = 11 - 2 + 1 = 10 and right = 5 + 4 - 1 = 8.
    EXPECT_EQ(r->window.left, 5);
    EXPECT_EQ(r->window.right, 8);
    EXPECT_EQ(r->window.bottom, 10);
    EXPECT_EQ(r->window.top, 11);
    EXPECT_EQ(r->active_window.top, 11);
    EXPECT_EQ(r->bpp, 1);
    EXPECT_EQ(r->num_chan, 3);
    EXPECT_STREQ(r->name, path.c_str());
    // Expected pixels, counted from the bottom. Top-row packets (3, b10 g20 r30) and (1, b1 g2 r3)
    // fill x 0..2 and x 3 of y 1. Bottom-row packets fill x 0..1 with r9 g8 b7 and x 2..3 with r6
    // g5 b4.
    static const struct {
        int x, y;
        unsigned red, green, blue;
    } px[] = {{0, 1, 30, 20, 10}, {2, 1, 30, 20, 10}, {3, 1, 3, 2, 1},
              {0, 0, 9, 8, 7},    {1, 0, 9, 8, 7},    {3, 0, 6, 5, 4}};
    for (const auto &p : px) {
        SCOPED_TRACE(std::to_string(p.x) + "," + std::to_string(p.y));
        EXPECT_EQ(sample(r, 0, p.x, p.y), p.red);
        EXPECT_EQ(sample(r, 1, p.x, p.y), p.green);
        EXPECT_EQ(sample(r, 2, p.x, p.y), p.blue);
    }
    RAS_destroy(r);
}

TEST(Alias, DamagedFiles)
{
    ScratchDir dir;
    std::string path = dir.file("bad.als");
    // A 4-wide row whose packets cover 3 + 2 = 5 pixels.
    std::vector<uint8_t> overflow = alias_file(4, 1, 0, 0, {{{3, 1, 2, 3}, {2, 1, 2, 3}}});
    // Row 0 is complete, but row 1 has only 2 of its 4 pixels before the file ends.
    std::vector<uint8_t> cut = alias_file(4, 2, 0, 1, {{{4, 1, 2, 3}}, {{2, 1, 2, 3}}});
    // Zero-count packets use up bytes but fill no pixels, so the file ends inside row 0.
    std::vector<uint8_t> zero_counts = alias_file(4, 1, 0, 0, {{{0, 1, 2, 3}, {0, 1, 2, 3}}});
    std::vector<uint8_t> small = alias_file(256, 256, 0, 0, {}); // n / 128 + 10 = 522 bytes
    // Resizing to 521 is one byte under that bound, so the size check rejects the file before any
    // packet is read.
    small.resize(521);
    std::vector<uint8_t> large = alias_file(2, 1, 0, 0, {{{2, 1, 2, 3}}});
    // Resize pads with zeros to 21 bytes, one past 5 * 2 + 10 for a 2-pixel image.
    large.resize(5 * 2 + 10 + 1);
    std::vector<uint8_t> header_only(6, 0);
    // Each case overwrites the same path and expects no raster and exactly one message line. In
    // the placement case, x 32700 plus width 100 reaches 32799, past the largest 16-bit box edge.
    const struct {
        const char *id;
        std::vector<uint8_t> bytes;
        std::string message;
    } cases[] = {
        {"wide", alias_file(6145, 1, 0, 0, {}), "ras_read_alias ERROR: illegal size 6145x1\n"},
        {"zero-height", alias_file(5, 0, 0, 0, {}), "ras_read_alias ERROR: illegal size 5x0\n"},
        {"too-small", small, "ras_read_alias ERROR: size of file indicates bad alias file\n"},
        {"too-large", large, "ras_read_alias ERROR: size of file indicates bad alias file\n"},
        {"overflow", overflow, "ras_read_alias ERROR: scanline overflow\n"},
        {"cut", cut, "ras_read_alias ERROR: " + path + " ends at row 1\n"},
        {"zero-counts", zero_counts, "ras_read_alias ERROR: " + path + " ends at row 0\n"},
        {"placement", alias_file(100, 1, 32700, 0, {{{100, 1, 2, 3}}}),
         "ras_read_alias ERROR: image of 100x1 at 32700, 0 is too large\n"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.id);
        write_bytes(path, c.bytes);
        // A new Messages per case clears the collected text, so each comparison sees only that
        // read's message.
        Messages m;
        EXPECT_EQ(RAS_read(path.c_str()), nullptr);
        EXPECT_EQ(m.text(), c.message);
    }
    Messages m;
    EXPECT_EQ(RAS_read_alias(dir.file("absent.als").c_str()), nullptr);
    EXPECT_EQ(m.text(),
              "ras_read_alias ERROR: cannot open alias file " + dir.file("absent.als") + "\n");
}

TEST(Rla, ReadsChannelsAndPackets)
{
    ScratchDir dir;
    static const struct {
        const char *id;
        int nchan, nmatte;
    } cases[] = {{"rgb-matte", 3, 1}, {"rgb", 3, 0}, {"matte", 0, 1}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.id);
        std::string path = dir.file(std::string(c.id) + ".rla");
        // Window 2..30 by 5..12 gives 29 by 8 pixels, which the width and npixels checks confirm.
        write_bytes(path, rla_file(2, 30, 5, 12, c.nchan, c.nmatte));
        RAS *r = RAS_read(path.c_str());
        ASSERT_NE(r, nullptr);
        EXPECT_EQ(r->window.left, 2);
        EXPECT_EQ(r->window.right, 30);
        EXPECT_EQ(r->window.bottom, 5);
        EXPECT_EQ(r->window.top, 12);
        EXPECT_EQ(r->width, 29);
        EXPECT_EQ(r->npixels, 29 * 8);
        EXPECT_EQ(r->bpp, 1);
        EXPECT_EQ(r->num_chan, c.nchan);
        EXPECT_EQ(r->num_matte, c.nmatte);
        EXPECT_STREQ(r->program, "test program"); // the header is kept as read
        EXPECT_STREQ(r->name, path.c_str());
        for (int ch = 0; ch < 6; ch++) {
            // Only planes 0..2 (with colour) and plane 3 (with matte) exist. An 8-bit file never
            // fills plane16.
            bool present = (ch < 3 && c.nchan) || (ch == 3 && c.nmatte);
            ASSERT_EQ(r->plane8[ch] != nullptr, present) << "channel " << ch;
            EXPECT_EQ(r->plane16[ch], nullptr);
            if (!present)
                continue;
            for (int y = 0; y < r->height; y++)
                for (int x = 0; x < r->width; x++)
                    ASSERT_EQ(sample(r, ch, x, y), rla_sample(ch, x, y))
                        << "channel " << ch << " at " << x << "," << y;
        }
        RAS_destroy(r);
    }
    // The packets of the format: -3 copies three bytes; 4 repeats one byte five times.
    std::string path = dir.file("packets.rla");
    // The leading 0, 6 is the record's length word, counting the six packet bytes. The literal
    // gives 3 samples and the repeat 5, which is exactly the 8 of the window 0..7.
    std::vector<uint8_t> rec = {0, 6, 0xFD, 7, 8, 9, 4, 42};
    // With no colour channels, the single record per scanline is the matte, read into plane 3.
    write_bytes(path, rla_file(0, 7, 0, 0, 0, 1, {rec}));
    RAS *r = RAS_read(path.c_str());
    ASSERT_NE(r, nullptr);
    const uint8_t want[] = {7, 8, 9, 42, 42, 42, 42, 42};
    EXPECT_EQ(std::memcmp(r->plane8[3], want, 8), 0);
    RAS_destroy(r);
}

TEST(Rla, SubRectangle)
{
    ScratchDir dir;
    std::string path = dir.file("s.rla");
    write_bytes(path, rla_file(10, 40, 20, 35, 3, 1));
    RAS *whole = RAS_read(path.c_str());
    ASSERT_NE(whole, nullptr);
    static const struct {
        const char *id;
        int x0, y0, x1, y1;
    } boxes[] = {
        {"inner", 12, 22, 30, 33},
        {"larger", 0, 0, 100, 100}, // the whole window
        {"one-pixel", 40, 35, 40, 35},
        {"left-strip", -5, 10, 10, 50},
    };
    for (const auto &b : boxes) {
        SCOPED_TRACE(b.id);
        // The requested box is clipped to the window 10..40 by 20..35. For example, left-strip
        // -5,10..10,50 becomes the single column x 10, y 20..35.
        RAS *part = RAS_read_sub(path.c_str(), b.x0, b.y0, b.x1, b.y1);
        ASSERT_NE(part, nullptr);
        int x0 = std::max(b.x0, 10), y0 = std::max(b.y0, 20);
        int x1 = std::min(b.x1, 40), y1 = std::min(b.y1, 35);
        // The expected raster is the same clipped box copied out of the whole read, so the sub
        // reader must match the whole reader sample for sample.
        RAS *want = RAS_new4L(x0, y0, x1, y1, 3, 1);
        RAS_subimg(want, whole, x0, y0, x1, y1);
        EXPECT_TRUE(same_raster(want, part));
        // The part's active window follows the clipped box, not the file's.
        EXPECT_EQ(part->active_window.left, x0);
        EXPECT_EQ(part->active_window.top, y1);
        EXPECT_STREQ(part->name, path.c_str());
        RAS_destroy(want);
        RAS_destroy(part);
    }
    // A box that misses the window still gives a raster: one pixel at the origin, not null.
    RAS *miss = RAS_read_sub(path.c_str(), 100, 100, 200, 200);
    ASSERT_NE(miss, nullptr);
    EXPECT_EQ(miss->npixels, 1);
    EXPECT_EQ(miss->window.left, 0);
    RAS_destroy(miss);
    RAS_destroy(whole);
}

// Damaged RLA files: byte counts, run-length data and offsets are checked against the file.
TEST(Rla, DamagedFiles)
{
    ScratchDir dir;
    std::string path = dir.file("bad.rla");
    // Eight wide, three scanlines, matte only; the cut cases below are sliced from this file.
    const std::vector<uint8_t> good = rla_file(0, 7, 0, 2, 0, 1);
    // A length word of 0x7FFF promises far more bytes than the file holds.
    std::vector<uint8_t> count_past_end = rla_file(0, 7, 0, 0, 0, 1, {{0x7F, 0xFF, 0, 1}});
    // The record is 2 bytes long, but the -3 literal inside it needs three data bytes.
    std::vector<uint8_t> data_short = rla_file(0, 7, 0, 0, 0, 1, {{0, 2, 0xFD, 7}});
    std::vector<uint8_t> rows_short = rla_file(0, 7, 0, 0, 0, 1, {{0, 2, 2, 9}}); // 3 of 8
    // Header plus 6 bytes: the offset table for 3 scanlines needs 12.
    std::vector<uint8_t> table_cut(good.begin(), good.begin() + RAS_RLA_HEADER_SIZE + 6);
    // Dropping the last byte leaves scanline 2's matte record short.
    std::vector<uint8_t> no_record(good.begin(), good.end() - 1);
    const struct {
        const char *id;
        std::vector<uint8_t> bytes;
        std::string message;
    } cases[] = {
        {"count-past-end", count_past_end, "ras_read_rla ERROR: file ends in scanline 0\n"},
        {"literal-short", data_short,
         "ras_read_rla ERROR: damaged run-length data in scanline 0\n"},
        {"row-short", rows_short, "ras_read_rla ERROR: damaged run-length data in scanline 0\n"},
        {"table-cut", table_cut, "ras_read_rla ERROR: file too short for 3 scanlines\n"},
        {"last-record-cut", no_record, "ras_read_rla ERROR: file ends in scanline 2\n"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.id);
        write_bytes(path, c.bytes);
        Messages m;
        EXPECT_EQ(RAS_read(path.c_str()), nullptr);
        EXPECT_EQ(m.text(), c.message);
        // The sub-rectangle reader must also refuse each file. Only its message prefix is checked,
        // since its wording can differ.
        Messages m2;
        EXPECT_EQ(RAS_read_sub(path.c_str(), 0, 0, 3, 2), nullptr);
        EXPECT_NE(m2.text().find("RAS_read_rla_sub ERROR: "), std::string::npos) << m2.text();
    }
    // A packet running past the row's end is cut at the row's end.
    write_bytes(path, rla_file(0, 3, 0, 0, 0, 1, {{0, 2, 9, 5}}));
    RAS *r = RAS_read(path.c_str());
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->plane8[3][3], 5);
    RAS_destroy(r);
    // An offset past the end of the file: the seek is reported and reading goes on from where the
    // previous scanline ended (here, the next record in the file).
    std::vector<uint8_t> f = good;
    // This overwrites scanline 1's table entry, which sits 4 bytes after scanline 0's.
    put_be32(f, RAS_RLA_HEADER_SIZE + 4, 0x7FFFFFF0);
    write_bytes(path, f);
    Messages m;
    r = RAS_read(path.c_str());
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(m.text(), "fromrla: seek error\n");
    // Row 1 still reads correctly because rla_file writes scanline 1's records right after
    // scanline 0's.
    EXPECT_EQ(sample(r, 3, 5, 1), rla_sample(3, 5, 1));
    RAS_destroy(r);
    // The sub-rectangle reader also says which line it was seeking.
    Messages m2;
    // The sub reader prints its seek line to standard output, not through the message sink, so it
    // is captured separately.
    testing::internal::CaptureStdout();
    r = RAS_read_sub(path.c_str(), 0, 1, 3, 1);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "seeking to line 1, offset = 1\n");
    EXPECT_EQ(m2.text(), "fromrla: seek error\n");
    ASSERT_NE(r, nullptr);
    RAS_destroy(r);
}
