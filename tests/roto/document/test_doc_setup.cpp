// Document setup and naming: record names, the current path, new path names, and loading or
// creating documents (older files, the preferences record, the frame range).
#include "doc_fixture.h"

#include <sys/stat.h>

using testing::internal::CaptureStderr;
using testing::internal::GetCapturedStderr;

// Each case checks the prefix, which ends at the first stop, and the frame, which is read after
// the last stop. For example "a.b.7" gives "a" and 7. A name without a number gives frame 0. Only
// "preferences" and a name with no stop print errors, and "lonely" prints both, prefix first.
TEST(DocNaming, PrefixAndFrameNumber)
{
    doc_reset();
    static const struct {
        const char *id, *name, *prefix;
        int frame;
        const char *messages;
    } cases[] = {
        {"key", "path_3.12", "path_3", 12, ""},
        {"negative-frame", "path_3.-3", "path_3", -3, ""},
        {"first-and-last-stop", "a.b.7", "a", 7, ""},
        {"no-number", "path_3.x", "path_3", 0, ""},
        {"preferences", "preferences", "preferences", 0,
         "ERROR: cannot find number for preferences\n"},
        {"no-stop", "lonely", "lonely", 0,
         "ERROR: cannot find prefix for lonely\nERROR: cannot find number for lonely\n"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.id);
        char out[DOC_NAME_SIZE];
        // Capture spans both calls, so the expected text also fixes the order: the prefix message
        // comes before the number message.
        CaptureStderr();
        mp_prefix(c.name, out);
        int f = mp_frame_number(c.name);
        EXPECT_EQ(GetCapturedStderr(), c.messages);
        EXPECT_STREQ(out, c.prefix);
        EXPECT_EQ(f, c.frame);
    }
}

TEST(DocNaming, PrefixIsCutToTheBuffer)
{
    std::string longname(2000, 'p');
    longname += ".4";
    char out[8];
    // Filling the buffer with 'z' makes a missing terminator show up as extra characters in the
    // comparison.
    std::memset(out, 'z', sizeof out);
    // With an 8-byte buffer, 7 characters of the 2000-character prefix fit, plus the terminator.
    mp_prefix(longname.c_str(), out, sizeof out);
    EXPECT_STREQ(out, "ppppppp");
}

// A trailing stop and number is cut off a record name, and a bare path name is kept whole.
// "odd.name" has no digit after its stop and stays whole, while "a.1.x" is cut at its last stop to
// "a.1".
TEST(DocNaming, SetCurPrefixTakesPathOrRecordNames)
{
    doc_reset();
    static const struct {
        const char *id, *name, *expected;
    } cases[] = {
        {"record-name", "path_4.17", "path_4"},
        {"path-name", "path_4", "path_4"},
        {"stop-without-digit", "odd.name", "odd.name"},
        {"digit-after-an-earlier-stop", "a.1.x", "a.1"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.id);
        set_cur_prefix(c.name);
        ASSERT_NE(cur_prefix, nullptr);
        EXPECT_STREQ(cur_prefix, c.expected);
        EXPECT_NE(cur_prefix, c.name); // an owned copy
    }
    set_cur_prefix("path_9");
    set_cur_prefix(cur_prefix); // its own name: copied before the old one is freed
    EXPECT_STREQ(cur_prefix, "path_9");
    set_cur_prefix(nullptr);
    EXPECT_EQ(cur_prefix, nullptr);
}

