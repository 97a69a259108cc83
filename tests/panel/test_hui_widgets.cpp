// Widgets: callbacks on release only, check box and radio hit areas, slider grab and jump
// arithmetic, popup opening geometry, exact bevel colours and snapshots of every widget type.
#include "hui_fixture.h"

#include <png.h>

#include <cstdio>
#include <cstdlib>

namespace
{

TEST_F(PanelTest, ButtonCallsBackOnlyOnReleaseOverIt)
{
    static const struct {
        const char *id;
        std::vector<V2L> path; // pointer positions while the button is held
        size_t calls;
    } cases[] = {
        {"release-over", {}, 1},
        {"moved-off", {{150, 100}}, 0},
        {"moved-off-and-back", {{150, 100}, {40, 20}}, 1},
    };
    HUI *p = make("100 100 399 299\nButton;b;Go;10;10;80;\n");
    HUI_set_callback(p, "b", callback_log::record, &log);
    for (const auto &c : cases) {
        SCOPED_TRACE(c.id);
        log.calls.clear();
        point(p, 40, 20);
        press(1);
        EXPECT_TRUE(log.calls.empty()); // nothing on the press
        for (V2L q : c.path)
            point(p, q.x, q.y);
        press(0);
        EXPECT_EQ(log.calls.size(), c.calls);
        EXPECT_EQ(HUI_get_widget(p, "b")->pressed, 0);
    }
}

TEST_F(PanelTest, ButtonBevelColoursInItsThreeStates)
{
    HUI *p = make("100 100 399 299\nButton;b;Go;10;10;80;\n");
    // (x, y) in the box's frame rows and columns: frame k's top-left line is column 10 + k,
    // its bottom-right line row 10 + k; the fill is inside.
    struct probe {
        int x, y;
    };
    static const probe probes[] = {{10, 20}, {40, 10}, {11, 20}, {40, 11},
                                   {12, 20}, {40, 12}, {60, 30}};
    static const struct {
        const char *id;
        int highlighted, pressed;
        int greys[7];
    } cases[] = {
        {"normal", 0, 0, {76, 37, 225, 76, 204, 115, 153}},
        {"hover", 1, 0, {76, 37, 225, 76, 225, 115, 204}},
        {"held-off", 0, 1, {76, 37, 225, 76, 225, 115, 204}},
        {"down", 1, 1, {37, 225, 76, 225, 153, 0, 204}},
    };
    HUI_widget *b = HUI_get_widget(p, "b");
    for (const auto &c : cases) {
        SCOPED_TRACE(c.id);
        b->highlighted = c.highlighted;
        b->pressed = c.pressed;
        hui_redraw_widget(b);
        for (int k = 0; k < 7; k++)
            EXPECT_EQ(px(p, probes[k].x, probes[k].y), grey(c.greys[k])) << "probe " << k;
    }
    // the same states reached with the pointer
    b->highlighted = b->pressed = 0;
    hui_redraw_widget(b);
    point(p, 40, 20);
    EXPECT_EQ(px(p, 60, 30), grey(204));
    press(1);
    EXPECT_EQ(px(p, 10, 20), grey(37));
}

TEST_F(PanelTest, CheckBoxTogglesOnReleaseInsideAndRedrawsOnlyOnChange)
{
    HUI *p = make("100 100 399 299\nCheck_box;c;Check me;10;10;\n");
    HUI_set_callback(p, "c", callback_log::record, &log);
    point(p, 15, 15);
    press(1);
    EXPECT_EQ(HUI_get_int(p, "c"), 0);
    press(0);
    EXPECT_EQ(HUI_get_int(p, "c"), 1);
    EXPECT_EQ(log.calls.size(), 1u);
    // the label right of the box does not react
    click_at(p, 40, 15);
    EXPECT_EQ(HUI_get_int(p, "c"), 1);
    EXPECT_EQ(log.calls.size(), 1u);

    // setting the current value draws nothing: a mark painted over the box survives
    winset(p->win);
    RGBcolor(0, 255, 0);
    rectfi(10, 10, 25, 25);
    HUI_set_int(p, "c", 1);
    EXPECT_EQ(px(p, 12, 12), hui_pack(0, 255, 0));
    HUI_set_int(p, "c", 0);
    EXPECT_NE(px(p, 12, 12), hui_pack(0, 255, 0));
}

TEST_F(PanelTest, RadioButtonHitAreasAndGaps)
{
    HUI *p = make("100 100 399 299\nRadio_button;r;Roto|Matte|Image;10;10;\n");
    HUI_widget *r = HUI_get_widget(p, "r");
    EXPECT_EQ(r->box.y1, r->box.y0 + 55);
    HUI_set_callback(p, "r", callback_log::record, &log);

    click_at(p, 40, 37); // on the text "Matte": outside the box
    EXPECT_EQ(HUI_get_int(p, "r"), 0);
    EXPECT_TRUE(log.calls.empty());

    click_at(p, 17, 37); // the second image from the bottom
    EXPECT_EQ(HUI_get_int(p, "r"), 1);
    EXPECT_EQ(log.calls.size(), 1u);

    // the 4-pixel gap above an image does not count as inside; moving through it from the
    // first image to the third makes the third the hovered entry
    point(p, 17, 15);
    EXPECT_EQ(r->highlighted, 1);
    point(p, 17, 27); // gap between entries 0 and 1
    EXPECT_EQ(r->highlighted, 0);
    point(p, 17, 55); // third image
    EXPECT_EQ(r->highlighted, 1);
    press(1);
    press(0);
    EXPECT_EQ(HUI_get_int(p, "r"), 2);
    EXPECT_EQ(log.calls.size(), 2u);

    // the entries stack upwards: entry 0 at the bottom
    char out[HUI_ONE_STRING];
    HUI_get_one_string(p, "r", out);
    EXPECT_STREQ(out, "Image");
}

// The pointer jumps from another window straight onto a widget and clicks, with no motion
// reaching the panel before the button (a tablet pen in absolute mode does this on every
// stroke): the widget acts where the button went down, not where the pointer was last seen.
class JumpTest : public PanelTest
{
  protected:
    Int32 elsewhere = 0; // a window of the program's that is no panel, as the image window is

