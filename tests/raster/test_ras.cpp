// The raster record: construction, planes, fill, duplication, depth conversion, flips,
// transposition and sub-rectangle copy.
#include "raster_test_util.h"

#include <algorithm>
#include <cstring>
#include <numeric>
#include <set>

// Returns true when the first n bytes are all zero; n counts bytes, so a 16-bit plane of 50
// samples is checked as 100 bytes.
static bool all_zero(const uint8_t *p, int n)
{
    return std::all_of(p, p + n, [](uint8_t v) { return v == 0; });
}

// Every constructor gets the inclusive box 0..9 by 0..4, so 10 wide, 5 high and 50 pixels; the
// names ending in s build 16-bit planes (bpp 2) and the others 8-bit ones.
TEST(RasNew, BoxSizesPlanesAndHeaderDefaults)
{
    const int16_t sbox[4] = {0, 0, 9, 4};
    const BOX2L lbox = {0, 0, 9, 4};
    // make takes both the short and the long box so that all six constructors share one signature;
    // each lambda ignores the box it does not use.
    static const struct {
        const char *id;
        RAS *(*make)(const int16_t *, const BOX2L *);
        int bpp;
    } cases[] = {
        {"new4L", [](const int16_t *, const BOX2L *) { return RAS_new4L(0, 0, 9, 4, 3, 1); }, 1},
        {"new4Ls", [](const int16_t *, const BOX2L *) { return RAS_new4Ls(0, 0, 9, 4, 3, 1); }, 2},
        {"BOX2S", [](const int16_t *s, const BOX2L *) { return RAS_newBOX2S(s, 3, 1); }, 1},
        {"BOX2Ss", [](const int16_t *s, const BOX2L *) { return RAS_newBOX2Ss(s, 3, 1); }, 2},
        {"BOX2L", [](const int16_t *, const BOX2L *l) { return RAS_newBOX2L(l, 3, 1); }, 1},
        {"BOX2Ls", [](const int16_t *, const BOX2L *l) { return RAS_newBOX2Ls(l, 3, 1); }, 2},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.id);
        RAS *r = c.make(sbox, &lbox);
        ASSERT_NE(r, nullptr);
        EXPECT_EQ(r->width, 10);
        EXPECT_EQ(r->height, 5);
        EXPECT_EQ(r->npixels, 50);
        EXPECT_EQ(r->bpp, c.bpp);
        EXPECT_EQ(r->num_chan, 3);
        EXPECT_EQ(r->num_matte, 1);
        EXPECT_EQ(r->window.left, 0);
        EXPECT_EQ(r->window.right, 9);
        EXPECT_EQ(r->window.bottom, 0);
        EXPECT_EQ(r->window.top, 4);
        // A fresh record's active window is the same box as its window.
        EXPECT_EQ(0, std::memcmp(&r->window, &r->active_window, sizeof r->window));
        // These are the header defaults a new record is expected to carry; the primaries and white
        // point are held as text.
        EXPECT_EQ(r->revision, -2);
        EXPECT_STREQ(r->gamma, "1.0");
        EXPECT_STREQ(r->red_pri, "0.670 0.330");
        EXPECT_STREQ(r->green_pri, "0.210 0.710");
        EXPECT_STREQ(r->blue_pri, "0.140 0.080");
        EXPECT_STREQ(r->white_pt, "0.310 0.316");
        EXPECT_EQ(r->chan_bits, c.bpp == 1 ? 8 : 16);
        EXPECT_EQ(r->matte_bits, c.bpp == 1 ? 8 : 16);
        EXPECT_EQ(r->name[0], '\0');
        // Slots 0..2 hold the three colour planes and slot 3 the single alpha; only the plane
        // array of the raster's depth is filled, the other stays null.
        for (int ch : {0, 1, 2, 3}) {
            if (c.bpp == 1) {
                ASSERT_NE(r->plane8[ch], nullptr);
                EXPECT_TRUE(all_zero(r->plane8[ch], 50));
                EXPECT_EQ(r->plane16[ch], nullptr);
            } else {
                ASSERT_NE(r->plane16[ch], nullptr);
                EXPECT_TRUE(all_zero((uint8_t *)r->plane16[ch], 100));
                EXPECT_EQ(r->plane8[ch], nullptr);
            }
        }
        // With one matte the second alpha slot stays empty, and slot 5 of the 16-bit array is
        // empty as well.
        EXPECT_EQ(r->plane8[4], nullptr);
        EXPECT_EQ(r->plane16[5], nullptr);
        RAS_destroy(r);
    }
}

