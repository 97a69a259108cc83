// The multipath model: lookups, path list editing, and the one-line messages on misuse.
#include "mp_test_util.h"

#include <cstdint>
#include <functional>

using testing::internal::CaptureStderr;
using testing::internal::CaptureStdout;
using testing::internal::GetCapturedStderr;
using testing::internal::GetCapturedStdout;

// Every operation given a missing record prints its own line and answers the neutral value.
TEST(MpMisuse, MissingRecordGivesMessageAndNeutralResult)
{
    // lo and hi start at 5 so the get_min_max case shows whether the call wrote them: untouched
    // they would sum to 10, while the expected result is 0.
    float lo = 5, hi = 5;
    // Turns a returned pointer into an integer so pointer-returning and number-returning
    // operations share one long long result column; a null pointer then compares equal to the
    // expected 0.
    static const auto P = [](const void *p) { return (long long)(intptr_t)p; };
    // Each case pairs a lambda that makes one call with a missing record, the value that call must
    // answer, and the exact line expected on standard error, trailing newline included.
    const struct {
        const char *id;
        std::function<long long()> call;
        long long result;
        const char *message;
    } cases[] = {
        {"destroy",
         [] {
             // Operations that return nothing answer 0LL here so they fit the same table; for them
             // only the message is a real check.
             MP_destroy(nullptr);
             return 0LL;
         },
         0, "mp ERROR: MP_destroy called on NULL MP_head\n"},
        {"num_paths", [] { return (long long)MP_num_paths(nullptr); }, 0,
         "mp ERROR: MP_num_paths called on NULL MP_head\n"},
        {"find-head", [] { return P(MP_path_find(nullptr, "a")); }, 0,
         "mp ERROR: MP_path_find called on NULL MP_head\n"},
        {"next", [] { return P(MP_path_next(nullptr, nullptr)); }, 0,
         "mp ERROR: MP_path_next called on NULL MP_head\n"},
        {"find_by_index", [] { return P(MP_path_find_by_index(nullptr, 0)); }, 0,
         "mp ERROR: MP_find_by_index called on NULL MP_head\n"},
        {"index-head", [] { return (long long)MP_path_index(nullptr, nullptr); }, 0,
         "mp ERROR: MP_path_index called on NULL MP_head\n"},
        {"path_name", [] { return P(MP_path_name(nullptr)); }, 0,
         "mp ERROR: MP_path_name called on NULL MP_path\n"},
        {"num_points", [] { return (long long)MP_num_points(nullptr); }, 0,
         "mp ERROR: MP_num_points called on NULL MP_path\n"},
        {"num_constants", [] { return (long long)MP_num_constants(nullptr); }, 0,
         "mp ERROR: MP_num_constants called on NULL MP_path\n"},
        {"num_tracks", [] { return (long long)MP_num_tracks(nullptr); }, 0,
         "mp ERROR: MP_num_tracks called on NULL MP_path\n"},
        {"path_destroy",
         [] {
             MP_path_destroy(nullptr);
             return 0LL;
         },
         0, "mp ERROR: MP_path_destroy called on NULL MP_path\n"},
        {"closed_read", [] { return (long long)MP_closed_read(nullptr); }, 0,
         "mp ERROR: MP_closed_read called on NULL MP_path\n"},
        {"closed_write",
         [] {
             MP_closed_write(nullptr, 1);
             return 0LL;
         },
         0, "mp ERROR: MP_closed_write called on NULL MP_path\n"},
        {"track_index", [] { return (long long)MP_get_track_index(nullptr, "x"); }, -1,
         "mp ERROR: MP_get_track_index called on NULL MP_path\n"},
        {"constant_index", [] { return (long long)MP_get_constant_index(nullptr, "x"); }, -1,
         "mp ERROR: MP_get_constant_index called on NULL MP_path\n"},
        {"track_name", [] { return P(MP_get_track_name(nullptr, 0)); }, 0,
         "mp ERROR: MP_get_track_name called on NULL MP_path\n"},
        {"constant_name", [] { return P(MP_get_constant_name(nullptr, 0)); }, 0,
         "mp ERROR: MP_get_constant_name called on NULL MP_path\n"},
        {"path_add", [] { return (long long)MP_path_add(nullptr, nullptr); }, 0,
         "mp ERROR: MP_path_add called on NULL MP_head\n"},
        {"path_delete",
         [] {
             // The third argument is passed as 1 here, but the call must still stop at the missing
             // head and print only the one line.
             MP_path_delete(nullptr, nullptr, 1);
             return 0LL;
         },
         0, "mp ERROR: MP_path_delete called on NULL MP_head\n"},
        {"rename",
         [] {
             MP_path_rename(nullptr, "a");
             return 0LL;
         },
         0, "mp ERROR: MP_path_rename called on NULL MP_path\n"},
        {"copy", [] { return P(MP_path_copy(nullptr)); }, 0,
         "mp ERROR: MP_path_copy called on NULL MP_path\n"},
        {"copy_data-to",
         [] {
             // With both arguments missing, the expected line names the "to" argument, so the
             // destination is checked before the source; the message says MP_path_copy even though
             // MP_copy_data is called.
             MP_copy_data(nullptr, nullptr);
             return 0LL;
         },
         0, "mp ERROR: MP_path_copy called on NULL MP_path to\n"},
        {"track_add",
         [] {
             MP_track_add(nullptr, 0, nullptr);
             return 0LL;
         },
         0, "mp ERROR: MP_track_add called on NULL MP_path\n"},
        {"track_delete",
         [] {
             MP_track_delete(nullptr, "x");
             return 0LL;
         },
         0, "mp ERROR: MP_track_delete called on NULL MP_path\n"},
        {"set_track_name",
         [] {
             MP_set_track_name(nullptr, 0, "x");
             return 0LL;
         },
         0, "mp ERROR: MP_set_track_name called on NULL MP_path\n"},
        {"constant_add",
         [] {
             MP_constant_add(nullptr, 0, nullptr);
             return 0LL;
         },
         0, "mp ERROR: MP_constant_add called on NULL MP_path\n"},
        {"constant_delete",
         [] {
             MP_constant_delete(nullptr, "k");
             return 0LL;
         },
         0, "mp ERROR: MP_constant_delete called on NULL MP_path\n"},
        {"set_constant_name",
         [] {
             MP_set_constant_name(nullptr, 0, "k");
             return 0LL;
         },
         0, "mp ERROR: MP_set_constant_name called on NULL MP_path\n"},
        {"constant_write", [] { return (long long)MP_constant_write(nullptr, "k", 1); }, 0,
         "mp ERROR: MP_constant_write called on NULL MP_path\n"},
        {"constant_read", [] { return (long long)MP_constant_read(nullptr, "k"); }, 0,
         "mp ERROR: MP_constant_read called on NULL MP_path\n"},
        {"constant_read_int", [] { return (long long)MP_constant_read_int(nullptr, "k"); }, 0,
         "mp ERROR: MP_constant_read_int called on NULL MP_path\n"},
        {"append_point", [] { return (long long)MP_append_point(nullptr); }, 0,
         "mp ERROR: MP_append_point called with NULL path\n"},
        {"append_points", [] { return (long long)MP_append_points(nullptr, 2); }, 0,
         "mp ERROR: MP_append_points called with NULL path\n"},
        {"insert_point",
         [] {
             // Point-editing calls word their message "called with NULL path", while list and name
             // calls say "called on NULL MP_path", so each expected string has to be matched
             // exactly as written.
             MP_insert_point(nullptr, 0);
             return 0LL;
         },
         0, "mp ERROR: MP_insert_point called with NULL path\n"},
        {"insert_points",
         [] {
             MP_insert_points(nullptr, 0, 2);
             return 0LL;
         },
         0, "mp ERROR: MP_insert_points called with NULL path\n"},
        {"delete_point",
         [] {
             MP_delete_point(nullptr, 0);
             return 0LL;
         },
         0, "mp ERROR: MP_delete_point called with NULL path\n"},
        {"delete_points",
         [] {
             MP_delete_points(nullptr, 0, 2);
             return 0LL;
         },
         0, "mp ERROR: MP_delete_points called with NULL path\n"},
        {"value_write", [] { return (long long)MP_value_write(nullptr, 0, "x", 1); }, 0,
         "mp ERROR: MP_value_write called with NULL path\n"},
        {"value_read", [] { return (long long)MP_value_read(nullptr, 0, "x"); }, 0,
         "mp ERROR: MP_value_read called with NULL path\n"},
        {"value_read_int", [] { return (long long)MP_value_read_int(nullptr, 0, "x"); }, 0,
         "mp ERROR: MP_value_read_int called with NULL path\n"},
        {"type_write",
         [] {
             MP_type_write(nullptr, 0, 1);
             return 0LL;
         },
         0, "mp ERROR: MP_type_write called with NULL path\n"},
        {"type_read", [] { return (long long)MP_type_read(nullptr, 0); }, 0,
         "mp ERROR: MP_type_read called with NULL path\n"},
        {"brk_write",
         [] {
             MP_brk_write(nullptr, 0, 1);
             return 0LL;
         },
         0, "mp ERROR: MP_brk_write called with NULL path\n"},
        {"brk_read", [] { return (long long)MP_brk_read(nullptr, 0); }, 0,
         "mp ERROR: MP_brk_read called with NULL path\n"},
        {"eval", [] { return (long long)MP_eval(nullptr, 0.5f, "x"); }, 0,
         "mp ERROR: MP_eval of NULL path\n"},
        {"eval_int", [] { return (long long)MP_eval_int(nullptr, 0.5f, "x"); }, 0,
         "mp ERROR: MP_eval of NULL path\n"},
        {"eval_extrapolate", [] { return (long long)MP_eval_extrapolate(nullptr, 2, "x"); }, 0,
         "mp ERROR: MP_eval of NULL path\n"},
        {"eval_deriv", [] { return (long long)MP_eval_deriv(nullptr, 0.5f, "x"); }, 0,
         "mp ERROR: MP_eval of NULL path\n"},
        {"get_time", [] { return (long long)MP_get_time(nullptr, 3); }, 0,
         "mp ERROR MP_get_time called on NULL path\n"},
        {"default_handles",
         [] {
             // A missing path must not be touched, so default handles print their line and return
             // without writing any track.
             MP_default_bezier_handles(nullptr, 0, "x");
             return 0LL;
         },
         0, "mp ERROR: MP_default_bezier_handles called on NULL path\n"},
        {"insert_xy_t", [] { return (long long)MP_insert_xy_t(nullptr, 0.5f); }, 0,
         "mp ERROR: MP_insert_xy_t called on NULL path\n"},
        {"get_key_index", [] { return (long long)MP_get_key_index(nullptr, 3); }, -1,
         "mp ERROR: MP_get_key_index called with NULL path\n"},
        {"insert_key", [] { return (long long)MP_insert_key(nullptr, 3); }, -1,
         "mp ERROR: MP_insert_key called with NULL path\n"},
        {"insert_interpolated_key",
         [] { return (long long)MP_insert_interpolated_key(nullptr, 3); }, -1,
         "mp ERROR: MP_insert_interpolated key called with NULL path\n"},
        {"insert_linear_key", [] { return (long long)MP_insert_linear_key(nullptr, 3); }, -1,
         "mp ERROR: MP_insert_linear key called with NULL path\n"},
        {"get_min_max",
         [&] {
             // The only case that captures by reference, so it can hand the two outputs to
             // MP_get_min_max and report their sum; 0 means both were overwritten with neutral
             // values.
             MP_get_min_max(nullptr, "x", &lo, &hi);
             return (long long)(lo + hi);
         },
         0, "mp ERROR: MP_get_min_max called with NULL path\n"},
    };
    // Capture begins just before each call and is read right after it, so every message is tied to
    // its own case; a call that printed nothing, or two lines, fails the string comparison.
    for (const auto &c : cases) {
        SCOPED_TRACE(c.id);
        CaptureStderr();
        long long r = c.call();
        EXPECT_EQ(GetCapturedStderr(), c.message);
        EXPECT_EQ(r, c.result);
    }
}

