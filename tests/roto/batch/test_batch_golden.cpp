// Golden tests of the built `roto -batch`: small shots and documents made here, the program run
// headless in a scratch directory, and the files it writes read back (names, formats, planes,
// pixel values), together with its progress lines, messages and exit statuses.
#include "roto_fixture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <dirent.h>
#include <set>
#include <sys/stat.h>
#include <sys/wait.h>

#ifndef ROTO_EXE
#error "ROTO_EXE must name the roto program"
#endif

namespace
{

// The frames of the tests: 12 x 10 pixels at the origin.
const int X1 = 11, Y1 = 9;

// The square path used throughout: pixels 2..7 by 2..6 fully inside.
const std::vector<float> square = box_path(2, 2, 8, 7);

bool in_square(int x, int y)
{
    return x >= 2 && x < 8 && y >= 2 && y < 7;
}

// The names in a folder, one a line.
std::string read_file_list(const std::string &dir)
{
    std::string names;
    if (DIR *d = opendir(dir.c_str())) {
        while (const dirent *e = readdir(d))
            names += std::string(e->d_name) + "\n";
        closedir(d);
    }
    return names;
}

struct Result {
    int status;
    std::string out, err;
};

class BatchGolden : public ::testing::Test
{
  protected:
    std::string dir;
    void SetUp() override { dir = scratch_dir(); }
    void TearDown() override { remove_dir(dir); }

    std::string at(const std::string &name) const { return dir + "/" + name; }

    // Runs roto in the scratch directory with no display and no frame variables in the
    // environment.
    Result run(const std::string &args) { return run_shell(ROTO_EXE " " + args); }

    // Runs a shell command line (roto in it) the same way.
    Result run_shell(const std::string &line)
    {
        std::string cmd = "cd '" + dir +
                          "' && env -u DISPLAY -u minframe -u maxframe -u step -u viewport "
                          "-u curframe -u firstframe -u lastframe ROTO_GL_BACKEND=headless "
                          "ASAN_OPTIONS=detect_leaks=0 bash -c '" +
                          line + "' > stdout.txt 2> stderr.txt";
        int st = std::system(cmd.c_str());
        Result r;
        r.status = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
        r.out = read_file(at("stdout.txt"));
        r.err = read_file(at("stderr.txt"));
        return r;
    }

    // Source frames 1..n named by `pattern` (a printf pattern over "src." and the frame).
    void write_frames(const char *pattern, int n, bool deep = false)
    {
        for (int f = 1; f <= n; f++) {
            char name[64];
            std::snprintf(name, sizeof name, pattern, "src.", f);
            write_sgi(at(name), 0, 0, X1, Y1, deep, false,
                      [deep](int x, int y, int c) { return test_pixel(x, y, c, deep); });
        }
    }

    RAS *read(const std::string &name)
    {
        RAS *r = RAS_read(at(name).c_str());
        EXPECT_TRUE(r) << name;
        return r;
    }
};

const char *const header = "Roto version Dec 17 1997, Hit right mouse button to get help\n"
                           "initted mp\n";

TEST_F(BatchGolden, AlphaOnlyWritesOneChannelMattesNamedByFrame)
{
    // Alpha only reads no plate and needs none: the folder holds the document alone.
    write_doc(at("s.mp"), {{"sq", 1, square}},
              make_prefs("src.", "bg.rgb", "out/m.", {{"generate_type", 0}}));
    ASSERT_EQ(system(("mkdir '" + at("out") + "'").c_str()), 0);
    Result r = run("s.mp -batch -V 0 0 11 9 -a 1 -z 2");
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, std::string(header) + "Rendering frame 1\nRendering frame 2\n");
    for (const char *name : {"out/m.1.rgb", "out/m.2.rgb"}) {
        SCOPED_TRACE(name);
        RAS *m = read(name);
        ASSERT_TRUE(m);
        EXPECT_EQ(m->bpp, 1);
        EXPECT_EQ(m->num_chan, 0);
        EXPECT_EQ(m->num_matte, 1);
        for (int y = 0; y <= Y1; y++)
            for (int x = 0; x <= X1; x++)
                ASSERT_EQ(sample(m, 3, x, y), in_square(x, y) ? 255 : 0) << x << "," << y;
        RAS_destroy(m);
    }
}

// Roto over background, every background kind: outside the matte the background, inside the
// source; the alpha plane is not written. The background sequence's lookup leaves its own naming
// pattern for the output name.
TEST_F(BatchGolden, OverBackgroundEachKind)
{
    static const struct {
        const char *id;
        int kind;
        int bg[2][3];       // expected background colour at frames 1 and 2
        const char *output; // name pattern of the output files
    } cases[] = {
        {"still", 0, {{33, 44, 55}, {33, 44, 55}}, "o.%04d.rgb"},
        {"sequence", 1, {{66, 77, 88}, {99, 111, 122}}, "o.%d.rgb"},
        {"white", 2, {{255, 255, 255}, {255, 255, 255}}, "o.%04d.rgb"},
        {"gray", 3, {{128, 128, 128}, {128, 128, 128}}, "o.%04d.rgb"},
        {"black", 4, {{0, 0, 0}, {0, 0, 0}}, "o.%04d.rgb"},
    };
    write_frames("%s%04d.rgb", 2);
    auto flat = [](int r, int g, int b) {
        return [=](int, int, int c) { return c == 0 ? r : c == 1 ? g : b; };
    };
    write_sgi(at("still.rgb"), 0, 0, X1, Y1, false, false, flat(33, 44, 55));
    // Sequence: bg_min 100, bg_step 2, so source frames 1 and 2 use 100 and 102.
    write_sgi(at("bgs.100.rgb"), 0, 0, X1, Y1, false, false, flat(66, 77, 88));
    write_sgi(at("bgs.102.rgb"), 0, 0, X1, Y1, false, false, flat(99, 111, 122));
    for (const auto &c : cases) {
        SCOPED_TRACE(c.id);
        std::system(("rm -f '" + dir + "'/o.*").c_str());
        const char *bg = c.kind == 0 ? "still.rgb" : "bgs.";
        write_doc(at("s.mp"), {{"sq", 1, square}},
                  make_prefs("src.", bg, "o.",
                             {{"generate_type", 1},
                              {"bg_type", (float)c.kind},
                              {"bg_min", 100},
                              {"bg_step", 2}}));
        Result r = run("s.mp -batch -V 0 0 11 9 -a 1 -z 2");
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.err, "");
        for (int f = 1; f <= 2; f++) {
            char name[32];
            std::snprintf(name, sizeof name, c.output, f);
            RAS *o = read(name);
            ASSERT_TRUE(o);
            EXPECT_EQ(o->num_chan, 3);
            EXPECT_EQ(o->num_matte, 0);
            for (int ch = 0; ch < 3; ch++) {
                EXPECT_EQ(sample(o, ch, 0, 0), c.bg[f - 1][ch]) << "frame " << f;
                EXPECT_EQ(sample(o, ch, 4, 4), test_pixel(4, 4, ch, false));
            }
            RAS_destroy(o);
        }
    }
}

