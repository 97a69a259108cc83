// Frame files: the naming patterns in order, grey images made colour, undecodable files, the
// background still and sequence fitted to the frame's window, and the alternate prefix.
#include "roto_fixture.h"
#include "frames.h"

#include "gl_test.h"

#include <cstring>

namespace
{

class FrameFiles : public ::testing::Test
{
  protected:
    std::string dir;

    void SetUp() override
    {
        dir = scratch_dir();
        reset_state({});
    }
    void TearDown() override
    {
        reset_state({});
        remove_dir(dir);
    }

    // Frame options as the program start parses them, a fresh document with its preferences,
    // and the batch panel (which holds the current "frame").
    void reset_state(std::vector<const char *> args)
    {
        roto_reset(args);
        init_hui_batch();
    }

    void load(MP_path *prefs)
    {
        write_doc(at("s.mp"), {}, prefs);
        ASSERT_EQ(init_mp(at("s.mp").c_str()), 0);
    }

    std::string at(const std::string &name) const { return dir + "/" + name; }

    void frame_file(const std::string &name, int value, bool grey = false, bool deep = false)
    {
        write_sgi(at(name), 0, 0, 5, 3, deep, grey,
                  [=](int x, int, int c) { return grey ? value + x : value + c; });
    }

    void set_prefix(const std::string &p)
    {
        std::free(ras_prefix);
        ras_prefix = strdup(at(p).c_str());
    }
};

// The frame found is the first readable file in the documented order of patterns.
TEST_F(FrameFiles, PatternsAreTriedInOrder)
{
    static const struct {
        const char *id;
        std::vector<std::pair<const char *, int>> files; // name, red value of its pixels
        int frame;
        int red;             // red of the frame read
        const char *pattern; // raster_filename_format afterwards
    } cases[] = {
        {"padded-after-five-misses", {{"shot.0007.rgb", 70}}, 7, 70, "%s%04d.rgb"},
        {"unpadded-wins", {{"shot.7.rgb", 10}, {"shot.0007.rgb", 70}}, 7, 10, "%s%d.rgb"},
        {"r-before-bare", {{"shot.7.r", 20}, {"shot.7", 30}}, 7, 20, "%s%d.r"},
        {"rgb16", {{"shot.0012.rgb16", 40}}, 12, 40, "%s%04d.rgb16"},
        {"cin-named-sgi", {{"shot.3.cin", 50}}, 3, 50, "%s%d.cin"},
        {"jpg-last", {{"shot.0003.rgb8", 60}, {"shot.3.jpg", 61}}, 3, 60, "%s%04d.rgb8"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.id);
        std::system(("rm -f '" + dir + "'/shot*").c_str());
        for (const auto &f : c.files)
            frame_file(f.first, f.second);
        set_prefix("shot.");
        ASSERT_EQ(ras_read_frame(c.frame), 0);
        EXPECT_EQ(sample(ras, 0, 0, 0), c.red);
        EXPECT_STREQ(raster_filename_format, c.pattern);
    }
}

TEST_F(FrameFiles, PrefixNamingOneImageServesEveryFrame)
{
    frame_file("plate.rgb", 90);
    set_prefix("plate.rgb");
    for (int f : {1, 50}) {
        ASSERT_EQ(ras_read_frame(f), 0);
        EXPECT_EQ(sample(ras, 0, 0, 0), 90);
        EXPECT_STREQ(raster_filename_format, "%s");
    }
}

TEST_F(FrameFiles, GreyImagesBecomeColourWithoutAlpha)
{
    for (bool deep : {false, true}) {
        SCOPED_TRACE(deep ? "16-bit" : "8-bit");
        frame_file("g.1.rgb", 100, true, deep);
        set_prefix("g.");
        ASSERT_EQ(ras_read_frame(1), 0);
        EXPECT_EQ(ras->num_chan, 3);
        EXPECT_EQ(ras->num_matte, 0);
        for (int c = 0; c < 3; c++)
            EXPECT_EQ(sample(ras, c, 2, 1), 102);
        EXPECT_EQ(sample(ras, 3, 2, 1), -1);
    }
}

TEST_F(FrameFiles, MissingAndUndecodableFrames)
{
    set_prefix("shot.");
    // No frame at all yet: the caller must end the program.
    testing::internal::CaptureStdout();
    EXPECT_EQ(ras_read_frame(1), -1);
    std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(out, "cannot open " + at("shot.") + "1\n");
    EXPECT_EQ(ras, nullptr);

    write_text(at("shot.1.rgb"), "garbage, not an image");
    testing::internal::CaptureStderr();
    EXPECT_EQ(ras_read_frame(1), -1);
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("ERROR: cannot read " + at("shot.1.rgb") + "\n"), std::string::npos);

