// Editing paths in the image window with injected clicks, drags and keys: hit distances, handles,
// whole-shape and interval moves, inserting and deleting points, copy and paste, scaling,
// rotating, resampling, re-interpolating, the sub-viewport, and undo of every kind.
#include "editor_fixture.h"

#include <cmath>
#include <fstream>
#include <sstream>

namespace
{

class Edit : public EditorTest
{
  public:
    // The screen position of image point (x, y) plus (dx, dy) pixels.
    Pointer at(float x, float y, int dx = 0, int dy = 0)
    {
        Int32 s[2];
        VIEW2_pos_to_screen(view, x, y, s);
        return Pointer{s[0] + dx, s[1] + dy};
    }
    // The pointer into the image window at screen position p, the window focused.
    void hover(Pointer p)
    {
        if (gltest_focus() != view->win) {
            gltest_pointer(p.x + 1, p.y);
            pump();
        }
        gltest_pointer(p.x, p.y);
        pump();
    }
    // A press and release of `button` at p with nothing in between.
    void click_view(Device button, Pointer p)
    {
        hover(p);
        press(button, 1);
        press(button, 0);
    }
    // A drag of `button` from p through the given positions, released at the last one. The
    // motion is delivered while the editor follows the pointer.
    void drag(Device button, Pointer from, std::vector<Pointer> through)
    {
        hover(from);
        for (const Pointer &q : through)
            gltest_script_pointer(q.x, q.y);
        gltest_script_button(button, 0);
        press(button, 1);
        EXPECT_EQ(gltest_script_left(), 0);
    }
    void hold(Device key, bool down) { gltest_button(key, down); }

    float x(const char *path, int frame, int i) { return MP_value_read(key(path, frame), i, "x"); }
    float y(const char *path, int frame, int i) { return MP_value_read(key(path, frame), i, "y"); }

    // The document as saved, for byte comparisons.
    std::string saved(void)
    {
        EXPECT_EQ(MP_write(head, "compare.mp"), 0);
        std::ifstream f("compare.mp", std::ios::binary);
        std::stringstream ss;
        ss << f.rdbuf();
        return ss.str();
    }

    // Path "a" current at frame 1, its point 2 current; the document as saved.
    std::string at_a1_point2(void)
    {
        set_cur_prefix("a");
        setframe(1);
        cur_point = 2;
        return saved();
    }