TEST_F(BatchGolden, OverBlackKeepsTheMatteAsAlphaAndBlendsEdges)
{
    write_frames("%s%d.rgb", 1);
    // The left side at x = 2.5 half covers column 2.
    write_doc(at("s.mp"), {{"sq", 1, box_path(2.5f, 2, 8, 7)}},
              make_prefs("src.", "bg.rgb", "o.", {{"generate_type", 2}, {"bg_type", 2}}, 1));
    Result r = run("s.mp -batch -V 0 0 11 9");
    ASSERT_EQ(r.status, 0) << r.err;
    RAS *o = read("o.1.rgb");
    ASSERT_TRUE(o);
    EXPECT_EQ(o->num_matte, 1);
    EXPECT_EQ(sample(o, 3, 0, 0), 0);
    EXPECT_EQ(sample(o, 0, 0, 0), 0); // black, not the preferences' white
    EXPECT_EQ(sample(o, 3, 4, 4), 255);
    EXPECT_EQ(sample(o, 0, 4, 4), test_pixel(4, 4, 0, false));
    int m = sample(o, 3, 2, 4);
    EXPECT_GT(m, 100);
    EXPECT_LT(m, 155);
    for (int ch = 0; ch < 3; ch++)
        EXPECT_EQ(sample(o, ch, 2, 4), (int)(m * test_pixel(2, 4, ch, false) * 0.003922));
    RAS_destroy(o);
}

TEST_F(BatchGolden, SixteenBitSources)
{
    static const struct {
        const char *id;
        int type;
        int kind;
        int outside_rgb, outside_alpha, inside_alpha; // -1: plane absent
    } cases[] = {
        {"over-black", 2, 4, 0, 0, 65280},
        {"over-gray", 1, 3, 16384, -1, -1},
        {"over-white", 1, 2, 65535, -1, -1},
    };
    write_frames("%s%04d.rgb", 1, true);
    for (const auto &c : cases) {
        SCOPED_TRACE(c.id);
        write_doc(at("s.mp"), {{"sq", 1, square}},
                  make_prefs("src.", "bg.rgb", "o.",
                             {{"generate_type", (float)c.type}, {"bg_type", (float)c.kind}}, 1));
        Result r = run("s.mp -batch -V 0 0 11 9");
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_FALSE(exists(at("o.0001.rgb")));
        RAS *o = read("o.0001.rgb16");
        ASSERT_TRUE(o);
        EXPECT_EQ(o->bpp, 2);
        EXPECT_EQ(sample(o, 1, 0, 0), c.outside_rgb);
        EXPECT_EQ(sample(o, 3, 0, 0), c.outside_alpha);
        EXPECT_EQ(sample(o, 3, 4, 4), c.inside_alpha);
        EXPECT_EQ(sample(o, 1, 4, 4), test_pixel(4, 4, 1, true));
        RAS_destroy(o);
    }
}

TEST_F(BatchGolden, ViewportCropsEveryFrame)
{
    write_frames("%s%d.rgb", 2);
    write_doc(at("s.mp"), {{"sq", 1, square}},
              make_prefs("src.", "bg.rgb", "o.", {{"generate_type", 2}}, 2));
    Result r = run("s.mp -batch -V 3 1 9 8 -a 1 -z 2");
    ASSERT_EQ(r.status, 0) << r.err;
    for (const char *name : {"o.1.rgb", "o.2.rgb"}) {
        SCOPED_TRACE(name);
        RAS *o = read(name);
        ASSERT_TRUE(o);
        EXPECT_EQ(o->window.left, 3);
        EXPECT_EQ(o->window.bottom, 1);
        EXPECT_EQ(o->width, 7);
        EXPECT_EQ(o->height, 8);
        EXPECT_EQ(sample(o, 0, 5, 5), test_pixel(5, 5, 0, false));
        EXPECT_EQ(sample(o, 3, 5, 5), 255);
        EXPECT_EQ(sample(o, 3, 9, 8), 0);
        RAS_destroy(o);
    }
}

// The output is named by the pattern the source was found under, with the extension of the
// format written (SGI here): an image extension of another format becomes ".rgb".
TEST_F(BatchGolden, OutputNamesFollowTheSourcePattern)
{
    static const struct {
        const char *id;
        std::vector<const char *> files; // source files present
        const char *prefix;              // source prefix
        const char *expected;            // output written for frame 7
    } cases[] = {
        {"padded", {"s.0007.rgb"}, "s.", "o.0007.rgb"},
        {"unpadded-wins", {"s.7.rgb", "s.0007.rgb"}, "s.", "o.7.rgb"},
        {"bare-number", {"s.7"}, "s.", "o.7"},
        {"cin-becomes-rgb", {"s.7.cin"}, "s.", "o.7.rgb"},
        {"rgb16-of-8-bit", {"s.7.rgb16"}, "s.", "o.7.rgb16"},
        {"sgi", {"s.0007.sgi"}, "s.", "o.0007.sgi"},
        {"tif-becomes-rgb", {"s.7.tif"}, "s.", "o.7.rgb"},
        {"jpg-becomes-rgb", {"s.0007.jpg"}, "s.", "o.0007.rgb"},
        {"prefix-alone", {"plate.rgb"}, "plate.rgb", "o."},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.id);
        std::string sub = at(c.id);
        ASSERT_EQ(system(("mkdir '" + sub + "'").c_str()), 0);
        for (const char *f : c.files)
            write_sgi(sub + "/" + f, 0, 0, X1, Y1, false, false,
                      [](int x, int y, int ch) { return test_pixel(x, y, ch, false); });
        write_doc(sub + "/s.mp", {{"sq", 7, square}},
                  make_prefs(c.prefix, "bg.rgb", "o.", {{"generate_type", 2}}, 7));
        // Result inside the case's directory so the names are relative to it.
        std::string saved = dir;
        dir = sub;
        Result r = run("s.mp -batch -V 0 0 11 9 -a 7 -z 7");
        dir = saved;
        ASSERT_EQ(r.status, 0) << r.err;
        RAS *o = RAS_read((sub + "/" + c.expected).c_str());
        ASSERT_TRUE(o) << c.expected;
        EXPECT_EQ(sample(o, 3, 4, 4), 255);
        RAS_destroy(o);
    }
}

