// Panel events: context help and its search, the error and warning box, a press on an empty
// spot, moving a panel with the middle button, freezing.
#include "hui_fixture.h"

#include <algorithm>
#include <fstream>
#include <sstream>

namespace
{

const char *main_like = "100 100 399 399\n"
                        "Label;;Path;6;250;\n"
                        "Button;write;Save...;10;10;84;\n"
                        "Text_input;Path name;;100;10;200;\n"
                        "Check_box;interior;Interior;10;60;\n"
                        "Label;frame;12;100;60;\n"
                        "Help\n"
                        "The main panel.\n"
                        "\n"
                        "Save...\n"
                        "Writes the document. The key to saving.\n"
                        "\n"
                        "Interior\n"
                        "Marks the path as a hole.\n"
                        "\n"
                        "Path name\n"
                        "The key name of the current path.\n";

void right_click(HUI *, int)
{
    gltest_button(RIGHTMOUSE, 1);
    gltest_button(RIGHTMOUSE, 0);
}

TEST_F(PanelTest, RightClickOpensHelpAtTheWidgetsParagraph)
{
    HUI *p = make(main_like, "Roto");
    static const struct {
        const char *id;
        int x, y;
        const char *line; // the selected help line
    } cases[] = {
        {"unnamed-label-gives-top", 10, 255, "The main panel."},
        {"button-by-label", 40, 20, "Save..."},
        {"check-box-by-label", 15, 65, "Interior"},
        {"text-input-by-name", 150, 20, "Path name"},
        {"no-paragraph-gives-top", 102, 64, "The main panel."},
        {"empty-spot-gives-top", 250, 150, "The main panel."},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.id);
        point(p, c.x, c.y);
        right_click(p, 0);
        pump();
        ASSERT_NE(p->help_panel, nullptr);
        char out[HUI_ONE_STRING];
        HUI_get_one_string(p->help_panel, "help_list", out);
        EXPECT_STREQ(out, c.line);
    }
    // the help window is a panel named "Help" whose list holds the help text
    EXPECT_EQ(p->help_panel->name, "Help");
    EXPECT_EQ(HUI_scrolling_list_length(p->help_panel, "help_list"), 10);
    // closed with its button, it reopens on the next request
    click(p->help_panel, "close");
    EXPECT_LT(p->help_panel->win, 1);
    point(p, 40, 20);
    right_click(p, 0);
    pump();
    EXPECT_GT(p->help_panel->win, 0);
}

TEST_F(PanelTest, PanelWithoutHelpTextOpensNoHelp)
{
    HUI *p = make("100 100 399 299\nButton;b;Go;10;10;80;\n");
    point(p, 40, 20);
    right_click(p, 0);
    pump();
    EXPECT_EQ(p->help_panel, nullptr);
}

TEST_F(PanelTest, HelpSearchFindsTheNextMatchAndWraps)
{
    HUI *p = make(main_like, "Roto");
    HUI_help(p, nullptr);
    HUI *h = p->help_panel;
    ASSERT_NE(h, nullptr);
    HUI_set_string(h, "string", "key");
    std::vector<int> found;
    for (int i = 0; i < 3; i++) {
        click(h, "search");
        found.push_back(HUI_get_int(h, "help_list"));
    }
    // "key" is on line 3 ("... The key to saving.") and line 9 ("The key name ...")
    EXPECT_EQ(found, (std::vector<int>{3, 9, 3}));
    // Return in the field searches too; an empty field does nothing
    click(h, "string");
    type("\r");
    EXPECT_EQ(HUI_get_int(h, "help_list"), 9);
    HUI_set_string(h, "string", "");
    click(h, "search");
    EXPECT_EQ(HUI_get_int(h, "help_list"), 9);
    HUI_set_string(h, "string", "no such words");
    click(h, "search");
    EXPECT_EQ(HUI_get_int(h, "help_list"), 9);
}

TEST_F(PanelTest, HelpSearchWithoutMatchSaysSo)
{
    HUI *p = make(main_like, "Roto");
    HUI_help(p, nullptr);
    HUI *h = p->help_panel;
    ASSERT_NE(h, nullptr);
    HUI_set_string(h, "string", "no such words");
    click(h, "search");
    EXPECT_EQ(HUI_get_int(h, "help_list"), 0);
    EXPECT_STREQ(HUI_get_string(h, "status"), "Not found");
    HUI_set_string(h, "string", "hole");
    click(h, "search");
    EXPECT_EQ(HUI_get_int(h, "help_list"), 6);
    EXPECT_STREQ(HUI_get_string(h, "status"), "");
    // a new help request forgets a failed search
    HUI_set_string(h, "string", "nowhere");
    click(h, "search");
    HUI_help(p, HUI_get_widget(p, "interior"));
    EXPECT_STREQ(HUI_get_string(h, "status"), "");
}