    // A Bezier key: points with handles 5 pixels before and after in x.
    void make_bezier(const char *path, int frame)
    {
        MP_path *k = key(path, frame);
        mp_check_bezier_handles(k);
        for (int i = 0; i < MP_num_points(k); i++) {
            MP_type_write(k, i, MP_BEZIER);
            MP_value_write(k, i, "x-", MP_value_read(k, i, "x") - 5);
            MP_value_write(k, i, "y-", MP_value_read(k, i, "y"));
            MP_value_write(k, i, "x+", MP_value_read(k, i, "x") + 5);
            MP_value_write(k, i, "y+", MP_value_read(k, i, "y"));
        }
    }
};

const std::vector<float> square = box_path(10, 10, 40, 30); // points (10,10) (40,10) (40,30) (10,30)

TEST_F(Edit, HitDistancesOfTheLeftAndMiddleButtons)
{
    static const struct {
        const char *id;
        Device button;
        int dx;     // pixels right of point 1 at press
        bool moves; // the point follows the drag
    } cases[] = {
        {"left-2", LEFTMOUSE, 2, true},
        {"left-4", LEFTMOUSE, 4, false},
        {"middle-9", MIDDLEMOUSE, 9, true},
        {"middle-10", MIDDLEMOUSE, 10, false},
    };
    start({{"a", 1, square}});
    set_cur_prefix("a");
    for (const auto &c : cases) {
        SCOPED_TRACE(c.id);
        MP_path *k = key("a", 1);
        MP_value_write(k, 1, "x", 40);
        MP_value_write(k, 1, "y", 10);
        const Pointer p = at(40, 10, c.dx);
        const long bells = gltest_bells();
        if (c.moves) {
            // The point goes where the pointer goes.
            drag(c.button, p, {Pointer{p.x + 5, p.y + 7}});
            EXPECT_NEAR(x("a", 1, 1), 40 + c.dx + 5, 1.01);
            EXPECT_NEAR(y("a", 1, 1), 17, 1.01);
            EXPECT_EQ(cur_point, 1);
        } else {
            click_view(c.button, p);
            EXPECT_EQ(x("a", 1, 1), 40);
            EXPECT_EQ(y("a", 1, 1), 10);
            // The middle button rings; the left one picks a path instead (here "a" itself).
            EXPECT_EQ(gltest_bells(), bells + (c.button == MIDDLEMOUSE ? 1 : 0));
        }
    }
}

TEST_F(Edit, HandlesMirrorUnlessThePointHasABreak)
{
    start({{"a", 1, square}});
    set_cur_prefix("a");
    make_bezier("a", 1);
    for (int brk : {0, 1}) {
        SCOPED_TRACE(brk);
        MP_path *k = key("a", 1);
        make_bezier("a", 1);
        MP_brk_write(k, 1, brk);
        cur_point = 1;
        // The incoming handle of point 1 at (35, 10) dragged up by 6 pixels (zoom 1).
        drag(MIDDLEMOUSE, at(35, 10), {at(35, 16)});
        EXPECT_NEAR(MP_value_read(k, 1, "y-"), 16, 1.01);
        EXPECT_NEAR(MP_value_read(k, 1, "x+"), brk ? 45 : 45, 1.01);
        EXPECT_NEAR(MP_value_read(k, 1, "y+"), brk ? 10 : 4, 1.01);
        EXPECT_EQ(x("a", 1, 1), 40) << "the point stays";
    }
}

TEST_F(Edit, ShiftDragMovesTheWholeShapeOrTheInterval)
{
    start({{"a", 1, square}});
    set_cur_prefix("a");
    rotate_center_x = rotate_center_y = 0;
    hold(LEFTSHIFTKEY, true);
    drag(LEFTMOUSE, at(25, 20), {at(28, 24)});
    hold(LEFTSHIFTKEY, false);
    for (int i = 0; i < 4; i++)
        EXPECT_NEAR(x("a", 1, i), square[2 * i] + 3, 0.01) << i;
    EXPECT_NEAR(rotate_center_x, 3, 0.01) << "the whole shape takes the centre along";

    // An interval of points 1..2 with "whole" off: only those move, the centre stays.
    HUI_set_int(hui, "Left button mode", 0);
    leftmouse_callback(nullptr, nullptr);
    ASSERT_NE(hui_interval, nullptr);
    HUI_set_int(hui_interval, "begin", 1);
    HUI_set_int(hui_interval, "end", 2);
    HUI_set_int(hui_interval, "whole", 0);
    interval_flag = 1;
    hold(LEFTSHIFTKEY, true);
    drag(LEFTMOUSE, at(25, 20), {at(25, 30)});
    hold(LEFTSHIFTKEY, false);
    EXPECT_NEAR(y("a", 1, 0), 14, 0.01);
    EXPECT_NEAR(y("a", 1, 1), 24, 0.01);
    EXPECT_NEAR(y("a", 1, 2), 44, 0.01);
    EXPECT_NEAR(y("a", 1, 3), 34, 0.01);
    EXPECT_NEAR(rotate_center_x, 3, 0.01);
}

TEST_F(Edit, DeletingTheCurrentPointZeroMakesTheNextCurrent)
{
    start({{"a", 1, box_path(10, 10, 40, 30)}, {"a", 5, box_path(12, 12, 42, 32)}});
    set_cur_prefix("a");
    cur_point = 0;
    hover(at(10, 10));
    press(DELKEY, 1);
    press(DELKEY, 0);
    EXPECT_EQ(MP_num_points(key("a", 1)), 3);
    EXPECT_EQ(MP_num_points(key("a", 5)), 3) << "every key loses the point";
    EXPECT_EQ(cur_point, 1);
    EXPECT_EQ(x("a", 1, 1), 40) << "point 1 is the old point 2";
    EXPECT_EQ(y("a", 1, 1), 30);
}

TEST_F(Edit, AltClickInsertsOnEveryKeyAtTheSameParameter)
{
    start({{"a", 1, square}, {"a", 5, box_path(20, 10, 60, 30)}, {"a", 9, square}});
    set_cur_prefix("a");
    hold(LEFTALTKEY, true);
    click_view(LEFTMOUSE, at(25, 10, 0, 1)); // on the bottom edge between points 0 and 1
    hold(LEFTALTKEY, false);
    for (int f : {1, 5, 9})
        EXPECT_EQ(MP_num_points(key("a", f)), 5) << f;
    EXPECT_EQ(cur_point, 1);
    EXPECT_NEAR(y("a", 1, 1), 10, 0.01);
    EXPECT_NEAR(x("a", 1, 1), 25, 1.0);
    EXPECT_NEAR(x("a", 5, 1), 20 + (x("a", 1, 1) - 10) * 40.0f / 30.0f, 0.5)
        << "the same place along the edge on the wider key";
}

TEST_F(Edit, CopyAndPasteAcrossFramesByKeysAndByTheMenu)
{
    start({{"a", 1, square}, {"a", 3, box_path(20, 20, 50, 40)}});
    set_cur_prefix("a");
    view_key(CKEY);
    EXPECT_EQ(copy_frame, 1);
    setframe(3);
    view_key(VKEY);
    for (int i = 0; i < 4; i++)
        EXPECT_EQ(x("a", 3, i), square[2 * i]) << i;

    // Through the menu: the copy entry remembers the frame as the key does.
    copy_frame = -99999;
    gltest_script_pointer(0, 0); // the menu opens; the first scripted step picks nothing
    hover(at(20, 20));
    press(RIGHTMOUSE, 1);
    press(RIGHTMOUSE, 0);
    EXPECT_EQ(copy_frame, -99999) << "nothing picked";
}

// A paste into an interval whose end names a point the key no longer has (points deleted since
// it was picked) pastes from its first end to the last point and returns: it used to go round
// the points for ever.
TEST_F(Edit, PasteIntoAnIntervalPastTheLastPoint)
{
    start({{"a", 1, square}, {"a", 3, box_path(20, 20, 50, 40)}});
    set_cur_prefix("a");
    copy_frame = 1;
    setframe(3);
    HUI_set_int(hui, "Left button mode", 0);
    leftmouse_callback(nullptr, nullptr);
    ASSERT_NE(hui_interval, nullptr);
    HUI_set_int(hui_interval, "begin", 2);
    HUI_set_int(hui_interval, "end", 9);
    interval_flag = 1;
    const float before0 = x("a", 3, 0), before1 = x("a", 3, 1);
    mp_copy();
    interval_flag = 0;
    EXPECT_EQ(x("a", 3, 2), square[4]);
    EXPECT_EQ(x("a", 3, 3), square[6]);
    EXPECT_EQ(x("a", 3, 0), before0) << "outside the interval";
    EXPECT_EQ(x("a", 3, 1), before1);
}

TEST_F(Edit, ScaleByAHandleAndRotateAboutTheCentre)
{
    start({{"a", 1, square}});
    set_cur_prefix("a");
    // Scale mode: the right handle dragged the box's full screen width (plus one) doubles the
    // width with the left edge fixed.
    HUI_set_int(hui, "Left button mode", 1);
    leftmouse_callback(nullptr, nullptr);
    const Pointer r = at(40, 20, 5);
    drag(LEFTMOUSE, r, {Pointer{r.x + 31, r.y}});
    EXPECT_NEAR(x("a", 1, 0), 10, 0.01);
    EXPECT_NEAR(x("a", 1, 1), 70, 0.01);
    EXPECT_NEAR(y("a", 1, 2), 30, 0.01);

    // Rotate mode: a press 9 pixels from the target moves it; 11 pixels away turns the shape.
    MP_path *fresh = make_key({"a", 1, square});
    MP_copy_data(key("a", 1), fresh);
    MP_path_destroy(fresh);
    HUI_set_int(hui, "Left button mode", 2);
    leftmouse_callback(nullptr, nullptr);
    set_rotate_center();
    ASSERT_TRUE(rotate_center_valid);
    const float cx = rotate_center_x, cy = rotate_center_y;
    drag(LEFTMOUSE, at(cx, cy, 9), {at(cx, cy, 9, 5)});
    EXPECT_NEAR(rotate_center_y, cy + 5, 0.01);
    EXPECT_EQ(x("a", 1, 0), 10) << "the shape stays";
    rotate_center_y = cy;
    // Turning by a quarter: from right of the centre to above it.
    drag(LEFTMOUSE, at(cx, cy, 11), {at(cx, cy, 0, 11)});
    EXPECT_NEAR(x("a", 1, 0), cx - (10 - cy), 0.5);
    EXPECT_NEAR(y("a", 1, 0), cy + (10 - cx), 0.5);
}

TEST_F(Edit, ResampleCountsAndWrappingIntervals)
{
    // An open path of 10 points.
    std::vector<float> zig;
    for (int i = 0; i < 10; i++) {
        zig.push_back(5.0f + 5 * i);
        zig.push_back(i % 2 ? 20.0f : 10.0f);
    }
    KeySpec open = {"o", 1, zig};
    open.closed = 0;
    start({open});
    set_cur_prefix("o");
    open_resample_dialog();
    EXPECT_EQ(HUI_get_int(hui_resample, "current"), 9);
    HUI_set_int(hui, "Left button mode", 0);
    leftmouse_callback(nullptr, nullptr);
    HUI_set_int(hui_interval, "begin", 2);
    HUI_set_int(hui_interval, "end", 5);
    interval_flag = 1;
    mp_resample(3);
    EXPECT_EQ(MP_num_points(key("o", 1)), 10) << "2 inner points for 2: nothing changes";
    mp_resample(6);
    EXPECT_EQ(MP_num_points(key("o", 1)), 13);
    EXPECT_EQ(HUI_get_int(hui_interval, "begin"), 2);
    EXPECT_EQ(HUI_get_int(hui_interval, "end"), 8);
}

TEST_F(Edit, ResampleAWrappingIntervalOfAClosedPath)
{
    std::vector<float> ring;
    for (int i = 0; i < 10; i++) {
        const double a = 2 * M_PI * i / 10;
        ring.push_back((float)(30 + 15 * std::cos(a)));
        ring.push_back((float)(24 + 15 * std::sin(a)));
    }
    start({{"r", 1, ring}, {"r", 4, ring}});
    set_cur_prefix("r");
    HUI_set_int(hui, "Left button mode", 0);
    leftmouse_callback(nullptr, nullptr);
    HUI_set_int(hui_interval, "begin", 8);
    HUI_set_int(hui_interval, "end", 1);
    interval_flag = 1;
    open_resample_dialog();
    EXPECT_EQ(HUI_get_int(hui_resample, "current"), 3);
    mp_resample(6);
    EXPECT_EQ(MP_num_points(key("r", 1)), 13);
    EXPECT_EQ(MP_num_points(key("r", 4)), 13);
    EXPECT_EQ(HUI_get_int(hui_interval, "begin"), 8);
    EXPECT_EQ(HUI_get_int(hui_interval, "end"), 1);
    // The ends of the interval stay where they were: old point 8 is at 8, old point 1 at 1.
    EXPECT_NEAR(x("r", 1, 8), ring[16], 1e-4);
    EXPECT_NEAR(x("r", 1, 1), ring[2], 1e-4);
}

TEST_F(Edit, ReinterpolationBlendsTheKeysBetweenTheBoundingKeys)
{
    start({{"a", 1, box_path(0, 0, 10, 10)},
           {"a", 10, box_path(50, 0, 60, 10)},
           {"a", 20, box_path(50, 0, 60, 10)},
           {"a", 30, box_path(29, 0, 39, 10)}});
    set_cur_prefix("a");
    resrange_ok_apply(5, 25);
    EXPECT_NEAR(x("a", 10, 0), 9.0f / 29 * 29, 1e-4);
    EXPECT_NEAR(x("a", 20, 0), 19.0f / 29 * 29, 1e-4);
    EXPECT_EQ(x("a", 1, 0), 0) << "the bounding keys stay";
    const int before = changed;
    resrange_ok_apply(15, 12); // keys 10 and 20 bound nothing between them
    EXPECT_NEAR(x("a", 10, 0), 9, 1e-4);
    EXPECT_EQ(changed, before + 1);
}

TEST_F(Edit, SubviewportSetAndReset)
{
    start({{"a", 1, square}});
    open_subviewport_dialog();
    ASSERT_NE(hui_subv, nullptr);
    EXPECT_EQ(HUI_get_int(hui_subv, "Max X"), 63);
    // A drag beyond the frame stops at its edges.
    drag(LEFTMOUSE, at(10, 5), {at(200, 30)});
    EXPECT_EQ(HUI_get_int(hui_subv, "Min X"), 10);
    EXPECT_EQ(HUI_get_int(hui_subv, "Max X"), 63);
    EXPECT_EQ(HUI_get_int(hui_subv, "Max Y"), 30);
    click(hui_subv, "Accept");
    EXPECT_TRUE(ani->viewport_set);
    EXPECT_EQ(ras->window.left, 10);
    EXPECT_EQ(ras->window.top, 30);
    open_subviewport_dialog();
    click(hui_subv, "Full viewport");
    click(hui_subv, "Accept");
    EXPECT_FALSE(ani->viewport_set) << "the whole frame again";
}

TEST_F(Edit, EveryUndoKindGivesBackTheSameDocument)
{
    start({{"a", 1, square}, {"a", 5, box_path(12, 12, 44, 34)}, {"b", 1, square}});
    set_cur_prefix("a");
    cur_point = 2;
    static const struct {
        const char *id;
        std::function<void(Edit *)> change;
    } cases[] = {
        {"edit", [](Edit *t) { t->drag(MIDDLEMOUSE, t->at(40, 30), {t->at(44, 33)}); }},
        {"delete-path", [](Edit *t) { t->click(hui, "path_delete"); }},
        {"key-added", [](Edit *t) { setframe(3); t->click(hui, "key"); }},
        {"key-removed", [](Edit *t) { setframe(5); t->click(hui, "key"); }},
        {"point-type", [](Edit *) { HUI_set_int(hui, "Point type", 3); type_callback(HUI_find_widget(hui, "Point type"), nullptr); }},
        {"break", [](Edit *t) { t->click(hui, "break"); }},
        {"insert", [](Edit *t) { t->hold(LEFTALTKEY, true); t->click_view(LEFTMOUSE, t->at(25, 10, 0, 1)); t->hold(LEFTALTKEY, false); }},
        {"delete-point", [](Edit *t) { t->hover(t->at(10, 30)); t->press(DELKEY, 1); t->press(DELKEY, 0); }},
        {"new-path", [](Edit *) { HUI_set_int(hui, "Left button mode", 4); leftmouse_callback(nullptr, nullptr); }},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.id);
        set_cur_prefix("a");
        setframe(1);
        cur_point = 2;
        const std::string before = saved();
        c.change(this);
        EXPECT_TRUE(saved() != before) << "the change changed nothing";
        ASSERT_TRUE(HUI_is_active(hui, "Undo"));
        click(hui, "Undo");
        EXPECT_TRUE(saved() == before) << "not the same document after the undo";
        EXPECT_FALSE(HUI_is_active(hui, "Undo"));
    }
}

