// The output and settings dialogs driven by injected clicks and typing: generating frames (the
// files the batch run writes, the abort, the frames that fail), the background and its sequence
// prefix, the line colour presets and motion blur, and which of their settings count as
// unsaved changes.
#include "editor_fixture.h"

#include "batch.h"
#include "document.h"
#include "frames.h"

#include <algorithm>
#include <cstring>
#include <sys/stat.h>

#ifndef ROTO_EXE
#error "ROTO_EXE must name the roto program"
#endif

namespace
{

const std::vector<float> square = box_path(10, 10, 40, 30);

class OutputDialogs : public EditorTest
{
  protected:
    DOC_hooks saved_hooks;

    void SetUp() override
    {
        EditorTest::SetUp();
        saved_hooks = doc_hooks;
    }
    void TearDown() override
    {
        doc_hooks = saved_hooks;
        EditorTest::TearDown();
    }

    // The editor on the plates 1..last with the square path current.
    void begin(int last = 10)
    {
        testing::internal::CaptureStdout();
        start({{"sq", 1, square}}, 1, last);
        set_cur_prefix("sq");
        testing::internal::GetCapturedStdout();
    }

    // Picks entry k (0 the bottom one) of a radio button.
    void choose(HUI *p, const char *name, int k)
    {
        HUI_widget *w = HUI_find_widget(p, name);
        ASSERT_NE(w, nullptr) << name;
        point(p, w->box.x0 + 8, w->box.y0 + 20 * k + 8);
        press(LEFTMOUSE, 1);
        press(LEFTMOUSE, 0);
    }

    // The text of a panel's error box, "" when it never opened.
    static std::string error_box(HUI *p)
    {
        return p && p->dialog_panel ? HUI_get_string(p->dialog_panel, "Error message") : "";
    }

    // The generate dialog, from the main panel, set to frames min..max of `type` into `prefix`.
    void set_up_generate(int type, const std::string &prefix, int min, int max)
    {
        click(hui, "generate");
        ASSERT_NE(hui_generate, nullptr);
        type_into(hui_generate, "min", std::to_string(min));
        type_into(hui_generate, "max", std::to_string(max));
        type_into(hui_generate, "prefix", prefix);
        choose(hui_generate, "Generate action", type);
    }

    // Presses "generate"; what the run printed on standard error.
    std::string generate()
    {
        testing::internal::CaptureStdout();
        testing::internal::CaptureStderr();
        click(hui_generate, "generate");
        testing::internal::GetCapturedStdout();
        return testing::internal::GetCapturedStderr();
    }