// The second record argument of the two-argument operations is checked too.
TEST(MpMisuse, MissingSecondArgument)
{
    // A real head and an unlinked path, so in each case only the second record argument is
    // missing.
    MP_head *mp = MP_new();
    MP_path *p = MP_path_new("a", 0, nullptr, 0, nullptr);
    const struct {
        const char *id;
        // These lambdas return nothing; the neutral result is checked inside each one with its own
        // EXPECT_EQ.
        std::function<void()> call;
        const char *message;
    } cases[] = {
        {"find-name", [&] { EXPECT_EQ(MP_path_find(mp, nullptr), nullptr); },
         "mp ERROR: MP_path_find called on NULL pathname\n"},
        {"index-path", [&] { EXPECT_EQ(MP_path_index(mp, nullptr), 0); },
         "mp ERROR: MP_path_index called on NULL MP_path\n"},
        {"add-path", [&] { EXPECT_EQ(MP_path_add(mp, nullptr), 0); },
         "mp ERROR: MP_path_add called with NULL path\n"},
        {"delete-path", [&] { MP_path_delete(mp, nullptr, 0); },
         "mp ERROR: MP_path_delete called with NULL path\n"},
        {"copy_data-from", [&] { MP_copy_data(p, nullptr); },
         "mp ERROR: MP_path_copy called on NULL MP_path from\n"},
        {"rambo-from", [&] { MP_copy_data_rambo(p, nullptr); },
         "mp ERROR: MP_path_copy called on NULL MP_path from\n"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.id);
        CaptureStderr();
        c.call();
        EXPECT_EQ(GetCapturedStderr(), c.message);
    }
    // None of the refused calls linked anything, so the list is still empty.
    EXPECT_EQ(MP_num_paths(mp), 0);
    // p was never added to mp, so the test destroys it itself; MP_destroy then frees only an empty
    // head.
    MP_path_destroy(p);
    MP_destroy(mp);
}