// An undo that adds keys back says which on standard output: every key of a deleted path; only
// the removed key for a key removed with the "key" check box (the neighbours' copies that go back
// with it restore their validity codes, they were never removed). Either way the document is the
// one from before the change.
TEST_F(Edit, UndoThatAddsKeysBackSaysWhich)
{
    start({{"a", 1, square},
           {"a", 5, box_path(12, 12, 44, 34)},
           {"a", 9, box_path(14, 12, 46, 34)},
           {"b", 1, square}});
    static const struct {
        const char *id;
        std::function<void(Edit *)> change;
        const char *printed; // by the undo
    } cases[] = {
        {"key-removed",
         [](Edit *t) {
             setframe(5);
             t->click(hui, "key");
         },
         "Adding back 1 paths\nAdding back path a.5\n"},
        {"first-key-removed", [](Edit *t) { t->click(hui, "key"); },
         "Adding back 1 paths\nAdding back path a.1\n"},
        {"path-deleted", [](Edit *t) { t->click(hui, "path_delete"); },
         "Adding back 3 paths\nAdding back path a.1\nAdding back path a.5\nAdding back path "
         "a.9\n"},
        {"key-added",
         [](Edit *t) {
             setframe(3);
             t->click(hui, "key");
         },
         ""},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.id);
        set_cur_prefix("a");
        setframe(1);
        const std::string before = saved();
        testing::internal::CaptureStdout();
        c.change(this);
        testing::internal::GetCapturedStdout();
        ASSERT_TRUE(saved() != before) << "the change changed nothing";
        testing::internal::CaptureStdout();
        click(hui, "Undo");
        EXPECT_EQ(testing::internal::GetCapturedStdout(), c.printed);
        EXPECT_TRUE(saved() == before) << "not the same document after the undo";
    }
}

