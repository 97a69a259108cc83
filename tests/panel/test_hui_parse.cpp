// Panels from description texts: parsing, boxes by type, value access, callbacks only on user
// input, close/reopen, and the positions file.
#include "hui_fixture.h"

#include <fstream>
#include <sstream>

namespace
{

std::string read_file(const char *path)
{
    std::ifstream in(path);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

void write_file(const char *path, const std::string &body)
{
    std::ofstream out(path);
    out << body;
}

// Each case builds a panel from one description whose first line is the geometry and whose later
// lines are widgets, then checks the widget count, the exact text written to stderr and the help
// section. A bad line is reported and skipped while the panel is still built: the empty-line case
// yields two labels plus one message, and "Label x" still counts as a Label because the keyword
// ends at the blank.
TEST_F(PanelTest, DescriptionLinesMakeWidgetsAndReportBadOnes)
{
    // id names the case for SCOPED_TRACE, n_widgets is the count after skipping bad lines, err is
    // the whole expected stderr (empty when silent), and has_help with help describe the text
    // after a "Help" line, kept byte for byte.
    static const struct {
        const char *id;
        const char *desc;
        int n_widgets;
        const char *err;
        int has_help;
        const char *help;
    } cases[] = {
        {"last-line-without-newline", "100 100 199 199\nLabel;a;A;6;6", 1, "", 0, ""},
        {"final-newline-optional", "100 100 199 199\nLabel;a;A;6;6;\n", 1, "", 0, ""},
        {"help-with-empty-text", "100 100 199 199\nLabel;a;A;6;6;\nHelp\n", 1, "", 1, ""},
        {"help-text-kept", "100 100 199 199\nLabel;a;A;6;6;\nHelp\nGeneral\n\na\nAbout a\n", 1, "",
         1, "General\n\na\nAbout a\n"},
        {"comment-is-silent", "100 100 199 199\nLabel;a;A;6;6;\n# note\nLabel;b;B;6;30;\n", 2, "",
         0, ""},
        {"empty-line-reported", "100 100 199 199\nLabel;a;A;6;6;\n\nLabel;b;B;6;30;\n", 2,
         "ERROR: unrecognized widget \n", 0, ""},
        {"unknown-keyword", "100 100 199 199\nKnob;k;;6;6;\n", 0,
         "ERROR: unrecognized widget Knob;k;;6;6;\n", 0, ""},
        {"keyword-ends-at-blank", "100 100 199 199\nLabel x;a;A;6;6;\n", 1, "", 0, ""},
        {"missing-semicolon-after-x", "100 100 199 199\nLabel;a;A;6\n", 0,
         "ERROR: unrecognized widget Label;a;A;6\n", 0, ""},
        {"missing-semicolon-after-value", "100 100 199 199\nButton;a;A\n", 0,
         "ERROR: unrecognized widget Button;a;A\n", 0, ""},
        {"radio-with-one-entry", "100 100 199 199\nRadio_button;r;Only;6;6;\n", 1,
         "ERROR: radio button with only one entry\n", 0, ""},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.id);
        HUI *p = nullptr;
        // stderr is captured only while the panel is made, so messages from later calls cannot
        // leak into the comparison.
        std::string err = grab_stderr([&] { p = make(c.desc); });
        // A panel is expected even for cases with errors; only a missing geometry newline gives no
        // panel.
        ASSERT_NE(p, nullptr);
        EXPECT_EQ(p->n_widgets, c.n_widgets);
        EXPECT_EQ(err, c.err);
        EXPECT_EQ(p->has_help, c.has_help);
        EXPECT_EQ(p->help, c.help);
        // Each case makes its own panel, so each one is destroyed before the next is built.
        HUI_destroy(p);
    }
}

// Names and texts keep their inner blanks ("Path name", "Select Interval"), a number field may
// carry leading blanks and tabs (" \t \t6" reads as 6), and an empty name field gives an unnamed
// widget.
TEST_F(PanelTest, NameValueAndNumbersAreReadLiterally)
{
    HUI *p = make("100 100 399 399\n"
                  "Bold_label;Title;Select Interval; \t \t6;80\n"
                  "Text_input;Path name;;6;350;96;\n"
                  "Label;;Path;6;380;\n"
                  "Button;write;Save...;10;20;84;\n");
    HUI_widget *t = HUI_get_widget(p, "Title");
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->text, "Select Interval");
    EXPECT_EQ(t->box.x0, 6);
    EXPECT_EQ(t->box.y0, 80);
    HUI_widget *in = HUI_get_widget(p, "Path name");
    ASSERT_NE(in, nullptr);
    EXPECT_EQ(in->text, "");
    // A Text_input takes x1 from its third number, while y1 is y0 plus 26: 350 gives 376.
    EXPECT_EQ((std::vector<int>{in->box.x0, in->box.y0, in->box.x1, in->box.y1}),
              (std::vector<int>{6, 350, 96, 376}));
    // the unnamed label exists but cannot be addressed
    EXPECT_EQ(p->n_widgets, 4);
    // The third widget line is the unnamed label, found at index 2, so widgets sit in description
    // order.
    EXPECT_TRUE(p->widgets[2]->name.empty());
    // An empty name matches nothing, not even the unnamed label, and the failed lookup prints one
    // line.
    EXPECT_EQ(grab_stderr([&] { EXPECT_EQ(HUI_get_widget(p, ""), nullptr); }),
              "hui ERROR: cannot find widget named ''\n");
    // A button's string value is its text.
    EXPECT_EQ(HUI_get_string(p, "write"), std::string("Save..."));
}