TEST(HelpWrap, BreaksBetweenWordsAndKeepsHeadingsAndParagraphs)
{
    const int w = hui_strwidth(10, "one two three");
    static const struct {
        const char *id, *text, *wrapped;
    } cases[] = {
        {"short-lines-unchanged", "Save...\nWrites it.\n\nQuit\nEnds.",
         "Save...\nWrites it.\n\nQuit\nEnds.\n"},
        {"heading-then-filled", "Key\none two three four\nfive\n",
         "Key\none two three\nfour five\n"},
        {"long-first-line-is-filled-too", "one two three four\nfive\n",
         "one two three\nfour five\n"},
        {"blank-lines-kept", "one\n\n\ntwo\n", "one\n\n\ntwo\n"},
        {"indented-line-starts-anew", "List\none\n  two three\n", "List\none\n  two three\n"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.id);
        EXPECT_EQ(hui_wrap_help(c.text, w), c.wrapped);
    }
    // a word wider than a line is cut into pieces that fit, nothing lost
    const std::string word = "abcdefghijklmnopqrstuvwxyzabcdefghijklmnopqrstuvwxyz";
    const std::string cut = hui_wrap_help(word, w);
    std::string joined, line;
    for (char ch : cut) {
        if (ch != '\n') {
            line += ch;
            continue;
        }
        EXPECT_LE(hui_strwidth(10, line.c_str()), w) << line;
        joined += line;
        line.clear();
    }
    EXPECT_EQ(joined, word);
    EXPECT_GT(std::count(cut.begin(), cut.end(), '\n'), 2);
}

// The help window's lines fit its list, and a widget's help still opens at its heading.
TEST_F(PanelTest, HelpTextIsWrappedToTheWindow)
{
    std::string desc = "100 100 399 399\nCheck_box;interior;Interior;10;60;\nHelp\n";
    std::string words;
    for (int i = 0; i < 40; i++)
        words += "word" + std::to_string(i) + (i % 12 == 11 ? "\n" : " ");
    desc += "A panel whose help has long lines.\n\nInterior\n" + words + "\n\nLast\nEnd.\n";
    HUI *p = make(desc.c_str(), "Roto");
    point(p, 15, 65);
    right_click(p, 0);
    pump();
    HUI *h = p->help_panel;
    ASSERT_NE(h, nullptr);
    HUI_widget *list = HUI_get_widget(h, "help_list");
    char out[HUI_ONE_STRING];
    HUI_get_one_string(h, "help_list", out);
    EXPECT_STREQ(out, "Interior");
    const int n = HUI_scrolling_list_length(h, "help_list");
    std::string text;
    int blank = 0;
    for (int k = 0; k < n; k++) {
        const std::string l = hui_list_line(list, k);
        SCOPED_TRACE(l);
        // the text area runs from 5 pixels into the list to the scroll bar's edge
        EXPECT_LE(5 + hui_strwidth(10, l.c_str()), list->box.x1 - 23 - list->box.x0);
        blank += l.empty();
        text += l + "\n";
    }
    EXPECT_EQ(blank, 2); // the paragraphs stay apart
    EXPECT_NE(text.find("\nInterior\nword0 word1 "), std::string::npos) << text;
    EXPECT_NE(text.find("word11 word12"), std::string::npos) << "lines of a paragraph are filled";
    EXPECT_NE(text.find("word39\n\nLast\nEnd.\n"), std::string::npos) << text;
}