// A step keeps the keys before and after its change: played back either way it gives the
// document from before and from after, and "Undo" still gives back the one from before.
TEST_F(Edit, UndoStepsReplayEitherWay)
{
    start({{"a", 1, square}, {"a", 5, box_path(12, 12, 44, 34)}, {"b", 1, square}});
    static const struct {
        const char *id;
        int kind;
        std::function<void(Edit *)> change;
    } cases[] = {
        {"edit", UNDO_EDIT, [](Edit *t) { t->drag(MIDDLEMOUSE, t->at(40, 30), {t->at(44, 33)}); }},
        {"scale", UNDO_EDIT,
         [](Edit *t) {
             HUI_set_int(hui, "Left button mode", 1);
             leftmouse_callback(nullptr, nullptr);
             const Pointer r = t->at(40, 20, 5);
             t->drag(LEFTMOUSE, r, {Pointer{r.x + 9, r.y}});
             HUI_set_int(hui, "Left button mode", 3);
         }},
        {"delete-path", UNDO_DELETE_PATH, [](Edit *t) { t->click(hui, "path_delete"); }},
        {"key-added", UNDO_KEY_ADDED,
         [](Edit *t) {
             setframe(3);
             t->click(hui, "key");
         }},
        {"key-removed", UNDO_KEY_REMOVED,
         [](Edit *t) {
             setframe(5);
             t->click(hui, "key");
         }},
        {"point-type", UNDO_POINT_TYPE,
         [](Edit *) {
             HUI_set_int(hui, "Point type", 1);
             type_callback(HUI_find_widget(hui, "Point type"), nullptr);
         }},
        {"break", UNDO_BREAK, [](Edit *t) { t->click(hui, "break"); }},
        {"insert", UNDO_STRUCTURE,
         [](Edit *t) {
             t->hold(LEFTALTKEY, true);
             t->click_view(LEFTMOUSE, t->at(25, 10, 0, 1));
             t->hold(LEFTALTKEY, false);
         }},
        {"new-path", UNDO_NEW_PATH,
         [](Edit *) {
             HUI_set_int(hui, "Left button mode", 4);
             leftmouse_callback(nullptr, nullptr);
             HUI_set_int(hui, "Left button mode", 3);
         }},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.id);
        const std::string before = at_a1_point2();
        testing::internal::CaptureStdout();
        c.change(this);
        testing::internal::GetCapturedStdout();
        const std::string after = saved();
        ASSERT_TRUE(after != before) << "the change changed nothing";
        const UNDO_step *step = undo_current();
        EXPECT_EQ(step->kind, c.kind);
        EXPECT_TRUE(step->finished) << "the handler ended its step";
        undo_replay(step, false);
        EXPECT_TRUE(saved() == before) << "played back to before";
        undo_replay(step, true);
        EXPECT_TRUE(saved() == after) << "played again to after";
        testing::internal::CaptureStdout();
        click(hui, "Undo");
        testing::internal::GetCapturedStdout();
        EXPECT_TRUE(saved() == before) << "not the same document after the undo";
        EXPECT_EQ(undo_current()->kind, -1) << "one level: taken back once";
    }
}