// Messages go to the sink a program installs, one call per line, and to standard error again
// once the sink is removed.
TEST(MpMisuse, MessagesGoThroughTheSink)
{
    // Static so the lambda handed to MP_set_message_sink can reach it without capturing anything.
    static std::vector<std::string> lines;
    // Static storage outlives one run of the test, so leftovers from an earlier run are cleared
    // first.
    lines.clear();
    MP_set_message_sink([](const char *line) { lines.push_back(line); });
    // Standard error is captured to show that nothing reaches it while the sink is installed.
    CaptureStderr();
    EXPECT_EQ(MP_num_points(nullptr), 0);
    // A failed file open reports through the same sink; the directory is chosen so that it does
    // not exist.
    EXPECT_EQ(MP_new_from_file("/no/such/dir/doc.mp"), nullptr);
    EXPECT_EQ(GetCapturedStderr(), "");
    // The sink is removed before the comparison, so the later call's message must reach standard
    // error again.
    MP_set_message_sink(nullptr);
    // Each message arrives as one whole line, newline included, in one sink call, in the order the
    // calls were made.
    EXPECT_EQ(lines,
              (std::vector<std::string>{"mp ERROR: MP_num_points called on NULL MP_path\n",
                                        "mp ERROR: cannot open path file /no/such/dir/doc.mp\n"}));
    CaptureStderr();
    MP_closed_read(nullptr);
    EXPECT_EQ(GetCapturedStderr(), "mp ERROR: MP_closed_read called on NULL MP_path\n");
}