// planes marks which of the six slots must exist, colour in 0..2 and alpha in 3..5; the case with
// two colours and two alphas expects both counts to be zero and no plane at all.
TEST(RasNew, PlaneCountsAndUnusableBoxes)
{
    static const struct {
        const char *id;
        int ncolour, nalpha;
        int num_chan, num_matte;
        int planes[6];
    } cases[] = {
        {"grey", 0, 1, 0, 1, {0, 0, 0, 1, 0, 0}},
        {"one-colour", 1, 0, 1, 0, {1, 0, 0, 0, 0, 0}},
        {"rgb+3", 3, 3, 3, 3, {1, 1, 1, 1, 1, 1}},
        {"odd counts", 2, 2, 0, 0, {0, 0, 0, 0, 0, 0}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.id);
        // The box -5..5 by -5..5 gives an 11 by 11 raster; negative corners are accepted.
        RAS *r = RAS_new4L(-5, -5, 5, 5, c.ncolour, c.nalpha);
        EXPECT_EQ(r->num_chan, c.num_chan);
        EXPECT_EQ(r->num_matte, c.num_matte);
        for (int ch = 0; ch < 6; ch++)
            EXPECT_EQ(r->plane8[ch] != nullptr, c.planes[ch] != 0) << "channel " << ch;
        RAS_destroy(r);
    }
    // An inverted box is an empty raster; one the 16-bit fields cannot hold is refused.
    RAS *empty = RAS_new4L(5, 0, 0, 3, 3, 1);
    ASSERT_NE(empty, nullptr);
    EXPECT_EQ(empty->npixels, 0);
    RAS_destroy(empty);
    testing::internal::CaptureStderr();
    // 40000 does not fit a signed 16-bit field (at most 32767), so no record is made and the one
    // error line is written.
    EXPECT_EQ(RAS_new4L(0, 0, 40000, 10, 3, 0), nullptr);
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "RAS_new4L ERROR: box 0 0 40000 10 out of range\n");
    RAS_destroy(nullptr); // none does nothing
}

TEST(RasPlanes, AddAndDestroyColourAndAlpha)
{
    RAS *r = RAS_new4L(0, 0, 3, 3, 0, 1);
    uint8_t *alpha = r->plane8[3];
    alpha[5] = 77;
    RAS_add_alpha(r, 3); // alpha plane 0 exists: nothing at all happens
    EXPECT_EQ(r->num_matte, 1);
    EXPECT_EQ(r->plane8[3], alpha);
    EXPECT_EQ(r->plane8[4], nullptr);
    EXPECT_EQ(alpha[5], 77);

    // Colour is added to a grey raster as three zeroed planes of 4 by 4, that is 16 bytes each.
    RAS_add_color(r, 3);
    EXPECT_EQ(r->num_chan, 3);
    for (int c = 0; c < 3; c++)
        ASSERT_TRUE(r->plane8[c] && all_zero(r->plane8[c], 16));
    // Removing colour clears slots 0..2 and the count, and leaves the alpha plane at the same
    // address.
    RAS_destroy_color(r);
    EXPECT_EQ(r->num_chan, 0);
    EXPECT_EQ(r->plane8[0], nullptr);
    EXPECT_EQ(r->plane8[3], alpha);
    RAS_destroy(r);

    // A 16-bit raster with three alphas; removing alpha must clear slots 3..5 and keep the colour
    // planes.
    RAS *s = RAS_new4Ls(0, 0, 3, 3, 3, 3);
    RAS_destroy_alpha(s);
    EXPECT_EQ(s->num_matte, 0);
    for (int c = 3; c < 6; c++)
        EXPECT_EQ(s->plane16[c], nullptr);
    EXPECT_NE(s->plane16[0], nullptr);
    RAS_add_alpha(s, 1); // added at the raster's depth
    EXPECT_NE(s->plane16[3], nullptr);
    EXPECT_EQ(s->plane8[3], nullptr);
    EXPECT_EQ(s->num_matte, 1);
    RAS_destroy(s);

    // A null record must be accepted by all four calls without effect.
    RAS_add_color(nullptr, 3);
    RAS_add_alpha(nullptr, 1);
    RAS_destroy_color(nullptr);
    RAS_destroy_alpha(nullptr);
}

