// The main panel driven by injected clicks, keys and typing: the frame controls at the ends of
// the range and with steps, renaming, deleting, keys, point types and breaks on every key, the
// blur slider, saving with the W key.
#include "editor_fixture.h"

#include <cmath>

namespace
{

const std::vector<float> square = box_path(10, 10, 30, 30);
const std::vector<float> wide = box_path(10, 10, 50, 30);

class MainPanel : public EditorTest
{
};

// A range given on the command line, as in the program.
class LongRange : public EditorTest
{
  protected:
    // The range is frames 1 to 100. The slider value (frame - 1) / 99 runs from 0 at frame 1 to 1
    // at frame 100.
    std::vector<const char *> frame_options() override { return {"-a", "1", "-z", "100"}; }
};

class SteppedRange : public EditorTest
{
  protected:
    std::vector<const char *> frame_options() override
    {
        // The range is 1 to 97 with step 4, so the grid holds frames 1, 5, 9 and so on up to 97,
        // which is 1 + 4 × 24.
        return {"-a", "1", "-z", "97", "-s", "4"};
    }
};

TEST_F(LongRange, FrameArrowsStopAtTheEndsAndStepsStopAtTheLastFrame)
{
    // A step moves 16 frames here, from 20 to 36. From 90 the step is clipped at 100, and from 10
    // a step down is clipped at 1. The arrows stop at the range ends.
    start({{"a", 1, square}}, 1, 100);
    static const struct {
        const char *id;
        int from;
        const char *button;
        int to;
    } cases[] = {
        {"up-at-last", 100, "Up frame", 100},   {"up-step-at-last", 100, "Up step", 100},
        {"up-step-clipped", 90, "Up step", 100}, {"up-step", 20, "Up step", 36},
        {"down-at-first", 1, "Down frame", 1},  {"down-step-clipped", 10, "Down step", 1},
        {"up", 50, "Up frame", 51},             {"down", 50, "Down frame", 49},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.id);
        setframe(c.from);
        click(hui, c.button);
        EXPECT_EQ(HUI_get_int(hui, "frame"), c.to);
        EXPECT_EQ(mp_current_frame(), c.to);
        EXPECT_NEAR(HUI_get_float(hui, "Frame slider"), (float)(c.to - 1) / 99.0f, 1e-6);
    }
}

TEST_F(SteppedRange, TypedFramesAreLimitedAndPutOnTheStepGrid)
{
    start({{"a", 1, square}}, 1, 97);
    static const struct {
        const char *typed;
        int frame;
    } cases[] = {{"17", 17}, {"18", 17}, {"200", 97}, {"-5", 1}, {"96", 93}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.typed);
        type_into(hui, "frame", c.typed);
        EXPECT_EQ(HUI_get_int(hui, "frame"), c.frame);
    }
}

TEST_F(MainPanel, FrameSliderFollowsTheDragAndReadsTheImageOnRelease)
{
    // With keys at 1 and 10, the far right end of the slider is frame 10.
    start({{"a", 1, square}, {"a", 10, wide}});
    HUI_widget *s = HUI_find_widget(hui, "Frame slider");
    const RAS *before = ras;
    // The pixel is sampled before the drag so that the test can show the raster is not reread
    // until the button is released.
    const int green = sample(ras, 1, 5, 5);
    // Down on the slider's knob and dragged to the far right: the frame follows, the image not.
    point(hui, s->box.x0 + 4, (s->box.y0 + s->box.y1) / 2);
    press(LEFTMOUSE, 1);
    point(hui, s->box.x1 - 2, (s->box.y0 + s->box.y1) / 2);
    EXPECT_EQ(HUI_get_int(hui, "frame"), 10);
    EXPECT_EQ(ras, before);
    EXPECT_EQ(sample(ras, 1, 5, 5), green);
    press(LEFTMOUSE, 0);
    EXPECT_EQ(HUI_get_int(hui, "frame"), 10);
    EXPECT_EQ(sample(ras, 1, 5, 5), 10) << "frame 10's plate, read on release";
}

