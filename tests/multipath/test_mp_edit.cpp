// Path editing: the grow rule, new point types, insertion and deletion, spans, values, tracks,
// constants and data copies.
#include "mp_test_util.h"

#include <climits>
#include <cstdio>
#include <functional>

using testing::internal::CaptureStderr;
using testing::internal::CaptureStdout;
using testing::internal::GetCapturedStderr;
using testing::internal::GetCapturedStdout;

TEST(MpPoints, GrowRule)
{
    MP_path *p = make_path("p", {"x"}, {});
    // Appending to an empty path grows its slots to twice the new point count plus 20, so the
    // first point gives 22.
    EXPECT_EQ(MP_append_point(p), 1);
    EXPECT_EQ(p->capacity, 22); // 2 * (0 + 1) + 20
    // A point appended to an empty path has no neighbour whose type it could take, and the test
    // expects MP_BSPLINE.
    EXPECT_EQ(MP_type_read(p, 0), MP_BSPLINE);
    // These 21 points bring the count to exactly 22, the capacity, so nothing grows; one more
    // point then overflows and grows to 2 * 23 + 20.
    EXPECT_EQ(MP_append_points(p, 21), 22); // fits: no growth
    EXPECT_EQ(p->capacity, 22);
    EXPECT_EQ(MP_append_point(p), 23);
    EXPECT_EQ(p->capacity, 66); // 2 * 23 + 20
    MP_path_destroy(p);

    // A path as read from a file holds exactly its points: appending 5 to 3 gives 2 * 8 + 20.
    MP_head *mp = MP_new();
    // Writing the path out and reading it back yields a path whose capacity equals its point
    // count, which a path built in memory does not have.
    MP_path_add(mp, make_path("q", {"x"}, {{1}, {2}, {3}}, MP_BEZIER));
    const std::string name = testing::TempDir() + "mp_grow_rule.mp";
    ASSERT_EQ(MP_write(mp, name.c_str()), 0);
    MP_destroy(mp);
    mp = MP_new_from_file(name.c_str());
    // The file can be removed as soon as it is read, because the test only uses the path in
    // memory.
    std::remove(name.c_str());
    ASSERT_NE(mp, nullptr);
    MP_path *read_like = MP_path_next(mp, nullptr);
    EXPECT_EQ(read_like->capacity, 3);
    EXPECT_EQ(MP_append_points(read_like, 5), 8);
    EXPECT_EQ(read_like->capacity, 36);
    // The five appended points take the type of the last point, MP_BEZIER, and start with zero
    // values.
    EXPECT_EQ(type_codes(read_like), std::vector<int>(8, MP_BEZIER));
    EXPECT_EQ(track_values(read_like, "x"), (std::vector<float>{1, 2, 3, 0, 0, 0, 0, 0}));
    MP_destroy(mp);
}

TEST(MpPoints, InsertedPointsTakeTheirNeighboursType)
{
    // make_path fills every point with MP_PBLEND (code 3); point 1 is then made an MP_MONO (code
    // 4) break with value 7, so the tests can follow it as the points around it move.
    MP_path *p = make_path("p", {"x"}, {{1}, {2}, {3}}, MP_PBLEND);
    p->points[1].type = MP_MONO;
    p->points[1].brk = 1;
    p->points[1].values[0] = 7;

    MP_insert_point(p, 0); // before the former first point: its type
    EXPECT_EQ(type_codes(p), (std::vector<int>{3, 3, 4, 3}));
    // Position 3 lies between the moved MONO point and the last point, so the new point takes MONO
    // from the point before it, but not that point's break flag and not its value.
    MP_insert_point(p, 3); // the type of point 2
    EXPECT_EQ(type_codes(p), (std::vector<int>{3, 3, 4, 4, 3}));
    EXPECT_EQ(MP_brk_read(p, 3), 0);
    EXPECT_EQ(track_values(p, "x"), (std::vector<float>{0, 1, 7, 0, 3}));
    // Inserting at n_points adds at the end, and both new points take the type of the last point.
    MP_insert_points(p, 5, 2); // at n_points: the same as appending
    EXPECT_EQ(type_codes(p), (std::vector<int>{3, 3, 4, 4, 3, 3, 3}));
    EXPECT_EQ(MP_brk_read(p, 2), 1); // moved points keep their flags

    // An insert before 0 or after n_points only prints a message, so the count stays at 7.
    CaptureStderr();
    MP_insert_point(p, 8);
    EXPECT_EQ(GetCapturedStderr(), "mp ERROR: trying to insert after the last element\n");
    CaptureStderr();
    MP_insert_points(p, -1, 1);
    EXPECT_EQ(GetCapturedStderr(), "mp ERROR: trying to insert before the first element\n");
    EXPECT_EQ(MP_num_points(p), 7);
    MP_path_destroy(p);
}

