// The batch loop in process: the batch panel's fields and progress lines, its "Abort" button,
// and a generation step that never advances.
#include "roto_fixture.h"
#include "batch.h"
#include "frames.h"

#include "gl_test.h"

#include <cstring>

namespace
{

class BatchRun : public ::testing::Test
{
  protected:
    std::string dir;

    void SetUp() override
    {
        dir = scratch_dir();
        roto_reset({"-V", "0 0 11 9"});
        init_hui_batch();
        batch_flag = 1;
    }
    void TearDown() override
    {
        roto_reset();
        remove_dir(dir);
    }

    void load(std::vector<std::pair<const char *, float>> prefs)
    {
        std::string file = dir + "/b.mp";
        write_doc(file, {{"sq", 1, box_path(2, 2, 8, 7)}, {"other", 1, box_path(1, 1, 3, 3)}},
                  make_prefs(dir + "/src.", "bg.rgb", dir + "/m.", prefs, 3));
        // Alpha only reads no plate, but a run without plates fails.
        for (int f = 2; f <= 6; f += 2)
            write_sgi(dir + "/src." + std::to_string(f) + ".rgb", 0, 0, 11, 9, false, false,
                      [](int x, int y, int c) { return test_pixel(x, y, c, false); });
        ASSERT_EQ(init_mp(file.c_str()), 0);
    }
};

TEST_F(BatchRun, ProgressLinesAndPanelFields)
{
    load({{"generate_type", 0}, {"generate_min", 2}, {"generate_max", 6}, {"generate_step", 2}});
    EXPECT_STREQ(HUI_get_string(hui, "Path names"), "other\nsq\n");
    testing::internal::CaptureStdout();
    EXPECT_EQ(doit_batch(), 0);
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "Rendering frame 2\nRendering frame 4\nRendering frame 6\n");
    EXPECT_EQ(HUI_get_int(hui, "frame"), 6);
    EXPECT_FLOAT_EQ(HUI_get_float(hui, "Frame slider"), 1.0f);
    EXPECT_EQ(generating, 0);
    for (int f : {2, 4, 6})
        EXPECT_TRUE(exists(dir + "/m." + std::to_string(f) + ".rgb")) << f;
    EXPECT_FALSE(exists(dir + "/m.3.rgb"));
}

// "Abort" pressed while a frame renders stops the run before the next frame.
TEST_F(BatchRun, AbortStopsBeforeTheNextFrame)
{
    load({{"generate_type", 0}, {"generate_min", 1}, {"generate_max", 3}});
    // A click on the button (panel at 980, 963; "Abort" at 210..287 by 30..55) waits in the
    // queue as it would while frame 1 renders.
    gltest_pointer(980 + 240, 963 + 40);
    gltest_button(LEFTMOUSE, 1);
    gltest_button(LEFTMOUSE, 0);
    testing::internal::CaptureStdout();
    EXPECT_EQ(doit_batch(), 0);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    EXPECT_FALSE(exists(dir + "/m.1.rgb"));
    EXPECT_EQ(generating, 0);
}

TEST_F(BatchRun, StepThatNeverAdvancesIsRefused)
{
    for (float step : {0.0f, -1.0f}) {
        SCOPED_TRACE(step);
        load({{"generate_type", 0}, {"generate_step", step}});
        testing::internal::CaptureStderr();
        EXPECT_EQ(doit_batch(), -1);
        std::string err = testing::internal::GetCapturedStderr();
        EXPECT_NE(err.find("ERROR: generate step"), std::string::npos) << err;
        EXPECT_FALSE(exists(dir + "/m.1.rgb"));
    }
}

} // namespace