TEST_F(PanelTest, ErrorThenWarningShareOneBox)
{
    HUI *p = make("100 100 399 299\nButton;b;Go;10;10;80;\n");
    HUI_error_dialog(p, "cannot read frame 12");
    HUI *d = p->dialog_panel;
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->name, "Error dialog");
    EXPECT_EQ((std::vector<int>{d->origin_x, d->origin_y, d->max_x, d->max_y}),
              (std::vector<int>{390, 537, 890, 587}));
    EXPECT_STREQ(HUI_get_string(d, "Error"), "Error:");
    EXPECT_STREQ(HUI_get_string(d, "Error message"), "cannot read frame 12");
    HUI_warning_dialog(p, "unsaved changes");
    EXPECT_EQ(p->dialog_panel, d);
    EXPECT_STREQ(HUI_get_string(d, "Error"), "Warning:");
    EXPECT_STREQ(HUI_get_string(d, "Error message"), "unsaved changes");
    // a second line goes under the first; a message of one line leaves none
    HUI_warning_dialog(p, "2 frames were not written\n8 of 10 frames written, 2 failed");
    EXPECT_STREQ(HUI_get_string(d, "Error message"), "2 frames were not written");
    EXPECT_STREQ(HUI_get_string(d, "Error detail"), "8 of 10 frames written, 2 failed");
    HUI_warning_dialog(p, "unsaved changes\n");
    EXPECT_STREQ(HUI_get_string(d, "Error message"), "unsaved changes\n");
    EXPECT_STREQ(HUI_get_string(d, "Error detail"), "");
    // the box has no help; Ok closes it, a later message reopens it
    point(d, 250, 25);
    right_click(d, 0);
    pump();
    EXPECT_EQ(d->help_panel, nullptr);
    click(d, "Ok");
    EXPECT_LT(d->win, 1);
    HUI_error_dialog(p, "again");
    EXPECT_GT(d->win, 0);
    EXPECT_STREQ(HUI_get_string(d, "Error"), "Error:");
}

TEST_F(PanelTest, PressOnAnEmptySpotRaisesThePanelAndConsumesNothing)
{
    HUI *p = make("100 100 399 299\nButton;b;Go;10;10;80;\n", "under");
    HUI *q = make("300 100 599 299\nLabel;l;x;150;150;\n", "over"); // on top of p's right part
    point(p, 50, 150);
    gltest_button(LEFTMOUSE, 1);
    std::vector<int> results = pump();
    ASSERT_EQ(results.size(), 1u); // the tied pointer position was read with the press
    EXPECT_EQ(results[0], 0);
    press(0);
    // p is on top now: the shared area gives p the focus
    gltest_pointer(350, 150);
    EXPECT_EQ(gltest_focus(), p->win);
    (void)q;
}

TEST_F(PanelTest, MiddleDragMovesThePanelAndRemembersIt)
{
    HUI *p = make("1000 100 1199 199\nText_input;t;;10;10;100;\n", "mover");
    point(p, 5, 50);
    // the first motion only sets the start; then 273 pixels right, beyond the screen's edge
    gltest_script_pointer(1006, 151);
    gltest_script_pointer(1279, 181);
    gltest_script_button(MIDDLEMOUSE, 0);
    gltest_button(MIDDLEMOUSE, 1);
    pump();
    EXPECT_EQ(gltest_script_left(), 0);
    EXPECT_EQ(p->origin_x, 1260);
    EXPECT_EQ(p->origin_y, 130);
    Int32 x, y;
    winset(p->win);
    getorigin(&x, &y);
    EXPECT_EQ(x, 1260);
    EXPECT_EQ(y, 130);
    std::ifstream in(".hui_position");
    std::stringstream s;
    s << in.rdbuf();
    EXPECT_EQ(s.str(), "mover 1260 130 1459 229\n");
    // the outline is gone from the pop-up plane
    EXPECT_EQ(gltest_pixel(p->win, 0, 0, GLTEST_POPUP), 0u);

    // with a field being edited, the middle press belongs to the field
    click(p, "t");
    int before = p->origin_x;
    gltest_button(MIDDLEMOUSE, 1);
    gltest_button(MIDDLEMOUSE, 0);
    pump();
    EXPECT_EQ(p->origin_x, before);
}

TEST_F(PanelTest, FrozenPanelDrawsNothingUntilRedraw)
{
    HUI *p = make("100 100 399 299\nLabel;l;x;10;10;\n");
    point(p, 150, 150);
    gltest_event(WINFREEZE, (Int16)p->win);
    pump();
    EXPECT_EQ(p->frozen, 1);
    auto black_in_label = [&] {
        int black = 0;
        for (int x = 10; x < 60; x++)
            for (int y = 10; y < 23; y++)
                black += px(p, x, y) == 0;
        return black;
    };
    int before = black_in_label();
    HUI_set_string(p, "l", "WWWWWWWW");
    EXPECT_EQ(black_in_label(), before);
    gltest_event(REDRAW, (Int16)p->win);
    pump();
    EXPECT_EQ(p->frozen, 0);
    EXPECT_GT(black_in_label(), before + 20);
}

} // namespace