TEST(RasPlanes, GetSetAndChannelRange)
{
    RAS *r = RAS_new4L(0, 0, 1, 1, 3, 0);
    // get_chan returns the 8-bit plane or null, both for an empty slot and for an index outside
    // 0..5; get_schan is null here because the raster is 8-bit.
    EXPECT_EQ(RAS_get_chan(r, 0), r->plane8[0]);
    EXPECT_EQ(RAS_get_chan(r, 3), nullptr);
    EXPECT_EQ(RAS_get_chan(r, 6), nullptr);
    EXPECT_EQ(RAS_get_chan(r, -1), nullptr);
    EXPECT_EQ(RAS_get_schan(r, 0), nullptr);
    // The plane comes from calloc because the record takes ownership and RAS_destroy frees it; 2
    // by 2 pixels need 4 bytes.
    uint8_t *mine = (uint8_t *)std::calloc(4, 1);
    RAS_set_chan(r, 3, mine); // the record takes it; counts are unchanged
    EXPECT_EQ(RAS_get_chan(r, 3), mine);
    EXPECT_EQ(r->num_matte, 0);
    // Index 7 lies outside the six slots, so mine is still held only by slot 3.
    RAS_set_chan(r, 7, mine); // ignored
    uint16_t *mine16 = (uint16_t *)std::calloc(4, 2);
    // A 16-bit plane can be stored into an 8-bit raster's slot; slot 5 of plane16 now owns it.
    RAS_set_schan(r, 5, mine16);
    EXPECT_EQ(RAS_get_schan(r, 5), mine16);
    RAS_destroy(r); // frees both
}

TEST(RasFill, ClipsToWindowAndKeepsLowBits)
{
    RAS *r = RAS_new4L(10, 20, 14, 23, 0, 1);  // 5 x 4
    // The box x 12..30, y 18..21 is clipped to the window, which is raster columns 2..4 and rows
    // 0..1; the 8-bit plane keeps only the low byte of 0x1FF, so 0xFF.
    RAS_fillchan(r, 3, 0x1FF, 12, 18, 30, 21); // clipped to x 12..14, y 20..21
    for (int y = 0; y < 4; y++)
        for (int x = 0; x < 5; x++)
            EXPECT_EQ(sample(r, 3, x, y), (x >= 2 && y <= 1) ? 0xFFu : 0u) << x << "," << y;
    RAS_fillchan(r, 0, 9, 10, 20, 14, 23);     // absent plane: nothing
    RAS_fillchan(r, 3, 9, 100, 100, 200, 200); // outside: nothing
    // Neither of the two calls above wrote anything.
    EXPECT_EQ(sample(r, 3, 0, 0), 0u);
    RAS_destroy(r);

    RAS *s = RAS_new4Ls(0, 0, 2, 2, 3, 0);
    // A single-pixel box; the 16-bit plane keeps the low 16 bits of 0x12345, so 0x2345, and its
    // neighbours stay 0.
    RAS_fillchan(s, 1, 0x12345, 1, 1, 1, 1);
    EXPECT_EQ(sample(s, 1, 1, 1), 0x2345u);
    EXPECT_EQ(sample(s, 1, 0, 1), 0u);
    RAS_destroy(s);
}

