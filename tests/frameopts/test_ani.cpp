// Frame-range and viewport options: the command line, the environment, the defaults that
// follow from them, and the conversions.
#include "ani.h"

#include <cstdlib>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace
{

// Names of the environment variables cleared before and after each test. The Environment test sets
// several of them with setenv, and a value left in the process or inherited from the shell would
// change the results of every other parse.
const char *const ani_env[] = {"minframe", "maxframe",        "curframe", "firstframe", "lastframe",
                               "step",     "active_viewport", "viewport", "window"};

// The result of one parse: the ANI that was made, the argument vector as ANI_parse left it, and
// everything written to standard error during the call.
struct parsed {
    ANI *ani;
    std::vector<std::string> rest; // the vector after parsing, program name first
    std::string err;
};

// The fixture records every ANI that parse makes in made. TearDown destroys them, so no test has
// to free its own.
struct AniTest : testing::Test {
    std::vector<ANI *> made;
    void SetUp() override
    {
        for (const char *v : ani_env)
            unsetenv(v);
    }
    void TearDown() override
    {
        // Clears the environment again after the test, so variables set by the Environment test do
        // not reach a later test in the same process.
        SetUp();
        for (ANI *a : made)
            ANI_destroy(a);
    }
    // Builds a null-terminated argument vector with the program name "roto" first, as main would
    // receive it. Its pointers point into the strings of the local copy words, which lives until
    // the vector is copied into rest. ANI_parse may lower argc and compact the vector, so rest is
    // read back from the first argc pointers, and each message is taken from the captured standard
    // error.
    parsed parse(std::vector<std::string> words)
    {
        words.insert(words.begin(), "roto");
        std::vector<char *> argv;
        // &w[0] gives a writable pointer into each string. words is not resized after this, so the
        // pointers stay valid.
        for (std::string &w : words)
            argv.push_back(&w[0]);
        argv.push_back(nullptr);
        // argc counts the program name but not the terminating null.
        int argc = (int)words.size();
        testing::internal::CaptureStderr();
        ANI *a = ANI_parse(&argc, argv.data());
        std::string err = testing::internal::GetCapturedStderr();
        made.push_back(a);
        // After removing the options it consumed, the parser must leave the vector null-terminated
        // at its new length.
        EXPECT_EQ(argv[argc], nullptr);
        return {a, std::vector<std::string>(argv.begin(), argv.begin() + argc), err};
    }
};

using strings = std::vector<std::string>;

// -a sets minframe, -z maxframe and -s step. firstframe and lastframe default to the range and
// curframe to firstframe. With step 2 the count is (100 − 1) / 2 + 1 = 49 + 1 = 50. Only the file
// name stays in the vector.
TEST_F(AniTest, FrameRangeFromCommandLine)
{
    parsed p = parse({"-a", "1", "-z", "100", "-s", "2", "file.mp"});
    const ANI *a = p.ani;
    EXPECT_EQ(a->minframe, 1);
    EXPECT_EQ(a->maxframe, 100);
    EXPECT_EQ(a->step, 2);
    EXPECT_EQ(a->firstframe, 1);
    EXPECT_EQ(a->lastframe, 100);
    EXPECT_EQ(a->curframe, 1);
    EXPECT_EQ(a->curframe_exact, 1.0f);
    EXPECT_EQ(ANI_n_frames(a), 50);
    // A _set value of 2 marks a value given on the command line. The Environment test shows 1 for
    // a value taken from the environment, and 0 means the value was defaulted.
    EXPECT_EQ(a->minframe_set, 2);
    EXPECT_EQ(a->step_set, 2);
    EXPECT_EQ(a->firstframe_set, 0);
    EXPECT_EQ(p.rest, (strings{"roto", "file.mp"}));
    EXPECT_EQ(p.err, "");
}

// A parse with no options. The range is 0..0 with step 1, so ANI_n_frames gives (0 − 0) / 1 + 1 =
// 1. The positional "x" is left in the vector.
TEST_F(AniTest, Defaults)
{
    parsed p = parse({"x"});
    const ANI *a = p.ani;
    EXPECT_EQ(a->minframe, 0);
    EXPECT_EQ(a->maxframe, 0);
    EXPECT_EQ(a->step, 1);
    EXPECT_EQ(a->curframe, 0);
    EXPECT_EQ(a->viewport_set + a->active_viewport_set + a->window_set, 0);
    EXPECT_EQ(ANI_n_frames(a), 1);
    EXPECT_EQ(p.rest, (strings{"roto", "x"}));
}

// -A sets the first frame, -Z the last and -c the current frame, and the first and last frames are
// clamped into -a..-z. For example, -A 0 with -a 5 gives a first frame of 5. A repeated -a keeps
// its last value without a message, and negative frames are accepted. The text "x" given to -c
// raises no message and gives 0. Every word is consumed, so only "roto" stays.
TEST_F(AniTest, ClampsAndCurrentFrame)
{
    static const struct {
        const char *id;
        std::vector<std::string> args;
        int first, last, cur;
        float exact;
    } cases[] = {
        {"first-below-min", {"-A", "0", "-a", "5", "-z", "9"}, 5, 9, 5, 5},
        {"last-above-max", {"-Z", "200", "-z", "100"}, 0, 100, 0, 0},
        {"inside-range", {"-a", "1", "-z", "50", "-A", "10", "-Z", "20"}, 10, 20, 10, 10},
        {"cur-fraction", {"-z", "50", "-c", "12.5"}, 0, 50, 12, 12.5f},
        {"cur-expression-text", {"-c", "x"}, 0, 0, 0, 0},
        {"later-overrides", {"-a", "3", "-a", "4", "-z", "9"}, 4, 9, 4, 4},
        {"negative", {"-a", "-10", "-z", "-2"}, -10, -2, -10, -10},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.id);
        parsed p = parse(c.args);
        EXPECT_EQ(p.ani->firstframe, c.first);
        EXPECT_EQ(p.ani->lastframe, c.last);
        // curframe is the integer part of curframe_exact: 12.5 gives 12.
        EXPECT_EQ(p.ani->curframe, c.cur);
        EXPECT_FLOAT_EQ(p.ani->curframe_exact, c.exact);
        EXPECT_EQ(p.rest, (strings{"roto"}));
        EXPECT_EQ(p.err, "");
    }
}