// Most lines give only x0 and y0, and the rest of the box comes from the type. An arrow is 20 by
// 20 (100..119); a double arrow is 24 long along its direction (up: y 10..33, left: x 160..183);
// an empty label is 6 by 13; a check box is 16 by 16; three radio entries give 10..65; a vertical
// slider ignores its third number (999) and is 22 wide (300..321), taking y1 from the fourth.
TEST_F(PanelTest, BoxesFollowTheType)
{
    HUI *p = make("0 0 599 599\n"
                  "Button;b;Go;10;10;80;\n"
                  "Popup;pop;One|Two;10;50;90;\n"
                  "Arrow_up;au;;100;10;\n"
                  "Double_arrow_up;dau;;130;10;\n"
                  "Double_arrow_left;dal;;160;10;\n"
                  "Label;l;;200;10;\n"
                  "Scrolling_list;s;a|b;10;100;110;200;\n"
                  "Check_box;c;Check;250;10;\n"
                  "Radio_button;r;A|B|C;300;10;\n"
                  "Text_input;t;;10;250;120;\n"
                  "Slider_horizontal;sh;;10;300;209;\n"
                  "Slider_vertical;sv;;300;100;999;300;\n"
                  "Logo;logo;;400;10;\n"
                  "Error_icon;err;;500;10;\n");
    static const struct {
        const char *name;
        int x0, y0, x1, y1;
    } cases[] = {
        {"b", 10, 10, 80, 35},      {"pop", 10, 50, 90, 75},   {"au", 100, 10, 119, 29},
        {"dau", 130, 10, 149, 33},  {"dal", 160, 10, 183, 29}, {"l", 200, 10, 205, 22},
        {"s", 10, 100, 110, 200},   {"c", 250, 10, 265, 25},   {"r", 300, 10, 315, 65},
        {"t", 10, 250, 120, 276},   {"sh", 10, 300, 209, 321}, {"sv", 300, 100, 321, 300},
        {"logo", 400, 10, 457, 87}, {"err", 500, 10, 524, 34},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        HUI_widget *w = HUI_get_widget(p, c.name);
        ASSERT_NE(w, nullptr);
        EXPECT_EQ((std::vector<int>{w->box.x0, w->box.y0, w->box.x1, w->box.y1}),
                  (std::vector<int>{c.x0, c.y0, c.x1, c.y1}));
        // Every widget starts out active.
        EXPECT_EQ(w->active, 1);
    }
    // a label with text is as wide as its text in font 10, plus one
    HUI_set_string(p, "l", "Path");
    HUI_widget *l = HUI_get_widget(p, "l");
    EXPECT_EQ(l->box.x1, 200 + hui_strwidth(10, "Path") + 1);
}