TEST(RasDup, CopiesPlanesIndependently)
{
    for (int bpp : {1, 2}) {
        SCOPED_TRACE(bpp);
        // A 6 by 4 raster placed at -3,7, so its window is x -3..2, y 7..10.
        RAS *a = pattern_raster(bpp, -3, 7, 6, 4, 3, 1);
        RAS *b = RAS_dup(a);
        EXPECT_TRUE(same_raster(a, b));
        EXPECT_EQ(b->num_chan, 3);
        EXPECT_EQ(b->plane8[4], nullptr);
        // This box is the copy's whole window; the original's pattern must survive, so the copy
        // owns separate buffers.
        RAS_fillchan(b, 0, 1, -3, 7, 2, 10);
        EXPECT_EQ(sample(b, 0, 0, 0), 1u);
        for (int y = 0; y < 4; y++)
            for (int x = 0; x < 6; x++)
                ASSERT_EQ(sample(a, 0, x, y), pattern_sample(0, x, y, bpp == 2));
        RAS_destroy(a);
        RAS_destroy(b);
    }
}

TEST(RasDepth, EightToSixteenAndBack)
{
    RAS *r = RAS_new4L(0, 0, 2, 0, 0, 1);
    r->plane8[3][0] = 0;
    r->plane8[3][1] = 255;
    r->plane8[3][2] = 100;
    // Widening multiplies by 256 (255 becomes 65280, 100 becomes 25600) and frees the 8-bit plane.
    RAS_8to16(r);
    EXPECT_EQ(r->bpp, 2);
    EXPECT_EQ(r->plane8[3], nullptr);
    EXPECT_EQ(sample(r, 3, 0, 0), 0u);
    EXPECT_EQ(sample(r, 3, 1, 0), 65280u);
    EXPECT_EQ(sample(r, 3, 2, 0), 25600u);
    r->plane16[3][2] = 65535;
    // Narrowing keeps the high byte and rounds up only by the dither: 65280 has low byte 0, and
    // 65535 stays at 255.
    RAS_16to8(r);
    EXPECT_EQ(r->bpp, 1);
    EXPECT_EQ(r->plane16[3], nullptr);
    EXPECT_EQ(sample(r, 3, 0, 0), 0u);
    EXPECT_EQ(sample(r, 3, 1, 0), 255u); // 65280 never rounds up
    EXPECT_EQ(sample(r, 3, 2, 0), 255u); // nor does anything above it
    RAS_8to16(r);
    // A second widening must not multiply again, so 255 still reads 65280.
    RAS_8to16(r); // already 16-bit: nothing
    EXPECT_EQ(sample(r, 3, 1, 0), 65280u);
    RAS_destroy(r);
}

// Recovers the dither matrix entry of every sample from the conversion itself: with high byte 128
// and low byte k, a sample rounds up exactly when its entry is below k.
static std::vector<int> recovered_matrix(int left, int bottom, int w, int h)
{
    // m[i] counts the k in 1..255 for which sample i stays at 0x80, which is its dither entry: an
    // entry of 3 stays at k = 1, 2 and 3, giving 3.
    std::vector<int> m((size_t)w * h, 0);
    for (int k = 1; k < 256; k++) {
        // A new raster for each k, because narrowing converts in place and the 16-bit plane is
        // gone afterwards.
        RAS *r = RAS_new4Ls(left, bottom, left + w - 1, bottom + h - 1, 0, 1);
        // High byte 128 and low byte k, so the only result other than 0x80 is 0x81.
        std::fill_n(r->plane16[3], w * h, (uint16_t)(0x8000 + k));
        RAS_16to8(r);
        for (int i = 0; i < w * h; i++)
            if (r->plane8[3][i] == 0x80)
                m[i]++; // entry >= k
        RAS_destroy(r);
    }
    return m;
}