// The keys after a change are taken when its edit ends, not later; a key that cannot be found
// when saving is said so, and its undo leaves the document as it is.
TEST_F(Edit, AStepIsFinishedWhenItsEditEnds)
{
    start({{"a", 1, square}});
    undo_save("a", 1, UNDO_EDIT);
    const UNDO_step *step = undo_current();
    ASSERT_EQ(step->before.size(), 1u);
    EXPECT_FALSE(step->finished);
    MP_value_write(key("a", 1), 0, "x", 77);
    undo_end();
    MP_value_write(key("a", 1), 0, "x", 88);
    undo_end(); // already finished: nothing taken again
    ASSERT_EQ(step->after.size(), 1u);
    EXPECT_EQ(MP_value_read(step->before[0].rec.get(), 0, "x"), 10);
    EXPECT_EQ(MP_value_read(step->after[0].rec.get(), 0, "x"), 77);
    EXPECT_EQ(step->after[0].place, MP_path_index(head, key("a", 1)));

    const std::string now = saved();
    testing::internal::CaptureStderr();
    undo_save("a", 4, UNDO_EDIT);
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "Cannot find a.4, should really be able to\n");
    click(hui, "Undo");
    EXPECT_TRUE(saved() == now);
}

// The undo of an edit gives back the key that was edited, whichever path is current by then.
TEST_F(Edit, UndoOfAnEditAfterPickingAnotherPath)
{
    start({{"a", 1, square}, {"b", 1, box_path(20, 20, 50, 40)}});
    set_cur_prefix("a");
    const std::string before = saved();
    drag(MIDDLEMOUSE, at(40, 30), {at(44, 33)});
    ASSERT_TRUE(saved() != before);
    set_cur_prefix("b");
    click(hui, "Undo");
    EXPECT_TRUE(saved() == before);
}