// Values are read and written according to the widget type: labels and text inputs hold text that
// converts to and from numbers, while choice widgets hold an index.
TEST_F(PanelTest, ValuesByType)
{
    HUI *p = make("0 0 599 599\n"
                  "Label;l;12;10;10;\n"
                  "Text_input;t;2.5;10;40;200;\n"
                  "Button;b;Go;10;80;80;\n"
                  "Check_box;c;Check;250;10;\n"
                  "Radio_button;r;A|B|C;300;10;\n"
                  "Popup;pop;One|Two|Three;10;120;90;\n"
                  "Slider_horizontal;sh;;10;300;209;\n"
                  "Arrow_up;au;kept;100;10;\n");
    EXPECT_EQ(HUI_get_int(p, "l"), 12);
    EXPECT_FLOAT_EQ(HUI_get_float(p, "t"), 2.5f);
    // A button reads as 0 whatever its text is.
    EXPECT_EQ(HUI_get_int(p, "b"), 0);
    // An arrow shows no text, yet it keeps and returns the value from its description.
    EXPECT_STREQ(HUI_get_string(p, "au"), "kept");

    // Radio and popup indices are clamped to the entries: with three of them, 7 and 9 give 2 and
    // -4 gives 0. Labels and text inputs store the number as text, and a button ignores the set.
    static const struct {
        const char *id;
        const char *name;
        int set, get;
    } ints[] = {
        {"radio-above", "r", 7, 2},   {"radio-below", "r", -4, 0},   {"radio-inside", "r", 1, 1},
        {"popup-above", "pop", 9, 2}, {"check-on", "c", 1, 1},       {"label-int", "l", -3, -3},
        {"text-int", "t", 42, 42},    {"button-nothing", "b", 5, 0},
    };
    for (const auto &c : ints) {
        SCOPED_TRACE(c.id);
        HUI_set_int(p, c.name, c.set);
        EXPECT_EQ(HUI_get_int(p, c.name), c.get);
    }
    // The integer set on the label was kept as its decimal text.
    EXPECT_STREQ(HUI_get_string(p, "l"), "-3");

    // floats: whole numbers print as integers, others with the panel's format
    HUI_set_float(p, "l", 3.0000004f);
    // 3.0000004f is a few float steps above 3, yet it prints as "3", so the whole-number rule is
    // not exact equality.
    EXPECT_STREQ(HUI_get_string(p, "l"), "3");
    HUI_set_float(p, "t", 0.5f);
    // Without a panel format, six decimals are printed, as %f does.
    EXPECT_STREQ(HUI_get_string(p, "t"), "0.500000");
    HUI_set_float_format(p, "%.3f");
    HUI_set_float(p, "t", 0.5f);
    EXPECT_STREQ(HUI_get_string(p, "t"), "0.500");
    // A format that is not for a float is refused with one line, and the previous format stays in
    // effect.
    EXPECT_EQ(grab_stderr([&] { HUI_set_float_format(p, "%s"); }),
              "hui ERROR: bad float format '%s'\n");
    EXPECT_EQ(p->float_format, "%.3f");

    // sliders: the whole part of the position, stored unlimited
    HUI_set_float(p, "sh", 0.999f);
    EXPECT_EQ(HUI_get_int(p, "sh"), 0);
    HUI_set_float(p, "sh", 1.0f);
    EXPECT_EQ(HUI_get_int(p, "sh"), 1);
    HUI_set_float(p, "sh", 1.7f);
    EXPECT_FLOAT_EQ(HUI_get_float(p, "sh"), 1.7f);
    EXPECT_EQ(HUI_get_int(p, "sh"), 1);

    // single entries
    char out[HUI_ONE_STRING];
    HUI_set_int(p, "pop", 1);
    HUI_get_one_string(p, "pop", out);
    EXPECT_STREQ(out, "Two");
    // Setting by entry text selects that entry's index (C is 2); unknown text leaves the index as
    // it was.
    HUI_set_one_string(p, "r", "C");
    EXPECT_EQ(HUI_get_int(p, "r"), 2);
    HUI_set_one_string(p, "r", "D"); // no such entry: unchanged
    EXPECT_EQ(HUI_get_int(p, "r"), 2);
    // From a 600-character first line followed by more text, one-string access returns only the
    // first line, cut to 510 characters.
    HUI_set_string(p, "t", std::string(600, 'x').append("\nrest").c_str());
    HUI_get_one_string(p, "t", out);
    EXPECT_EQ(std::string(out), std::string(510, 'x'));
}

// Every accessor given an unknown name prints the same single line and returns 0, 0.0 or a null
// string; get_one_string also empties the caller's buffer, so "junk" becomes "".
TEST_F(PanelTest, MissingWidgetsGiveNeutralValuesAfterOneLine)
{
    HUI *p = make("0 0 99 99\nLabel;l;x;1;1;\n");
    const char *msg = "hui ERROR: cannot find widget named 'nope'\n";
    EXPECT_EQ(grab_stderr([&] { EXPECT_EQ(HUI_get_int(p, "nope"), 0); }), msg);
    EXPECT_EQ(grab_stderr([&] { EXPECT_EQ(HUI_get_float(p, "nope"), 0.0f); }), msg);
    EXPECT_EQ(grab_stderr([&] { EXPECT_EQ(HUI_get_string(p, "nope"), nullptr); }), msg);
    EXPECT_EQ(grab_stderr([&] { HUI_set_int(p, "nope", 1); }), msg);
    EXPECT_EQ(grab_stderr([&] { EXPECT_EQ(HUI_is_active(p, "nope"), 0); }), msg);
    char out[HUI_ONE_STRING] = "junk";
    EXPECT_EQ(grab_stderr([&] { HUI_get_one_string(p, "nope", out); }), msg);
    EXPECT_STREQ(out, "");
}