// Motion blur: one sample is the same as none; three samples over one frame of exposure average
// the square at -2, 0 and +2 pixels of its motion.
TEST_F(BatchGolden, MotionBlurSamples)
{
    write_frames("%s%d.rgb", 3);
    std::vector<KeySpec> keys = {{"sq", 1, box_path(0, 2, 6, 7)}, {"sq", 3, box_path(8, 2, 14, 7)}};
    auto render = [&](std::vector<std::pair<const char *, float>> prefs) {
        prefs.push_back({"generate_type", 0});
        prefs.push_back({"generate_min", 2});
        prefs.push_back({"generate_max", 2});
        write_doc(at("s.mp"), keys, make_prefs("src.", "bg.rgb", "o.", prefs));
        Result r = run("s.mp -batch -V 0 0 11 9");
        EXPECT_EQ(r.status, 0) << r.err;
        return read_file(at("o.2.rgb"));
    };
    std::string none = render({{"Motion blur", 0}});
    std::string one = render({{"Motion blur", 1}, {"Number of samples", 1}});
    ASSERT_FALSE(none.empty());
    EXPECT_EQ(one, none);

    render({{"Motion blur", 1}, {"Number of samples", 3}, {"Exposure time", 1}});
    RAS *m = read("o.2.rgb");
    ASSERT_TRUE(m);
    // At frame 2 the square spans 4..10; at 1.5 and 2.5 it spans 2..8 and 6..12.
    static const struct {
        int x, value;
    } cols[] = {{1, 0},   {2, 85},  {3, 85},  {4, 170}, {5, 170}, {6, 255},
                {7, 255}, {8, 170}, {9, 170}, {10, 85}, {11, 85}};
    for (const auto &c : cols)
        EXPECT_EQ(sample(m, 3, c.x, 4), c.value) << "x " << c.x;
    RAS_destroy(m);
}

TEST_F(BatchGolden, InvalidIntervalAndInteriorPaths)
{
    static const struct {
        const char *id;
        std::vector<KeySpec> keys;
        int frame;
        int at_4_4, at_6_5; // matte at two pixels
    } cases[] = {
        // Keys at 1 and 5 with the interval between them invalid.
        {"invalid-between", {{"a", 1, square, 1, 0, 0, 3}, {"a", 5, square, 1, 0, 0, 2}}, 3, 0, 0},
        {"valid-at-key", {{"a", 1, square, 1, 0, 0, 3}, {"a", 5, square, 1, 0, 0, 2}}, 5, 255, 255},
        {"hole", {{"a", 1, square}, {"b", 1, box_path(3, 3, 5, 5), 1, 1}}, 1, 0, 255},
        {"interior-alone", {{"b", 1, box_path(3, 3, 5, 5), 1, 1}}, 1, 0, 0},
        {"overlap-saturates", {{"a", 1, square}, {"b", 1, box_path(3, 3, 7, 6)}}, 1, 255, 255},
        {"open-path-closed", {{"a", 1, {2, 2, 8, 2, 8, 7, 2, 7}, 0}}, 1, 255, 255},
    };
    write_frames("%s%d.rgb", 5);
    for (const auto &c : cases) {
        SCOPED_TRACE(c.id);
        write_doc(at("s.mp"), c.keys,
                  make_prefs("src.", "bg.rgb", "o.", {{"generate_type", 0}}, 5));
        std::string f = std::to_string(c.frame);
        Result r = run("s.mp -batch -V 0 0 11 9 -a " + f + " -z " + f);
        ASSERT_EQ(r.status, 0) << r.err;
        RAS *m = read("o." + f + ".rgb");
        ASSERT_TRUE(m);
        EXPECT_EQ(sample(m, 3, 4, 4), c.at_4_4);
        EXPECT_EQ(sample(m, 3, 6, 5), c.at_6_5);
        EXPECT_EQ(sample(m, 3, 0, 0), 0);
        RAS_destroy(m);
    }
}

// "-tiff" and "-cineon" choose the writer, and the extension names it: ".tif" for TIFF, ".cin"
// for Cineon, also for alpha only ("%s%d.cin" under "-cineon", "%s%d.tif" under "-tiff").
TEST_F(BatchGolden, TiffAndCineonWriters)
{
    static const struct {
        const char *id;
        const char *flag;
        const char *pattern; // of the source
        int type;
        const char *expected;
        const char *magic; // first bytes of the file
        int magic_len;
        int matte_chan; // where the matte is read back: alpha, or grey colour for one channel
    } cases[] = {
        {"tiff-names-tif", "-tiff", "%s%04d.rgb", 2, "o.0001.tif", "II*\0MM\0*", 4, 3},
        {"tiff-alpha-only", "-tiff", "%s%04d.rgb", 0, "o.1.tif", "II*\0MM\0*", 4, 3},
        {"cineon-keeps-cin", "-cineon", "%s%d.cin", 2, "o.1.cin", "\x80\x2a\x5f\xd7", 4, 3},
        {"cineon-alpha-only", "-cineon", "%s%04d.rgb", 0, "o.1.cin", "\x80\x2a\x5f\xd7", 4, 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.id);
        std::system(("rm -f '" + dir + "'/src.* '" + dir + "'/o.*").c_str());
        write_frames(c.pattern, 1);
        write_doc(at("s.mp"), {{"sq", 1, square}},
                  make_prefs("src.", "bg.rgb", "o.", {{"generate_type", (float)c.type}}, 1));
        Result r = run(std::string("s.mp -batch -V 0 0 11 9 ") + c.flag);
        ASSERT_EQ(r.status, 0) << r.err;
        std::string bytes = read_file(at(c.expected));
        ASSERT_GE(bytes.size(), 4u) << c.expected << " " << r.err;
        std::string head = bytes.substr(0, 4);
        std::string magic(c.magic, (size_t)c.magic_len);
        bool tiff = std::string(c.flag) == "-tiff";
        if (tiff)
            EXPECT_TRUE(head == std::string("II*\0", 4) || head == std::string("MM\0*", 4));
        else
            EXPECT_EQ(head, magic);
        RAS *o = RAS_read(at(c.expected).c_str());
        ASSERT_TRUE(o);
        EXPECT_EQ(sample(o, c.matte_chan, 4, 4) >> (o->bpp == 2 ? 8 : 0), 255);
        EXPECT_EQ(sample(o, c.matte_chan, 0, 0), 0);
        RAS_destroy(o);
    }
}

const std::string usage_text =
    "usage:  roto roto.mp [-source prefix] [-o output_prefix ] [-a minframe -z maxframe -s "
    "step]\n"
    "            [-V # # # #] [-cineon] [-tiff]\n"
    "which:  edits roto paths and calculates roto images\n"
    "where:\t prefix         is the root name of the raster images\n"
    "        roto.mp        is the multipath file that stores track information\n"
    "        output_prefix  specifies the output prefix, for batch computation\n"
    "        -tiff          output tiff files, rather than SGI files\n"
    "        -cineon        output cineon files, rather than SGI files\n";