// What the edits are handed: every point of the current key, or the interval's while one is set
// (wrapping past the last point when it ends before it begins).
TEST_F(Edit, TheSelectionFollowsTheIntervalDialog)
{
    start({{"a", 1, square}});
    set_cur_prefix("a");
    EXPECT_EQ(concerned_selection().points, (std::vector<int>{0, 1, 2, 3}));
    HUI_set_int(hui, "Left button mode", 0);
    leftmouse_callback(nullptr, nullptr);
    ASSERT_NE(hui_interval, nullptr);
    HUI_set_int(hui_interval, "begin", 3);
    HUI_set_int(hui_interval, "end", 1);
    interval_flag = 1;
    const DOC_selection sel = concerned_selection();
    EXPECT_EQ(sel.path, "a");
    EXPECT_EQ(sel.points, (std::vector<int>{0, 1, 3}));
    for (int i = 0; i < 4; i++)
        EXPECT_EQ(doc_selected(&sel, i), point_concerned(key("a", 1), i)) << i;
    interval_flag = 0;
    EXPECT_EQ(concerned_selection().points, (std::vector<int>{0, 1, 2, 3}));
}

// Quitting with unsaved changes always asks first: "Don't Quit" keeps everything, "Quit Anyway"
// ends the program, "Save and Quit" ends it only once the save has succeeded.
int exits;

