// Sequence discovery: a frame file's name cut to its prefix, and the frame range of a prefix
// found in its folder.
#include "editor_fixture.h"

#include <fstream>

namespace
{

// A name is cut just before its last run of digits, and that run and all after it are dropped:
// "image.0012.rgb" gives "image.". Digits in a folder ("v2/") are not the last run, while a name
// that is all digits, or has none, stays whole.
TEST(FindFramePrefix, CutsAfterTheLastRunOfDigits)
{
    static const struct {
        const char *name, *prefix;
    } cases[] = {
        {"image.0012.rgb", "image."},
        {"image.12", "image."},
        {"shot_07", "shot_"},
        {"12345", "12345"},
        {"image.", "image."},
        {"nodigits.rgb", "nodigits.rgb"},
        {"/data/shot/image.0017.rgb", "/data/shot/image."},
        {"v2/a.7.tif", "v2/a."},
        {"", ""},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // find_frame_prefix writes into the string it is given, so each name is copied into a
        // writable, null-terminated buffer first.
        std::string s = c.name;
        std::vector<char> buf(s.begin(), s.end());
        buf.push_back('\0');
        // Whatever the call prints is captured and dropped; only the edited buffer is checked.
        testing::internal::CaptureStdout();
        find_frame_prefix(buf.data());
        testing::internal::GetCapturedStdout();
        EXPECT_STREQ(buf.data(), c.prefix);
    }
}

class FrameRange : public EditorTest
{
  protected:
    // Only the file's name matters to the range search, so a single byte of content is enough.
    void touch(const std::string &name) { std::ofstream(dir + "/" + name) << "x"; }
};

TEST_F(FrameRange, SmallestLargestAndTheStepOfTheTwoSmallest)
{
    // The step is the gap between the two smallest frame numbers found, and it is 1 when there is
    // only one frame. Files "image.-5.rgb" and "image.5.rgb" give min -5, max 5 and step 10.
    static const struct {
        const char *id;
        std::vector<const char *> files;
        const char *prefix;
        int min, max, step;
    } cases[] = {
        {"gaps", {"image.0001.rgb", "image.0003.rgb", "image.0099.rgb"}, "image.", 1, 99, 2},
        {"negative", {"image.5.rgb", "image.-5.rgb"}, "image.", -5, 5, 10},
        {"suffixes", {"image.10.rgb", "image.10.rgb~", "image.12.tif"}, "image.", 10, 12, 2},
        {"other-prefixes",
         {"image_a.rgb", "image.4.rgb", "image.8.rgb", "shot.1.rgb", "imagex.2.rgb"},
         "image.",
         4,
         8,
         4},
        {"one-frame", {"image.0001.rgb"}, "image.", 1, 1, 1},
        {"in-a-folder", {"sub/a.0020.rgb", "sub/a.0030.rgb"}, "sub/a.", 20, 30, 10},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.id);
        // Every case starts from an emptied folder with a fresh "sub", so files left by an earlier
        // case cannot widen the range.
        std::system(("rm -rf '" + dir + "'/* && mkdir -p '" + dir + "/sub'").c_str());
        for (const char *f : c.files)
            touch(f);
        int min = 0, max = 0, step = 0;
        testing::internal::CaptureStdout();
        find_frame_range(c.prefix, &min, &max, &step);
        testing::internal::GetCapturedStdout();
        EXPECT_EQ(min, c.min);
        EXPECT_EQ(max, c.max);
        EXPECT_EQ(step, c.step);
    }
    // The outputs start at 7, so the checks below show that a missing folder sets them to 0, 0 and
    // 1 rather than leaving them as they were.
    int min = 7, max = 7, step = 7;
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    find_frame_range("missing/x.", &min, &max, &step);
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "Cannot open directory 'missing'\n");
    EXPECT_EQ(min, 0);
    EXPECT_EQ(max, 0);
    EXPECT_EQ(step, 1);
}

// The dialog as the program opens it with nothing given: the prefix typed is cut and its range
// filled in; Ok waits for both fields and then sets the range.
TEST_F(FrameRange, SourceDialogFindsThePrefixAndTheRange)
{
    write_plates(3, 9);
    init_hui();
    hui_read_source();
    pump();
    ASSERT_NE(hui_source, nullptr);
    // Ok stays inactive until both the prefix and the path file are filled in.
    EXPECT_FALSE(HUI_is_active(hui_source, "ok"));
    testing::internal::CaptureStdout();
    type_into(hui_source, "prefix", "plate.5.rgb");
    testing::internal::GetCapturedStdout();
    EXPECT_STREQ(HUI_get_string(hui_source, "prefix"), "plate.");
    EXPECT_EQ(HUI_get_int(hui_source, "min"), 3);
    EXPECT_EQ(HUI_get_int(hui_source, "max"), 9);
    EXPECT_EQ(HUI_get_int(hui_source, "step"), 1);
    EXPECT_FALSE(HUI_is_active(hui_source, "ok")) << "no path file yet";
    testing::internal::CaptureStdout();
    type_into(hui_source, "paths", "new.mp");
    testing::internal::GetCapturedStdout();
    EXPECT_TRUE(HUI_is_active(hui_source, "ok"));
    // Pressing Ok closes the dialog and applies the range: the main panel's frame starts at the
    // minimum, and "generate_max" takes the maximum.
    click(hui_source, "ok");
    EXPECT_LT(hui_source->win, 1) << "closed";
    EXPECT_EQ(ani->minframe, 3);
    EXPECT_EQ(ani->maxframe, 9);
    EXPECT_STREQ(ras_prefix, "plate.");
    EXPECT_STREQ(roto_file, "new.mp");
    EXPECT_EQ(HUI_get_int(hui, "frame"), 3);
    EXPECT_EQ(MP_constant_read(preferences, "generate_max"), 9.0f);
}

} // namespace
