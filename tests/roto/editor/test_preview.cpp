// Preview playback and the dialog "Roto preview" on the headless display: the speed ladder and
// swap intervals, the dithered tiles of a captured window, wireframe and solid frames, stopping a
// generation early, playing (looped, paced by the clock, stopped), stepping, a preview longer than
// the old frame table, and the dialog's modality.
#include "editor_fixture.h"

#include <functional>
#include <set>

namespace
{

// Called by the preview after each frame it makes or shows.
std::function<void(int)> on_frame;
void frame_hook(int f)
{
    if (on_frame)
        on_frame(f);
}

class Preview : public EditorTest
{
  public:
    void SetUp() override
    {
        EditorTest::SetUp();
        on_frame = nullptr;
        preview_frame_hook = frame_hook;
    }
    void TearDown() override
    {
        preview_frame_hook = nullptr;
        on_frame = nullptr;
        EditorTest::TearDown();
    }
    void open_dialog()
    {
        click(hui, "preview");
        ASSERT_NE(hui_preview, nullptr);
        ASSERT_GE(hui_preview->win, 1);
    }
    // Generates frames lo..hi by step in the given mode (0 Solid, 1 Wireframe) with the button.
    void generate(int lo, int hi, int step, int mode)
    {
        HUI_set_int(hui_preview, "min", lo);
        HUI_set_int(hui_preview, "max", hi);
        HUI_set_int(hui_preview, "step", step);
        HUI_set_int(hui_preview, "render_flag", mode);
        click(hui_preview, "generate");
    }
    // A click on a widget of the dialog left in the queue, as if made while a frame is drawn.
    void queue_click(const char *name)
    {
        HUI_widget *w = HUI_find_widget(hui_preview, name);
        ASSERT_NE(w, nullptr);
        gltest_pointer(hui_preview->origin_x + (w->box.x0 + w->box.x1) / 2,
                       hui_preview->origin_y + (w->box.y0 + w->box.y1) / 2);
        gltest_button(LEFTMOUSE, 1);
        gltest_button(LEFTMOUSE, 0);
    }
    // Plays until `frames` have been shown, then presses "stop"; the frames shown, in order.
    std::vector<int> play(int frames, std::vector<long long> *times = nullptr)
    {
        std::vector<int> shown;
        on_frame = [&](int f) {
            shown.push_back(f);
            if (times)
                times->push_back(gltest_now());
            if ((int)shown.size() == frames)
                queue_click("stop");
        };
        click(hui_preview, "play");
        on_frame = nullptr;
        return shown;
    }
    int frame_field() { return HUI_get_int(hui_preview, "frame"); }
    // Window pixels of the image window that are lit (green above 127).
    int lit(int x0, int y0, int x1, int y1)
    {
        int n = 0;
        for (int y = y0; y <= y1; y++)
            for (int x = x0; x <= x1; x++)
                n += ((gltest_pixel(view->win, x, y, GLTEST_COMPOSED) >> 8) & 0xff) > 127;
        return n;
    }
};

std::vector<int> frames(int a, int b)
{
    std::vector<int> v;
    for (int f = a; f <= b; f++)
        v.push_back(f);
    return v;
}

TEST_F(Preview, SpeedLadderAndSwapIntervals)
{
    start({{"a", 1, box_path(10, 10, 40, 30)}});
    // A speed off the ladder, as a document may hold it.
    MP_constant_write(preferences, "preview_speed", 5);
    open_dialog();
    EXPECT_EQ(HUI_get_int(hui_preview, "fps"), 5);
    static const struct {
        const char *id;
        int start;
        const char *button;
        std::vector<int> after; // "fps" after each press
    } cases[] = {
        {"off-the-ladder-up", 5, "fps_up", {5}},
        {"off-the-ladder-down", 5, "fps_down", {5}},
        {"up-from-24", 24, "fps_up", {36, 72, 72}},
        {"down-from-24", 24, "fps_down", {18, 12, 8, 6, 4, 3, 2, 1, 1}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.id);
        HUI_set_int(hui_preview, "fps", c.start);
        for (int fps : c.after) {
            click(hui_preview, c.button);
            EXPECT_EQ(HUI_get_int(hui_preview, "fps"), fps);
            EXPECT_EQ(MP_constant_read(preferences, "preview_speed"), (float)fps);
        }
    }
    EXPECT_EQ(changed, 0) << "a setting, not an unsaved change";
    static const struct {
        int fps, interval;
    } intervals[] = {{72, 1}, {36, 2}, {24, 3}, {18, 4},  {8, 9},
                     {1, 72}, {5, 14}, {0, 72}, {-3, 72}, {100, 1}};
    for (const auto &i : intervals)
        EXPECT_EQ(preview_swap_interval(i.fps), i.interval) << i.fps;
}

// A window of 500 x 400 pixels is kept as 3 x 3 tiles: 192, 192 and 116 wide, 192, 192 and 16
// high; drawn back, every pixel is the dithered green of the capture and nothing lies beyond.
TEST_F(Preview, TilesOfA500By400Window)
{
    const int w = 500, h = 400;
    std::vector<uint32_t> capture((size_t)w * h);
    for (int y = 0; y < h; y++)
        for (int x = 0; x < w; x++)
            capture[(size_t)y * w + x] = (uint32_t)(((x + 3 * y) % 256) << 8) | 0xff;
    ASSERT_EQ(rasfont_image(4, capture.data(), w, h), 0);
    ASSERT_EQ(rf_table.size(), 5u);
    const RF_record &rec = rf_table[4];
    EXPECT_EQ(rec.columns, 3);
    EXPECT_EQ(rec.rows, 3);
    ASSERT_EQ(rec.tiles.size(), 9u);
    static const int across[3] = {192, 192, 116}, up[3] = {192, 192, 16};
    for (int k = 0; k < 9; k++) {
        EXPECT_EQ(rec.tiles[(size_t)k].w, across[k % 3]) << k;
        EXPECT_EQ(rec.tiles[(size_t)k].h, up[k / 3]) << k;
    }
    // Rows padded to 16 bits: 12, 12 and 8 words.
    EXPECT_EQ(rec.bits.size(), (size_t)(2 * (12 + 12 + 8) * 192 + (12 + 12 + 8) * 16));

    prefposition(0, 599, 0, 499);
    const Int32 win = winopen("tiles");
    RGBmode();
    gconfig();
    ortho2(-0.5f, 599.5f, -0.5f, 499.5f);
    RGBcolor(0, 0, 0);
    clear();
    RGBcolor(255, 255, 255);
    rasfont_display(4);
    static const int b[16] = {0, 8, 3, 11, 12, 4, 14, 7, 2, 10, 1, 9, 15, 6, 13, 5};
    int wrong = 0;
    for (int y = 0; y < 500; y++)
        for (int x = 0; x < 600; x++) {
            bool on = false;
            if (x < w && y < h) {
                const int green = (x + 3 * y) % 256;
                on = green * 256 > 4096 * b[4 * (x % 4) + y % 4] + 2048;
            }
            wrong += gltest_pixel(win, x, y, GLTEST_NORMAL) != (on ? 0xffffffu : 0u);
        }
    EXPECT_EQ(wrong, 0);
    // An image without pixels is not kept.
    testing::internal::CaptureStderr();
    EXPECT_EQ(rasfont_image(5, capture.data(), 0, 400), -1);
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "ERROR: cannot keep preview frame 5 of 0 x 400 pixels\n");
    EXPECT_EQ(rf_table.size(), 5u);
}