// A command line that cannot be run shows the usage text (where it is the command line that is
// wrong) and fails.
TEST_F(BatchGolden, UsageExits)
{
    static const struct {
        const char *id;
        const char *args;
        std::string err; // all of standard error
    } cases[] = {
        {"bad-flag", "s.mp -batch -bogus", "unrecognized arg: -bogus\n" + usage_text},
        {"step-0", "s.mp -batch -V 0 0 11 9 -s 0", usage_text},
        {"no-document", "-batch -source src. -V 0 0 11 9",
         "ERROR: no multipath file given for batch mode\n" + usage_text},
        // A new document has no source prefix either, but batch mode needs the document first.
        {"new-document", "new.mp -batch -V 0 0 11 9",
         "ERROR: multipath file new.mp does not exist\n"},
    };
    write_doc(at("s.mp"), {{"sq", 1, square}}, make_prefs("src.", "bg.rgb", "o.", {}, 1));
    for (const auto &c : cases) {
        SCOPED_TRACE(c.id);
        Result r = run(c.args);
        EXPECT_EQ(r.status, 255);
        EXPECT_EQ(r.err, c.err);
    }
}

// --help and -h print the usage text on standard output, --version the version line: status 0,
// with nothing else done (no display needed, no document read).
TEST_F(BatchGolden, HelpAndVersion)
{
    static const struct {
        const char *id;
        const char *args;
        const char *starts;
    } cases[] = {
        {"help", "--help", "usage:  roto roto.mp [-source prefix]"},
        {"h", "-h", "usage:  roto roto.mp [-source prefix]"},
        {"help-after-document", "nothere.mp -batch --help", "usage:  roto roto.mp"},
        {"version", "--version", "Roto version Dec 17 1997\n"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.id);
        Result r = run(c.args);
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(r.err, "");
        EXPECT_EQ(r.out.rfind(c.starts, 0), 0u) << r.out;
    }
    // "-h" given as a name is a name.
    Result named = run("-batch -o -h");
    EXPECT_EQ(named.status, 255);
}

// The failures of a batch run: the message, and exit status 255.
TEST_F(BatchGolden, ErrorExits)
{
    static const struct {
        const char *id;
        const char *args;
        bool good_doc;    // write a valid s.mp (else a damaged one)
        bool with_frames; // write src.1.rgb
        const char *out;  // expected at the end of standard output ("" for anything)
        const char *err;  // expected within standard error ("": nothing written there)
    } cases[] = {
        {"no-viewport", "s.mp -batch", true, true, "initted mp\n",
         "For alpha only batch rendering, need to specify viewport with -V x0 y0 x1 y1 "
         "argument\n"},
        {"missing-first-frame", "s.mp -batch -V 0 0 11 9 -source nothing.", true, false,
         "Rendering frame 1\ncannot open nothing.1\n", "ERROR: 1 frames had no readable source\n"},
        {"unreadable-document", "s.mp -batch -V 0 0 11 9", false, true,
         "Roto version Dec 17 1997, Hit right mouse button to get help\n", "mp ERROR: s.mp"},
        // The editor without a display would wait for events that cannot come.
        {"editor-without-display", "s.mp -V 0 0 11 9", true, true, "",
         "roto: the editor needs a display: set DISPLAY"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.id);
        std::system(("rm -f '" + dir + "'/src.* '" + dir + "'/o.* '" + dir + "'/s.mp").c_str());
        if (c.with_frames)
            write_frames("%s%d.rgb", 1);
        if (c.good_doc)
            write_doc(at("s.mp"), {{"sq", 1, square}}, make_prefs("src.", "bg.rgb", "o.", {}, 1));
        else
            write_text(at("s.mp"), std::string("\xba\xff\x00\x00\x00\x07garbage", 12));
        Result r = run(c.args);
        EXPECT_EQ(r.status, 255) << r.out << r.err;
        std::string out = c.out;
        EXPECT_GE(r.out.size(), out.size());
        if (r.out.size() >= out.size()) {
            EXPECT_EQ(r.out.substr(r.out.size() - out.size()), out);
        }
        if (*c.err)
            EXPECT_NE(r.err.find(c.err), std::string::npos) << r.err;
        else
            EXPECT_EQ(r.err, "");
        EXPECT_FALSE(exists(at("o.1.rgb")));
    }
}

// A frame file that exists but does not decode: with no frame before it the run ends like a
// missing first frame; later, the run goes on without that frame and fails at the end.
TEST_F(BatchGolden, UndecodableFrames)
{
    write_doc(at("s.mp"), {{"sq", 1, square}}, make_prefs("src.", "bg.rgb", "o.", {}, 2));
    write_text(at("src.1.rgb"), "not an image");
    Result first = run("s.mp -batch -V 0 0 11 9 -a 1 -z 2");
    EXPECT_EQ(first.status, 255);
    EXPECT_NE(first.err.find("ERROR: cannot read src.1.rgb\n"), std::string::npos) << first.err;
    EXPECT_FALSE(exists(at("o.1.rgb")));

    // Later the run goes on, but frame 2 is not written from frame 1's plate, and the run fails.
    write_frames("%s%d.rgb", 1);
    write_text(at("src.2.rgb"), "not an image");
    Result later = run("s.mp -batch -V 0 0 11 9 -a 1 -z 2");
    EXPECT_EQ(later.status, 255) << later.err;
    EXPECT_NE(later.err.find("ERROR: cannot read src.2.rgb\n"), std::string::npos);
    EXPECT_NE(later.err.find("ERROR: 1 frames had no readable source\n"), std::string::npos);
    EXPECT_TRUE(exists(at("o.1.rgb")));
    EXPECT_FALSE(exists(at("o.2.rgb")));
}