TEST_F(MainPanel, PrevAndNextKeyGoToTheNeighbouringKeys)
{
    // Keys are at 1, 4 and 8. From a key itself, "Next key" goes to the following key, as 4 goes
    // to 8. At the first and last keys the frame stays where it is.
    start({{"a", 1, square}, {"a", 4, square}, {"a", 8, square}});
    set_cur_prefix("a");
    static const struct {
        int from;
        const char *button;
        int to;
    } cases[] = {{6, "Prev key", 4}, {6, "Next key", 8}, {1, "Prev key", 1}, {8, "Next key", 8},
                 {4, "Next key", 8}};
    for (const auto &c : cases) {
        SCOPED_TRACE(std::to_string(c.from) + " " + c.button);
        setframe(c.from);
        click(hui, c.button);
        EXPECT_EQ(HUI_get_int(hui, "frame"), c.to);
    }
}

TEST_F(MainPanel, PickingRenamingAndTheRefusedNames)
{
    start({{"a", 1, square}, {"a", 5, square}, {"b", 1, wide}});
    HUI_widget *list = HUI_find_widget(hui, "Path names");
    // Paths "a" and "b" each get one line, whatever their number of keys.
    EXPECT_EQ(HUI_scrolling_list_lines(list), (std::vector<std::string>{"a", "b"}));
    // Pick "a" in the list.
    point(hui, list->box.x0 + 20, list->box.y1 - 10);
    press(LEFTMOUSE, 1);
    press(LEFTMOUSE, 0);
    ASSERT_STREQ(cur_prefix, "a");
    EXPECT_STREQ(HUI_get_string(hui, "Path name"), "a");

    const int bells = (int)gltest_bells();
    // The name "hand.left" is refused: the field is emptied, a bell rings and the prefix stays the
    // same.
    type_into(hui, "Path name", "hand.left");
    EXPECT_STREQ(cur_prefix, "a");
    EXPECT_STREQ(HUI_get_string(hui, "Path name"), "");
    EXPECT_EQ(gltest_bells(), bells + 1);

    // The name "b" is refused because a path already uses it, and the keys of "a" are untouched.
    type_into(hui, "Path name", "b");
    EXPECT_STREQ(cur_prefix, "a") << "the name is in use";
    EXPECT_EQ(gltest_bells(), bells + 2);
    EXPECT_NE(key("a", 5), nullptr);

    changed = 0;
    // Renaming moves both of a's keys to "hand". changed reaches 2 for these two keys, and the
    // list is sorted again.
    type_into(hui, "Path name", "hand");
    EXPECT_STREQ(cur_prefix, "hand");
    EXPECT_EQ(key("a", 1), nullptr);
    EXPECT_NE(key("hand", 1), nullptr);
    EXPECT_NE(key("hand", 5), nullptr);
    EXPECT_EQ(changed, 2);
    EXPECT_EQ(HUI_scrolling_list_lines(list), (std::vector<std::string>{"b", "hand"}));
}

TEST_F(MainPanel, DeletingTheCurrentPathMakesTheFirstLineCurrent)
{
    // Deleting removes every key of path_2, at frames 1 and 3. The first remaining line, path_1,
    // becomes current and fills the name field.
    start({{"path_1", 1, square}, {"path_2", 1, square}, {"path_2", 3, wide}, {"path_3", 1, wide}});
    set_cur_prefix("path_2");
    click(hui, "path_delete");
    EXPECT_EQ(key("path_2", 1), nullptr);
    EXPECT_EQ(key("path_2", 3), nullptr);
    EXPECT_STREQ(cur_prefix, "path_1");
    EXPECT_STREQ(HUI_get_string(hui, "Path name"), "path_1");
    EXPECT_EQ(HUI_scrolling_list_lines(HUI_find_widget(hui, "Path names")),
              (std::vector<std::string>{"path_1", "path_3"}));
}

TEST_F(MainPanel, KeyToggleAddsTheInterpolatedShapeAndKeepsTheOnlyKey)
{
    start({{"a", 1, square}, {"a", 9, wide}});
    set_cur_prefix("a");
    setframe(5);
    EXPECT_EQ(HUI_get_int(hui, "key"), 0);
    // The interpolated shape is taken from keys 1 and 9 before the click, so the new key is
    // compared point by point with that interpolation.
    MP_path *shape = mp_interp_path("a", 5.0f);
    ASSERT_NE(shape, nullptr);
    click(hui, "key");
    MP_path *k = key("a", 5);
    ASSERT_NE(k, nullptr);
    EXPECT_EQ(HUI_get_int(hui, "key"), 1);
    ASSERT_EQ(MP_num_points(k), MP_num_points(shape));
    for (int i = 0; i < MP_num_points(k); i++)
        for (const char *t : {"x", "y"})
            EXPECT_FLOAT_EQ(MP_value_read(k, i, t), MP_value_read(shape, i, t)) << i << t;
    MP_path_destroy(shape);

    // Off again; then the K key in the image window sets it (it never adds a second key).
    click(hui, "key");
    EXPECT_EQ(key("a", 5), nullptr);
    view_key(KKEY);
    EXPECT_NE(key("a", 5), nullptr);
}