// Stopping the generation of 1..100 at frame 30 leaves a preview of 1..29, which plays (looping)
// and steps within that range only.
TEST_F(Preview, StoppedAtFrame30ThenPlayedAndStepped)
{
    start({{"a", 1, box_path(10, 10, 40, 30)}, {"a", 100, box_path(20, 10, 50, 30)}}, 1, 2);
    open_dialog();
    std::vector<int> made;
    on_frame = [&](int f) {
        made.push_back(f);
        if (f == 29)
            queue_click("stop");
    };
    generate(1, 100, 1, 1);
    EXPECT_EQ(made, frames(1, 29));
    EXPECT_EQ(pb_min, 1);
    EXPECT_EQ(pb_max, 29);
    EXPECT_EQ(pb_n_frame, 29);
    EXPECT_EQ(rf_table.size(), 29u);
    EXPECT_EQ(pb_generated, 1);
    EXPECT_EQ(frame_field(), 29);
    EXPECT_TRUE(HUI_is_active(hui_preview, "play"));
    EXPECT_FALSE(HUI_is_active(hui_preview, "stop"));
    EXPECT_TRUE(HUI_is_active(hui_preview, "close"));

    std::vector<int> expect = frames(1, 29);
    expect.insert(expect.end(), {1, 2, 3, 4, 5, 6});
    EXPECT_EQ(play(35), expect);
    EXPECT_EQ(pb_playing, 0);
    EXPECT_EQ(frame_field(), 6) << "the last frame shown";
    EXPECT_TRUE(HUI_is_active(hui_preview, "close"));

    static const struct {
        const char *id;
        const char *button; // or null: the slider at `slider`
        float slider;
        int frame;
    } steps[] = {
        {"slider-end", nullptr, 1.0f, 29},
        {"up-at-the-end", "Up frame", 0, 29},
        {"down", "Down frame", 0, 28},
        {"slider-start", nullptr, 0.0f, 1},
        {"down-at-the-start", "Down frame", 0, 1},
        {"slider-middle", nullptr, 0.5f, 15},
    };
    for (const auto &s : steps) {
        SCOPED_TRACE(s.id);
        if (s.button) {
            click(hui_preview, s.button);
        } else {
            HUI_set_float(hui_preview, "Frame slider", s.slider);
            preview_slider();
        }
        EXPECT_EQ(frame_field(), s.frame);
    }
}