// The frame matte rendered on several threads gives the same bytes as on one: blurred paths of
// each blur kind, a hold-out, motion blur (the instants in parallel) and none (the paths in
// parallel), over 8-bit and 16-bit sources.
TEST_F(BatchGolden, ThreadsGiveTheSameBytes)
{
    const std::vector<KeySpec> keys = {
        {"a", 1, {4, 4, 40, 6, 44, 30, 20, 40, 6, 28}, 1, 0, 0.7f, 1, 0},
        {"a", 3, {10, 6, 50, 10, 54, 36, 24, 44, 12, 30}, 1, 0, 0.7f, 1, 0},
        {"b", 1, {30, 8, 60, 8, 60, 44, 30, 44}, 1, 0, 0.85f, 1, 1},
        {"b", 3, {20, 4, 50, 4, 50, 40, 20, 40}, 1, 0, 0.85f, 1, 1},
        {"c", 1, {2, 20, 20, 20, 20, 46, 2, 46}, 1, 0, 0.6f, 1, 2},
        {"h", 1, {14, 14, 34, 16, 30, 32, 16, 30}, 1, 1, 0.5f, 1, 1},
        {"h", 3, {24, 16, 44, 18, 40, 34, 26, 32}, 1, 1, 0.5f, 1, 1},
    };
    static const struct {
        const char *id;
        bool deep;
        float motion_blur;
    } cases[] = {{"8-bit", false, 0},
                 {"8-bit-motion-blur", false, 1},
                 {"16-bit", true, 0},
                 {"16-bit-motion-blur", true, 1}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.id);
        std::system(("rm -f '" + dir + "'/src.* '" + dir + "'/o.*").c_str());
        for (int f = 1; f <= 3; f++)
            write_sgi(at("src." + std::to_string(f) + ".rgb"), 0, 0, 63, 47, c.deep, false,
                      [&](int x, int y, int ch) { return test_pixel(x, y, ch, c.deep); });
        write_doc(at("s.mp"), keys,
                  make_prefs("src.", "bg.rgb", "o.",
                             {{"Motion blur", c.motion_blur},
                              {"Number of samples", 5},
                              {"Exposure time", 0.8f}}));
        const char *ext = c.deep ? ".rgb16" : ".rgb";
        std::vector<std::string> one;
        for (const char *threads : {"1", "2", "3"}) {
            SCOPED_TRACE(threads);
            Result r = run(std::string("s.mp -batch -V 0 0 63 47 -a 1 -z 3 -threads ") + threads);
            ASSERT_EQ(r.status, 0) << r.err;
            for (int f = 1; f <= 3; f++) {
                std::string bytes = read_file(at("o." + std::to_string(f) + ext));
                ASSERT_FALSE(bytes.empty()) << f;
                if (one.size() < 3)
                    one.push_back(bytes);
                else
                    EXPECT_TRUE(bytes == one[(size_t)f - 1]) << "frame " << f;
            }
        }
        // The scene is not trivial: the matte has soft edges and a hole.
        RAS *o = RAS_read(at(std::string("o.2") + ext).c_str());
        ASSERT_TRUE(o);
        std::set<int> levels;
        for (int y = 0; y <= 47; y++)
            for (int x = 0; x <= 63; x++)
                levels.insert(sample(o, 3, x, y));
        EXPECT_GT(levels.size(), 20u);
        RAS_destroy(o);
    }
}

TEST_F(BatchGolden, ThreadsFlagNeedsAPositiveCount)
{
    write_doc(at("s.mp"), {{"sq", 1, square}}, make_prefs("src.", "bg.rgb", "o.", {}, 1));
    Result r = run("s.mp -batch -V 0 0 11 9 -threads 0");
    EXPECT_EQ(r.status, 255);
    EXPECT_NE(r.err.find("ERROR: -threads needs a count of at least 1\n"), std::string::npos)
        << r.err;
}

// A frame whose file cannot be written does not stop the run, but the run then fails with the
// count, so that a farm does not take the range for done. Frame 2's output name is taken by a
// directory; frames 1 and 3 are written.
TEST_F(BatchGolden, UnwrittenFramesFailTheRun)
{
    write_doc(at("s.mp"), {{"sq", 1, square}}, make_prefs("src.", "bg.rgb", "o.", {}, 3));
    write_frames("%s%d.rgb", 3);
    ASSERT_EQ(system(("mkdir '" + at("o.2.rgb") + "'").c_str()), 0);
    Result r = run("s.mp -batch -V 0 0 11 9 -a 1 -z 3");
    EXPECT_EQ(r.status, 255) << r.err;
    EXPECT_NE(r.out.find("Rendering frame 3\n"), std::string::npos) << r.out;
    EXPECT_NE(r.err.find("ERROR: 1 frames could not be written\n"), std::string::npos) << r.err;
    for (const char *name : {"o.1.rgb", "o.3.rgb"}) {
        SCOPED_TRACE(name);
        RAS *o = read(name);
        ASSERT_TRUE(o);
        EXPECT_EQ(sample(o, 3, 4, 4), 255);
        RAS_destroy(o);
    }

    std::system(("rmdir '" + at("o.2.rgb") + "'").c_str());
    Result ok = run("s.mp -batch -V 0 0 11 9 -a 1 -z 3");
    EXPECT_EQ(ok.status, 0) << ok.err;
    EXPECT_EQ(ok.err.find("could not be written"), std::string::npos) << ok.err;
}

// A batch run that cannot render what it was asked for says so and fails, before rendering
// anything where the whole run is wrong; nothing is written then.
TEST_F(BatchGolden, RunsThatCannotBeDoneFailBeforeRendering)
{
    static const struct {
        const char *id;
        const char *args;
        const char *err; // the whole of standard error
    } cases[] = {
        {"no-document", "typo.mp -batch -V 0 0 11 9",
         "ERROR: multipath file typo.mp does not exist\n"},
        {"empty-range", "s.mp -batch -V 0 0 11 9 -a 3 -z 1",
         "ERROR: the frame range 3 to 1 is empty\n"},
        {"viewport-no-area", "s.mp -batch -V 0 0 -1 -1",
         "ERROR: the viewport 0 0 -1 -1 has no area\n"},
        {"output-folder-blocked", "s.mp -batch -V 0 0 11 9 -o file/x.",
         "ERROR: cannot make the output folder file: a file of that name is in the way\n"},
    };
    write_frames("%s%d.rgb", 3);
    write_text(at("file"), "in the way");
    write_doc(at("s.mp"), {{"sq", 1, square}}, make_prefs("src.", "bg.rgb", "o.", {}, 3));
    for (const auto &c : cases) {
        SCOPED_TRACE(c.id);
        Result r = run(c.args);
        EXPECT_EQ(r.status, 255);
        EXPECT_EQ(r.err, c.err);
        EXPECT_EQ(r.out.find("Rendering"), std::string::npos) << r.out;
        EXPECT_FALSE(exists(at("o.1.rgb")));
    }
    // A viewport larger than any frame: the reason is the last line.
    Result big = run("s.mp -batch -V 0 0 99999 99999");
    EXPECT_EQ(big.status, 255);
    const std::string last = "ERROR: the viewport 0 0 99999 99999 is larger than a frame can be\n";
    ASSERT_GE(big.err.size(), last.size());
    EXPECT_EQ(big.err.substr(big.err.size() - last.size()), last);
}