TEST(RasDepth, OrderedDitherPattern)
{
    // One 16 by 16 tile read from the origin.
    std::vector<int> m = recovered_matrix(0, 0, 16, 16);
    const int row0[16] = {0, 128, 32, 160, 8, 136, 40, 168, 2, 130, 34, 162, 10, 138, 42, 170};
    for (int c = 0; c < 16; c++)
        EXPECT_EQ(m[c], row0[c]) << "column " << c;
    // The second row starts 192, 64, 224, 96.
    EXPECT_EQ(m[16], 192);
    EXPECT_EQ(m[17], 64);
    EXPECT_EQ(m[18], 224);
    EXPECT_EQ(m[19], 96);
    // 256 distinct values in 256 cells means each level 0..255 occurs once.
    EXPECT_EQ(std::set<int>(m.begin(), m.end()).size(), 256u); // every level once

    // The matrix row follows absolute y (negative too), the column the column in the raster.
    for (auto [left, bottom] : {std::pair{7, 5}, std::pair{-9, -3}}) {
        SCOPED_TRACE(testing::Message() << left << "," << bottom);
        // 19 by 17 makes the pattern wrap on both axes; in the index below, bottom -3 with r 0
        // gives (-3 % 16 + 16) % 16 = 13, the tile's row 13, while c % 16 ignores left.
        std::vector<int> s = recovered_matrix(left, bottom, 19, 17);
        for (int r = 0; r < 17; r++)
            for (int c = 0; c < 19; c++)
                ASSERT_EQ(s[r * 19 + c], m[(((bottom + r) % 16 + 16) % 16) * 16 + c % 16])
                    << r << "," << c;
    }

    // A constant 128/128 plane: 129 on exactly half of every tile.
    RAS *r = RAS_new4Ls(0, 0, 31, 31, 0, 1);
    // High and low byte are both 128, so a sample rounds up where its entry is below 128, which is
    // half of the 256 entries; 32 by 32 is four tiles, so 512 rise to 129.
    std::fill_n(r->plane16[3], 32 * 32, (uint16_t)0x8080);
    RAS_16to8(r);
    int ups = 0;
    for (int i = 0; i < 32 * 32; i++) {
        ASSERT_TRUE(r->plane8[3][i] == 128 || r->plane8[3][i] == 129);
        ups += r->plane8[3][i] == 129;
    }
    EXPECT_EQ(ups, 512);
    RAS_destroy(r);
}

// Column (or row) order after a mirror of an 8-long line, as the original indices.
static std::vector<int> flipped_columns(int left, int width, float centre, bool rows, int bpp)
{
    // For rows the line runs along y, 2 wide and width high, with left used as the bottom;
    // otherwise it runs along x, width wide and 2 high.
    RAS *r = rows ? (bpp == 1 ? RAS_new4L(0, left, 1, left + width - 1, 3, 1)
                              : RAS_new4Ls(0, left, 1, left + width - 1, 3, 1))
                  : (bpp == 1 ? RAS_new4L(left, 0, left + width - 1, 1, 3, 1)
                              : RAS_new4Ls(left, 0, left + width - 1, 1, 3, 1));
    // Each sample holds its line index plus 10 (8-bit) or 1000 (16-bit) times its slot, so the
    // read-back value is the original index and plane 3 stays 30 or 3000 above plane 0; empty
    // slots are skipped.
    for (int c = 0; c < 6; c++)
        for (int i = 0; i < r->npixels; i++) {
            // Rows are r->width samples long, so for a row flip the line is the row number.
            int line = rows ? i / r->width : i % r->width;
            if (bpp == 1 && r->plane8[c])
                r->plane8[c][i] = (uint8_t)(line + 10 * c);
            if (bpp == 2 && r->plane16[c])
                r->plane16[c][i] = (uint16_t)(line + 1000 * c);
        }
    if (rows)
        RAS_flipy_center(r, centre);
    else
        RAS_flipx_center(r, centre);
    std::vector<int> out;
    for (int i = 0; i < width; i++) {
        // The second line is read; both lines hold the same indices.
        int x = rows ? 1 : i, y = rows ? i : 1;
        int v = (int)sample(r, 0, x, y);
        // every plane moves alike
        EXPECT_EQ((int)sample(r, 3, x, y) - v, bpp == 1 ? 30 : 3000);
        out.push_back(v);
    }
    RAS_destroy(r);
    return out;
}