TEST_F(PanelTest, NoNewlineGivesNoPanel)
{
    // p starts as a non-null marker, so the check that follows proves HUI_new itself returned
    // null.
    HUI *p = reinterpret_cast<HUI *>(1);
    EXPECT_EQ(grab_stderr([&] { p = HUI_new(m, "300 200", "x"); }),
              "ERROR: no \\n in description, desc = 300 200\n");
    EXPECT_EQ(p, nullptr);
    // A null description also gives no panel.
    EXPECT_EQ(HUI_new(m, nullptr, "x"), nullptr);
}

// Callbacks are set on every widget, then every kind of program-side setter is called on them; the
// log must stay empty, because only user input calls back.
TEST_F(PanelTest, SettingValuesNeverCallsBack)
{
    HUI *p = make("0 0 599 599\n"
                  "Label;l;x;10;10;\n"
                  "Text_input;t;;10;40;200;\n"
                  "Check_box;c;Check;250;10;\n"
                  "Radio_button;r;A|B|C;300;10;\n"
                  "Popup;pop;One|Two;10;120;90;\n"
                  "Slider_horizontal;sh;;10;300;209;\n"
                  "Scrolling_list;s;a|b|c;10;400;200;500;\n");
    for (const char *n : {"l", "t", "c", "r", "pop", "sh", "s"})
        HUI_set_callback(p, n, callback_log::record, &log);
    for (const char *n : {"l", "t", "c", "r", "pop", "s"}) {
        HUI_set_int(p, n, 1);
        HUI_set_string(p, n, "a|b");
    }
    HUI_set_float(p, "sh", 0.5f);
    HUI_set_one_string(p, "s", "b");
    EXPECT_TRUE(log.calls.empty());
}

// Clicking puts the field into editing. Closing the panel then commits that edit through its
// callback, exactly once, and ends editing.
TEST_F(PanelTest, CloseCommitsEditingTextInputOnceAndReopenRestores)
{
    HUI *p = make("100 100 399 299\nText_input;t;abc;10;10;200;\nLabel;l;x;10;60;\n");
    HUI_set_callback(p, "t", callback_log::record, &log);
    click(p, "t");
    ASSERT_EQ(hui_text_of(HUI_get_widget(p, "t"))->editing, 1);
    Int32 win = p->win;
    HUI_close(p);
    EXPECT_EQ(log.calls, (std::vector<std::string>{"t"}));
    // A closed panel keeps its window number negated, which lets reopen and a second close tell
    // that it is closed.
    EXPECT_EQ(p->win, -win);
    EXPECT_EQ(hui_text_of(HUI_get_widget(p, "t"))->editing, 0);
    // Closing twice only prints a message, and the callback is not run again.
    EXPECT_EQ(grab_stderr([&] { HUI_close(p); }),
              "ERROR: trying to close window that is already closed!\n");
    EXPECT_EQ(log.calls.size(), 1u);

    // values survive; the panel reopens at its place with the lower-case title
    HUI_set_string(p, "l", "a much longer label");
    HUI_reopen(p);
    ASSERT_GT(p->win, 0);
    EXPECT_STREQ(gltest_title(p->win), "hui");
    EXPECT_EQ(p->origin_x, 100);
    EXPECT_EQ(p->origin_y, 100);
    EXPECT_STREQ(HUI_get_string(p, "t"), "abc");
    // the whole new label is drawn: black text pixels beyond the old width
    HUI_widget *l = HUI_get_widget(p, "l");
    // Black pixels are counted from 20 columns right of the label's left edge to its new right
    // edge, past the end of the old one-character text.
    int black_right = 0;
    for (int x = l->box.x0 + 20; x <= l->box.x1; x++)
        for (int y = l->box.y0; y <= l->box.y1; y++)
            black_right += px(p, x, y) == 0;
    EXPECT_GT(black_right, 10);

    // reopening an open panel keeps its window
    Int32 open_win = p->win;
    // Reopening an open panel leaves its window as it was.
    HUI_reopen(p);
    EXPECT_EQ(p->win, open_win);
}