// Frames whose plate is missing or unreadable are counted and fail a composite run: no
// composite is made from another frame's plate; a range past the last plate is the same case.
// A matte alone never looks for plates: the same range writes every matte and succeeds.
TEST_F(BatchGolden, MissingSources)
{
    write_frames("%s%d.rgb", 3);
    std::system(("rm '" + at("src.2.rgb") + "'").c_str());
    for (int type : {2, 0}) {
        SCOPED_TRACE(type);
        std::system(("rm -f '" + dir + "'/o.*").c_str());
        write_doc(at("s.mp"), {{"sq", 1, square}},
                  make_prefs("src.", "bg.rgb", "o.", {{"generate_type", (float)type}}, 5));
        Result r = run("s.mp -batch -V 0 0 11 9 -a 1 -z 5");
        if (type != 0) {
            EXPECT_EQ(r.status, 255);
            EXPECT_NE(r.out.find("cannot open src.2\n"), std::string::npos) << r.out;
            const std::string count = "ERROR: 3 frames had no readable source\n";
            ASSERT_GE(r.err.size(), count.size());
            EXPECT_EQ(r.err.substr(r.err.size() - count.size()), count);
        } else {
            EXPECT_EQ(r.status, 0) << r.err;
            EXPECT_EQ(r.err, "");
            EXPECT_EQ(r.out.find("cannot open"), std::string::npos) << r.out;
        }
        for (int f = 1; f <= 5; f++) {
            SCOPED_TRACE(f);
            EXPECT_EQ(exists(at("o." + std::to_string(f) + ".rgb")), type == 0 || f == 1 || f == 3);
        }
    }
}

// A matte alone from a document in a folder without a single plate: every matte is written,
// byte for byte what the same run writes beside its plates, and the run succeeds.
TEST_F(BatchGolden, AlphaOnlyNeedsNoPlates)
{
    write_doc(at("s.mp"), {{"sq", 1, square}},
              make_prefs("src.", "bg.rgb", "o.", {{"generate_type", 0}}, 3));
    Result bare = run("s.mp -batch -V 0 0 11 9 -a 1 -z 3");
    ASSERT_EQ(bare.status, 0) << bare.err;
    EXPECT_EQ(bare.err, "");
    std::vector<std::string> mattes;
    for (int f = 1; f <= 3; f++)
        mattes.push_back(read_file(at("o." + std::to_string(f) + ".rgb")));
    write_frames("%s%d.rgb", 3);
    Result beside = run("s.mp -batch -V 0 0 11 9 -a 1 -z 3");
    ASSERT_EQ(beside.status, 0) << beside.err;
    EXPECT_EQ(beside.out, bare.out);
    for (int f = 1; f <= 3; f++) {
        SCOPED_TRACE(f);
        EXPECT_FALSE(mattes[(size_t)f - 1].empty());
        EXPECT_EQ(read_file(at("o." + std::to_string(f) + ".rgb")), mattes[(size_t)f - 1]);
    }
}

// A document whose link words are all 0 (as writers may store them) with a path of an empty
// name after the first one: content, not padding. It renders as the same document without that
// path does, and pathlist lists it.
TEST_F(BatchGolden, EmptyNamedPathWithZeroLinksOpens)
{
    write_frames("%s%d.rgb", 2);
    write_doc(at("plain.mp"), {{"sq", 1, square}}, make_prefs("src.", "bg.rgb", "p.", {}, 2));
    MP_head *mp = MP_new();
    MP_path_add(mp, make_key({"sq", 1, square}));
    const char *cn[] = {"k"};
    const char *tn[] = {"x", "y"};
    MP_path *nameless = MP_path_new("", 1, cn, 2, tn);
    MP_append_points(nameless, 2);
    MP_path_add(mp, nameless);
    MP_path_add(mp, make_prefs("src.", "bg.rgb", "o.", {}, 2));
    ASSERT_EQ(MP_write(mp, at("s.mp").c_str()), 0);
    // Every link word to 0: the records are walked by their counts and lengths.
    std::string bytes = read_file(at("s.mp"));
    size_t rec = 8;
    for (const MP_path *p = mp->first; p; p = p->next) {
        ASSERT_LE(rec + 12, bytes.size());
        bytes.replace(rec + 8, 4, std::string(4, '\0'));
        size_t len = 44 + 4 + std::strlen(MP_path_name(p)) + 4 * (size_t)p->n_constants +
                     (size_t)p->n_points * (8 + 4 * (size_t)p->n_tracks);
        for (int k = 0; k < p->n_constants; k++)
            len += 4 + std::strlen(p->constant_names[k]);
        for (int k = 0; k < p->n_tracks; k++)
            len += 4 + std::strlen(p->track_names[k]);
        rec += len;
    }
    ASSERT_EQ(rec, bytes.size());
    write_text(at("s.mp"), bytes);
    MP_destroy(mp);
    Result plain = run("plain.mp -batch -V 0 0 11 9 -a 1 -z 2");
    ASSERT_EQ(plain.status, 0) << plain.err;
    Result r = run("s.mp -batch -V 0 0 11 9 -a 1 -z 2");
    ASSERT_EQ(r.status, 0) << r.err;
    for (int f = 1; f <= 2; f++) {
        SCOPED_TRACE(f);
        const std::string o = read_file(at("o." + std::to_string(f) + ".rgb"));
        EXPECT_FALSE(o.empty());
        EXPECT_EQ(o, read_file(at("p." + std::to_string(f) + ".rgb")));
    }
    Result listed = run_shell(PATHLIST_EXE " s.mp");
    EXPECT_EQ(listed.status, 0) << listed.err;
    EXPECT_NE(listed.out.find("\npath  (Open)\n"), std::string::npos) << listed.out;
}

