// The program's document with panels in the headless display: the path list and the frame read
// from the panel in `hui` through the live panel, the source dialog's fields, and the editor
// hooks, which run only while their window or panel exists.
#include "batch.h"
#include "document/doc_fixture.h"
#include "editor.h"
#include "gl_test.h"

namespace
{

// Each line after the first describes one widget as semicolon-separated fields, kind first and
// name second. The tests reach the widgets by those names: "frame", "Path names", "closed",
// "interior" and "Blur flag".
const char *main_desc = "100 100 499 399\n"
                        "Text_input;frame;0;10;10;80\n"
                        "Scrolling_list;Path names;;10;50;150;250\n"
                        "Check_box;closed;Closed;200;10\n"
                        "Check_box;interior;Interior;200;40\n"
                        "Radio_button;Blur flag;In|Mid|Out;200;80\n";

// SourceDialogFieldsFollowTheLoadedDocument reads back the four text fields "prefix", "min", "max"
// and "step".
const char *source_desc = "600 100 899 299\n"
                          "Text_input;prefix;;10;10;200\n"
                          "Text_input;min;;10;50;80\n"
                          "Text_input;max;;10;90;80\n"
                          "Text_input;step;;10;130;80\n";

// Counters of the hook calls, reset per test.
struct Calls {
    // Each counter is raised by its matching lambda in install_hooks.
    int set_path, picked, display, frame_path, line_color, font;
    // These hold the arguments of the most recent frame_window_set_frame_path call.
    int last_frame, last_row;
} calls;

// The window hooks get pointers to the fixture's ints rather than their values. A test can
// therefore set frame_win or image_win after the hooks are installed, and the hooks still see the
// new value. LoadingFillsThePathListOnce sets frame_win = 3 after SetUp has already installed
// them.
void install_hooks(const Int32 *frame_win, const Int32 *image_win)
{
    // Every counter starts from zero on each install, including the reinstalls inside the
    // HooksRunOnlyWhileTheirWindowIsOpen loop.
    calls = Calls{};
    gen_use_live_panel();
    doc_hooks.hui_set_path = [] { calls.set_path++; };
    doc_hooks.path_picked = [] { calls.picked++; };
    doc_hooks.frame_window = frame_win;
    doc_hooks.frame_window_display = [] { calls.display++; };
    doc_hooks.frame_window_set_frame_path = [](int frame, int row) {
        calls.frame_path++;
        calls.last_frame = frame;
        calls.last_row = row;
    };
    doc_hooks.image_window = image_win;
    doc_hooks.set_line_color = [] { calls.line_color++; };
    doc_hooks.define_preview_font = [] { calls.font++; };
}

std::string list_text()
{
    const char *s = HUI_get_string(hui, "Path names");
    return s ? s : "<none>";
}

// Each key is named "prefix.frame". The preferences path gets constant name 0 set to "plates/a.",
// maxframe set to minframe + 20, and step set to 2. For example, minframe 5 gives the 5, 25 and 2
// that the source dialog test expects.
void write_doc(const std::string &file, std::vector<const char *> keys, float minframe)
{
    MP_head *mp = MP_new();
    for (const char *k : keys)
        MP_path_add(mp, MP_path_new(k, DOC_N_CONSTANTS, constants, DOC_N_TRACKS, tracks));
    MP_path *prefs =
        MP_path_new("preferences", DOC_N_PREFERENCES, preference_constants, 0, nullptr);
    MP_set_constant_name(prefs, 0, "plates/a.");
    MP_constant_write(prefs, "minframe", minframe);
    MP_constant_write(prefs, "maxframe", minframe + 20);
    MP_constant_write(prefs, "step", 2);
    MP_path_add(mp, prefs);
    ASSERT_EQ(MP_write(mp, file.c_str()), 0);
    MP_destroy(mp);
}

// The main panel is built from main_desc on a fresh queue manager, stored in the global hui, and
// the hooks are installed. In TearDown the queue manager is destroyed last, after the panel built
// on it has been forgotten.
class DocPanelTest : public DocTest
{
  protected:
    QMGR *qm = nullptr;
    Int32 frame_win = 0, image_win = 0;
    void SetUp() override
    {
        DocTest::SetUp();
        gltest_reset();
        hui_reset();
        qm = QMGR_new();
        hui = HUI_new(qm, main_desc, "Roto main panel");
        ASSERT_NE(hui, nullptr);
        install_hooks(&frame_win, &image_win);
    }
    void TearDown() override
    {
        DocTest::TearDown();
        hui_reset(); // also forgets `hui`
        QMGR_destroy(qm);
    }
};

} // namespace