// The new name is "path_" plus one more than the highest number among names starting exactly with
// "path_". Numbers are compared as integers, so path_2 and path_10 give path_11. "apath_7" and
// "mypath_9" are ignored, and "path_x" counts as 0.
TEST(DocNaming, NewPathTakesTheNextNumber)
{
    static const struct {
        const char *id;
        std::vector<const char *> paths;
        const char *expected;
    } cases[] = {
        {"empty", {}, "path_1"},
        {"numeric-not-text-order", {"path_2", "path_10"}, "path_11"},
        {"other-prefixes-ignored", {"apath_7", "path_1", "mypath_9"}, "path_2"},
        {"unparsable-counts-0", {"path_x"}, "path_1"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.id);
        // "-a 7" makes frame 7 the first frame, which is where mp_new places the new key.
        doc_reset({"-a", "7"});
        head = MP_new();
        for (const char *p : c.paths)
            doc_key(p, 3, {{0, 0}});
        std::string made;
        int undo_frame = -1, undo_kind = -1;
        // The hook lambda captures nothing, so what it records reaches this case's locals through
        // static pointers that are set again for each case.
        static std::string *made_p;
        static int *frame_p, *kind_p;
        made_p = &made;
        frame_p = &undo_frame;
        kind_p = &undo_kind;
        doc_hooks.undo_save = [](const char *path, int value, int kind) {
            *made_p = path;
            *frame_p = value;
            *kind_p = kind;
        };
        mp_new();
        ASSERT_NE(cur_prefix, nullptr);
        EXPECT_STREQ(cur_prefix, c.expected);
        // Without a panel the current frame is the first frame of the range.
        MP_path *key = doc_find(c.expected, 7);
        ASSERT_NE(key, nullptr);
        // A new key starts with no points, all tracks, valid 1, blur_flag 1, and interior and blur
        // 0.
        EXPECT_EQ(MP_num_points(key), 0);
        EXPECT_EQ(MP_constant_read(key, "valid"), 1.0f);
        EXPECT_EQ(MP_constant_read(key, "blur_flag"), 1.0f);
        EXPECT_EQ(MP_constant_read(key, "interior"), 0.0f);
        EXPECT_EQ(MP_constant_read(key, "blur"), 0.0f);
        EXPECT_EQ(MP_num_tracks(key), DOC_N_TRACKS);
        // The undo record gets the new path name, the key's frame 7 and kind 0.
        EXPECT_EQ(made, c.expected);
        EXPECT_EQ(undo_frame, 7);
        EXPECT_EQ(undo_kind, 0);
        // The new key becomes both the current-frame key and the first key of the current path.
        EXPECT_EQ(mp_get_cur_path(), key);
        EXPECT_EQ(mp_get_a_path(), key);
    }
}

// The current frame comes from "-a 20". mp_get_cur_path finds path_1's key at that frame, and
// mp_get_a_path finds path_1's first key in document order, which is frame 30 because it was added
// first. path_10 at frame 20 never matches path_1.
TEST(DocNaming, CurrentPathKeys)
{
    doc_reset({"-a", "20"});
    doc_key("path_1", 30, {{0, 0}});
    MP_path *k20 = doc_key("path_1", 20, {{0, 0}});
    doc_key("path_10", 20, {{0, 0}});
    EXPECT_EQ(mp_get_cur_path(), nullptr); // no current path
    EXPECT_EQ(mp_get_a_path(), nullptr);
    set_cur_prefix("path_1");
    EXPECT_EQ(mp_get_cur_path(), k20);
    EXPECT_EQ(mp_get_a_path(), doc_find("path_1", 30)); // first in document order
    set_cur_prefix("path_2");
    // path_2 has no keys, so it has no key at the current frame either.
    EXPECT_EQ(mp_get_cur_path(), nullptr);
}

// ---- loading and creating

// Writes a document of the given records; keys are given as name and the constants they carry.
static void write_doc(const std::string &file, const std::vector<MP_path *> &records)
{
    MP_head *mp = MP_new();
    for (MP_path *p : records)
        ASSERT_GE(MP_path_add(mp, p), 0);
    ASSERT_EQ(MP_write(mp, file.c_str()), 0);
    MP_destroy(mp);
}

static MP_path *old_prefs(float minframe, float maxframe, float step)
{
    // An older preferences record: the first 24 constants, without motion blur.
    MP_path *p = MP_path_new("preferences", 24, preference_constants, 0, nullptr);
    // The name of constant 0, not its value, holds the source prefix, which a load reads back as
    // ras_prefix.
    MP_set_constant_name(p, 0, "shots/plate.");
    MP_constant_write(p, "minframe", minframe);
    MP_constant_write(p, "maxframe", maxframe);
    MP_constant_write(p, "step", step);
    return p;
}

// A null name and an empty name both fail with -1, print the error and call the usage hook once
// each, so the count ends at 2. The multipath stays unmade.
TEST_F(DocTest, NoFileNameShowsUsage)
{
    static int usage_calls;
    usage_calls = 0;
    doc_hooks.usage = [] { usage_calls++; };
    for (const char *name : {(const char *)nullptr, ""}) {
        CaptureStderr();
        EXPECT_EQ(init_mp(name), -1);
        EXPECT_EQ(GetCapturedStderr(), "ras_roto ERROR: no -mp flag specified\n");
    }
    EXPECT_EQ(usage_calls, 2);
    EXPECT_EQ(head, nullptr);
}