TEST(MpPoints, DeleteRefusalsAndMoves)
{
    MP_path *p = make_x({1, 2, 3, 4});
    // Each refused delete must leave all four values in place. The loop uses a single path, so
    // each case also shows that the earlier refusals changed nothing.
    static const struct {
        const char *id;
        int at, count;
        const char *message;
    } refused[] = {
        {"more-than-left", 3, 2, "mp ERROR: trying to delete more elements than there are left\n"},
        {"after-last", 4, 1, "mp ERROR: trying to delete after the last element\n"},
        {"before-first", -1, 1, "mp ERROR: trying to delete before the first element\n"},
    };
    for (const auto &c : refused) {
        SCOPED_TRACE(c.id);
        CaptureStderr();
        MP_delete_points(p, c.at, c.count);
        EXPECT_EQ(GetCapturedStderr(), c.message);
        EXPECT_EQ(track_values(p, "x"), (std::vector<float>{1, 2, 3, 4}));
    }
    // Deleting two points from position 1 removes the values 2 and 3, and the 4 moves down to
    // position 1.
    MP_delete_points(p, 1, 2);
    EXPECT_EQ(track_values(p, "x"), (std::vector<float>{1, 4}));
    MP_delete_point(p, 1);
    EXPECT_EQ(track_values(p, "x"), (std::vector<float>{1}));
    // The freed slots are reused cleanly by later appends.
    MP_append_points(p, 3);
    // The reused slots read as 0, not as the deleted 2, 3 and 4.
    EXPECT_EQ(track_values(p, "x"), (std::vector<float>{1, 0, 0, 0}));
    MP_path_destroy(p);
}

// Breaks at 3 and 6 of a 9-point path make the spans 0-2, 3-5, 6-8.
static MP_path *spans_path()
{
    MP_path *p = make_x({0, 1, 2, 3, 4, 5, 6, 7, 8});
    p->points[3].brk = 1;
    p->points[6].brk = 1;
    for (int i = 0; i < 9; i++)
        p->points[i].type = (uint8_t)(i / 3 + 1);
    return p;
}

TEST(MpSpans, TypeWriteAndBreakWrite)
{
    static const struct {
        const char *id;
        int op; // 0 MP_type_write, 1 MP_brk_write
        int point, value;
        std::vector<int> types;
    } cases[] = {
        {"type-middle-span", 0, 4, 5, {1, 1, 1, 5, 5, 5, 3, 3, 3}},
        {"type-first-span", 0, 1, 5, {5, 5, 5, 2, 2, 2, 3, 3, 3}},
        {"type-at-break", 0, 6, 5, {1, 1, 1, 2, 2, 2, 5, 5, 5}},
        {"type-outside", 0, 9, 5, {1, 1, 1, 2, 2, 2, 3, 3, 3}},
        {"clear-break-merges", 1, 6, 0, {1, 1, 1, 2, 2, 2, 2, 2, 2}},
        {"set-break-keeps", 1, 7, 1, {1, 1, 1, 2, 2, 2, 3, 3, 3}},
        {"clear-nonbreak", 1, 1, 0, {1, 1, 1, 2, 2, 2, 3, 3, 3}},
        {"clear-point-0", 1, 0, 0, {1, 1, 1, 2, 2, 2, 3, 3, 3}},
        {"flag-low-bits", 1, 6, 256, {1, 1, 1, 2, 2, 2, 2, 2, 2}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.id);
        MP_path *p = spans_path();
        if (c.op == 0)
            MP_type_write(p, c.point, c.value);
        else
            MP_brk_write(p, c.point, c.value);
        EXPECT_EQ(type_codes(p), c.types);
        MP_path_destroy(p);
    }
    MP_path *p = spans_path();
    MP_brk_write(p, 7, 1);
    // After the break at 7, writing at point 8 changes only span 7-8, and point 6 keeps its type
    // 3.
    MP_type_write(p, 8, 2); // the new span 7-8 only
    EXPECT_EQ(type_codes(p), (std::vector<int>{1, 1, 1, 2, 2, 2, 3, 2, 2}));
    EXPECT_EQ(MP_brk_read(p, 7), 1);
    EXPECT_EQ(MP_brk_read(p, 9), 0);
    // A read at point -1 is out of range and gives 0.
    EXPECT_EQ(MP_type_read(p, -1), 0);
    MP_path_destroy(p);
}