// Plates that exist but are damaged are frames without a readable source, whatever their name
// says: an SGI file cut short, one whose rows are zeros (never written whole), a TIFF whose
// strips no codec decodes. In the middle of a range the composite is not written and the run
// fails; as the first frame the run stops, as for a missing first frame.
TEST_F(BatchGolden, DamagedPlatesAreNeverASuccess)
{
    write_frames("%s%d.rgb", 1);
    const std::string good = read_file(at("src.1.rgb"));
    ASSERT_GT(good.size(), 512u + 8u * 30u);
    std::string cut = good.substr(0, good.size() - 20);
    std::string zeroed = good;
    std::fill(zeroed.begin() + 512 + 8 * 30, zeroed.end(), '\0'); // 10 rows of 3 channels
    // A TIFF of the frame whose compression tag names no codec.
    RAS *r = read("src.1.rgb");
    ASSERT_TRUE(r);
    ASSERT_EQ(RAS_write_tiff(r, at("t.tif").c_str()), 0);
    RAS_destroy(r);
    std::string tiff = read_file(at("t.tif"));
    ASSERT_EQ(tiff[0], 'I'); // little-endian: the directory's entries patched in place
    auto le = [&tiff](size_t at, int n) {
        uint32_t v = 0;
        for (int k = n - 1; k >= 0; k--)
            v = v << 8 | (uint8_t)tiff[at + (size_t)k];
        return v;
    };
    const size_t ifd = le(4, 4);
    for (uint32_t e = 0; e < le(ifd, 2); e++)
        if (le(ifd + 2 + 12 * (size_t)e, 2) == 259)
            tiff[ifd + 2 + 12 * e + 8] = tiff[ifd + 2 + 12 * e + 9] = 0;
    static const struct {
        const char *id;
        const std::string *bytes;
        const char *name; // the plate's name: its extension need not say what it holds
    } cases[] = {{"sgi-cut", &cut, "src.%d.rgb"},
                 {"sgi-zeroed", &zeroed, "src.%d.rgb"},
                 {"sgi-zeroed-named-tif", &zeroed, "src.%d.tif"},
                 {"tiff-no-codec", &tiff, "src.%d.tif"},
                 {"tiff-no-codec-named-rgb", &tiff, "src.%d.rgb"}};
    write_doc(at("s.mp"), {{"sq", 1, square}}, make_prefs("src.", "bg.rgb", "o.", {}, 3));
    for (const auto &c : cases) {
        SCOPED_TRACE(c.id);
        std::system(("rm -f '" + dir + "'/src.* '" + dir + "'/o.*").c_str());
        char name[64];
        for (int f = 1; f <= 3; f++) {
            std::snprintf(name, sizeof name, c.name, f);
            write_text(at(name), good);
        }
        // The middle frame damaged: frames 1 and 3 written, frame 2 counted.
        std::snprintf(name, sizeof name, c.name, 2);
        write_text(at(name), *c.bytes);
        Result mid = run("s.mp -batch -V 0 0 11 9 -a 1 -z 3");
        EXPECT_EQ(mid.status, 255) << mid.err;
        EXPECT_NE(mid.err.find("ERROR: 1 frames had no readable source\n"), std::string::npos)
            << mid.err;
        // SGI output: a plate's ".tif" becomes ".rgb".
        auto out_name = [](int f) { return "o." + std::to_string(f) + ".rgb"; };
        EXPECT_TRUE(exists(at(out_name(1)))) << read_file_list(dir) << mid.out;
        EXPECT_FALSE(exists(at(out_name(2))));
        EXPECT_TRUE(exists(at(out_name(3))));
        // The first frame damaged: the run stops there.
        std::system(("rm -f '" + dir + "'/o.*").c_str());
        std::snprintf(name, sizeof name, c.name, 1);
        write_text(at(name), *c.bytes);
        Result first = run("s.mp -batch -V 0 0 11 9 -a 1 -z 3");
        EXPECT_EQ(first.status, 255) << first.err;
        EXPECT_EQ(first.out.find("Rendering frame 2"), std::string::npos) << first.out;
        EXPECT_FALSE(exists(at(out_name(1))));
    }
}

// An output that would be the very file a frame is read from is refused before it is written:
// the plates survive a mistaken "-o".
TEST_F(BatchGolden, OutputOverItsSourceIsRefused)
{
    write_frames("%s%d.rgb", 2);
    const std::string plate = read_file(at("src.1.rgb"));
    for (int type : {2, 0}) {
        SCOPED_TRACE(type);
        write_doc(at("s.mp"), {{"sq", 1, square}},
                  make_prefs("src.", "bg.rgb", "o.", {{"generate_type", (float)type}}, 2));
        Result r = run("s.mp -batch -V 0 0 11 9 -o src.");
        EXPECT_EQ(r.status, 255);
        EXPECT_NE(r.err.find("ERROR: the output src.1.rgb would overwrite its source frame\n"),
                  std::string::npos)
            << r.err;
        EXPECT_EQ(read_file(at("src.1.rgb")), plate);
    }
}

// An output prefix naming folders that do not exist: they are made, parents first.
TEST_F(BatchGolden, OutputFoldersAreMade)
{
    write_frames("%s%d.rgb", 1);
    write_doc(at("s.mp"), {{"sq", 1, square}}, make_prefs("src.", "bg.rgb", "o.", {}, 1));
    Result r = run("s.mp -batch -V 0 0 11 9 -o out/new/shots/x.");
    ASSERT_EQ(r.status, 0) << r.err;
    RAS *o = read("out/new/shots/x.1.rgb");
    ASSERT_TRUE(o);
    EXPECT_EQ(sample(o, 3, 4, 4), 255);
    RAS_destroy(o);
}

// Whether oiiotool is here: skipped outside CI without it, a failure in CI.
bool have_oiiotool(void)
{
    if (std::system("command -v oiiotool > /dev/null 2>&1") == 0)
        return true;
    if (std::getenv("CI"))
        ADD_FAILURE() << "oiiotool is missing (tools/setup.sh installs openimageio-tools)";
    return false;
}

std::string command_output(const std::string &cmd)
{
    std::string out;
    if (FILE *p = popen(cmd.c_str(), "r")) {
        char buf[512];
        size_t n;
        while ((n = std::fread(buf, 1, sizeof buf, p)) > 0)
            out.append(buf, n);
        pclose(p);
    }
    return out;
}