TEST(RasFlip, MirrorsAboutFractionalCentres)
{
    static const struct {
        const char *id;
        int width;
        float offset; // centre - left
        std::vector<int> order;
    } cases[] = {
        {"on column 2", 8, 2.2f, {4, 3, 2, 1, 0, 5, 6, 7}},
        {"between 2 and 3", 8, 2.5f, {5, 4, 3, 2, 1, 0, 6, 7}},
        {"on column 3", 8, 2.8f, {6, 5, 4, 3, 2, 1, 0, 7}},
        {"near the right edge", 8, 6.5f, {0, 1, 2, 3, 4, 5, 7, 6}},
        {"left of the raster", 8, -0.5f, {0, 1, 2, 3, 4, 5, 6, 7}},
        {"far away", 8, 1e9f, {0, 1, 2, 3, 4, 5, 6, 7}},
    };
    for (const auto &c : cases)
        for (bool rows : {false, true})
            for (int bpp : {1, 2}) {
                SCOPED_TRACE(testing::Message()
                             << c.id << (rows ? " rows" : " columns") << " bpp " << bpp);
                // The centre is absolute: the window starts at -6, so it is -6 plus the offset.
                EXPECT_EQ(flipped_columns(-6, c.width, -6 + c.offset, rows, bpp), c.order);
            }
}

TEST(RasFlip, WholeRasterFlipsReverseEveryLine)
{
    // Widths 1, 4 and 5 cover a single sample, an even length and an odd one with a fixed middle.
    for (int width : {1, 4, 5}) {
        SCOPED_TRACE(width);
        std::vector<int> reversed(width);
        // Filling through reverse iterators gives width-1 down to 0.
        std::iota(reversed.rbegin(), reversed.rend(), 0);
        for (bool rows : {false, true}) {
            // With a width of 1 column, plane index i is row i, so the same buffer check serves
            // both directions.
            RAS *r = rows ? RAS_new4L(0, 3, 0, 3 + width - 1, 0, 1)
                          : RAS_new4L(-2, 0, -2 + width - 1, 0, 0, 1);
            for (int i = 0; i < width; i++)
                r->plane8[3][i] = (uint8_t)i;
            rows ? RAS_flipy(r) : RAS_flipx(r);
            EXPECT_EQ(std::vector<int>(r->plane8[3], r->plane8[3] + width), reversed);
            // A whole flip moves data only; the window stays where it was.
            EXPECT_EQ(r->window.left, rows ? 0 : -2);
            RAS_destroy(r);
        }
    }
}

TEST(RasTranspose, LeadingSquareBlockOnly)
{
    RAS *r = RAS_new4L(0, 0, 4, 2, 0, 1); // 5 wide, 3 high
    for (int i = 0; i < 15; i++)
        r->plane8[3][i] = (uint8_t)i;
    // Only the leading 3 by 3 block is transposed in place: sample 1 and sample 5 swap, while
    // columns 3 and 4 of each row keep their values and the size is unchanged.
    RAS_transpose(r);
    const uint8_t want[15] = {0, 5, 10, 3, 4, 1, 6, 11, 8, 9, 2, 7, 12, 13, 14};
    EXPECT_EQ(0, std::memcmp(r->plane8[3], want, 15));
    EXPECT_EQ(r->width, 5);
    EXPECT_EQ(r->window.right, 4);
    RAS_destroy(r);
}