TEST(MpModel, EmptyMultipathAndNewPathDefaults)
{
    MP_head *mp = MP_new();
    // MP_new stamps the head's magic field with 47871.
    EXPECT_EQ(mp->magic, 47871u);
    EXPECT_EQ(MP_num_paths(mp), 0);
    EXPECT_EQ(MP_path_next(mp, nullptr), nullptr);

    const char *cn[] = {"blur", "valid"};
    const char *tn[] = {"x", "y", "x"};
    // A null name and the duplicate track name "x" are both accepted without any message.
    CaptureStderr();
    MP_path *p = MP_path_new(nullptr, 2, cn, 3, tn);
    EXPECT_EQ(GetCapturedStderr(), "");
    // A null name is stored as the text "NULL" rather than left empty.
    EXPECT_STREQ(MP_path_name(p), "NULL");
    EXPECT_EQ(MP_num_points(p), 0);
    EXPECT_EQ(MP_closed_read(p), 0);
    EXPECT_EQ(p->spare, 0);
    // Constants start at zero.
    EXPECT_EQ(MP_constant_read(p, "valid"), 0.0f);
    // Names are copies, found exactly and case-sensitively, first match winning.
    EXPECT_NE(MP_get_track_name(p, 0), tn[0]);
    // "x" sits at indices 0 and 2; the lookup answers 0.
    EXPECT_EQ(MP_get_track_index(p, "x"), 0);
    EXPECT_EQ(MP_get_track_index(p, "y"), 1);
    EXPECT_EQ(MP_get_track_index(p, "X"), -1);
    EXPECT_EQ(MP_get_constant_index(p, "valid"), 1);
    EXPECT_EQ(MP_get_constant_index(p, "blu"), -1);
    EXPECT_STREQ(MP_get_constant_name(p, 1), "valid");
    // Out-of-range indices, above the count or negative, answer nullptr.
    EXPECT_EQ(MP_get_constant_name(p, 2), nullptr);
    EXPECT_EQ(MP_get_track_name(p, 3), nullptr);
    EXPECT_EQ(MP_get_track_name(p, -1), nullptr);
    MP_path_destroy(p);
    MP_destroy(mp);
}