// A file that does not exist yet still loads. It gives a multipath holding only a full preferences
// record, and no current path.
TEST_F(DocTest, MissingFileStartsWithDefaults)
{
    doc_reset({"-a", "5", "-z", "20", "-s", "5"});
    ASSERT_EQ(init_mp(file("new.mp").c_str()), 0);
    ASSERT_NE(head, nullptr);
    ASSERT_EQ(MP_num_paths(head), 1);
    ASSERT_EQ(preferences, MP_path_find(head, "preferences"));
    EXPECT_EQ(cur_prefix, nullptr);
    static const float expected[DOC_N_PREFERENCES] = {0,   0, 0,  4, 5,   5, 2,   5,    20,
                                                      5,   1, 24, 5, 20,  5, 192, 0,    0,
                                                      255, 0, 0,  0, 255, 0, 0,   0.5f, 10};
    ASSERT_EQ(MP_num_constants(preferences), DOC_N_PREFERENCES);
    ASSERT_EQ(MP_num_tracks(preferences), 0);
    for (int i = 0; i < DOC_N_PREFERENCES; i++) {
        SCOPED_TRACE(preference_constants[i]);
        EXPECT_STREQ(MP_get_constant_name(preferences, i), preference_constants[i]);
        EXPECT_EQ(preferences->constant_values[i], expected[i]);
    }
    EXPECT_NE(access(file("new.mp").c_str(), F_OK), 0); // made at the first save, not here
}

// Keys saved without "blur" or "blur_flag" gain them with blur 0 and flag 1, and a value already
// present is kept. The 24-constant preferences record gains the motion-blur constants with their
// defaults. The second pass saves, resets and reloads, so the upgraded form must survive its own
// save.
TEST_F(DocTest, OlderFilesAreUpgradedAndSavedUpgraded)
{
    // Keys from before edge blur ("interior" only) and before the blur flag.
    const char *c_interior[] = {"interior", "valid"};
    const char *c_blur[] = {"interior", "blur", "valid"};
    MP_path *a = MP_path_new("path_1.1", 2, c_interior, DOC_N_TRACKS, tracks);
    MP_path *b = MP_path_new("path_1.9", 3, c_blur, DOC_N_TRACKS, tracks);
    MP_constant_write(b, "blur", 0.5f);
    write_doc(file("old.mp"), {a, b, old_prefs(1, 9, 1)});
    ASSERT_EQ(init_mp(file("old.mp").c_str()), 0);
    static const struct {
        const char *id, *record;
        float blur, blur_flag;
    } cases[] = {{"interior-only", "path_1.1", 0.0f, 1.0f}, {"has-blur", "path_1.9", 0.5f, 1.0f}};
    for (int pass = 0; pass < 2; pass++) {
        for (const auto &c : cases) {
            SCOPED_TRACE(std::string(c.id) + (pass ? " after save" : ""));
            MP_path *p = MP_path_find(head, c.record);
            ASSERT_NE(p, nullptr);
            EXPECT_EQ(MP_constant_read(p, "blur"), c.blur);
            EXPECT_EQ(MP_constant_read(p, "blur_flag"), c.blur_flag);
        }
        ASSERT_NE(preferences, nullptr);
        EXPECT_EQ(MP_constant_read(preferences, "Motion blur"), 0.0f);
        EXPECT_EQ(MP_constant_read(preferences, "Exposure time"), 0.5f);
        EXPECT_EQ(MP_constant_read(preferences, "Number of samples"), 10.0f);
        EXPECT_STREQ(ras_prefix, "shots/plate.");
        ASSERT_NE(cur_prefix, nullptr);
        // The current path is taken from the loaded keys, here path_1.
        EXPECT_STREQ(cur_prefix, "path_1");
        if (pass == 0) {
            // The test writes over the same file and resets, so the second pass sees only what the
            // save wrote.
            ASSERT_EQ(MP_write(head, file("old.mp").c_str()), 0);
            doc_reset();
            ASSERT_EQ(init_mp(file("old.mp").c_str()), 0);
        }
    }
}

// The command line overrides the file's first frame, last frame and step. The last frame is then
// cut down to first plus a whole number of steps. For example, 10..51 step 2 gives 50, 1..50 step
// 2 gives 49 and 1..30 step 5 gives 26. Step 0 makes the last frame equal the first.
TEST_F(DocTest, FrameRangeFromFileAndCommandLine)
{
    static const struct {
        const char *id;
        std::vector<const char *> args;
        float file_min, file_max, file_step;
        int first, last, step;
    } cases[] = {
        {"file-only", {}, 1, 51, 1, 1, 51, 1},
        {"command-line-first-and-step", {"-a", "10", "-s", "2"}, 1, 51, 1, 10, 50, 2},
        {"last-snapped-to-step", {}, 1, 50, 2, 1, 49, 2},
        {"command-line-last", {"-z", "30"}, 1, 51, 5, 1, 26, 5},
        {"step-0-keeps-first", {}, 4, 9, 0, 4, 4, 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.id);
        doc_reset(c.args);
        write_doc(file("r.mp"), {old_prefs(c.file_min, c.file_max, c.file_step)});
        ASSERT_EQ(init_mp(file("r.mp").c_str()), 0);
        EXPECT_EQ(ani->minframe, c.first);
        EXPECT_EQ(ani->maxframe, c.last);
        EXPECT_EQ(ani->step, c.step);
        // The corrected range is written back into the preferences, so a later save stores it.
        EXPECT_EQ(MP_constant_read(preferences, "minframe"), (float)c.first);
        EXPECT_EQ(MP_constant_read(preferences, "maxframe"), (float)c.last);
        EXPECT_EQ(MP_constant_read(preferences, "step"), (float)c.step);
        EXPECT_EQ(cur_prefix, nullptr); // only "preferences" in the file
    }
}

