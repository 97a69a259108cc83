// Text_input and Scrolling_list: editing keys, scrolling of the field, Tab order, ending an
// edit, list geometry, selection, the scroll bar with auto-repeat, and the sorted operations.
#include "hui_fixture.h"

namespace
{

// ASCII control codes as typed: control-A, backspace, control-K and DEL.
const int CTRL_A = 1, BACKSPACE = 8, CTRL_K = 11, DEL = 127;

// Each case starts editing with the caret at the end of its initial text, feeds its keys, then
// checks the text and the caret. For example, "" plus a, b gives caret 2, left gives 1, and x
// gives "axb" with caret 2.
TEST_F(PanelTest, TextInputEditingKeys)
{
    static const struct {
        const char *id;
        const char *initial;
        std::vector<int> keys; // characters; negative: a key device
        const char *text;
        int caret;
    } cases[] = {
        {"insert-at-caret", "", {'a', 'b', -LEFTARROWKEY, 'x'}, "axb", 2},
        {"backspace-at-0-does-nothing", "ab", {CTRL_A, BACKSPACE}, "ab", 0},
        {"backspace-removes-left", "abc", {BACKSPACE}, "ab", 2},
        {"ctrl-k-at-0-empties", "abc", {CTRL_A, CTRL_K}, "", 0},
        {"ctrl-k-cuts-at-caret", "abcd", {-LEFTARROWKEY, -LEFTARROWKEY, CTRL_K}, "ab", 2},
        {"right-arrow-stops-at-end", "ab", {-RIGHTARROWKEY, -RIGHTARROWKEY}, "ab", 2},
        {"left-arrow-stops-at-0", "a", {CTRL_A, -LEFTARROWKEY}, "a", 0},
        {"other-keys-ignored", "a", {27, 127, 200}, "a", 1},
        {"home-to-the-start", "abc", {-HOMEKEY, 'x'}, "xabc", 1},
        {"end-to-the-end", "abc", {CTRL_A, -ENDKEY, 'x'}, "abcx", 4},
        {"delete-removes-right", "abc", {-LEFTARROWKEY, -LEFTARROWKEY, DEL}, "ac", 1},
        {"delete-at-the-end-does-nothing", "ab", {DEL}, "ab", 2},
        // the Delete key sends its device and the character: one press, one character
        {"delete-key-device-and-character", "abc", {CTRL_A, -DELKEY, DEL}, "bc", 0},
    };
    HUI *p = make("100 100 399 299\nText_input;t;;10;10;250;\n");
    // With the Delete key queued as a device, one press sends both the device and DEL; the last
    // case shows that this removes only one character.
    qdevice(DELKEY); // as the editor queues it for the image window
    HUI_widget *t = HUI_get_widget(p, "t");
    for (const auto &c : cases) {
        SCOPED_TRACE(c.id);
        // The text is reset before each click, so each case begins from its own initial text.
        HUI_set_string(p, "t", c.initial);
        // The field spans 10..250, and 245 lies inside it but right of any of these short texts.
        click_at(p, 245, 20); // right of the text: the caret goes to the end
        ASSERT_EQ(hui_text_of(t)->editing, 1);
        for (int k : c.keys) {
            // A negative entry is a key device, sent as a device event rather than as a character.
            if (k < 0)
                key_device((Device)-k);
            else
                type(std::string(1, (char)k));
        }
        EXPECT_STREQ(HUI_get_string(p, "t"), c.text);
        EXPECT_EQ(hui_text_of(t)->caret, c.caret);
        // Return ends the edit, so the next case's click starts a new one.
        type("\r");
        EXPECT_EQ(hui_text_of(t)->editing, 0);
    }
}

// The field is only 100 pixels wide, so typing a long text scrolls it: first_visible moves forward
// until the text from there to the caret fits the test's bound of 82 pixels.
TEST_F(PanelTest, TextInputKeepsTheCaretVisible)
{
    HUI *p = make("100 100 399 299\nText_input;t;;10;10;110;\n"); // x1 - x0 = 100
    HUI_widget *t = HUI_get_widget(p, "t");
    hui_text_priv *tp = hui_text_of(t);
    click(p, "t");
    std::string typed = "the quick brown fox jumps over the lazy dog";
    type(typed);
    EXPECT_EQ(t->text, typed);
    EXPECT_GT(tp->first_visible, 0);
    EXPECT_LE(hui_strnwidth(10, typed.c_str() + tp->first_visible,
                            (size_t)(tp->caret - tp->first_visible)),
              82);
    // moving left of the first shown character scrolls back to show four before the caret
    int fv = tp->first_visible;
    // Left is pressed until the caret is left of the first shown character; the field then scrolls
    // back to show four characters before the caret.
    while (tp->caret >= fv)
        key_device(LEFTARROWKEY);
    EXPECT_EQ(tp->first_visible, tp->caret - 4);
    // Control-A moves to the start, which also scrolls the field back to 0.
    type("\x01"); // control-A
    EXPECT_EQ(tp->first_visible, 0);
    // End and Home scroll the field to the caret too
    key_device(ENDKEY);
    EXPECT_EQ(tp->caret, (int)typed.size());
    EXPECT_GT(tp->first_visible, 0);
    EXPECT_LE(hui_strnwidth(10, typed.c_str() + tp->first_visible,
                            (size_t)(tp->caret - tp->first_visible)),
              82);
    key_device(HOMEKEY);
    EXPECT_EQ(tp->caret, 0);
    EXPECT_EQ(tp->first_visible, 0);
}

// Tab follows reading order, not description order. y grows upward, so a (y 116) comes before b
// (60), and the row at y 4 goes left to right by x: c 110, d 159, e 208, then back to a.
TEST_F(PanelTest, TabMovesInReadingOrderAndWraps)
{
    HUI *p = make("100 100 399 299\n"
                  "Text_input;a;;10;116;100;\n"
                  "Text_input;b;;10;60;100;\n"
                  "Text_input;e;;208;4;250;\n"
                  "Text_input;c;;110;4;150;\n"
                  "Text_input;d;;159;4;200;\n");
    for (const char *n : {"a", "b", "c", "d", "e"})
        HUI_set_callback(p, n, callback_log::record, &log);
    click(p, "a");
    std::vector<std::string> order;
    // After each of five Tabs, the one field that is editing is recorded.
    for (int i = 0; i < 5; i++) {
        type("\t");
        for (const char *n : {"a", "b", "c", "d", "e"})
            if (hui_text_of(HUI_get_widget(p, n))->editing)
                order.push_back(n);
    }
    EXPECT_EQ(order, (std::vector<std::string>{"b", "c", "d", "e", "a"}));
    // each Tab ended the edit of the field it left, with its callback
    EXPECT_EQ(log.calls, (std::vector<std::string>{"a", "b", "c", "d", "e"}));
    EXPECT_EQ(hui_text_of(HUI_get_widget(p, "a"))->caret, 0);

    // a single text input only ends its edit
    HUI *q = make("500 100 799 299\nText_input;only;;10;10;100;\n");
    click(q, "only");
    type("\t");
    EXPECT_EQ(hui_text_of(HUI_get_widget(q, "only"))->editing, 0);
}

// other_editing holds the second field's editing flag as seen from inside the first field's
// callback; -1 means that callback never ran.
struct editing_seen {
    HUI *panel;
    int other_editing = -1;
};

void note_other(HUI_widget *, void *data)
{
    editing_seen *s = static_cast<editing_seen *>(data);
    s->other_editing = hui_text_of(HUI_get_widget(s->panel, "second"))->editing;
}

// The callback of the first field sees the second field not editing yet, so the first edit is
// committed before the second begins.
TEST_F(PanelTest, ClickingAnotherFieldEndsTheFirstEditBeforeTheSecondStarts)
{
    HUI *p = make("100 100 399 299\nText_input;first;;10;60;200;\nText_input;second;;10;10;200;\n");
    editing_seen seen{p};
    HUI_set_callback(p, "first", note_other, &seen);
    click(p, "first");
    type("x");
    click(p, "second");
    EXPECT_EQ(seen.other_editing, 0);
    EXPECT_EQ(hui_text_of(HUI_get_widget(p, "first"))->editing, 0);
    EXPECT_EQ(hui_text_of(HUI_get_widget(p, "second"))->editing, 1);
}

// hui_event returns 1 for a key it used and 0 otherwise. The pointer is inside the panel but
// outside the field, so without an edit the key is not used.
TEST_F(PanelTest, KeysGoToTheEditedFieldOnly)
{
    HUI *p = make("100 100 399 299\nText_input;t;;10;10;200;\n");
    point(p, 150, 150);
    EXPECT_EQ(hui_event(p, KEYBD, 'a'), 0); // no field being edited: not consumed
    click(p, "t");
    EXPECT_EQ(hui_event(p, KEYBD, 'a'), 1);
    EXPECT_STREQ(HUI_get_string(p, "t"), "a");
}

// When the pointer leaves the panel, a field with default settings commits its edit and the panel
// loses focus. A field with enter_on_inputchange set to 0 keeps editing and does not call back.
TEST_F(PanelTest, LeavingThePanelEndsTheEditOnlyWithEnterOnInputchange)
{
    HUI *p = make("100 100 399 299\nText_input;t;;10;10;200;\nText_input;u;;10;60;200;\n");
    HUI_set_callback(p, "t", callback_log::record, &log);
    HUI_set_callback(p, "u", callback_log::record, &log);
    HUI_text_input_set_enter_on_inputchange(p, "u", 0);
    click(p, "t");
    leave();
    EXPECT_EQ(log.calls, (std::vector<std::string>{"t"}));
    EXPECT_EQ(hui_text_of(HUI_get_widget(p, "t"))->editing, 0);
    EXPECT_EQ(p->has_focus, 0);
    click(p, "u");
    leave();
    EXPECT_EQ(log.calls.size(), 1u);
    EXPECT_EQ(hui_text_of(HUI_get_widget(p, "u"))->editing, 1);
}

TEST_F(PanelTest, MovingStraightIntoAnotherPanelEndsTheEditToo)
{
    HUI *p = make("100 100 399 299\nText_input;t;;10;10;200;\nButton;b;Go;10;60;80;\n");
    HUI *q = make("400 100 699 299\nLabel;l;x;10;10;\n");
    HUI_set_callback(p, "t", callback_log::record, &log);
    // The button becomes highlighted first, so the panel holds state that focus must clear when
    // the pointer moves away.
    point(p, 40, 70);
    EXPECT_EQ(HUI_get_widget(p, "b")->highlighted, 1);
    click(p, "t");
    // The pointer jumps from one panel straight into the other without a leave event, and focus
    // and the edit must still be handled as if it had left.
    gltest_pointer(q->origin_x + 50, q->origin_y + 50); // no stop outside any window
    pump();
    EXPECT_EQ(q->has_focus, 1);
    EXPECT_EQ(p->has_focus, 0);
    EXPECT_EQ(log.calls, (std::vector<std::string>{"t"}));
    EXPECT_EQ(hui_text_of(HUI_get_widget(p, "t"))->editing, 0);
}

// The field box is 10..110 by 10..36. In the probe notes j is x - 10, i is y - 10 and W is 101;
// the probes walk from the frame edges inward to the fill.
TEST_F(PanelTest, TextInputFramePixels)
{
    HUI *p = make("100 100 399 299\nText_input;t;;10;10;110;\n");
    static const struct {
        int x, y;
        uint32_t colour;
    } probes[] = {
        {10, 20, hui_pack_grey(115)},       // j = 0
        {50, 36, hui_pack_grey(115)},       // i = 26
        {50, 10, hui_pack_grey(193)},       // i = 0
        {110, 20, hui_pack_grey(193)},      // j = W - 1
        {11, 20, hui_pack_grey(47)},        // j = 1
        {50, 35, hui_pack_grey(47)},        // i = 25
        {50, 12, hui_pack(136, 106, 106)},  // i = 2
        {108, 20, hui_pack(136, 106, 106)}, // j = W - 3
        {100, 30, hui_pack(185, 142, 142)}, // inside, active
    };
    for (const auto &c : probes) {
        SCOPED_TRACE(testing::Message() << c.x << "," << c.y);
        EXPECT_EQ(px(p, c.x, c.y), c.colour);
    }
    // the focus frame: black while editing, panel grey otherwise
    EXPECT_EQ(px(p, 8, 20), grey(193));
    click(p, "t");
    EXPECT_EQ(px(p, 8, 20), 0u);
    EXPECT_EQ(px(p, 50, 38), 0u);
    HUI_set_inactive(p, "t");
    // An inactive field's fill becomes grey 189.
    EXPECT_EQ(px(p, 100, 30), grey(189));
}

// ---- Scrolling_list

TEST_F(PanelTest, ListGeometryAndScrollBar)
{
    // A list 100 pixels high shows (100 - 5) / 17 = 5 lines, so six lines need a scroll bar. Empty
    // text still counts as one line, and a new list has no selection (-1).
    static const struct {
        const char *id;
        const char *lines;
        int n_lines, scrollbar;
    } cases[] = {
        {"three-fit", "a|b|c", 3, 0},
        {"five-fit", "a|b|c|d|e", 5, 0},
        {"six-overflow", "a|b|c|d|e|f", 6, 1},
        {"empty-is-one-line", "", 1, 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.id);
        std::string desc = std::string("100 100 399 299\nScrolling_list;s;") + c.lines +
                           ";10;10;200;109;\n"; // 100 pixels high
        HUI *p = make(desc.c_str());
        HUI_widget *s = HUI_get_widget(p, "s");
        EXPECT_EQ(hui_list_visible(s), 5);
        EXPECT_EQ(hui_list_of(s)->n_lines, c.n_lines);
        EXPECT_EQ(hui_list_of(s)->has_scrollbar, c.scrollbar);
        EXPECT_EQ(HUI_get_int(p, "s"), -1);
        HUI_destroy(p);
    }
}

// The probes run inward from the edges of the 101 by 100 list box to its inside.
TEST_F(PanelTest, ListFramePixels)
{
    HUI *p = make("100 100 399 299\nScrolling_list;s;a|b;10;10;110;109;\n"); // W 101, H 100
    static const struct {
        int x, y, g;
    } probes[] = {
        {10, 50, 145},  {50, 109, 145}, {50, 10, 225},  {110, 50, 225}, {11, 50, 115},
        {50, 108, 115}, {50, 11, 193},  {109, 50, 193}, {88, 50, 0},    {12, 50, 47},
        {108, 50, 47},  {50, 12, 47},   {50, 107, 47},  {60, 30, 153},
    };
    for (const auto &c : probes) {
        SCOPED_TRACE(testing::Message() << c.x << "," << c.y);
        EXPECT_EQ(px(p, c.x, c.y), grey(c.g));
    }
    // a selected line is backed by black with grey-153 text
    HUI_set_int(p, "s", 0);
    EXPECT_EQ(px(p, 12, 109 - 10), 0u);
}

TEST_F(PanelTest, ClickingSelectsLinesAndBelowTheLastSelectsTheLast)
{
    HUI *p = make("100 100 399 299\nScrolling_list;s;a|b|c;10;10;200;109;\n");
    HUI_set_callback(p, "s", callback_log::record, &log);
    // line k occupies rows H - 17k - 3 - 17 .. from the top: line 1 is around y = 109 - 26
    click_at(p, 50, 109 - 26);
    EXPECT_EQ(HUI_get_int(p, "s"), 1);
    click_at(p, 50, 15);
    EXPECT_EQ(HUI_get_int(p, "s"), 2);
    EXPECT_EQ(log.calls.size(), 2u);
    char out[HUI_ONE_STRING];
    HUI_get_one_string(p, "s", out);
    EXPECT_STREQ(out, "c");
}

TEST_F(PanelTest, ProgramSelectionScrollsIntoView)
{
    std::string lines;
    for (int i = 0; i < 100; i++)
        lines += "line" + std::to_string(i) + "|";
    lines.pop_back();
    // H = 175 shows (175 - 5) / 17 = 10 lines
    std::string desc = "100 100 399 399\nScrolling_list;s;" + lines + ";10;10;200;184;\n";
    HUI *p = make(desc.c_str());
    HUI_widget *s = HUI_get_widget(p, "s");
    ASSERT_EQ(hui_list_visible(s), 10);
    HUI_set_int(p, "s", 40);
    EXPECT_FLOAT_EQ(s->fvalue, (40.0f - 5 + 1) / 95.0f);
    EXPECT_EQ(hui_list_of(s)->top_line, (int)(s->fvalue * 90 + 0.5f));
    // above the visible lines: scrolled so that it is the first one
    HUI_set_int(p, "s", 3);
    EXPECT_FLOAT_EQ(s->fvalue, 3.0f / 90.0f);
    // Indices above the last line are clamped to 99; negative indices mean no selection.
    HUI_set_int(p, "s", 1000); // beyond the last line
    EXPECT_EQ(HUI_get_int(p, "s"), 99);
    HUI_set_int(p, "s", -7);
    EXPECT_EQ(HUI_get_int(p, "s"), -1);
}

// 11 lines with 5 shown give 6 scroll steps of 1/6. Holding the down arrow starts repeat at 1; the
// first timer tick only moves it to 2, and each later tick scrolls one line. Release scrolls once
// more and clears repeat, so later ticks do nothing.
TEST_F(PanelTest, ScrollArrowRepeatsWithTheTimer)
{
    HUI *p = make("100 100 399 299\nScrolling_list;s;a|b|c|d|e|f|g|h|i|j|k;10;10;200;109;\n");
    HUI_widget *s = HUI_get_widget(p, "s");
    // 11 lines, 5 shown: one line is 1/6 of the way; the down arrow is in rows 4..20
    point(p, 200 - 10, 10 + 12);
    EXPECT_EQ(s->highlighted, 1);
    press(1);
    EXPECT_EQ(s->pressed, 1);
    EXPECT_EQ(p->repeat, 1);
    gltest_advance(10);
    pump();
    EXPECT_EQ(p->repeat, 2);
    EXPECT_FLOAT_EQ(s->fvalue, 0.0f); // the first tick only starts the repeating
    gltest_advance(10);
    pump();
    EXPECT_FLOAT_EQ(s->fvalue, 1.0f / 6);
    gltest_advance(10);
    pump();
    EXPECT_FLOAT_EQ(s->fvalue, 2.0f / 6);
    press(0); // letting go scrolls one line more
    EXPECT_FLOAT_EQ(s->fvalue, 3.0f / 6);
    EXPECT_EQ(p->repeat, 0);
    EXPECT_EQ(s->pressed, 0);
    gltest_advance(10);
    pump();
    EXPECT_FLOAT_EQ(s->fvalue, 3.0f / 6);
    // the up arrow goes back, never below 0
    for (int i = 0; i < 5; i++)
        click_at(p, 200 - 10, 109 - 12);
    EXPECT_FLOAT_EQ(s->fvalue, 0.0f);
    // a press in the trough below the thumb pages down by v - 1 lines
    click_at(p, 200 - 10, 10 + 25);
    EXPECT_FLOAT_EQ(s->fvalue, 4.0f / 6);
}

TEST_F(PanelTest, DraggingTheThumbScrolls)
{
    HUI *p = make("100 100 399 299\nScrolling_list;s;a|b|c|d|e|f|g|h|i|j|k;10;10;200;109;\n");
    HUI_widget *s = HUI_get_widget(p, "s");
    // H 100, L 56, T = max(30, 56 * 100 / 192) = 30; at 0 the thumb spans rows 47..76
    point(p, 200 - 10, 10 + 70);
    ASSERT_EQ(s->highlighted, 2);
    press(1);
    ASSERT_EQ(s->pressed, 2);
    // Moving the pointer 13 of the thumb's 26 rows of travel gives 0.5, and 0.5 of 6 steps puts
    // top_line at 3.
    point(p, 200 - 10, 10 + 57); // 13 rows down of 26 possible
    EXPECT_FLOAT_EQ(s->fvalue, 0.5f);
    EXPECT_EQ(hui_list_of(s)->top_line, 3);
    point(p, 200 - 10, 10 + 5); // far below: clamped
    EXPECT_FLOAT_EQ(s->fvalue, 1.0f);
    press(0);
    EXPECT_EQ(s->pressed, 0);
}

// Clicks with shift held add lines to the selection in the order they were clicked (a, c, b), so
// index 1 is c. An index past the end returns the first member. Shift-clicking a member removes
// it, and without shift a click leaves a single line.
TEST_F(PanelTest, MultipleSelectionWithShift)
{
    HUI *p = make("100 100 399 299\nScrolling_list;s;a|b|c;10;10;200;109;\n");
    HUI_scrolling_list_enable_multiple_selection(p, "s", 1);
    auto line_y = [](int k) { return 109 - 12 - 17 * k; };
    click_at(p, 50, line_y(0));
    gltest_button(LEFTSHIFTKEY, 1);
    click_at(p, 50, line_y(2));
    click_at(p, 50, line_y(1));
    EXPECT_EQ(HUI_scrolling_list_get_n_string(p, "s"), 3);
    char out[HUI_ONE_STRING];
    HUI_scrolling_list_get_string(p, "s", 1, out);
    EXPECT_STREQ(out, "c");
    HUI_scrolling_list_get_string(p, "s", 9, out); // past the end: the first member
    EXPECT_STREQ(out, "a");
    // shift-click on a member removes it; the smallest remaining becomes the value
    click_at(p, 50, line_y(0));
    EXPECT_EQ(HUI_scrolling_list_get_n_string(p, "s"), 2);
    EXPECT_EQ(HUI_get_int(p, "s"), 1);
    gltest_button(LEFTSHIFTKEY, 0);
    click_at(p, 50, line_y(2));
    EXPECT_EQ(HUI_scrolling_list_get_n_string(p, "s"), 1);
}

// Sorted adds compare plain bytes, so path_10 falls between path_1 and path_2, an equal word goes
// before the existing one, and a prefix goes first. A trailing newline on the word is dropped. A
// missing delete prints one line, append ends unterminated text first, and a missing replace
// leaves the text unchanged.
TEST_F(PanelTest, SortedListOperations)
{
    HUI *p = make("100 100 399 299\nScrolling_list;s;;10;10;200;109;\nLabel;l;x;250;10;\n");
    HUI_set_string(p, "s", "");
    static const struct {
        const char *id;
        const char *before;
        char op; // a append, s sorted add, d delete, r replace, R sorted replace
        const char *arg1, *arg2;
        const char *after;
        const char *err;
    } cases[] = {
        {"sorted-add-10-between", "path_1\npath_2\n", 's', "path_10", "",
         "path_1\npath_10\npath_2\n", ""},
        {"sorted-add-to-empty", "", 's', "a", "", "a\n", ""},
        {"sorted-add-equal-goes-first", "abc\n", 's', "abc", "", "abc\nabc\n", ""},
        {"sorted-add-prefix-first", "abc\n", 's', "ab", "", "ab\nabc\n", ""},
        {"sorted-add-with-newline", "a\nc\n", 's', "b\n", "", "a\nb\nc\n", ""},
        {"delete-exact", "path_1\npath_2\npath_3\n", 'd', "path_2", "", "path_1\npath_3\n", ""},
        {"delete-missing", "path_1\npath_3\n", 'd', "path_2", "", "path_1\npath_3\n",
         "Error: didn't find word path_2 to delete\n"},
        {"delete-from-empty", "", 'd', "x", "", "", "Error: didn't find word x to delete\n"},
        {"append", "a\n", 'a', "b", "", "a\nb\n", ""},
        {"append-after-unterminated", "a", 'a', "b", "", "a\nb\n", ""},
        {"append-to-empty", "", 'a', "b", "", "b\n", ""},
        {"replace", "a\nb\nc\n", 'r', "b", "z", "a\nz\nc\n", ""},
        {"replace-missing-keeps", "a\nc\n", 'r', "b", "z", "a\nc\n", ""},
        {"sorted-replace", "a\nb\nc\n", 'R', "a", "bb", "b\nbb\nc\n", ""},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.id);
        HUI_set_string(p, "s", c.before);
        HUI_set_int(p, "s", 0);
        std::string err = grab_stderr([&] {
            switch (c.op) {
            case 'a':
                HUI_scrolling_list_append(p, "s", c.arg1);
                break;
            case 's':
                HUI_scrolling_list_sorted_add(p, "s", c.arg1);
                break;
            case 'd':
                HUI_scrolling_list_delete(p, "s", c.arg1);
                break;
            case 'r':
                HUI_scrolling_list_replace(p, "s", c.arg1, c.arg2);
                break;
            default:
                HUI_scrolling_list_sorted_replace(p, "s", c.arg1, c.arg2);
                break;
            }
        });
        EXPECT_STREQ(HUI_get_string(p, "s"), c.after);
        EXPECT_EQ(err, c.err);
        // Cases starting from empty text and cases that print an error are left out of the
        // selection check.
        if (c.err[0] == '\0' && c.before[0] != '\0') {
            EXPECT_EQ(HUI_get_int(p, "s"), -1); // replacing the text clears the selection
        }
    }
    // the list operations do nothing for other widget types
    HUI_scrolling_list_append(p, "l", "x");
    EXPECT_STREQ(HUI_get_string(p, "l"), "x");
    EXPECT_EQ(HUI_scrolling_list_length(p, "l"), 0);
}

// Empty text is one line, a final newline adds no line, and "\n\n" is two empty lines; n_lines
// always agrees with the reported length.
TEST_F(PanelTest, ListLength)
{
    HUI *p = make("100 100 399 299\nScrolling_list;s;;10;10;200;109;\n");
    static const struct {
        const char *text;
        int length;
    } cases[] = {{"", 1}, {"a\n", 1}, {"a\nb", 2}, {"a\nb\n", 2}, {"\n\n", 2}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text);
        HUI_set_string(p, "s", c.text);
        EXPECT_EQ(HUI_scrolling_list_length(p, "s"), c.length);
        EXPECT_EQ(hui_list_of(HUI_get_widget(p, "s"))->n_lines, c.length);
    }
}

} // namespace
