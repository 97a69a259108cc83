// The file browser: results relative to the start directory, the directory label, going up,
// the suffix filter, and whole runs of its own event loop driven by scripted input.
#include "hui_fixture.h"

#include <fstream>
#include <sys/stat.h>

namespace
{

TEST(HuiBrowser, ResultIsRelativeToTheStartDirectoryWhenBelowIt)
{
    static const struct {
        const char *id, *start, *dir, *file, *result;
    } cases[] = {
        {"in-start", "/home/a", "/home/a", "h", "h"},
        {"below-start", "/home/a", "/home/a/shots", "f", "shots/f"},
        {"deeper", "/home/a", "/home/a/shots/x", "f", "shots/x/f"},
        {"above-start", "/home/a", "/home", "g", "/home/g"},
        {"sibling-with-prefix", "/home/a", "/home/ab", "x", "/home/ab/x"},
        {"root-start-below", "/", "/usr", "x", "/usr/x"},
        {"root-start-in-root", "/", "/", "y", "y"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.id);
        EXPECT_EQ(hui_browser_result(c.start, c.dir, c.file), c.result);
    }
}

TEST(HuiBrowser, UpStopsAtTheRoot)
{
    EXPECT_EQ(hui_browser_up("/home/a"), "/home");
    EXPECT_EQ(hui_browser_up("/home"), "/");
    EXPECT_EQ(hui_browser_up("/"), "/");
}

TEST(HuiBrowser, LongPathsAreLabelledWithTheirLastComponents)
{
    std::string shortp = "/home/a/shots";
    EXPECT_EQ(hui_browser_label(shortp), shortp);
    // 60 characters: "..." and the tail after a slash, at most 40 characters
    std::string longp =
        "/" + std::string(30, 'a') + "/" + std::string(10, 'b') + "/" + std::string(17, 'c');
    ASSERT_EQ(longp.size(), 60u);
    EXPECT_EQ(hui_browser_label(longp), ".../" + std::string(10, 'b') + "/" + std::string(17, 'c'));
    std::string no_slash = "/" + std::string(59, 'z');
    EXPECT_EQ(hui_browser_label(no_slash), no_slash);
}

class BrowserTest : public PanelTest
{
  protected:
    std::string start;

    void SetUp() override
    {
        PanelTest::SetUp();
        start = scratch + "/start";
        for (std::string d : {start, start + "/shots", start + "/.hidden_dir", scratch + "/ab"})
            ASSERT_EQ(mkdir(d.c_str(), 0755), 0) << d;
        for (std::string f : {"a.rgb", "rgb", "a.tif", ".hidden.rgb"})
            std::ofstream(start + "/" + f) << "x";
        ASSERT_EQ(chdir(start.c_str()), 0);
        // the browser opens where the positions file says: lower left at (100, 100)
        HUI_set_window_position("Browser", 100, 100, 479, 549);
        gltest_pointer(100 + 300, 100 + 200); // where the browser will open: it gets the focus
    }

    // Scripted clicks and keys, in browser panel pixels.
    static void script_click(int x, int y)
    {
        gltest_script_pointer(100 + x, 100 + y);
        gltest_script_pointer(100 + x + 1, 100 + y);
        gltest_script_button(LEFTMOUSE, 1);
        gltest_script_button(LEFTMOUSE, 0);
    }
    static void script_type(const std::string &s)
    {
        for (char c : s)
            gltest_script_key((unsigned char)c);
    }
    std::string run(const char *suffix)
    {
        char out[4096] = "junk";
        HUI_browser_suffix(suffix, out, sizeof out);
        EXPECT_EQ(gltest_script_left(), 0);
        return out;
    }
};

// Panel pixels of the browser's widgets
const int DIR_LINE0_X = 150, DIR_LINE0_Y = 390; // first line of "directories"
const int FILE_X = 200, FILE_Y = 70;            // the "file" field
const int UP_X = 40, UP_Y = 360;
const int ACCEPT_X = 250, ACCEPT_Y = 20;
const int CANCEL_X = 330, CANCEL_Y = 20;

TEST_F(BrowserTest, GoingIntoADirectoryGivesARelativeName)
{
    script_click(DIR_LINE0_X, DIR_LINE0_Y); // "shots", the only visible directory
    script_click(FILE_X, FILE_Y);
    script_type("f\r");
    EXPECT_EQ(run(nullptr), "shots/f");
    HUI *b = hui_browser_panel();
    ASSERT_NE(b, nullptr);
    EXPECT_LT(b->win, 1); // closed again
    EXPECT_STREQ(HUI_get_string(b, "directories"), "");
}

TEST_F(BrowserTest, GoingUpGivesAnAbsoluteNameAndAcceptInPlaceGivesTheBareName)
{
    script_click(UP_X, UP_Y);
    script_click(FILE_X, FILE_Y);
    script_type("g");
    script_click(ACCEPT_X, ACCEPT_Y);
    EXPECT_EQ(run(nullptr), scratch + "/g");
    // the second run starts again in the working directory
    script_click(FILE_X, FILE_Y);
    script_type("h\t");
    EXPECT_EQ(run(nullptr), "h");
    HUI *b = hui_browser_panel();
    EXPECT_STREQ(HUI_get_string(b, "directories"), "shots\n");
    EXPECT_STREQ(HUI_get_string(b, "files"), "a.rgb\na.tif\nrgb\n");
    EXPECT_STREQ(HUI_get_string(b, "directory"), start.c_str());
}

TEST_F(BrowserTest, SuffixFilterAndCancel)
{
    script_click(CANCEL_X, CANCEL_Y);
    EXPECT_EQ(run("rgb"), "");
    // a.rgb only: "rgb" is not longer than the suffix, a.tif does not end with it
    EXPECT_STREQ(HUI_get_string(hui_browser_panel(), "files"), "a.rgb\n");
}

TEST_F(BrowserTest, CancelWhileTypingReturnsTheTypedName)
{
    // closing the browser ends the edit, and the field's callback accepts what was typed
    script_click(FILE_X, FILE_Y);
    script_type("typed");
    script_click(CANCEL_X, CANCEL_Y);
    EXPECT_EQ(run(nullptr), "typed");
}

TEST_F(BrowserTest, UnreadableDirectoryKeepsTheListing)
{
    script_click(CANCEL_X, CANCEL_Y);
    run(nullptr);
    HUI *b = hui_browser_panel();
    std::string err = grab_stderr([] { browser_list_directory("/no/such/dir"); });
    EXPECT_EQ(err, "Cannot open directory /no/such/dir\n");
    EXPECT_STREQ(HUI_get_string(b, "directory"), "/no/such/dir");
    EXPECT_STREQ(HUI_get_string(b, "directories"), "shots\n");
}

TEST_F(BrowserTest, ResultThatDoesNotFitGivesNothing)
{
    script_click(FILE_X, FILE_Y);
    script_type("a_long_name\r");
    char out[4] = "abc";
    std::string err = grab_stderr([&] { HUI_browser(out, sizeof out); });
    EXPECT_STREQ(out, "");
    EXPECT_EQ(err, "HUI_browser ERROR: the name a_long_name does not fit\n");
}

} // namespace