    void SetUp() override
    {
        PanelTest::SetUp();
        prefposition(600, 799, 600, 799);
        elsewhere = winopen("image");
    }
    // Into the other window, then in one move to panel pixel (x, y) of p.
    void jump(HUI *p, int x, int y)
    {
        gltest_pointer(700, 700);
        pump();
        ASSERT_EQ(gltest_focus(), elsewhere);
        gltest_pointer(p->origin_x + x, p->origin_y + y);
        pump();
        ASSERT_EQ(gltest_focus(), p->win);
    }
};

TEST_F(JumpTest, RadioEntryIsTheOneClicked)
{
    HUI *p = make("100 100 399 399\nRadio_button;mode;Interval...|Scale|Rotate|Pick|New;6;50;\n");
    HUI_set_callback(p, "mode", callback_log::record, &log);
    static const struct {
        const char *id;
        int y; // the click, in panel pixels
        int chosen;
    } cases[] = {
        {"rotate", 50 + 40 + 8, 2},
        {"new", 50 + 80 + 8, 4},
        {"gap-above-scale", 50 + 20 + 18, 1}, // a gap belongs to the entry below it
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.id);
        // the pointer leaves the panel from over the first entry
        point(p, 14, 50 + 8);
        log.calls.clear();
        jump(p, 14, c.y);
        press(1);
        press(0);
        EXPECT_EQ(HUI_get_int(p, "mode"), c.chosen);
        EXPECT_EQ(log.calls, std::vector<std::string>{"mode"});
    }
}