TEST(RasTranspose, ResizeExchangesAxesAndBoxes)
{
    for (int bpp : {1, 2}) {
        SCOPED_TRACE(bpp);
        RAS *r = pattern_raster(bpp, 10, 20, 4, 3, 3, 1);
        RAS *orig = RAS_dup(r);
        // An active box that is smaller than the window, so its exchange can be told apart from
        // the window's.
        r->active_window = {11, 12, 21, 22};
        // A 4 by 3 raster at 10,20 has x 10..13 and y 20..22; afterwards the two ranges are
        // exchanged, for the active box too.
        RAS_transpose_resize(r);
        EXPECT_EQ(r->window.left, 20);
        EXPECT_EQ(r->window.right, 22);
        EXPECT_EQ(r->window.bottom, 10);
        EXPECT_EQ(r->window.top, 13);
        EXPECT_EQ(r->active_window.left, 21);
        EXPECT_EQ(r->active_window.right, 22);
        EXPECT_EQ(r->active_window.bottom, 11);
        EXPECT_EQ(r->active_window.top, 12);
        EXPECT_EQ(r->width, 3);
        EXPECT_EQ(r->height, 4);
        // The new sample at j,k is the old one at k,j for every plane.
        for (int c : {0, 1, 2, 3})
            for (int j = 0; j < 3; j++)
                for (int k = 0; k < 4; k++)
                    ASSERT_EQ(sample(r, c, j, k), sample(orig, c, k, j));
        RAS_destroy(r);
        RAS_destroy(orig);
    }
}

TEST(RasSubimg, CopiesTheClippedBoxBetweenPlacedRasters)
{
    // src covers 0..7 on both axes and dst 5..12, so with the box the copy is x 5..7, y 6..7.
    RAS *src = pattern_raster(1, 0, 0, 8, 8, 3, 1);
    RAS *dst = RAS_new4L(5, 5, 12, 12, 3, 0);
    RAS_subimg(dst, src, -100, 6, 100, 100); // x 5..7, y 6..7 after clipping
    for (int y = 5; y <= 12; y++)
        for (int x = 5; x <= 12; x++) {
            // Coordinates are absolute: src's window starts at 0, while dst's starts at 5, hence
            // the minus 5.
            unsigned want = (x <= 7 && y >= 6 && y <= 7) ? sample(src, 1, x, y) : 0;
            ASSERT_EQ(sample(dst, 1, x - 5, y - 5), want) << x << "," << y;
        }
    EXPECT_EQ(dst->plane8[3], nullptr); // a channel only the source has is not copied

    // Non-overlapping boxes and the same raster: nothing, silently.
    RAS *before = RAS_dup(dst);
    testing::internal::CaptureStderr();
    RAS_subimg(dst, src, 20, 20, 30, 30);
    RAS_subimg(dst, dst, 5, 5, 12, 12);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    EXPECT_TRUE(same_raster(dst, before));

    // Depth mismatch: the message and no copy.
    RAS *deep = pattern_raster(2, 0, 0, 8, 8, 3, 0);
    testing::internal::CaptureStderr();
    RAS_subimg(dst, deep, 0, 0, 20, 20);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "subimg Error, bpp for src = 2, dst = 1\n");
    EXPECT_TRUE(same_raster(dst, before));

    // 16-bit to 16-bit.
    RAS *deep2 = RAS_new4Ls(2, 2, 3, 3, 3, 0);
    // The box 0..20 is clipped to deep2's 2..3, so its sample at 1,1 is the absolute 3,3 of deep.
    RAS_subimg(deep2, deep, 0, 0, 20, 20);
    EXPECT_EQ(sample(deep2, 2, 1, 1), sample(deep, 2, 3, 3));
    for (RAS *r : {src, dst, before, deep, deep2})
        RAS_destroy(r);
}
