// The frame window "Frames" on the headless display: keys and hatched invalid stretches read from
// its colour-index planes, validity toggled and frames chosen by injected clicks, the scroll bar
// dragged over a range of 500 frames, rows scrolled to the current path, resizing, and the place
// remembered as "Validity".
#include "editor_fixture.h"

#include <set>

namespace
{

enum { BACKGROUND = 51, HIGHLIGHT = 49, HATCH = 1, INK = 0, TROUGH = 46 };

class FrameWindow : public EditorTest
{
  public:
    Int32 ox = 0, oy = 0, W = 0, H = 0;

    // The window opened, then placed at (40, 100) with the given size (0: as it opened).
    void open(int w = 0, int h = 0)
    {
        frame_window_init();
        ASSERT_GE(frame_win, 1);
        pump();
        if (w > 0) {
            winset(frame_win);
            winposition(40, 40 + w - 1, 100, 100 + h - 1);
            pump();
        }
        winset(frame_win);
        getorigin(&ox, &oy);
        getsize(&W, &H);
    }
    void click_at(int x, int y)
    {
        point_at(frame_win, ox, oy, x, y);
        press(LEFTMOUSE, 1);
        press(LEFTMOUSE, 0);
    }
    // A press at window x on the scroll bar, dragged through the window x positions given.
    void drag_bar(int x, std::vector<int> through)
    {
        point_at(frame_win, ox, oy, x, 10);
        for (int t : through)
            gltest_script_pointer(ox + t, oy + 10);
        gltest_script_button(LEFTMOUSE, 0);
        press(LEFTMOUSE, 1);
        EXPECT_EQ(gltest_script_left(), 0);
    }
    uint32_t pixel(int x, int y) { return gltest_pixel(frame_win, x, y, GLTEST_NORMAL); }
    int count(int x0, int y0, int x1, int y1, uint32_t index)
    {
        int n = 0;
        for (int y = y0; y <= y1; y++)
            for (int x = x0; x <= x1; x++)
                n += pixel(x, y) == index;
        return n;
    }
    int row_bottom(int row) { return H - 40 - 20 * row; }
    // The cell of visible column c in visible row `row` is hatched: half of its 30 x 20 pixels.
    bool hatched(int row, int c)
    {
        const int n =
            count(118 + 30 * c, row_bottom(row), 147 + 30 * c, row_bottom(row) + 19, HATCH);
        EXPECT_TRUE(n == 0 || n == 300) << "row " << row << " column " << c << ": " << n;
        return n == 300;
    }
    bool key_marker(int row, int c) { return pixel(120 + 30 * c + 8, row_bottom(row) + 8) == INK; }
    // The visible frames of a row that are hatched, and those that show a key.
    template <typename Test> std::set<int> frames_where(int columns, Test test)
    {
        std::set<int> s;
        for (int c = 0; c < columns; c++)
            if (test(c))
                s.insert(fw_first_frame + c);
        return s;
    }
    std::set<int> hatched_frames(int row, int columns)
    {
        return frames_where(columns, [&](int c) { return hatched(row, c); });
    }
    std::set<int> key_frames(int row, int columns)
    {
        return frames_where(columns, [&](int c) { return key_marker(row, c); });
    }
    int code(const char *path, int frame)
    {
        return (int)MP_constant_read(key(path, frame), "valid");
    }
};

std::set<int> span(int a, int b)
{
    std::set<int> s;
    for (int f = a; f <= b; f++)
        s.insert(f);
    return s;
}

class FrameWindow30 : public FrameWindow
{
  public:
    std::vector<const char *> frame_options() override { return {"-a", "1", "-z", "30"}; }
};

const std::vector<float> square = box_path(10, 10, 40, 30);

KeySpec keyed(const char *path, int frame, int valid)
{
    KeySpec k{path, frame, square};
    k.valid = (float)valid;
    return k;
}

// Keys carry the validity of the stretches beside them: the window hatches every frame the
// codes make invalid and puts the key icon on every key, whole range in view (30 columns).
TEST_F(FrameWindow30, KeysAndHatchingOverTheRange)
{
    static const struct {
        const char *id;
        std::vector<std::pair<int, int>> keys; // frame, "valid" code
        std::set<int> hatched;
    } cases[] = {
        {"between-3-and-2", {{10, 3}, {20, 2}}, span(11, 19)},
        {"first-key-2", {{10, 2}, {20, 1}}, span(1, 9)},
        {"last-key-3", {{10, 1}, {20, 3}}, span(21, 30)},
        {"lone-key-4",
         {{15, 4}},
         [] {
             std::set<int> s = span(1, 30);
             s.erase(15);
             return s;
         }()},
        {"all-valid", {{10, 1}, {20, 1}}, {}},
        {"out-of-range-code", {{10, 9}, {20, 2}}, span(11, 19)}, // 9 counts as 1
    };
    bool started = false;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.id);
        std::vector<KeySpec> keys = {keyed("other", 1, 1)};
        std::set<int> frames;
        for (const auto &k : c.keys) {
            keys.push_back(keyed("a", k.first, k.second));
            frames.insert(k.first);
        }
        if (!started) {
            start(keys, 1, 2);
            open(1020, 100);
            started = true;
        } else {
            write_doc(dir + "/shot.mp", keys, make_prefs("plate.", "bg.rgb", "out.", {}, 30));
            ASSERT_EQ(init_mp(roto_file), 0);
            frame_window_display();
        }
        EXPECT_EQ(fw_first_frame, 1);
        // "a" sorts before "other": row 0.
        EXPECT_EQ(hatched_frames(0, 30), c.hatched);
        EXPECT_EQ(key_frames(0, 30), frames);
        EXPECT_EQ(hatched_frames(1, 30), std::set<int>{});
        EXPECT_EQ(key_frames(1, 30), std::set<int>{1});
        // All 30 frames fit: no scroll bar, and no lines.
        EXPECT_EQ(count(0, 0, W - 1, 19, TROUGH), 0);
    }
}