TEST(MpModel, ClosedKeepsLowEightBits)
{
    MP_path *p = MP_path_new("a", 0, nullptr, 0, nullptr);
    static const struct {
        int flag, read;
    } cases[] = {{256, 0}, {2, 2}, {257, 1}, {-1, 255}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.flag);
        MP_closed_write(p, c.flag);
        EXPECT_EQ(MP_closed_read(p), c.read);
    }
    MP_path_destroy(p);
}

TEST(MpList, AddFindIndexDelete)
{
    MP_head *mp = MP_new();
    MP_path *a = MP_path_new("a", 0, nullptr, 0, nullptr);
    MP_path *b = MP_path_new("b", 0, nullptr, 0, nullptr);
    MP_path *c = MP_path_new("c", 0, nullptr, 0, nullptr);
    // The return is the new path's index (b gives 1, c gives 2), except the first add into an
    // empty list, which also answers 1 rather than 0.
    EXPECT_EQ(MP_path_add(mp, a), 1); // empty list
    EXPECT_EQ(MP_path_add(mp, b), 1); // one path before
    EXPECT_EQ(MP_path_add(mp, c), 2);
    EXPECT_EQ(MP_num_paths(mp), 3);
    EXPECT_EQ(MP_path_find(mp, "b"), b);
    EXPECT_EQ(MP_path_find(mp, "B"), nullptr);
    // Passing nullptr starts the walk at the head of the list; passing the last path ends it with
    // nullptr.
    EXPECT_EQ(MP_path_next(mp, nullptr), a);
    EXPECT_EQ(MP_path_next(mp, b), c);
    EXPECT_EQ(MP_path_next(mp, c), nullptr);
    // Indices are zero-based; 3 with three paths and -1 both answer nullptr.
    EXPECT_EQ(MP_path_find_by_index(mp, 2), c);
    EXPECT_EQ(MP_path_find_by_index(mp, 3), nullptr);
    EXPECT_EQ(MP_path_find_by_index(mp, -1), nullptr);
    EXPECT_EQ(MP_path_index(mp, c), 2);

    // Unlinking the middle path keeps the others in order; the caller owns it again.
    MP_path_delete(mp, b, 0);
    EXPECT_EQ(MP_num_paths(mp), 2);
    EXPECT_EQ(MP_path_next(mp, a), c);
    EXPECT_EQ(MP_path_index(mp, b), -1);
    // Unlinking clears b's next pointer, so b no longer leads to c.
    EXPECT_EQ(b->next, nullptr);
    CaptureStderr();
    // A path that is no longer listed cannot be deleted; the message carries its own
    // "MP_path_delete ERROR" prefix, and b stays with the caller, who destroys it.
    MP_path_delete(mp, b, 1);
    EXPECT_EQ(GetCapturedStderr(), "MP_path_delete ERROR: cannot find path b to delete\n");
    MP_path_destroy(b);

    // A nonzero third argument destroys the path after unlinking it; removing the first path moves
    // the head to c.
    MP_path_delete(mp, a, 1); // the first path, destroyed
    EXPECT_EQ(MP_path_next(mp, nullptr), c);
    // c is still linked, so MP_destroy frees it along with the head.
    MP_destroy(mp);
}