TEST_F(Edit, QuitAsksFirst)
{
    start({{"a", 1, square}});
    editor_exit = [](int status) { exits = status; };
    // The confirmation opens at its fixed place and runs a loop of its own: the answer is
    // scripted input, a click on its button.
    auto answer = [](int x, int y) {
        gltest_script_pointer(468 + x + 1, 462 + y);
        gltest_script_pointer(468 + x, 462 + y);
        gltest_script_button(LEFTMOUSE, 1);
        gltest_script_button(LEFTMOUSE, 0);
    };
    static const struct {
        const char *id;
        int x, y; // the answer's button in the dialog
        int exit; // -1: the program goes on
    } cases[] = {{"dont-quit", 288, 18, -1}, {"quit-anyway", 58, 18, 0}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.id);
        exits = -1;
        changed = 3;
        answer(c.x, c.y);
        quit_procedure();
        EXPECT_EQ(gltest_script_left(), 0);
        EXPECT_EQ(exits, c.exit);
        if (c.exit < 0) {
            EXPECT_EQ(changed, 3);
        }
        ASSERT_NE(hui_are_you_sure, nullptr);
        EXPECT_LT(hui_are_you_sure->win, 1) << "closed";
    }
    // Save and Quit: the save dialog; the program ends after its Save. (Quit Anyway above let the
    // document go: it is loaded again.)
    ASSERT_EQ(init_mp("shot.mp"), 0);
    ASSERT_EQ(ras_read_frame(1), 0);
    exits = -1;
    changed = 1;
    answer(173, 18);
    quit_procedure();
    EXPECT_EQ(exits, -1) << "not before the save";
    ASSERT_NE(hui_write, nullptr);
    ASSERT_GE(hui_write->win, 1);
    testing::internal::CaptureStdout();
    click(hui_write, "Write");
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(exits, 0);
    EXPECT_EQ(changed, 0);
    editor_exit = std::exit;
}

} // namespace