// The panel struct is still read after HUI_destroy: its window is no longer positive, and
// reopening ends the pending edit without calling back.
TEST_F(PanelTest, ReopenEndsEditingWithoutCallback)
{
    HUI *p = make("100 100 399 299\nText_input;t;abc;10;10;200;\n");
    HUI_set_callback(p, "t", callback_log::record, &log);
    click(p, "t");
    HUI_destroy(p); // no commit, no flush
    EXPECT_TRUE(log.calls.empty());
    EXPECT_LT(p->win, 1);
    HUI_reopen(p);
    EXPECT_EQ(hui_text_of(HUI_get_widget(p, "t"))->editing, 0);
    EXPECT_TRUE(log.calls.empty());
}

// A two-number geometry is a size: the panel is placed at the first two numbers of the entry whose
// name matches the panel title. With 280 114 at 700 860 the far corner is 700 + 279 = 979 and 860
// + 113 = 973, and the entry's own 1100 950 go unused.
TEST_F(PanelTest, PositionsFileEntryPlacesTwoNumberPanels)
{
    write_file(".hui_position", "Roto resample 700 860 1100 950\nOther 1 2 3 4\n");
    HUI *p = make("280 114\nLabel;l;x;1;1;\n", "Roto resample");
    EXPECT_EQ((std::vector<int>{p->origin_x, p->origin_y, p->max_x, p->max_y}),
              (std::vector<int>{700, 860, 979, 973}));
    // a name that is only a prefix of an entry's name is not taken
    HUI *q = make("280 114\nLabel;l;x;1;1;\n", "Roto");
    EXPECT_NE(q->origin_x, 700);
    // ... and the placed window is remembered at the end of the file
    EXPECT_EQ(read_file(".hui_position"),
              "Roto resample 700 860 1100 950\nOther 1 2 3 4\nRoto " + std::to_string(q->origin_x) +
                  " " + std::to_string(q->origin_y) + " " + std::to_string(q->max_x) + " " +
                  std::to_string(q->max_y) + "\n");
    // four-number geometry opens exactly there and writes nothing
    HUI *r = make("10 20 109 69\nLabel;l;x;1;1;\n", "Other");
    EXPECT_EQ((std::vector<int>{r->origin_x, r->origin_y, r->max_x, r->max_y}),
              (std::vector<int>{10, 20, 109, 69}));
}

// Setting a position removes that name's old line and appends a new one at the end, while the
// other lines keep their order, malformed ones included. "AB" is kept when "A" is rewritten,
// because only whole names match.
TEST_F(PanelTest, PositionsFileRewriteKeepsOtherLines)
{
    int v[4];
    // Without a positions file, a lookup returns 0.
    EXPECT_EQ(HUI_get_window_position("A", &v[0], &v[1], &v[2], &v[3]), 0); // no file
    HUI_set_window_position("A", 1, 2, 3, 4);
    EXPECT_EQ(read_file(".hui_position"), "A 1 2 3 4\n");
    write_file(".hui_position", "A 1 2 3 4\nAB 5 6 7 8\nbroken line\nC 9 9 9 9\n");
    HUI_set_window_position("A", 10, 20, 30, 40);
    EXPECT_EQ(read_file(".hui_position"), "AB 5 6 7 8\nbroken line\nC 9 9 9 9\nA 10 20 30 40\n");
    ASSERT_EQ(HUI_get_window_position("A", &v[0], &v[1], &v[2], &v[3]), 1);
    EXPECT_EQ((std::vector<int>{v[0], v[1], v[2], v[3]}), (std::vector<int>{10, 20, 30, 40}));
    // A line without four numbers never matches, so "broken" is not found.
    EXPECT_EQ(HUI_get_window_position("broken", &v[0], &v[1], &v[2], &v[3]), 0);
    // the rewrite leaves no temporary file behind
    EXPECT_EQ(system("test $(ls -A | wc -l) -eq 1"), 0);
}

// An inactive button neither calls back nor reacts to a click, and it is drawn with its own
// colours; once it is active again, a click reaches the callback.
TEST_F(PanelTest, InactiveWidgetsIgnoreThePointer)
{
    HUI *p = make("100 100 399 299\nButton;b;Go;10;10;80;\n");
    HUI_set_callback(p, "b", callback_log::record, &log);
    HUI_set_inactive(p, "b");
    EXPECT_EQ(HUI_is_active(p, "b"), 0);
    click(p, "b");
    EXPECT_TRUE(log.calls.empty());
    // the inactive look: black outline, grey-189 fill
    EXPECT_EQ(px(p, 10, 20), 0u);
    EXPECT_EQ(px(p, 40, 12), grey(189));
    HUI_set_active(p, "b");
    click(p, "b");
    EXPECT_EQ(log.calls, (std::vector<std::string>{"b"}));
}

} // namespace