TEST(MpValues, ReadWriteAndRounding)
{
    MP_path *p = make_path("p", {"x", "y"}, {{0, 0}});
    // A successful write returns 1; a bad point index or an unknown track returns -1 and changes
    // nothing.
    EXPECT_EQ(MP_value_write(p, 0, "y", 2.5f), 1);
    EXPECT_EQ(MP_value_write(p, 1, "y", 1.0f), -1);  // no point 1
    EXPECT_EQ(MP_value_write(p, -1, "y", 1.0f), -1); // nor -1
    EXPECT_EQ(MP_value_write(p, 0, "z", 1.0f), -1);  // no track z
    EXPECT_EQ(MP_value_read(p, 0, "y"), 2.5f);
    // A read from a point or track that does not exist gives 0.
    EXPECT_EQ(MP_value_read(p, 1, "y"), 0.0f);
    EXPECT_EQ(MP_value_read(p, 0, "z"), 0.0f);
    static const struct {
        float v;
        int i;
    } rounding[] = {{2.5f, 3},  {-2.5f, -2},  {2.49f, 2},
                    {-0.5f, 0}, {-0.51f, -1}, {1e10f, INT32_MAX}};
    for (const auto &c : rounding) {
        SCOPED_TRACE(c.v);
        MP_value_write(p, 0, "x", c.v);
        EXPECT_EQ(MP_value_read_int(p, 0, "x"), c.i);
    }
    EXPECT_EQ(MP_value_read_int(p, 3, "x"), 0);
    MP_path_destroy(p);
}

TEST(MpTracks, AddDeleteRename)
{
    MP_path *p = make_path("p", {"x", "y", "z"}, {{1, 2, 3}, {4, 5, 6}});
    const char *more[] = {"w", "v"};
    // The two new tracks go after z as w and v, and every point gets 0 in them.
    MP_track_add(p, 2, more);
    EXPECT_EQ(MP_num_tracks(p), 5);
    EXPECT_EQ(track_values(p, "v"), (std::vector<float>{0, 0}));
    // Adding zero names with a null list leaves the tracks as they are.
    MP_track_add(p, 0, nullptr);
    EXPECT_EQ(MP_num_tracks(p), 5);

    // Deleting y moves z down to index 1 together with its column of values, and x stays in place.
    MP_track_delete(p, "y");
    EXPECT_EQ(MP_get_track_name(p, 1), std::string("z"));
    EXPECT_EQ(track_values(p, "z"), (std::vector<float>{3, 6}));
    EXPECT_EQ(track_values(p, "x"), (std::vector<float>{1, 4}));
    CaptureStderr();
    MP_track_delete(p, "y");
    EXPECT_EQ(GetCapturedStderr(), "MP_track_delete ERROR: no track named y\n");
    EXPECT_EQ(MP_num_tracks(p), 4);

    MP_set_track_name(p, 0, "x2");
    // After the deletion the tracks are x, z, w and v, so index 4 is past the end and the rename
    // is ignored.
    MP_set_track_name(p, 4, "nope"); // past the end: nothing
    EXPECT_EQ(MP_get_track_index(p, "x2"), 0);
    EXPECT_EQ(MP_get_track_index(p, "nope"), -1);
    MP_path_destroy(p);
}

TEST(MpConstants, AddDeleteReadWrite)
{
    MP_path *p = make_path("p", {}, {});
    const char *names[] = {"blur", "valid"};
    CaptureStdout();
    // MP_constant_add prints one line to stdout for each name it adds.
    MP_constant_add(p, 2, names);
    EXPECT_EQ(GetCapturedStdout(), "Adding constant blur\nAdding constant valid\n");
    EXPECT_EQ(MP_constant_write(p, "valid", -2.5f), 1);
    EXPECT_EQ(MP_constant_read(p, "valid"), -2.5f);
    // Constants use the same half-up rounding as values, so -2.5 reads as -2.
    EXPECT_EQ(MP_constant_read_int(p, "valid"), -2);

    const struct {
        const char *id;
        std::function<float()> call;
        float result;
        const char *message;
    } refused[] = {
        {"write", [&] { return (float)MP_constant_write(p, "nope", 1); }, -1,
         "MP_constant_write ERROR: no constant named nope\n"},
        {"read", [&] { return MP_constant_read(p, "nope"); }, 0,
         "MP_constant_read ERROR: no constant named nope\n"},
        {"read_int", [&] { return (float)MP_constant_read_int(p, "nope"); }, 0,
         "MP_constant_read ERROR: no constant named nope\n"},
        {"delete",
         [&] {
             MP_constant_delete(p, "nope");
             return 0.0f;
         },
         0, "MP_constant_delete ERROR: no constant named nope\n"},
    };
    for (const auto &c : refused) {
        SCOPED_TRACE(c.id);
        CaptureStderr();
        EXPECT_EQ(c.call(), c.result);
        EXPECT_EQ(GetCapturedStderr(), c.message);
    }

    // Deleting blur moves valid to index 0, and its value stays -2.5.
    MP_constant_delete(p, "blur");
    EXPECT_EQ(MP_num_constants(p), 1);
    EXPECT_EQ(MP_constant_read(p, "valid"), -2.5f);
    MP_set_constant_name(p, 0, "ok");
    // Only one constant is left, so index 1 is out of range and the rename is ignored.
    MP_set_constant_name(p, 1, "nope");
    EXPECT_STREQ(MP_get_constant_name(p, 0), "ok");
    MP_path_destroy(p);
}