    bool open(HUI *p) { return p && p->win >= 1; }
};

// ---- generate

// The dialog starts from the preferences; its settings go back into them without counting as a
// change, and a closed dialog reopens as it was left.
TEST_F(OutputDialogs, GenerateSettingsAreKeptButNotCounted)
{
    begin();
    click(hui, "generate");
    ASSERT_TRUE(open(hui_generate));
    EXPECT_STREQ(HUI_get_string(hui_generate, "prefix"), "out.");
    EXPECT_EQ(HUI_get_int(hui_generate, "min"), 1);
    EXPECT_EQ(HUI_get_int(hui_generate, "max"), 10);
    EXPECT_EQ(HUI_get_int(hui_generate, "step"), 1);
    EXPECT_EQ(HUI_get_int(hui_generate, "Generate action"), GEN_OVER_BLACK);
    EXPECT_FALSE(HUI_is_active(hui_generate, "abort"));

    set_up_generate(GEN_ALPHA_ONLY, "o/y.", 2, 6);
    type_into(hui_generate, "step", "2");
    EXPECT_STREQ(MP_get_constant_name(preferences, 2), "o/y.");
    static const struct {
        const char *name;
        float value;
    } stored[] = {{"generate_min", 2},
                  {"generate_max", 6},
                  {"generate_step", 2},
                  {"generate_type", GEN_ALPHA_ONLY}};
    for (const auto &s : stored)
        EXPECT_EQ(MP_constant_read(preferences, s.name), s.value) << s.name;
    EXPECT_EQ(changed, 0);

    click(hui_generate, "cancel");
    EXPECT_FALSE(open(hui_generate));
    click(hui, "generate");
    EXPECT_TRUE(open(hui_generate));
    EXPECT_STREQ(HUI_get_string(hui_generate, "prefix"), "o/y.");
    EXPECT_EQ(HUI_get_int(hui_generate, "step"), 2);
}

// Every generation type writes what `roto -batch` writes from the saved document, byte for byte;
// the dialog closes after the last frame and the output folder is made.
TEST_F(OutputDialogs, GeneratedFilesAreTheBatchRunsFiles)
{
    begin();
    MP_constant_write(preferences, "bg_type", 3); // Roto over background: over grey
    for (int type : {GEN_ALPHA_ONLY, GEN_OVER_BACKGROUND, GEN_OVER_BLACK}) {
        SCOPED_TRACE(type);
        const std::string gen = "gen" + std::to_string(type),
                          batch = "batch" + std::to_string(type);
        set_up_generate(type, gen + "/x.", 1, 3);
        EXPECT_EQ(generate(), "");
        EXPECT_FALSE(open(hui_generate));
        EXPECT_STREQ(HUI_get_string(hui_generate, "report"), "3 of 3 frames written, 0 failed");
        // The counts are told in a box of their own once the dialog has closed.
        EXPECT_EQ(error_box(hui_generate), "3 of 3 frames written, 0 failed");
        EXPECT_STREQ(HUI_get_string(hui_generate->dialog_panel, "Error"), "Done:");
        click(hui_generate->dialog_panel, "Ok");
        EXPECT_FALSE(HUI_is_active(hui_generate, "abort"));
        EXPECT_TRUE(HUI_is_active(hui_generate, "cancel"));
        EXPECT_EQ(generating, 0);
        EXPECT_EQ(HUI_get_int(hui, "frame"), 3);

        testing::internal::CaptureStdout();
        write_write_callback(nullptr, nullptr);
        testing::internal::GetCapturedStdout();
        const std::string cmd = "cd '" + dir +
                                "' && env -u DISPLAY -u minframe -u maxframe -u step -u viewport "
                                "ROTO_GL_BACKEND=headless ASAN_OPTIONS=detect_leaks=0 " ROTO_EXE
                                " shot.mp -batch -V 0 0 63 47 -a 1 -z 3 -o " +
                                batch + "/x. > batch.out 2> batch.err";
        ASSERT_EQ(std::system(cmd.c_str()), 0) << read_file(dir + "/batch.err");
        for (int f = 1; f <= 3; f++) {
            const std::string name = "/x." + std::to_string(f) + ".rgb";
            const std::string ours = read_file(dir + "/" + gen + name);
            ASSERT_FALSE(ours.empty()) << name;
            EXPECT_TRUE(ours == read_file(dir + "/" + batch + name)) << name;
        }
    }
}

// Aborted while frame 5 of 1..10 is made: the run stops before frame 6 and the dialog stays
// open, ready for another run.
TEST_F(OutputDialogs, AbortStopsBeforeTheNextFrame)
{
    begin();
    set_up_generate(GEN_OVER_BLACK, "a/x.", 1, 10);
    // The frame window learns each frame as the run shows it; at frame 5 the artist clicks
    // "abort" while the frame is made, and the click waits in the queue.
    static std::vector<int> told;
    static Int32 frame_window = 1;
    told.clear();
    doc_hooks.frame_window = &frame_window;
    doc_hooks.frame_window_set_frame_path = [](int frame, int) {
        told.push_back(frame);
        HUI_widget *b = HUI_find_widget(hui_generate, "abort");
        if (frame != 5 || !b || !HUI_is_active(hui_generate, "abort"))
            return;
        const int x = hui_generate->origin_x + (b->box.x0 + b->box.x1) / 2;
        const int y = hui_generate->origin_y + (b->box.y0 + b->box.y1) / 2;
        gltest_pointer(x + 1, y);
        gltest_pointer(x, y);
        gltest_button(LEFTMOUSE, 1);
        gltest_button(LEFTMOUSE, 0);
    };
    EXPECT_EQ(generate(), "");
    EXPECT_EQ(told, std::vector<int>({1, 2, 3, 4, 5}));
    for (int f = 1; f <= 10; f++)
        EXPECT_EQ(exists(dir + "/a/x." + std::to_string(f) + ".rgb"), f <= 5) << f;
    EXPECT_TRUE(open(hui_generate));
    EXPECT_FALSE(HUI_is_active(hui_generate, "abort"));
    EXPECT_TRUE(HUI_is_active(hui_generate, "cancel"));
    EXPECT_TRUE(HUI_is_active(hui_generate, "generate"));
    EXPECT_EQ(generating, 0);
    EXPECT_EQ(error_box(hui_generate), "");
    EXPECT_STREQ(HUI_get_string(hui_generate, "report"), "5 of 5 frames written, 0 failed");
}

// Frames without a source, frames that cannot be written and an output over its own source:
// on standard error and in the dialog's error box.
TEST_F(OutputDialogs, FailedFramesAreReported)
{
    static const struct {
        const char *id;
        int type;
        const char *prefix;
        int missing_plate;      // removed before the run, 0 for none
        const char *in_the_way; // a folder where an output file goes
        std::vector<int> written;
        const char *err, *box;
        bool stays_open;
        const char *counts; // in the dialog, and under the failure in the box
    } cases[] = {
        {"no-source",
         GEN_OVER_BLACK,
         "m/x.",
         3,
         nullptr,
         {1, 2, 4},
         "ERROR: 1 frames had no readable source\n",
         "1 frame had no readable source",
         false,
         "3 of 4 frames written, 1 failed"},
        // A matte alone never needs its plate: a missing one is no failure.
        {"no-source-alpha",
         GEN_ALPHA_ONLY,
         "n/x.",
         3,
         nullptr,
         {1, 2, 3, 4},
         "",
         "4 of 4 frames written, 0 failed",
         false,
         ""},
        {"not-written",
         GEN_OVER_BLACK,
         "u/x.",
         0,
         "u/x.2.rgb",
         {1, 3, 4},
         "ERROR: 1 frames could not be written\n",
         "1 frame could not be written",
         false,
         "3 of 4 frames written, 1 failed"},
        {"own-source",
         GEN_OVER_BLACK,
         "plate.",
         0,
         nullptr,
         {},
         "ERROR: the output plate.1.rgb would overwrite its source frame\n",
         "The output would overwrite its source frame",
         true,
         "0 of 1 frame written, 1 failed"},
    };
    begin();
    const std::string plate1 = read_file(dir + "/plate.1.rgb");
    for (const auto &c : cases) {
        SCOPED_TRACE(c.id);
        write_plates(1, 10);
        if (c.missing_plate)
            std::remove((dir + "/plate." + std::to_string(c.missing_plate) + ".rgb").c_str());
        if (c.in_the_way) {
            ASSERT_EQ(std::system(("mkdir -p '" + dir + "/" + c.in_the_way + "'").c_str()), 0);
        }
        set_up_generate(c.type, c.prefix, 1, 4);
        const std::string err = generate();
        // The writer says why it failed; the run's count comes last.
        EXPECT_NE(err.find(c.err), std::string::npos) << err;
        EXPECT_EQ(err.substr(err.size() - std::min(err.size(), std::strlen(c.err))), c.err);
        EXPECT_EQ(error_box(hui_generate), c.box);
        EXPECT_STREQ(HUI_get_string(hui_generate->dialog_panel, "Error detail"), c.counts);
        // A clean run's box holds the counts themselves, with nothing under them.
        EXPECT_STREQ(HUI_get_string(hui_generate, "report"), *c.counts ? c.counts : c.box);
        EXPECT_EQ(open(hui_generate), c.stays_open);
        // (Over its own source the outputs are the plates, checked below.)
        for (int f = 1; f <= 4 && !c.stays_open; f++) {
            const std::string out = dir + "/" + c.prefix + std::to_string(f) + ".rgb";
            const bool want = std::count(c.written.begin(), c.written.end(), f) > 0;
            struct stat st;
            EXPECT_EQ(stat(out.c_str(), &st) == 0 && S_ISREG(st.st_mode), want) << f;
        }
        click(hui_generate->dialog_panel, "Ok");
    }
    EXPECT_TRUE(read_file(dir + "/plate.1.rgb") == plate1);
}

// Interactively a Cineon output loses its alpha, which the batch run keeps.
TEST_F(OutputDialogs, InteractiveCineonIsWrittenWithoutAlpha)
{
    begin();
    cineon_flag = 1;
    set_up_generate(GEN_OVER_BLACK, "c/x.", 1, 1);
    EXPECT_EQ(generate(), "");
    RAS *r = RAS_read((dir + "/c/x.1.cin").c_str());
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->num_chan, 3);
    EXPECT_EQ(r->num_matte, 0);
    RAS_destroy(r);
}