// The four keys hold three prefixes, so the list gets three lines. The prefixes appear sorted,
// each once, and the display hook runs once per line. The current prefix is that of the first key
// written, "path_1", not the list's first line "apath_1". The panel frame starts at minframe, 4.
TEST_F(DocPanelTest, LoadingFillsThePathListOnce)
{
    frame_win = 3;
    write_doc(file("d.mp"), {"path_1.4", "apath_1.4", "path_1.8", "path_10.6"}, 4);
    ASSERT_EQ(init_mp(file("d.mp").c_str()), 0);
    EXPECT_EQ(list_text(), "apath_1\npath_1\npath_10\n");
    EXPECT_STREQ(cur_prefix, "path_1");
    EXPECT_EQ(HUI_get_int(hui, "frame"), 4); // the first frame of the range
    EXPECT_EQ(calls.set_path, 1);
    EXPECT_EQ(calls.display, 3); // once per line added
    EXPECT_EQ(calls.frame_path, 1);
    // image_win is still 0 here, so the line colour hook is skipped.
    EXPECT_EQ(calls.line_color, 0); // no image window yet
    EXPECT_EQ(calls.font, 1);
    // The key at the panel's frame.
    EXPECT_EQ(mp_get_cur_path(), MP_path_find(head, "path_1.4"));
    // The current path is path_1's key at the panel frame. At frame 8 that is path_1.8. At frame 6
    // there is none, because path_10.6 belongs to another prefix.
    HUI_set_int(hui, "frame", 8);
    EXPECT_EQ(mp_get_cur_path(), MP_path_find(head, "path_1.8"));
    HUI_set_int(hui, "frame", 6);
    EXPECT_EQ(mp_get_cur_path(), nullptr);
}

// The second load replaces the first document's lines rather than adding to them.
TEST_F(DocPanelTest, LoadingAnotherDocumentEmptiesTheList)
{
    write_doc(file("a.mp"), {"path_1.0"}, 0);
    write_doc(file("b.mp"), {"shape.0"}, 0);
    ASSERT_EQ(init_mp(file("a.mp").c_str()), 0);
    ASSERT_EQ(init_mp(file("b.mp").c_str()), 0);
    EXPECT_EQ(list_text(), "shape\n");
    EXPECT_STREQ(cur_prefix, "shape");
}

// A window id of 0 means not built, a negative id means closed and a positive id means open. The
// line colour hook is checked right after loading. The frame window hooks are checked after
// mp_new. None of the files loaded here is written by this test.
TEST_F(DocPanelTest, HooksRunOnlyWhileTheirWindowIsOpen)
{
    static const struct {
        const char *id;
        Int32 frame_win, image_win;
        bool frame_calls, image_calls;
    } cases[] = {
        {"not-built", 0, 0, false, false},
        {"closed", -4, -5, false, false}, // a closed window's id is negated
        {"frame-window-only", 4, 0, true, false},
        {"both-open", 4, 5, true, true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.id);
        doc_reset();
        // The list is emptied so that each case starts from the same panel state.
        HUI_set_string(hui, "Path names", "");
        frame_win = c.frame_win;
        image_win = c.image_win;
        install_hooks(&frame_win, &image_win);
        ASSERT_EQ(init_mp(file(std::string(c.id).append(".mp").c_str()).c_str()), 0);
        EXPECT_EQ(calls.line_color, c.image_calls ? 1 : 0);
        mp_new();
        EXPECT_EQ(calls.display > 0, c.frame_calls);
        EXPECT_EQ(calls.frame_path > 0, c.frame_calls);
        EXPECT_EQ(calls.set_path, 1);
    }
    // Hooks set but no panel at all (the editor torn down, or batch mode before its panel).
    HUI *keep = hui;
    // The hooks are installed but no panel exists. hui_set_path is never called, yet loading and
    // mp_new still give the document "path_1".
    hui = nullptr;
    doc_reset();
    install_hooks(&frame_win, &image_win);
    ASSERT_EQ(init_mp(file("nopanel.mp").c_str()), 0);
    mp_new();
    EXPECT_EQ(calls.set_path, 0);
    EXPECT_STREQ(cur_prefix, "path_1");
    // The panel is restored so that TearDown's hui_reset sees it.
    hui = keep;
}

// Each mp_new numbers the next path: path_1, then path_2. Both keys are made at the panel frame
// 42. The check-box fields go back to 0 and the radio field goes back to 1.
TEST_F(DocPanelTest, NewPathUsesThePanelFrameAndResetsTheFields)
{
    ASSERT_EQ(init_mp(file("n.mp").c_str()), 0);
    HUI_set_int(hui, "frame", 42);
    HUI_set_int(hui, "closed", 1);
    HUI_set_int(hui, "interior", 1);
    HUI_set_int(hui, "Blur flag", 2);
    mp_new();
    mp_new();
    EXPECT_STREQ(cur_prefix, "path_2");
    EXPECT_NE(MP_path_find(head, "path_1.42"), nullptr);
    EXPECT_EQ(mp_get_cur_path(), MP_path_find(head, "path_2.42"));
    EXPECT_EQ(list_text(), "path_1\npath_2\n");
    EXPECT_EQ(HUI_get_int(hui, "closed"), 0);
    EXPECT_EQ(HUI_get_int(hui, "interior"), 0);
    EXPECT_EQ(HUI_get_int(hui, "Blur flag"), 1);
}

