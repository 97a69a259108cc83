// One generation run outside the batch loop, as the editor's generate dialog drives it: the
// alpha-only output follows the frame raster when its size changes between frames.
#include "roto_fixture.h"

namespace
{

// A frame raster of w x h at the origin with its matte a ramp.
RAS *frame_with_matte(int w, int h)
{
    RAS *r = RAS_new4L(0, 0, w - 1, h - 1, 3, 1);
    for (int i = 0; i < r->npixels; i++)
        r->plane8[3][i] = (uint8_t)(i * 7);
    return r;
}

TEST(GenRun, AlphaOnlyFollowsTheFrameSize)
{
    const std::string dir = scratch_dir();
    roto_reset();
    GEN_run run;
    ASSERT_EQ(gen_begin(&run, GEN_ALPHA_ONLY, (dir + "/out/m.").c_str(), 0), 0);
    EXPECT_EQ(generating, 1);
    static const struct {
        int frame, w, h;
    } frames[] = {{1, 10, 10}, {2, 20, 5}, {3, 3, 40}};
    for (const auto &f : frames) {
        SCOPED_TRACE(f.frame);
        frames_set_placeholder(frame_with_matte(f.w, f.h));
        EXPECT_EQ(gen_output_frame(&run, f.frame, ""), 0);
        RAS *m = RAS_read((dir + "/out/m." + std::to_string(f.frame) + ".rgb").c_str());
        ASSERT_NE(m, nullptr);
        EXPECT_EQ(m->width, f.w);
        EXPECT_EQ(m->height, f.h);
        EXPECT_EQ(m->num_matte, 1);
        EXPECT_EQ(m->num_chan, 0);
        for (int i = 0; i < m->npixels; i++)
            ASSERT_EQ(m->plane8[3][i], (uint8_t)(i * 7)) << i;
        RAS_destroy(m);
    }
    EXPECT_EQ(gen_end(&run), 0);
    EXPECT_EQ(generating, 0);
    roto_reset();
    remove_dir(dir);
}

} // namespace