// -V sets the viewport, -aV the active viewport and -W the window. Each takes four values, either
// as four words or as one word holding all four. A viewport given alone is also copied to the
// active viewport, and a positional word may come before or after the option.
TEST_F(AniTest, FourValueOptions)
{
    static const struct {
        const char *id;
        std::vector<std::string> args;
        // Expected values. A zero means the option was not given.
        int vp[4], avp[4];
        float win[4];
        std::vector<std::string> rest;
    } cases[] = {
        {"vp-separate",
         {"-V", "0", "0", "639", "479", "f"},
         {0, 0, 639, 479},
         {0, 0, 639, 479},
         {0, 0, 0, 0},
         {"roto", "f"}},
        {"vp-one-arg",
         {"f", "-V", "0 0 639 479"},
         {0, 0, 639, 479},
         {0, 0, 639, 479},
         {0, 0, 0, 0},
         {"roto", "f"}},
        {"active-given",
         {"-V", "0 0 9 9", "-aV", "1", "2", "3", "4"},
         {0, 0, 9, 9},
         {1, 2, 3, 4},
         {0, 0, 0, 0},
         {"roto"}},
        {"window-mixed",
         {"-W", "-1", ".5", "2.25", "3"},
         {0, 0, 0, 0},
         {0, 0, 0, 0},
         {-1, .5f, 2.25f, 3},
         {"roto"}},
        {"window-one-arg",
         {"-W", "0 0 1.5 1"},
         {0, 0, 0, 0},
         {0, 0, 0, 0},
         {0, 0, 1.5f, 1},
         {"roto"}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.id);
        parsed p = parse(c.args);
        // The << k labels which of the four components differs.
        for (int k = 0; k < 4; k++) {
            EXPECT_EQ(p.ani->viewport[k], c.vp[k]) << k;
            EXPECT_EQ(p.ani->active_viewport[k], c.avp[k]) << k;
            EXPECT_FLOAT_EQ(p.ani->window[k], c.win[k]) << k;
        }
        EXPECT_EQ(p.rest, c.rest);
        EXPECT_EQ(p.err, "");
    }
}