TEST_F(FrameWindow30, ClicksInCellsToggleValidityAndPickThePath)
{
    start({keyed("a", 10, 1), keyed("a", 20, 1), keyed("b", 10, 1), keyed("b", 20, 1)}, 1, 2);
    open(1020, 100);
    static const struct {
        const char *id;
        int x, row, y, frame; // x < 0: the cell of `frame`; y pixels above the row's bottom
        int a10, a20, b10, b20;
        const char *current;
        std::set<int> hatched_a, hatched_b;
        int changes; // writes of "valid" since the last step
    } steps[] = {
        {"inside", -1, 0, 10, 15, 3, 2, 1, 1, "a", span(11, 19), {}, 2},
        {"hatched-cell-again", -1, 0, 10, 12, 1, 1, 1, 1, "a", {}, {}, 2},
        {"before-first-key", -1, 0, 19, 5, 2, 1, 1, 1, "a", span(1, 9), {}, 1},
        {"key-frame-only-picks", -1, 1, 10, 10, 2, 1, 1, 1, "b", span(1, 9), {}, 0},
        // The bottom pixel row of a row still belongs to it.
        {"after-last-key", -1, 1, 0, 25, 2, 1, 1, 3, "b", span(1, 9), span(21, 30), 1},
        // A name picks its path and changes nothing.
        {"name-column", 50, 0, 10, 0, 2, 1, 1, 3, "a", span(1, 9), span(21, 30), 0},
    };
    for (const auto &s : steps) {
        SCOPED_TRACE(s.id);
        const int before = changed;
        const int x = s.x >= 0 ? s.x : 120 + 30 * (s.frame - 1) + 15;
        click_at(x, row_bottom(s.row) + s.y);
        EXPECT_EQ(code("a", 10), s.a10);
        EXPECT_EQ(code("a", 20), s.a20);
        EXPECT_EQ(code("b", 10), s.b10);
        EXPECT_EQ(code("b", 20), s.b20);
        ASSERT_NE(cur_prefix, nullptr);
        EXPECT_STREQ(cur_prefix, s.current);
        EXPECT_STREQ(HUI_get_string(hui, "Path name"), s.current);
        EXPECT_EQ(changed - before, s.changes);
        EXPECT_EQ(hatched_frames(0, 30), s.hatched_a);
        EXPECT_EQ(hatched_frames(1, 30), s.hatched_b);
        // The current path's row is highlighted across the window.
        const int current_row = std::string(s.current) == "a" ? 0 : 1;
        EXPECT_EQ(pixel(60, row_bottom(current_row) + 1), (uint32_t)HIGHLIGHT);
        EXPECT_EQ(pixel(60, row_bottom(1 - current_row) + 1), (uint32_t)BACKGROUND);
    }
    // Below the last path, nothing is toggled.
    const int before = changed;
    winset(frame_win);
    winposition(40, 40 + 1019, 100, 100 + 139);
    pump();
    getsize(&W, &H);
    click_at(120 + 30 * 14 + 15, row_bottom(3) + 10);
    EXPECT_EQ(changed, before);
}

TEST_F(FrameWindow30, AFrameNumberGoesToItsFrame)
{
    start({keyed("a", 10, 1)}, 1, 12);
    open(1020, 100);
    for (int f : {12, 3}) {
        SCOPED_TRACE(f);
        click_at(120 + 30 * (f - 1) + 10, H - 8);
        EXPECT_EQ(HUI_get_int(hui, "frame"), f);
        for (int c : {0, 2, 11})
            EXPECT_EQ(pixel(140 + 30 * c, H - 2), (uint32_t)(c + 1 == f ? HIGHLIGHT : BACKGROUND))
                << c;
    }
}