TEST(MpCopyData, ByNameAndByPosition)
{
    MP_path *to = make_path("to", {"x", "y"}, {{1, 2}, {3, 4}}, MP_BSPLINE);
    MP_path *from = make_path("from", {"y", "z"}, {{10, 20}, {30, 40}}, MP_BEZIER, 1);
    from->points[1].brk = 1;
    // MP_copy_data copies values by track name. Only y is in both paths, so x keeps 1 and 3, while
    // types and break flags are taken from "from".
    MP_copy_data(to, from);
    EXPECT_EQ(track_values(to, "x"), (std::vector<float>{1, 3}));
    EXPECT_EQ(track_values(to, "y"), (std::vector<float>{10, 30}));
    EXPECT_EQ(type_codes(to), (std::vector<int>{MP_BEZIER, MP_BEZIER}));
    EXPECT_EQ(MP_brk_read(to, 1), 1);
    // The copy by name leaves to's closed flag at 0; the copy by position then sets it to 1 from
    // "from".
    EXPECT_EQ(MP_closed_read(to), 0);

    MP_copy_data_rambo(to, from); // by position: x <- y column, y <- z column
    EXPECT_EQ(track_values(to, "x"), (std::vector<float>{10, 30}));
    EXPECT_EQ(track_values(to, "y"), (std::vector<float>{20, 40}));
    EXPECT_EQ(MP_closed_read(to), 1);

    // "from" now has three points against two in "to", so both copies refuse and print their
    // messages.
    MP_append_point(from);
    CaptureStderr();
    MP_copy_data(to, from);
    EXPECT_EQ(GetCapturedStderr(), "number of points different in MP_copy_data\n");
    CaptureStderr();
    MP_copy_data_rambo(to, from);
    EXPECT_EQ(GetCapturedStderr(), "morphology wrong\n");
    EXPECT_EQ(MP_num_points(to), 2);
    MP_path_destroy(to);
    MP_path_destroy(from);
}

// Inserting at a position of the list: first, between, past the end; the same refusals as adding.
TEST(MpPaths, InsertAtAPosition)
{
    MP_head *mp = MP_new();
    for (const char *n : {"b", "d"})
        MP_path_add(mp, make_path(n, {"x"}, {}));
    static const struct {
        const char *name;
        int index;
        const char *order;
    } cases[] = {{"a", 0, "a b d "}, {"c", 2, "a b c d "}, {"e", 99, "a b c d e "}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // Index 0 puts "a" first; index 2, which is after a and b, puts "c" before d; index 99 is
        // past the end and appends "e".
        EXPECT_GT(MP_path_insert(mp, make_path(c.name, {"x"}, {}), c.index), 0);
        std::string order;
        for (MP_path *p = MP_path_next(mp, nullptr); p; p = MP_path_next(mp, p))
            order += std::string(MP_path_name(p)) + " ";
        EXPECT_EQ(order, c.order);
    }
    MP_path *twin = make_path("c", {"x"}, {});
    CaptureStderr();
    // MP_path_insert refuses a name that is already there and prints MP_path_add's message. The
    // refused twin does not join the list, so the test frees it itself.
    EXPECT_EQ(MP_path_insert(mp, twin, 1), -1);
    EXPECT_EQ(GetCapturedStderr(), "MP_path_add ERROR: path with name c already exists in this mp\n");
    EXPECT_EQ(MP_num_paths(mp), 5);
    MP_path_destroy(twin);
    MP_destroy(mp);
}