// Playing keeps the speed of "fps" on the clock: 24 frames later is one second later at 24 frames
// a second (ticks of 1/60 s alternate 2 and 3 apart), a third of a second at 72.
TEST_F(Preview, PlaybackIsPacedByTheClock)
{
    start({{"a", 1, box_path(10, 10, 40, 30)}}, 1, 2);
    open_dialog();
    generate(1, 5, 1, 1);
    static const struct {
        int fps;
        long long ticks_for_24;
    } cases[] = {{24, 60}, {72, 20}, {12, 120}, {8, 180}, {1, 1440}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.fps);
        HUI_set_int(hui_preview, "fps", c.fps);
        std::vector<long long> t;
        const std::vector<int> shown = play(25, &t);
        ASSERT_EQ(shown.size(), 25u);
        EXPECT_EQ(t[24] - t[0], c.ticks_for_24);
        EXPECT_EQ(shown[5], 1) << "looped after frame 5";
    }
}

TEST_F(Preview, WireframeDrawsOpenPathsClosedAndSolidCutsInteriorAsTheMatte)
{
    // Open "a": (10, 10) (40, 10) (40, 30) and its closing edge back to (10, 10).
    KeySpec open_path{"a", 1, {10, 10, 40, 10, 40, 30}};
    open_path.closed = 0;
    start({open_path}, 1, 2);
    open_dialog();
    generate(1, 2, 1, 1);
    // Along the closing diagonal, halfway: some pixel next to (25, 20) is lit.
    Int32 s[2];
    VIEW2_pos_to_screen(view, 25, 20, s);
    Int32 ox, oy;
    winset(view->win);
    getorigin(&ox, &oy);
    EXPECT_GT(lit(s[0] - ox - 1, s[1] - oy - 1, s[0] - ox + 1, s[1] - oy + 1), 0);
    // The frame number is written at the lower left corner.
    EXPECT_GT(lit(2, 2, 12, 14), 0);
    // The kept frame 1 shows the same.
    click(hui_preview, "Down frame");
    EXPECT_EQ(frame_field(), 1);
    EXPECT_GT(lit(s[0] - ox - 1, s[1] - oy - 1, s[0] - ox + 1, s[1] - oy + 1), 0);

    // Solid: a normal square covering half of pixel (20, 30) and an interior rectangle covering
    // a quarter of it. The preview shows the frame matte, which scales by the interior's
    // complement (128 x 191 / 255 = 95), as the generated frames do.
    KeySpec outer{"a", 1, box_path(10, 10, 20.5f, 40)};
    KeySpec inner{"b", 1, box_path(15, 25, 25, 30.25f)};
    inner.interior = 1;
    write_doc(dir + "/shot.mp", {outer, inner}, make_prefs("plate.", "bg.rgb", "out.", {}, 10));
    ASSERT_EQ(init_mp(roto_file), 0);
    generate(1, 1, 1, 0);
    const uint32_t edge = view_pixel(20, 30);
    EXPECT_NEAR((int)((edge >> 8) & 0xff), 95, 2);
    EXPECT_EQ(edge & 0xff, (edge >> 8) & 0xff) << "grey";
    EXPECT_EQ(view_pixel(17, 27), 0u) << "inside both";
    EXPECT_EQ(view_pixel(12, 35), 0xffffffu) << "inside the normal path only";
    EXPECT_EQ(view_pixel(30, 35), 0u) << "outside both";
}