TEST_F(JumpTest, SliderAndListActWhereTheButtonWentDown)
{
    // L = 200: the thumb at 0.5 covers offsets 85..115; the list (100 pixels high, 10 lines)
    // has a scroll bar whose down arrow is at offsets W - 20 .. W - 2, 4 .. 20
    HUI *p = make("100 100 399 399\n"
                  "Slider_horizontal;s;;10;10;210;\n"
                  "Scrolling_list;l;a|b|c|d|e|f|g|h|i|j;10;100;150;199;\n");
    HUI_widget *s = HUI_get_widget(p, "s");
    HUI_set_callback(p, "s", callback_log::record, &log);
    HUI_set_float(p, "s", 0.5f);

    // on the thumb: grabbed where it is, not a jump of the thumb to the pointer
    jump(p, 10 + 90, 20);
    press(1);
    EXPECT_EQ(s->pressed, 1);
    EXPECT_FLOAT_EQ(s->fvalue, 0.5f);
    EXPECT_EQ(s->value, 5);
    EXPECT_TRUE(log.calls.empty());
    press(0);
    EXPECT_EQ(log.calls.size(), 1u);

    // a press on the list's down arrow scrolls one line at the release
    jump(p, 10 + 130, 100 + 10);
    press(1);
    press(0);
    EXPECT_FLOAT_EQ(HUI_get_widget(p, "l")->fvalue, 1.0f / (10 - 5));
}

TEST_F(PanelTest, HorizontalSliderThumbGrabAndJump)
{
    // L = 200: the thumb at fvalue 0.5 covers offsets trunc(167 * 0.5 + 2) = 85 .. 115
    HUI *p = make("100 100 399 299\nSlider_horizontal;s;;10;10;210;\n");
    HUI_widget *s = HUI_get_widget(p, "s");
    HUI_set_callback(p, "s", callback_log::record, &log);
    HUI_set_float(p, "s", 0.5f);
    static const struct {
        int offset, lit;
    } thumb[] = {{84, 0}, {85, 1}, {100, 1}, {115, 1}, {116, 0}};
    for (const auto &c : thumb) {
        SCOPED_TRACE(c.offset);
        point(p, 10 + c.offset, 20);
        EXPECT_EQ(s->highlighted, c.lit);
    }
    EXPECT_TRUE(log.calls.empty());

    // grab the thumb 5 pixels into it, drag 20 pixels right
    point(p, 10 + 90, 20);
    press(1);
    EXPECT_EQ(s->pressed, 1);
    EXPECT_EQ(s->value, 5);
    EXPECT_TRUE(log.calls.empty());
    point(p, 10 + 110, 20);
    EXPECT_FLOAT_EQ(s->fvalue, (110.0f - 5 - 2) / 167.0f);
    EXPECT_EQ(log.calls.size(), 1u);
    // past the left end: clamped, grab offset re-measured from the track start
    point(p, 10 + 1, 20);
    EXPECT_FLOAT_EQ(s->fvalue, 0.0f);
    EXPECT_EQ(s->value, 0);
    press(0);
    EXPECT_EQ(s->pressed, 0);
    EXPECT_EQ(log.calls.size(), 3u);

    // a press in the track away from the thumb jumps: (10 - 17) / 166 limited to 0
    HUI_set_float(p, "s", 0.5f);
    log.calls.clear();
    point(p, 10 + 10, 20);
    ASSERT_EQ(s->highlighted, 0);
    press(1);
    EXPECT_FLOAT_EQ(s->fvalue, 0.0f);
    EXPECT_EQ(log.calls.size(), 1u);
    EXPECT_EQ(s->pressed, 1); // the jump starts a drag
    press(0);
    point(p, 10 + 150, 20);
    press(1);
    EXPECT_FLOAT_EQ(s->fvalue, (150.0f - 17) / 166.0f);
    press(0);
}

TEST_F(PanelTest, FastSliderDragDrawsAndCallsBackOnlyForTheLastQueuedMove)
{
    HUI *p = make("100 100 399 299\nSlider_horizontal;s;;10;10;210;\n");
    HUI_widget *s = HUI_get_widget(p, "s");
    HUI_set_callback(p, "s", callback_log::record, &log);
    point(p, 10 + 5, 20); // the thumb at 0 covers offsets 2..32
    press(1);
    ASSERT_EQ(s->pressed, 1);
    for (int x = 20; x <= 80; x += 10)
        gltest_pointer(p->origin_x + 10 + x, p->origin_y + 20);
    pump();
    EXPECT_EQ(log.calls.size(), 1u);
    EXPECT_FLOAT_EQ(s->fvalue, (80.0f - 3 - 2) / 167.0f);
}