// Each malformed value prints one "ANI ERROR" line that names the flag. Malformed values include a
// letter, a missing word, a decimal where an integer is needed, a lone minus, an empty word, three
// numbers instead of four, and letters in the window. The option and its words stay in the vector,
// and nothing is marked set.
TEST_F(AniTest, BadOptionsStayInVector)
{
    static const struct {
        const char *id;
        std::vector<std::string> args;
        const char *err;
    } cases[] = {
        {"a-letter", {"-a", "x"}, "ANI ERROR: <<<bad -a flag>>>\n"},
        {"z-missing", {"-z"}, "ANI ERROR: <<<bad -z flag>>>\n"},
        {"c-missing", {"-c"}, "ANI ERROR: <<<bad -c flag>>>\n"},
        {"A-decimal", {"-A", "1.5"}, "ANI ERROR: <<<bad -A flag>>>\n"},
        {"Z-lone-minus", {"-Z", "-"}, "ANI ERROR: <<<bad -Z flag>>>\n"},
        {"s-empty", {"-s", ""}, "ANI ERROR: <<<bad -s flag>>>\n"},
        {"V-three", {"-V", "1", "2", "3"}, "ANI ERROR: <<<bad -V flag>>>\n"},
        {"aV-bad-fourth", {"-aV", "1", "2", "3", "x"}, "ANI ERROR: <<<bad -aV flag>>>\n"},
        {"W-letters", {"-W", "a", "b", "c", "d"}, "ANI ERROR: <<<bad -W flag>>>\n"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.id);
        parsed p = parse(c.args);
        EXPECT_EQ(p.err, c.err);
        // The whole input, unchanged and in order, after the program name.
        strings want{"roto"};
        want.insert(want.end(), c.args.begin(), c.args.end());
        EXPECT_EQ(p.rest, want);
        EXPECT_EQ(p.ani->minframe_set + p.ani->maxframe_set + p.ani->viewport_set, 0);
    }
}

// An installed sink receives each "ANI ERROR" line, in place of standard error.
TEST_F(AniTest, MessagesGoThroughTheSink)
{
    // static because the sink is a lambda without captures, and such a lambda can use a variable
    // only if it has static storage.
    static std::vector<std::string> lines;
    lines.clear();
    ANI_set_message_sink([](const char *line) { lines.push_back(line); });
    // Both bad options reach the sink, in order, and the empty err shows that nothing went to
    // standard error meanwhile.
    parsed p = parse({"-a", "x", "-V", "1", "2"});
    // Removing the sink sends messages to standard error again, as the last check confirms.
    ANI_set_message_sink(nullptr);
    EXPECT_EQ(p.err, "");
    EXPECT_EQ(lines, (strings{"ANI ERROR: <<<bad -a flag>>>\n", "ANI ERROR: <<<bad -V flag>>>\n"}));
    EXPECT_EQ(parse({"-s"}).err, "ANI ERROR: <<<bad -s flag>>>\n");
}