// The only key cannot be removed: the error is printed, the key stays, and the "key" toggle stays
// at 1.
TEST_F(MainPanel, TheOnlyKeyOfAPathIsKept)
{
    start({{"only", 1, square}});
    set_cur_prefix("only");
    setframe(1);
    testing::internal::CaptureStderr();
    click(hui, "key");
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "ERROR: cannot delete only key\n");
    EXPECT_NE(key("only", 1), nullptr);
    EXPECT_EQ(HUI_get_int(hui, "key"), 1);
}

TEST_F(MainPanel, PointTypeAndBreakGoToEveryKey)
{
    start({{"a", 1, square}, {"a", 5, square}, {"a", 9, wide}});
    set_cur_prefix("a");
    cur_point = 2;
    HUI_widget *types = HUI_find_widget(hui, "Point type");
    // Entries are drawn bottom to top: Bezier (3) is the top one.
    point(hui, types->box.x0 + 7, types->box.y1 - 7);
    press(LEFTMOUSE, 1);
    press(LEFTMOUSE, 0);
    ASSERT_EQ(HUI_get_int(hui, "Point type"), 3);
    click(hui, "break");
    // The type and the break on point 2 reach every key, at frames 1, 5 and 9. Each key also gains
    // an "x-" track.
    for (int f : {1, 5, 9}) {
        SCOPED_TRACE(f);
        MP_path *k = key("a", f);
        EXPECT_EQ(MP_type_read(k, 2), MP_BEZIER);
        EXPECT_EQ(MP_brk_read(k, 2), 1);
        EXPECT_GE(MP_get_track_index(k, "x-"), 0);
    }
}

TEST_F(MainPanel, BlurSliderShowsItsWidthLiveAndWritesOnRelease)
{
    start({{"a", 1, square}, {"a", 9, wide}});
    set_cur_prefix("a");
    hui_set_path();
    HUI_widget *s = HUI_find_widget(hui, "blur");
    const int y = (s->box.y0 + s->box.y1) / 2;
    // The knob (at 0) dragged half its travel (the track less the knob's 33 pixels): about 16
    // pixels shown while dragging, nothing written yet.
    point(hui, s->box.x0 + 4, y);
    press(LEFTMOUSE, 1);
    // The knob starts at 0 and is moved half of the track minus its 33-pixel width. The shown
    // width is floor(32 × slider), about 16.
    point(hui, s->box.x0 + 4 + (s->box.x1 - s->box.x0 - 33) / 2, y);
    const int n = HUI_get_int(hui, "blur_value");
    EXPECT_EQ(n, (int)std::floor(32.0f * HUI_get_float(hui, "blur")));
    EXPECT_NEAR(n, 16, 3);
    EXPECT_EQ(MP_constant_read(key("a", 1), "blur"), 0.0f);
    press(LEFTMOUSE, 0);
    ASSERT_GT(n, 0);
    // The coefficient is chosen so that c^n = 0.25. For n = 16 that gives c = 0.25^(1/16), about
    // 0.917. Both keys of "a" receive it on release.
    const float c = (float)std::exp(std::log(0.25) / n);
    EXPECT_FLOAT_EQ(MP_constant_read(key("a", 1), "blur"), c);
    EXPECT_FLOAT_EQ(MP_constant_read(key("a", 9), "blur"), c);
    // The panel reads the width back from the coefficient.
    hui_set_path();
    EXPECT_EQ(HUI_get_int(hui, "blur_value"), n);
}

TEST_F(MainPanel, WKeySavesUnderTheCurrentName)
{
    start({{"a", 1, square}});
    set_cur_prefix("a");
    type_into(hui, "Path name", "renamed");
    ASSERT_GT(changed, 0);
    testing::internal::CaptureStdout();
    // The W key writes shot.mp under the renamed prefix, prints one line and sets changed back to
    // 0.
    view_key(WKEY);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "Writing shot.mp: Done\n");
    EXPECT_EQ(changed, 0);
    MP_head *saved = MP_new_from_file("shot.mp");
    ASSERT_NE(saved, nullptr);
    EXPECT_NE(MP_path_find(saved, "renamed.1"), nullptr);
    MP_destroy(saved);
}

} // namespace