TEST_F(PanelTest, VerticalSliderWorksAlongY)
{
    HUI *p = make("100 100 399 399\nSlider_vertical;v;;10;10;50;210;\n");
    HUI_widget *v = HUI_get_widget(p, "v");
    EXPECT_EQ(v->box.x1, 31);
    point(p, 20, 10 + 150);
    press(1);
    EXPECT_FLOAT_EQ(v->fvalue, (150.0f - 17) / 166.0f);
    press(0);
    HUI_set_float(p, "v", 1.7f);
    EXPECT_EQ(HUI_get_int(p, "v"), 1);
}

TEST_F(PanelTest, PopupOpensAroundItsValueAndChoosesOnRelease)
{
    HUI *p = make("100 100 399 399\nPopup;pop;One|Two|Three;10;100;120;\nLabel;l;Below;10;60;\n");
    HUI_widget *w = HUI_get_widget(p, "pop");
    HUI_set_callback(p, "pop", callback_log::record, &log);
    static const struct {
        const char *id;
        int value;
        int open_y0, open_y1;
    } cases[] = {
        {"value-2-opens-down", 2, 60, 125},
        {"value-0-opens-up", 0, 100, 165},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.id);
        HUI_set_int(p, "pop", c.value);
        log.calls.clear();
        point(p, 50, 110);
        press(1);
        EXPECT_EQ(w->box.y0, c.open_y0);
        EXPECT_EQ(w->box.y1, c.open_y1);
        // released outside the open box: nothing chosen, box restored
        point(p, 200, 110);
        press(0);
        EXPECT_EQ(HUI_get_int(p, "pop"), c.value);
        EXPECT_TRUE(log.calls.empty());
        EXPECT_EQ(w->box.y0, 100);
        EXPECT_EQ(w->box.y1, 125);
    }
    // value 0: the entry two rows up is Three
    HUI_set_int(p, "pop", 0);
    point(p, 50, 110);
    press(1);
    point(p, 50, 150);
    press(0);
    EXPECT_EQ(HUI_get_int(p, "pop"), 2);
    EXPECT_EQ(log.calls, (std::vector<std::string>{"pop"}));
    // a click without moving keeps the current entry, whatever was hovered before
    HUI_set_int(p, "pop", 0);
    point(p, 50, 110);
    log.calls.clear();
    press(1);
    press(0);
    EXPECT_EQ(HUI_get_int(p, "pop"), 0);
    EXPECT_EQ(log.calls.size(), 1u);
    // the strip the open list covered below is panel grey again, the label drawn again
    EXPECT_EQ(px(p, 100, 75), grey(193));
    int black = 0;
    for (int x = 10; x < 40; x++)
        for (int y = 60; y < 73; y++)
            black += px(p, x, y) == 0;
    EXPECT_GT(black, 5);
}

TEST_F(PanelTest, LabelsCallBackOnReleaseAfterPressInside)
{
    HUI *p = make("100 100 399 299\nLabel;l;Click;10;10;\n");
    HUI_set_callback(p, "l", callback_log::record, &log);
    click(p, "l");
    EXPECT_EQ(log.calls.size(), 1u);
    point(p, 200, 100);
    press(1);
    point(p, 15, 15);
    press(0);
    EXPECT_EQ(log.calls.size(), 1u);
}

// ---- snapshots: a sample panel with every widget type, compared pixel for pixel