    frame_file("shot.2.rgb", 20);
    ASSERT_EQ(ras_read_frame(2), 0);
    RAS *frame2 = ras;
    // With a frame read, a missing or undecodable one keeps it.
    testing::internal::CaptureStderr();
    EXPECT_EQ(ras_read_frame(1), 1);
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(ras, frame2);
    testing::internal::CaptureStdout();
    EXPECT_EQ(ras_read_frame(3), 1);
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(ras, frame2);
    EXPECT_EQ(sample(ras, 0, 0, 0), 20);
}

TEST_F(FrameFiles, BackgroundSequenceFrameNumber)
{
    // Source range from 1 by 1; bg_min 100 and bg_step 2: frame 11 uses background frame 120.
    reset_state({"-a", "1", "-z", "20"});
    load(make_prefs("", at("bg.").c_str(), "o.", {{"bg_type", 1}, {"bg_min", 100}, {"bg_step", 2}},
                    20));
    write_sgi(at("bg.120.rgb"), 0, 0, 5, 3, false, false, [](int, int, int) { return 120; });
    write_sgi(at("bg.0110.rgb"), 0, 0, 5, 3, false, false, [](int, int, int) { return 110; });
    ras = RAS_new4L(0, 0, 5, 3, 3, 1);
    HUI_set_int(hui, "frame", 11);
    RAS *bg = ras_read_bg();
    ASSERT_TRUE(bg);
    EXPECT_EQ(sample(bg, 1, 3, 2), 120);
    EXPECT_STREQ(raster_filename_format, "%s%d.rgb");
    RAS_destroy(bg);
    HUI_set_int(hui, "frame", 6);
    bg = ras_read_bg();
    ASSERT_TRUE(bg);
    EXPECT_EQ(sample(bg, 1, 3, 2), 110);
    EXPECT_STREQ(raster_filename_format, "%s%04d.rgb");
    RAS_destroy(bg);
}

// A larger background is cropped to the frame's window, a smaller one placed at its own
// coordinates with black around it; 16-bit backgrounds come back at 8 bits.
TEST_F(FrameFiles, BackgroundFitsTheFrameWindow)
{
    load(make_prefs("", at("still.rgb").c_str(), "o.", {{"bg_type", 0}}));
    ras = RAS_new4L(10, 20, 19, 29, 3, 1);
    static const struct {
        const char *id;
        int x0, y0, x1, y1;
        bool deep;
        int at_10_20, at_15_25; // green of the result
    } cases[] = {
        {"larger", 0, 0, 40, 40, false, 77, 77},
        {"smaller", 14, 24, 16, 26, false, 0, 77},
        {"same", 10, 20, 19, 29, false, 77, 77},
        {"deep", 10, 20, 19, 29, true, 77, 77},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.id);
        write_sgi(at("still.rgb"), c.x0, c.y0, c.x1, c.y1, c.deep, false,
                  [&](int, int, int) { return c.deep ? 77 * 256 : 77; });
        RAS *bg = ras_read_bg();
        ASSERT_TRUE(bg);
        EXPECT_EQ(bg->bpp, 1);
        EXPECT_EQ(bg->window.left, 10);
        EXPECT_EQ(bg->window.top, 29);
        EXPECT_EQ(sample(bg, 1, 10, 20), c.at_10_20);
        EXPECT_EQ(sample(bg, 1, 15, 25), c.at_15_25);
        RAS_destroy(bg);
    }
}

TEST_F(FrameFiles, MissingBackgroundSwitchesToBlack)
{
    load(make_prefs("", "nowhere.rgb", "o.", {{"bg_type", 0}}));
    ras = RAS_new4L(0, 0, 3, 3, 3, 1);
    long bells = gltest_bells();
    testing::internal::CaptureStderr();
    EXPECT_EQ(ras_read_bg(), nullptr);
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("ERROR: Cannot open nowhere.rgb\n"), std::string::npos) << err;
    EXPECT_EQ(MP_constant_read(preferences, "bg_type"), 4.0f);
    EXPECT_EQ(gltest_bells(), bells + 1);
}

TEST_F(FrameFiles, AlternatePrefixExchange)
{
    ras_prefix = strdup("plates.");
    force_reread = 0;
    ras_swap_alternate(); // none set: nothing
    EXPECT_STREQ(ras_prefix, "plates.");
    EXPECT_EQ(force_reread, 0);
    alternate_prefix = strdup("ref.");
    ras_swap_alternate();
    EXPECT_STREQ(ras_prefix, "ref.");
    EXPECT_STREQ(alternate_prefix, "plates.");
    EXPECT_EQ(force_reread, 1);
    std::free(alternate_prefix);
    alternate_prefix = nullptr;
}

} // namespace