// A solid preview frame is the matte `roto -batch` writes for that frame, through the preview's
// one-bit dithering: the same renderer, blurred edges and hold-outs alike.
TEST_F(Preview, SolidFramesAreTheBatchMatteDithered)
{
    KeySpec blurred{"a", 1, {6, 5, 44, 8, 50, 36, 20, 42, 8, 30}};
    blurred.blur = 0.8f;
    blurred.blur_flag = 2;
    KeySpec later = blurred;
    later.frame = 3;
    later.xy = {12, 8, 50, 12, 56, 40, 26, 44, 14, 32};
    KeySpec hole{"h", 1, {18, 16, 34, 18, 30, 30, 20, 28}};
    hole.interior = 1;
    hole.blur = 0.5f;
    start({blurred, later, hole}, 1, 3);
    // The batch run's matte of frame 2 (between the keys), alone.
    write_doc(dir + "/m.mp", {blurred, later, hole},
              make_prefs("plate.", "bg.rgb", "m.", {{"generate_type", 0}}, 3));
    ASSERT_EQ(std::system(("cd '" + dir + "' && env -u DISPLAY ROTO_GL_BACKEND=headless " +
                           "ASAN_OPTIONS=detect_leaks=0 " + ROTO_EXE +
                           " m.mp -batch -V 0 0 63 47 -a 2 -z 2 > /dev/null 2>&1")
                              .c_str()),
              0);
    RAS *m = RAS_read((dir + "/m.2.rgb").c_str());
    ASSERT_NE(m, nullptr);
    open_dialog();
    generate(1, 3, 1, 0);
    HUI_set_int(hui_preview, "frame", 3);
    click(hui_preview, "Down frame"); // the kept frame 2 drawn back
    ASSERT_EQ(frame_field(), 2);
    // The matte placed where the window shows the image, dithered as the preview does.
    winset(view->win);
    Int32 ox = 0, oy = 0, w = 0, h = 0;
    getorigin(&ox, &oy);
    getsize(&w, &h);
    std::vector<uint32_t> window((size_t)w * (size_t)h, 0);
    auto at = [&](int x, int y, Int32 *wx, Int32 *wy) {
        Int32 s[2];
        VIEW2_pos_to_screen(view, (float)x + 0.5f, (float)y + 0.5f, s);
        *wx = s[0] - ox;
        *wy = s[1] - oy;
        return *wx >= 16 && *wy >= 16 && *wx < w && *wy < h; // clear of the frame number
    };
    std::set<int> levels;
    for (int y = 0; y <= 47; y++)
        for (int x = 0; x <= 63; x++) {
            Int32 wx, wy;
            if (at(x, y, &wx, &wy)) {
                const int v = sample(m, 3, x, y);
                levels.insert(v);
                window[(size_t)wy * (size_t)w + (size_t)wx] = (uint32_t)v * 0x010101u;
            }
        }
    EXPECT_GT(levels.size(), 20u) << "soft edges and a hole";
    std::vector<uint16_t> bits;
    rasfont_fill(window.data(), w, 0, 0, w, h, bits);
    const int words = (w + 15) / 16;
    int compared = 0, differ = 0;
    for (int y = 0; y <= 47; y++)
        for (int x = 0; x <= 63; x++) {
            Int32 wx, wy;
            if (!at(x, y, &wx, &wy))
                continue;
            const bool want =
                bits[(size_t)wy * (size_t)words + (size_t)(wx / 16)] & (0x8000u >> (wx % 16));
            const bool lit = gltest_pixel(view->win, wx, wy, GLTEST_COMPOSED) == 0xffffffu;
            differ += want != lit;
            compared++;
        }
    EXPECT_GT(compared, 1000);
    EXPECT_EQ(differ, 0);
    RAS_destroy(m);
}