// ---- background

TEST(BgSequencePrefix, CutsTheFrameNumberOfTheFileName)
{
    static const struct {
        const char *name, *prefix;
    } cases[] = {
        {"bg.0001.rgb", "bg."},
        {"bg.0001", "bg."},
        {"bg.-5.rgb", "bg."},
        {"bg.-5", "bg."},
        {"shot.bg.0012.rgb", "shot.bg."},
        {"bg.rgb", "bg"},
        {"bg", "bg"},
        {"plates.v2/bg.0001.rgb", "plates.v2/bg."},
        {"plates.v2/bg", "plates.v2/bg"},
        {"plates.v2/bg.rgb", "plates.v2/bg"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(bg_sequence_prefix(c.name), c.prefix) << c.name;
}

// Sequence with a name given: the prefix and the range of the files beside it; a file chosen in
// the browser goes the same way; the settings reach the document when the dialog closes, and
// they are no change of it.
TEST_F(OutputDialogs, BackgroundSequenceFromAFile)
{
    begin();
    for (int f = 10; f <= 50; f += 2)
        write_sgi(dir + "/bg." + std::string(f < 100 ? "00" : "0") + std::to_string(f) + ".rgb", 0,
                  0, 63, 47, false, false, [](int, int, int) { return 90; });
    click(hui, "background");
    ASSERT_TRUE(open(hui_background));
    EXPECT_STREQ(HUI_get_string(hui_background, "filename"), "bg.rgb");
    EXPECT_EQ(HUI_get_int(hui_background, "bg"), 4);
    EXPECT_EQ(HUI_get_int(hui_background, "min"), 1);

    testing::internal::CaptureStdout();
    type_into(hui_background, "filename", "bg.0012.rgb");
    choose(hui_background, "bg", 1);
    testing::internal::GetCapturedStdout();
    EXPECT_STREQ(HUI_get_string(hui_background, "filename"), "bg.");
    EXPECT_EQ(HUI_get_int(hui_background, "min"), 10);
    EXPECT_EQ(HUI_get_int(hui_background, "step"), 2);

    // The browser opens at a known place; it gets a name typed, then is cancelled.
    HUI_set_window_position("Browser", 100, 100, 479, 549);
    // Its name field is at (300, 170) on the screen, its "Cancel" at (430, 120).
    auto browse = [&](const std::string &typed) {
        const int x = typed.empty() ? 430 : 300, y = typed.empty() ? 120 : 170;
        gltest_script_pointer(x + 1, y);
        gltest_script_pointer(x, y);
        gltest_script_button(LEFTMOUSE, 1);
        gltest_script_button(LEFTMOUSE, 0);
        for (char ch : typed)
            gltest_script_key((unsigned char)ch);
        testing::internal::CaptureStdout();
        click(hui_background, "browser");
        testing::internal::GetCapturedStdout();
        EXPECT_EQ(gltest_script_left(), 0);
    };
    HUI_set_string(hui_background, "filename", "");
    HUI_set_int(hui_background, "min", 0);
    browse("bg.0020.rgb\r");
    EXPECT_STREQ(HUI_get_string(hui_background, "filename"), "bg.");
    EXPECT_EQ(HUI_get_int(hui_background, "min"), 10);
    browse("");
    EXPECT_STREQ(HUI_get_string(hui_background, "filename"), "bg.");
    EXPECT_EQ(MP_constant_read(preferences, "bg_type"), 4.0f) << "not before Close";

    click(hui_background, "close");
    EXPECT_FALSE(open(hui_background));
    EXPECT_EQ(MP_constant_read(preferences, "bg_type"), 1.0f);
    EXPECT_EQ(MP_constant_read(preferences, "bg_min"), 10.0f);
    EXPECT_EQ(MP_constant_read(preferences, "bg_step"), 2.0f);
    EXPECT_STREQ(MP_get_constant_name(preferences, 1), "bg.");
    EXPECT_EQ(changed, 0);
}

// Closed in Roto mode the image window shows the new background at once; one that cannot be read
// turns the dialog's choice to Black.
TEST_F(OutputDialogs, BackgroundThatCannotBeReadBecomesBlack)
{
    begin();
    choose(hui, "show", DOC_SHOW_ROTO);
    click(hui, "background");
    type_into(hui_background, "filename", "missing.rgb");
    choose(hui_background, "bg", 0);
    testing::internal::CaptureStderr();
    click(hui_background, "close");
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("ERROR: Cannot open missing.rgb\n"), std::string::npos) << err;
    EXPECT_EQ(HUI_get_int(hui_background, "bg"), 4);
    EXPECT_EQ(MP_constant_read(preferences, "bg_type"), 4.0f);
}

// ---- preferences

// Each preset recolours the paths at once and keeps the colours in the document without
// counting a change, so quitting asks nothing.
TEST_F(OutputDialogs, ColourPresetsAreNotCountedAsChanges)
{
    static const struct {
        const char *button;
        int colours[9]; // key, current, other
    } cases[] = {
        {"color1", {0, 255, 0, 255, 0, 0, 192, 0, 0}},
        {"color2", {255, 0, 0, 0, 255, 0, 0, 192, 0}},
        {"color3", {255, 255, 0, 255, 0, 0, 192, 0, 0}},
        {"color4", {255, 0, 0, 255, 255, 0, 192, 192, 0}},
        {"color5", {255, 255, 0, 0, 255, 0, 0, 192, 0}},
        {"color6", {255, 0, 0, 192, 0, 0, 128, 0, 0}},
        {"color7", {0, 255, 0, 0, 192, 0, 0, 128, 0}},
        {"color8", {0, 0, 255, 0, 0, 192, 0, 0, 128}},
    };
    static const char *const names[9] = {"key_red", "key_grn",   "key_blu",   "cur_red",  "cur_grn",
                                         "cur_blu", "other_red", "other_grn", "other_blu"};
    begin();
    MP_constant_write(preferences, "key_grn", 201.7f);
    MP_constant_write(preferences, "other_blu", 17);
    click(hui, "Preferences");
    ASSERT_TRUE(open(hui_preferences));
    EXPECT_EQ(HUI_get_int(hui_preferences, "key_grn"), 201);
    EXPECT_EQ(HUI_get_int(hui_preferences, "other_blu"), 17);
    // The square's key at frame 1 is drawn in the key colour along its lower edge.
    auto key_colour_drawn = [&](const int *rgb) {
        const uint32_t want = (uint32_t)rgb[0] | (uint32_t)rgb[1] << 8 | (uint32_t)rgb[2] << 16;
        for (int y = 9; y <= 11; y++)
            if (view_pixel(25, y) == want)
                return true;
        return false;
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.button);
        click(hui_preferences, c.button);
        for (int i = 0; i < 9; i++) {
            EXPECT_EQ(HUI_get_int(hui_preferences, names[i]), c.colours[i]) << names[i];
            EXPECT_EQ(MP_constant_read(preferences, names[i]), (float)c.colours[i]) << names[i];
        }
        EXPECT_TRUE(key_colour_drawn(c.colours));
    }
    type_into(hui_preferences, "key_red", "7");
    EXPECT_EQ(MP_constant_read(preferences, "key_red"), 7.0f);
    const int custom[3] = {7, 0, 255};
    EXPECT_TRUE(key_colour_drawn(custom));
    EXPECT_EQ(changed, 0);

    static int exit_status;
    exit_status = -1;
    editor_exit = [](int status) { exit_status = status; };
    click(hui, "quit");
    editor_exit = std::exit;
    EXPECT_EQ(exit_status, 0);
    EXPECT_EQ(hui_are_you_sure, nullptr);
}