// Rows follow the sorted list, so row 1 is "b". Frame 15 lies between the keys at 10 and 20. The
// toggle makes b current, selects row 1, calls path_picked once and marks only b invalid at 15.
TEST_F(DocPanelTest, ToggleFromTheFrameWindowPicksTheRow)
{
    frame_win = 2;
    write_doc(file("t.mp"), {"a.10", "a.20", "b.10", "b.20"}, 0);
    ASSERT_EQ(init_mp(file("t.mp").c_str()), 0);
    EXPECT_STREQ(cur_prefix, "a");
    mp_toggle_valid(1, 15, 0);
    EXPECT_STREQ(cur_prefix, "b");
    EXPECT_EQ(HUI_get_int(hui, "Path names"), 1);
    EXPECT_EQ(calls.picked, 1);
    EXPECT_EQ(calls.last_row, 1);
    EXPECT_EQ(mp_is_valid("b", 15), DOC_INVALID);
    EXPECT_EQ(mp_is_valid("a", 15), DOC_VALID);
    // At a key frame the row's path still becomes current, and nothing else changes.
    int before = changed;
    // Frame 20 is a key of "a". The row is picked, which accounts for picked reaching 2, but
    // changed stays the same.
    mp_toggle_valid(0, 20, 0);
    EXPECT_STREQ(cur_prefix, "a");
    EXPECT_EQ(changed, before);
    // A row below the last path: nothing at all.
    mp_toggle_valid(2, 15, 0);
    mp_toggle_valid(-1, 15, 0);
    EXPECT_STREQ(cur_prefix, "a");
    EXPECT_EQ(changed, before);
    EXPECT_EQ(calls.picked, 2);
}

TEST_F(DocPanelTest, SourceDialogFieldsFollowTheLoadedDocument)
{
    // The source dialog's fields are filled from the preferences path: "prefix" from constant name
    // 0, then min, max and step.
    static HUI *source;
    source = HUI_new(qm, source_desc, "Roto source");
    ASSERT_NE(source, nullptr);
    hui_source = source;
    doc_hooks.source_fill = source_dialog_fill;
    write_doc(file("s.mp"), {"p.0"}, 5);
    ASSERT_EQ(init_mp(file("s.mp").c_str()), 0);
    EXPECT_STREQ(HUI_get_string(source, "prefix"), "plates/a.");
    EXPECT_EQ(HUI_get_int(source, "min"), 5);
    EXPECT_EQ(HUI_get_int(source, "max"), 25);
    EXPECT_EQ(HUI_get_int(source, "step"), 2);
    // Closed after "ok": left alone.
    HUI_close(source);
    HUI_set_string(source, "prefix", "typed");
    write_doc(file("s2.mp"), {"p.0"}, 9);
    ASSERT_EQ(init_mp(file("s2.mp").c_str()), 0);
    EXPECT_STREQ(HUI_get_string(source, "prefix"), "typed");
    EXPECT_EQ(HUI_get_int(source, "min"), 5);
    // The global is cleared before the panel is destroyed, so it does not point at a destroyed
    // panel.
    hui_source = nullptr;
    HUI_destroy(source);
}

TEST_F(DocPanelTest, BatchPanelTakesTheListAndTheFrame)
{
    // In batch mode `hui` is the small batch panel: a "frame" label, "Path names", no path
    // fields, and no editor hooks.
    HUI *batch = HUI_new(qm,
                         "980 963 1279 1023\n"
                         "Label;frame;0;50;8\n"
                         "Button;Abort;Abort;210;30;287\n"
                         "Scrolling_list;Path names;;84;72;183;133\n",
                         "Roto batch mode");
    ASSERT_NE(batch, nullptr);
    hui = batch;
    // The hooks are reset to their defaults, so only the live panel path runs. The empty captured
    // stderr shows that the missing path widgets print nothing. The list is sorted, yet the
    // current path is the first key written, roto_2.3, at minframe 3.
    doc_hooks = DOC_hooks{};
    gen_use_live_panel(); // as the batch panel does
    write_doc(file("b.mp"), {"roto_2.3", "roto_1.3"}, 3);
    testing::internal::CaptureStderr();
    ASSERT_EQ(init_mp(file("b.mp").c_str()), 0);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    EXPECT_EQ(list_text(), "roto_1\nroto_2\n");
    EXPECT_EQ(HUI_get_int(hui, "frame"), 3);
    EXPECT_EQ(mp_current_frame(), 3);
    EXPECT_EQ(mp_get_cur_path(), MP_path_find(head, "roto_2.3"));
}