// The old program kept 2000 frames in a fixed table; a longer preview grows it, and one that
// would not fit in memory is refused.
TEST_F(Preview, LongerThanTheOldFrameTable)
{
    start({{"a", 1, box_path(10, 10, 40, 30)}}, 1, 2);
    open_dialog();
    generate(1, 2005, 1, 1);
    ASSERT_EQ(pb_n_frame, 2005);
    ASSERT_EQ(rf_table.size(), 2005u);
    EXPECT_EQ(rf_table[2004].width, 64);
    for (float at : {0.0f, 1.0f}) {
        HUI_set_float(hui_preview, "Frame slider", at);
        preview_slider();
    }
    EXPECT_EQ(frame_field(), 2005);
    EXPECT_GT(lit(2, 2, 40, 14), 0) << "the last frame's number";

    // More frames than memory holds: refused before anything is drawn.
    const long bells = gltest_bells();
    generate(-2000000000, 2000000000, 1, 1);
    EXPECT_EQ(gltest_bells(), bells + 1);
    EXPECT_EQ(pb_n_frame, 2005);
    EXPECT_EQ(rf_table.size(), 2005u);
    EXPECT_EQ(pb_max, 2005);
}

TEST_F(Preview, TheDialogIsModalAndStoresTheMode)
{
    start({{"a", 1, box_path(10, 10, 40, 30)}}, 1, 3);
    open_dialog();
    EXPECT_EQ(qmgr->dialog_win, hui_preview->win);
    EXPECT_EQ(HUI_get_int(hui_preview, "min"), 1);
    EXPECT_EQ(HUI_get_int(hui_preview, "max"), 10);
    EXPECT_FALSE(HUI_is_active(hui_preview, "play"));
    EXPECT_EQ(HUI_get_int(hui_preview, "fps"), 24) << "the document's speed of 0 never plays";
    click(hui, "Up frame");
    EXPECT_EQ(HUI_get_int(hui, "frame"), 1) << "the main panel is out of reach";
    for (int mode : {0, 1}) {
        SCOPED_TRACE(mode);
        generate(2, 3, 1, mode);
        EXPECT_EQ(MP_constant_read(preferences, "preview_type"), (float)mode);
    }
    click(hui_preview, "close");
    EXPECT_LT(hui_preview->win, 1);
    EXPECT_EQ(qmgr->dialog_win, 0);
    // The image window shows the plate again (red 2x, green the frame, blue 100).
    EXPECT_EQ(view_pixel(20, 20), (uint32_t)(40 | 1 << 8 | 100 << 16));
    click(hui, "Up frame");
    EXPECT_EQ(HUI_get_int(hui, "frame"), 2);
    // Reopened, it keeps its fields and the preview.
    open_dialog();
    EXPECT_EQ(HUI_get_int(hui_preview, "min"), 2);
    EXPECT_TRUE(HUI_is_active(hui_preview, "play"));
    EXPECT_EQ(HUI_get_int(hui_preview, "render_flag"), 1);
}

} // namespace