// Plates written by oiiotool as EXR (float), DPX and PNG render to the same composites as the
// same plates in SGI; the newer switches write files the library's own tools read, with the
// channels of alpha only ("A") and of a composite ("R", "G", "B", "A").
TEST_F(BatchGolden, NewerFormatsInAndOut)
{
    if (!have_oiiotool())
        GTEST_SKIP() << "oiiotool is missing";
    static const struct {
        const char *id;
        const char *plate;   // the plate of frame 1, converted from the SGI one
        const char *convert; // oiiotool's options
        bool deep;
    } plates[] = {
        {"exr-float", "src.0001.exr", "-d float", true},
        {"png-8", "src.0001.png", "-d uint8", false},
        {"png-16", "src.0001.png", "-d uint16", true},
    };
    write_doc(at("s.mp"), {{"sq", 1, square}}, make_prefs("src.", "bg.rgb", "o.", {}, 1));
    for (const auto &c : plates) {
        SCOPED_TRACE(c.id);
        std::system(("rm -f '" + dir + "'/src.* '" + dir + "'/o.*").c_str());
        write_frames("%s%d.rgb", 1, c.deep);
        ASSERT_EQ(run("s.mp -batch -V 0 0 11 9").status, 0);
        const char *ext = c.deep ? ".rgb16" : ".rgb";
        const std::string from_sgi = read_file(at(std::string("o.1") + ext));
        ASSERT_FALSE(from_sgi.empty());
        ASSERT_EQ(std::system(("cd '" + dir + "' && oiiotool src.1.rgb " + c.convert + " -o " +
                               c.plate + " > /dev/null 2>&1 && rm src.1.rgb")
                                  .c_str()),
                  0);
        std::system(("rm -f '" + dir + "'/o.*").c_str());
        Result r = run("s.mp -batch -V 0 0 11 9");
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_TRUE(read_file(at(std::string("o.0001") + ext)) == from_sgi)
            << "the same composite, named by the plate's pattern with the writer's extension";
    }

    static const struct {
        const char *id;
        const char *flag;
        int type;
        const char *file;
        const char *channels; // as iinfo -v lists them
    } outputs[] = {
        {"exr-alpha", "-exr", 0, "o.1.exr", "A"},
        {"exr-composite", "-exr", 2, "o.1.exr", "R, G, B, A"},
        {"png-composite", "-png", 2, "o.1.png", "R, G, B, A"},
        {"dpx-alpha", "-dpx", 0, "o.1.dpx", "A"},
    };
    std::system(("rm -f '" + dir + "'/src.* '" + dir + "'/o.*").c_str());
    write_frames("%s%d.rgb", 1);
    for (const auto &c : outputs) {
        SCOPED_TRACE(c.id);
        write_doc(at("s.mp"), {{"sq", 1, square}},
                  make_prefs("src.", "bg.rgb", "o.", {{"generate_type", (float)c.type}}, 1));
        Result r = run(std::string("s.mp -batch -V 0 0 11 9 ") + c.flag);
        ASSERT_EQ(r.status, 0) << r.err;
        const std::string info = command_output("iinfo -v '" + at(c.file) + "' 2>&1");
        EXPECT_NE(info.find(std::string("channel list: ") + c.channels), std::string::npos) << info;
        RAS *o = read(c.file);
        ASSERT_TRUE(o);
        EXPECT_EQ(sample(o, 3, 4, 4) >> (o->bpp == 2 ? 8 : 0), 255);
        EXPECT_EQ(sample(o, 3, 0, 0), 0);
        RAS_destroy(o);
    }
}

// OpenImageIO (a module, with its libraries) is loaded by a run whose files need it, not by one
// in SGI; without the module such a run fails with one line saying what is missing.
TEST_F(BatchGolden, OpenImageIOIsLoadedOnlyForItsFormats)
{
    write_frames("%s%d.rgb", 1);
    write_doc(at("s.mp"), {{"sq", 1, square}},
              make_prefs("src.", "bg.rgb", "o.", {{"generate_type", 0}}, 1));
    const struct {
        const char *id;
        const char *env, *flag;
        int status;
        const char *file;
        bool loaded;
    } cases[] = {
        {"sgi", "", "", 0, "o.1.rgb", false},
        {"exr", "", "-exr", 0, "o.1.exr", true},
        {"exr-without-the-module", "ROTO_OIIO_MODULE=/nonexistent/roto_oiio.so ", "-exr", 255,
         nullptr, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.id);
        std::system(("rm -f '" + dir + "'/o.*").c_str());
        Result r = run_shell(std::string("LD_DEBUG=files ") + c.env + ROTO_EXE +
                             " s.mp -batch -V 0 0 11 9 " + c.flag);
        EXPECT_EQ(r.status, c.status) << r.err;
        EXPECT_EQ(r.err.find("roto_oiio.so [0];  dynamically loaded") != std::string::npos,
                  c.loaded);
        EXPECT_EQ(r.err.find("libOpenImageIO") != std::string::npos, c.loaded);
        if (c.file)
            EXPECT_TRUE(exists(at(c.file)));
        else
            EXPECT_NE(r.err.find("ras ERROR: OpenEXR, DPX and PNG files need roto_oiio.so, "
                                 "which is not at /nonexistent/roto_oiio.so\n"),
                      std::string::npos);
    }
}

// Inputs that are not regular files are refused at once, naming the file: a FIFO as the
// document or as a frame would otherwise block the run for ever.
TEST_F(BatchGolden, NonRegularFilesAreRefusedNotWaitedOn)
{
    write_frames("%s%d.rgb", 2);
    write_doc(at("s.mp"), {{"sq", 1, square}}, make_prefs("src.", "bg.rgb", "o.", {}, 2));
    ASSERT_EQ(mkfifo(at("fifo.mp").c_str(), 0600), 0);
    std::remove(at("src.2.rgb").c_str());
    ASSERT_EQ(mkfifo(at("src.2.rgb").c_str(), 0600), 0);
    static const struct {
        const char *id;
        const char *args;
        const char *err; // within standard error
    } cases[] = {
        {"fifo-document", "fifo.mp -batch -V 0 0 11 9", "fifo.mp"},
        {"fifo-frame", "s.mp -batch -V 0 0 11 9 -a 1 -z 2", "src.2.rgb is not a regular file"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.id);
        // A hang is a failure, not a stuck test run.
        Result r = run_shell(std::string("timeout 20 ") + ROTO_EXE + " " + c.args);
        EXPECT_EQ(r.status, 255) << r.err;
        EXPECT_NE(r.err.find(c.err), std::string::npos) << r.err;
    }
    EXPECT_TRUE(exists(at("o.1.rgb")));
    EXPECT_FALSE(exists(at("o.2.rgb"))) << "frame 2 had no readable source";
}

// A file-size limit makes writes fail like a full disk: the run reports the frames, fails, and
// leaves no partial frame under a final name (nor a temporary beside it).
TEST_F(BatchGolden, FileSizeLimitFailsTheWritesNotTheProgram)
{
    // Composites of 64 x 48: near 3 KB each in run-length SGI, over a limit of 1 KB (the
    // program's standard output and error are redirected outside the limited shell).
    for (int f = 1; f <= 2; f++)
        write_sgi(at("src." + std::to_string(f) + ".rgb"), 0, 0, 63, 47, false, false,
                  [](int x, int y, int c) { return test_pixel(x, y, c, false); });
    write_doc(at("s.mp"), {{"sq", 1, square}}, make_prefs("src.", "bg.rgb", "o.", {}, 2));
    Result r =
        run_shell(std::string("ulimit -f 1; ") + ROTO_EXE + " s.mp -batch -V 0 0 63 47 -a 1 -z 2");
    EXPECT_EQ(r.status, 255) << r.err;
    EXPECT_NE(r.err.find("ERROR: 2 frames could not be written\n"), std::string::npos) << r.err;
    EXPECT_FALSE(exists(at("o.1.rgb")));
    EXPECT_FALSE(exists(at("o.2.rgb")));
    const std::string left = read_file_list(dir);
    EXPECT_EQ(left.find(".o."), std::string::npos) << "a temporary left behind: " << left;
}

} // namespace