TEST_F(DocTest, EnvironmentRangeWinsOverTheFile)
{
    doc_reset();
    // ANI_parse reads the "step" variable, so the parsed arguments are made again after it is set.
    // With the file's 0..10, a step of 3 cuts the last frame to 9.
    setenv("step", "3", 1);
    ANI_destroy(ani);
    int argc = 1;
    char prog[] = "roto";
    char *argv[] = {prog, nullptr};
    ani = ANI_parse(&argc, argv);
    write_doc(file("e.mp"), {old_prefs(0, 10, 1)});
    ASSERT_EQ(init_mp(file("e.mp").c_str()), 0);
    EXPECT_EQ(ani->step, 3);
    EXPECT_EQ(ani->maxframe, 9);
    // The variable is cleared so that later tests parse their ranges without it.
    unsetenv("step");
}

// A load that fails returns -1. It keeps the multipath already loaded and the current path.
TEST_F(DocTest, UnusableFilesKeepTheCurrentDocument)
{
    ASSERT_EQ(init_mp(file("first.mp").c_str()), 0);
    MP_head *kept = head;
    doc_key("path_1", 0, {{1, 2}});
    set_cur_prefix("path_1");

    // Damaged: not a multipath file at all.
    FILE *f = std::fopen(file("bad.mp").c_str(), "wb");
    ASSERT_NE(f, nullptr);
    std::fputs("not a multipath", f);
    std::fclose(f);
    CaptureStderr();
    EXPECT_EQ(init_mp(file("bad.mp").c_str()), -1);
    EXPECT_NE(GetCapturedStderr(), "");
    EXPECT_EQ(head, kept);
    EXPECT_STREQ(cur_prefix, "path_1");

    if (geteuid() != 0) { // permissions do not bind root
        write_doc(file("locked.mp"), {old_prefs(0, 1, 1)});
        // A read-only file is refused, because the document must be able to both read and write
        // it.
        ASSERT_EQ(chmod(file("locked.mp").c_str(), 0444), 0);
        CaptureStderr();
        EXPECT_EQ(init_mp(file("locked.mp").c_str()), -1);
        EXPECT_EQ(GetCapturedStderr(),
                  "ras_roto ERROR: can't read or write " + file("locked.mp") + "\n");
        EXPECT_EQ(head, kept);
    }
}

// Each load sets the current path from the new file, or clears it when the file has no keys. A
// missing file still gives a document with one preferences record, and the preferences global
// points into it.
TEST_F(DocTest, LoadingAnotherDocumentForgetsTheOldCurrentPath)
{
    MP_path *k = MP_path_new("shape_1.4", DOC_N_CONSTANTS, constants, DOC_N_TRACKS, tracks);
    write_doc(file("a.mp"), {k, old_prefs(0, 9, 1)});
    write_doc(file("b.mp"), {old_prefs(0, 9, 1)});
    ASSERT_EQ(init_mp(file("a.mp").c_str()), 0);
    EXPECT_STREQ(cur_prefix, "shape_1");
    ASSERT_EQ(init_mp(file("b.mp").c_str()), 0);
    EXPECT_EQ(cur_prefix, nullptr);
    EXPECT_EQ(MP_num_paths(head), 1);
    ASSERT_EQ(init_mp(file("missing.mp").c_str()), 0);
    EXPECT_EQ(cur_prefix, nullptr);
    ASSERT_NE(preferences, nullptr);
    EXPECT_EQ(MP_path_find(head, "preferences"), preferences);
}

TEST_F(DocTest, SourcePrefixIsStoredInThePreferences)
{
    ASSERT_EQ(init_mp(file("p.mp").c_str()), 0);
    ras_prefix = strdup("plates/shot_12.");
    // mp_set_preferences copies ras_prefix into the name of constant 0. Saving and reloading then
    // brings it back as ras_prefix.
    mp_set_preferences();
    EXPECT_STREQ(MP_get_constant_name(preferences, 0), "plates/shot_12.");
    ASSERT_EQ(MP_write(head, file("p.mp").c_str()), 0);
    doc_reset();
    ASSERT_EQ(init_mp(file("p.mp").c_str()), 0);
    EXPECT_STREQ(ras_prefix, "plates/shot_12.");
}