// The command-line -a 7 overrides the environment's minframe of 5 (set 2), while maxframe 20 comes
// from the environment (set 1). A step that is not a number leaves step at 1 and unset. A viewport
// from the environment also becomes the active viewport, and a window of three numbers is ignored.
// None of these prints a message.
TEST_F(AniTest, Environment)
{
    setenv("minframe", "5", 1);
    setenv("maxframe", "20", 1);
    setenv("step", "x", 1);           // invalid: silently ignored
    setenv("viewport", "1 2 3 4", 1); // also becomes the active viewport
    setenv("window", "0 0 2.5", 1);   // three numbers: ignored
    parsed p = parse({"-a", "7"});
    const ANI *a = p.ani;
    EXPECT_EQ(a->minframe, 7);
    EXPECT_EQ(a->minframe_set, 2);
    EXPECT_EQ(a->maxframe, 20);
    EXPECT_EQ(a->maxframe_set, 1);
    EXPECT_EQ(a->step, 1);
    EXPECT_EQ(a->step_set, 0);
    EXPECT_EQ(a->viewport_set, 1);
    EXPECT_EQ(a->active_viewport[3], 4);
    EXPECT_EQ(a->window_set, 0);
    EXPECT_EQ(p.err, "");

    // The variables set above are still in place, so this second parse also sees them and adds
    // curframe 12, marked as set from the environment.
    setenv("curframe", "12", 1);
    p = parse({});
    EXPECT_EQ(p.ani->curframe, 12);
    EXPECT_EQ(p.ani->curframe_exact, 12.0f);
    EXPECT_EQ(p.ani->curframe_set, 1);
}

// A value-initialised ANI, so every field not assigned here is zero.
TEST_F(AniTest, Conversions)
{
    ANI a{};
    a.minframe = 10;
    a.maxframe = 30;
    a.step = 3;
    a.curframe = 15;
    EXPECT_EQ(ANI_n_frames(&a), 7); // 20 / 3 + 1, truncated
    // A descending range with a negative step: (10 − 30) / −3 = 6 under truncating division, plus
    // 1, gives the same 7.
    a.step = -3;
    a.minframe = 30;
    a.maxframe = 10;
    EXPECT_EQ(ANI_n_frames(&a), 7);
    // A step of 0 gives a single frame rather than a division by zero.
    a.step = 0;
    EXPECT_EQ(ANI_n_frames(&a), 1);
    a.minframe = 10;
    a.maxframe = 30;
    // Local time is the position within min..max: (20 − 10) / (30 − 10) = 0.5.
    EXPECT_FLOAT_EQ(ANI_frame_to_localtime(&a, 20), 0.5f);
    // The inverse: 10 + 0.25 × 20 = 15.
    EXPECT_FLOAT_EQ(ANI_localtime_to_frame(&a, 0.25f), 15);
    // Uses curframe, which was set to 15 above.
    EXPECT_FLOAT_EQ(ANI_localtime(&a), 0.25f);

    a.maxframe = 10; // a one-frame sequence: 0 at the frame and below, 1 above it
    EXPECT_EQ(ANI_frame_to_localtime(&a, 10), 0.0f);
    EXPECT_EQ(ANI_frame_to_localtime(&a, 9), 0.0f);
    EXPECT_EQ(ANI_frame_to_localtime(&a, 10.5f), 1.0f);

    // Maps the viewport 0..640 × 0..480 onto the window x −1..1, y 1..−1. Point (160, 120) gives x
    // = −1 + 160/640 × 2 = −0.5 and y = 1 − 120/480 × 2 = 0.5. ANI_win_to_vp must bring the point
    // back.
    const int vp[4] = {0, 0, 640, 480};
    const float win[4] = {-1, 1, 1, -1}; // y flips
    for (int k = 0; k < 4; k++) {
        a.viewport[k] = vp[k];
        a.window[k] = win[k];
    }
    float x, y, bx, by;
    ANI_vp_to_win(&a, 160, 120, &x, &y);
    EXPECT_FLOAT_EQ(x, -0.5f);
    EXPECT_FLOAT_EQ(y, 0.5f);
    ANI_win_to_vp(&a, x, y, &bx, &by);
    EXPECT_FLOAT_EQ(bx, 160);
    EXPECT_FLOAT_EQ(by, 120);

    ANI flat{}; // no viewport given: no division by an empty range
    // With an all-zero viewport and window, any point maps to (0, 0).
    ANI_vp_to_win(&flat, 3, 4, &x, &y);
    EXPECT_EQ(x, 0.0f);
    EXPECT_EQ(y, 0.0f);
}

} // namespace