// ---- motion blur

// Every motion blur setting changes the mattes: each is a change of the document.
TEST_F(OutputDialogs, MotionBlurChangesAreCounted)
{
    begin();
    MP_constant_write(preferences, "Exposure time", 0.25f);
    click(hui, "Motion blur");
    ASSERT_TRUE(open(hui_motion_blur));
    EXPECT_STREQ(HUI_get_string(hui_motion_blur, "Exposure time"), "0.25");
    EXPECT_STREQ(HUI_get_string(hui_motion_blur, "Number of samples"), "10");
    EXPECT_EQ(HUI_get_int(hui_motion_blur, "Motion blur enabled"), 0);
    static const struct {
        const char *widget, *typed, *pref;
        float value;
    } cases[] = {
        {"Number of samples", "4", "Number of samples", 4},
        {"Exposure time", "1.5", "Exposure time", 1.5f},
        {"Motion blur enabled", nullptr, "Motion blur", 1},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.widget);
        const int before = changed;
        if (c.typed)
            type_into(hui_motion_blur, c.widget, c.typed);
        else
            click(hui_motion_blur, c.widget);
        EXPECT_EQ(MP_constant_read(preferences, c.pref), c.value);
        EXPECT_EQ(changed, before + 1);
    }
    // Reopened, the box follows the document.
    click(hui_motion_blur, "Close");
    EXPECT_FALSE(open(hui_motion_blur));
    MP_constant_write(preferences, "Motion blur", 0);
    click(hui, "Motion blur");
    EXPECT_EQ(HUI_get_int(hui_motion_blur, "Motion blur enabled"), 0);
}

} // namespace