TEST(MpList, AddRefusesSamePathAndSameName)
{
    MP_head *mp = MP_new();
    MP_path *a = MP_path_new("a", 0, nullptr, 0, nullptr);
    MP_path *b = MP_path_new("b", 0, nullptr, 0, nullptr);
    MP_path_add(mp, a);
    MP_path_add(mp, b);

    CaptureStderr();
    // Adding a path that is already linked answers -1.
    EXPECT_EQ(MP_path_add(mp, a), -1);
    EXPECT_EQ(GetCapturedStderr(), "MP_path_add ERROR: path a already exists in this mp\n");
    // The refused path is still linked: the list was not cut at it.
    EXPECT_EQ(MP_num_paths(mp), 2);
    EXPECT_EQ(a->next, b);

    MP_path *b2 = MP_path_new("b", 0, nullptr, 0, nullptr);
    CaptureStderr();
    // A different path carrying a name already in use is refused by name.
    EXPECT_EQ(MP_path_add(mp, b2), -1);
    EXPECT_EQ(GetCapturedStderr(),
              "MP_path_add ERROR: path with name b already exists in this mp\n");
    EXPECT_EQ(MP_num_paths(mp), 2);

    // A path of another multipath is not found by index in this one.
    MP_head *other = MP_new();
    // b2 was refused, so it belonged to no list; linking it into other lets MP_destroy(other) free
    // it.
    MP_path_add(other, b2);
    EXPECT_EQ(MP_path_index(mp, b2), -1);
    MP_destroy(other);
    // a and b are still linked, so this frees them with the head.
    MP_destroy(mp);
}

TEST(MpList, RenameAndCopy)
{
    const char *cn[] = {"blur"};
    MP_path *p = make_path("a", {"x", "y"}, {{1, 2}, {3, 4}}, MP_BEZIER, 1);
    MP_constant_add(p, 1, cn);
    MP_constant_write(p, "blur", 2.5f);
    MP_brk_write(p, 1, 1);
    // spare is set directly to show that the copy carries this field as well.
    p->spare = 9;

    // The copy is taken before the rename and the value write, so the checks below show it keeps
    // its own name and data: c still reads "a" and x values 1 and 3.
    MP_path *c = MP_path_copy(p);
    MP_path_rename(p, "renamed");
    MP_value_write(p, 0, "x", 100);
    EXPECT_STREQ(MP_path_name(c), "a");
    EXPECT_STREQ(MP_path_name(p), "renamed");
    // The copy is linked into no list.
    EXPECT_EQ(c->next, nullptr);
    EXPECT_EQ(MP_closed_read(c), 1);
    EXPECT_EQ(c->spare, 9);
    // The copy reserves the same capacity as its source.
    EXPECT_EQ(c->capacity, p->capacity);
    EXPECT_EQ(MP_constant_read(c, "blur"), 2.5f);
    EXPECT_EQ(track_values(c, "x"), (std::vector<float>{1, 3}));
    EXPECT_EQ(track_values(c, "y"), (std::vector<float>{2, 4}));
    EXPECT_EQ(type_codes(c), (std::vector<int>{MP_BEZIER, MP_BEZIER}));
    // The break flag of point 1 carries over to the copy as well.
    EXPECT_EQ(MP_brk_read(c, 1), 1);
    MP_path_destroy(p);
    MP_path_destroy(c);
}