// Resizing keeps whole columns: the scroll bar (and the lines beside it) shows exactly when
// the columns do not hold all 30 frames.
TEST_F(FrameWindow30, ScrollBarOnlyWhenTheFramesDoNotFit)
{
    start({keyed("a", 10, 1)}, 1, 2);
    static const struct {
        int w;
        bool bar;
    } cases[] = {{1020, false}, {1019, true}, {210, true}, {1200, false}};
    open();
    EXPECT_EQ(W, 210);
    EXPECT_EQ(H, 100) << "three rows at least";
    for (const auto &c : cases) {
        SCOPED_TRACE(c.w);
        winset(frame_win);
        winposition(40, 40 + c.w - 1, 100, 199);
        pump();
        getsize(&W, &H);
        EXPECT_EQ(pixel(W - 10, 10), (uint32_t)(c.bar ? TROUGH : BACKGROUND));
        EXPECT_EQ(pixel(118, 50) == INK, c.bar) << "the line beside the names";
        // The place is remembered as the window now is.
        int x0, y0, x1, y1;
        ASSERT_TRUE(HUI_get_window_position("Validity", &x0, &y0, &x1, &y1));
        EXPECT_EQ(x1 - x0 + 1, c.w);
        EXPECT_EQ(y1 - y0 + 1, 100);
    }
}

TEST_F(FrameWindow30, OpensAtTheRememberedPlace)
{
    HUI_set_window_position("Validity", 300, 120, 629, 279);
    start({keyed("a", 10, 1)}, 1, 2);
    open();
    EXPECT_EQ(ox, 300);
    EXPECT_EQ(oy, 120);
    EXPECT_EQ(W, 330);
    EXPECT_EQ(H, 160);
    EXPECT_STREQ(gltest_title(frame_win), "Frames");
}

class FrameWindow500 : public FrameWindow
{
  public:
    std::vector<const char *> frame_options() override { return {"-a", "1", "-z", "500"}; }
};

// 500 frames in a window of three columns: the bar's thumb follows the first visible frame,
// a drag moves through the range, and a change of frame scrolls the frame into view.
TEST_F(FrameWindow500, ScrollingALongRange)
{
    start({keyed("a", 250, 3), keyed("a", 260, 2)}, 1, 2);
    open();
    ASSERT_EQ(W, 210);
    // The thumb's outline starts at trunc((W - 34) p + 2).
    auto thumb_at = [&](int left) {
        EXPECT_EQ(pixel(left, 10), (uint32_t)INK) << left;
        EXPECT_EQ(pixel(left + 30, 10), (uint32_t)INK) << left;
        EXPECT_NE(pixel(left - 1, 10), (uint32_t)INK) << left;
    };
    thumb_at(2);
    static const struct {
        const char *id;
        std::vector<int> through; // window x of the pointer after the press at the thumb
        int first;
        int thumb;
    } drags[] = {
        {"middle", {60, 105}, 250, 90}, // p = 0.5: 1 + trunc(0.5 x 497 + 0.5)
        {"past-the-end", {400}, 498, 178},
        {"back-to-start", {-30}, 1, 2},
    };
    for (const auto &d : drags) {
        SCOPED_TRACE(d.id);
        const int at = (int)((W - 34) * (float)((fw_first_frame - 1)) / 497.0f + 2) + 15;
        drag_bar(at, d.through);
        EXPECT_EQ(fw_first_frame, d.first);
        thumb_at(d.thumb);
    }
    // At 250 .. 252 the key at 250 shows its icon, 251 and 252 are hatched.
    drag_bar(17, {105});
    ASSERT_EQ(fw_first_frame, 250);
    EXPECT_EQ(key_frames(0, 3), std::set<int>{250});
    EXPECT_EQ(hatched_frames(0, 3), (std::set<int>{251, 252}));

    // Going to a frame out of view brings it in: as the first column before, the last after.
    static const struct {
        int frame, first;
    } jumps[] = {{100, 100}, {101, 100}, {102, 100}, {300, 298}, {500, 498}, {1, 1}};
    for (const auto &j : jumps) {
        SCOPED_TRACE(j.frame);
        setframe(j.frame);
        EXPECT_EQ(fw_first_frame, j.first);
        EXPECT_EQ(pixel(140 + 30 * (j.frame - j.first), H - 2), (uint32_t)HIGHLIGHT);
    }
}

TEST_F(FrameWindow30, RowsScrollToTheCurrentPath)
{
    std::vector<KeySpec> keys;
    for (int i = 0; i < 20; i++) {
        char name[8];
        std::snprintf(name, sizeof name, "p%02d", i);
        keys.push_back(keyed(name, 1, 1));
    }
    start(keys, 1, 2);
    open();
    EXPECT_EQ(H, 340) << "fifteen rows at most";
    EXPECT_EQ(fw_first_row, 0);
    static const struct {
        int row, first_row;
    } picks[] = {{19, 5}, {12, 5}, {2, 2}, {16, 2}, {17, 3}};
    for (const auto &p : picks) {
        SCOPED_TRACE(p.row);
        HUI_set_int(hui, "Path names", p.row);
        path_names_callback(nullptr, nullptr);
        EXPECT_EQ(fw_first_row, p.first_row);
        EXPECT_EQ(pixel(60, row_bottom(p.row - p.first_row) + 1), (uint32_t)HIGHLIGHT);
    }
    // A negative row counts as the first.
    frame_window_set_frame_path(1, -4);
    EXPECT_EQ(fw_first_row, 0);
}

} // namespace