const char *sample_panel = "20 20 419 379\n"
                           "Logo;logo;;330;290;\n"
                           "Error_icon;err;;290;330;\n"
                           "Bold_label;title;Every widget;10;345;\n"
                           "Label;label;Plain label;10;325;\n"
                           "Button;button;Button;10;290;100;\n"
                           "Button;off;Inactive;110;290;200;\n"
                           "Popup;popup;First|Second|Third;210;290;310;\n"
                           "Arrow_up;au;;10;260;\n"
                           "Arrow_down;ad;;34;260;\n"
                           "Arrow_left;al;;58;260;\n"
                           "Arrow_right;ar;;82;260;\n"
                           "Double_arrow_up;dau;;110;256;\n"
                           "Double_arrow_down;dad;;134;256;\n"
                           "Double_arrow_left;dal;;158;260;\n"
                           "Double_arrow_right;dar;;186;260;\n"
                           "Check_box;check;Check box;220;262;\n"
                           "Radio_button;radio;One|Two|Three;10;180;\n"
                           "Text_input;text;Some text;100;215;300;\n"
                           "Slider_horizontal;slider;;100;180;300;\n"
                           "Slider_vertical;vslider;;370;10;0;200;\n"
                           "Scrolling_list;list;alpha|beta|gamma|delta|epsilon|zeta|eta;10;10;200;"
                           "120;\n"
                           "Scrolling_list;short;one|two;210;10;350;120;\n";

std::string snapshot_path(const char *name)
{
    return std::string(ROTO_PANEL_TEST_DATA) + "/" + name + ".png";
}

// Compares the window with the reference PNG; with HUI_UPDATE_SNAPSHOTS set, rewrites it.
void check_snapshot(Int32 win, const char *name)
{
    std::string path = snapshot_path(name);
    const char *update = getenv("HUI_UPDATE_SNAPSHOTS");
    if (update && *update && strcmp(update, "0") != 0) {
        ASSERT_EQ(gltest_write_png(win, path.c_str(), GLTEST_COMPOSED), 1);
        return;
    }
    png_image img;
    memset(&img, 0, sizeof img);
    img.version = PNG_IMAGE_VERSION;
    ASSERT_TRUE(png_image_begin_read_from_file(&img, path.c_str()))
        << path << " (make it with HUI_UPDATE_SNAPSHOTS=1)";
    img.format = PNG_FORMAT_RGB;
    std::vector<unsigned char> rgb(PNG_IMAGE_SIZE(img));
    ASSERT_TRUE(png_image_finish_read(&img, nullptr, rgb.data(), 0, nullptr));
    winset(win);
    Int32 w, h;
    getsize(&w, &h);
    ASSERT_EQ((int)img.width, w);
    ASSERT_EQ((int)img.height, h);
    int differ = 0, first_x = -1, first_y = -1;
    for (int y = 0; y < h; y++)
        for (int x = 0; x < w; x++) {
            const unsigned char *q = &rgb[((size_t)(h - 1 - y) * w + x) * 3];
            uint32_t want = hui_pack(q[0], q[1], q[2]);
            if (gltest_pixel(win, x, y, GLTEST_COMPOSED) != want) {
                if (!differ++) {
                    first_x = x;
                    first_y = y;
                }
            }
        }
    EXPECT_EQ(differ, 0) << name << ": first difference at (" << first_x << ", " << first_y << ")";
}

TEST_F(PanelTest, SnapshotOfEveryWidgetType)
{
    HUI *p = make(sample_panel, "sample");
    HUI_set_inactive(p, "off");
    check_snapshot(p->win, "sample_idle");
}

TEST_F(PanelTest, SnapshotOfWidgetsInUse)
{
    HUI *p = make(sample_panel, "sample");
    HUI_set_int(p, "check", 1);
    HUI_set_int(p, "radio", 2);
    HUI_set_float(p, "slider", 0.3f);
    HUI_set_float(p, "vslider", 0.75f);
    HUI_set_int(p, "list", 5);
    HUI_set_int(p, "popup", 1);
    click(p, "text");  // editing, with the caret
    point(p, 20, 270); // highlight the up arrow
    point(p, 55, 300); // highlight the button
    press(1);          // and hold it down
    check_snapshot(p->win, "sample_active");
    press(0);
    // an open popup
    point(p, 260, 300);
    press(1);
    check_snapshot(p->win, "sample_popup_open");
    press(0);
}

} // namespace
