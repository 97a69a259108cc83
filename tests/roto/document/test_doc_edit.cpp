// The edit operations on a document of their own: the selection helpers, moving, setting and
// transforming points, inserting and deleting them on every key, keys, paths and the path's
// settings. Every case checks the values written, the changes counted, that the other keys keep
// every byte, and that the program's document (holding a path of the same name) is untouched.
#include "doc_fixture.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>
#include <map>

namespace
{

using Points = std::vector<std::pair<float, float>>;
const Points square = {{0, 0}, {10, 0}, {10, 10}, {0, 10}};

// Everything a record holds, floats to the bit.
std::string dump(const MP_path *p)
{
    std::string s = MP_path_name(p);
    char buf[64];
    std::snprintf(buf, sizeof buf, " closed %d\n", MP_closed_read(p));
    s += buf;
    for (int c = 0; c < MP_num_constants(p); c++) {
        std::snprintf(buf, sizeof buf, "=%a ", MP_constant_read(p, MP_get_constant_name(p, c)));
        s += std::string(MP_get_constant_name(p, c)) + buf;
    }
    for (int i = 0; i < MP_num_points(p); i++) {
        std::snprintf(buf, sizeof buf, "\n%d brk %d type %d:", i, MP_brk_read(p, i),
                      MP_type_read(p, i));
        s += buf;
        for (int t = 0; t < MP_num_tracks(p); t++) {
            std::snprintf(buf, sizeof buf, " %s=%a", MP_get_track_name(p, t),
                          MP_value_read(p, i, MP_get_track_name(p, t)));
            s += buf;
        }
    }
    return s + "\n";
}

std::string dump_doc(const ROTO_doc *d)
{
    std::string s;
    for (const MP_path *p = d->mp ? d->mp->first : nullptr; p; p = p->next)
        s += dump(p);
    return s;
}

// A value of a key: point and track.
using Slot = std::pair<int, std::string>;
std::map<Slot, float> values(const MP_path *k)
{
    std::map<Slot, float> v;
    for (int i = 0; i < MP_num_points(k); i++)
        for (int t = 0; t < MP_num_tracks(k); t++)
            v[{i, MP_get_track_name(k, t)}] = MP_value_read(k, i, MP_get_track_name(k, t));
    return v;
}

class DocEdit : public testing::Test
{
  protected:
    ROTO_doc *doc = nullptr;
    std::string program;

    void SetUp() override
    {
        doc_reset();
        // The program's document has a path "p" too: nothing done to `doc` may reach it.
        doc_key("p", 1, square);
        program = dump_doc(&roto_doc);
        fresh();
    }
    void TearDown() override
    {
        EXPECT_EQ(dump_doc(&roto_doc), program) << "the program's document changed";
        EXPECT_EQ(roto_doc.changed, 0);
        doc_destroy(doc);
        doc_reset();
    }
    // An empty document in place of the one before.
    void fresh()
    {
        doc_destroy(doc);
        doc = doc_new();
        doc->mp = MP_new();
    }
    MP_path *add(const char *path, int frame, const Points &pts, int valid = 1)
    {
        MP_path *k = doc_make_key(path, frame, pts, valid);
        EXPECT_GE(doc_add_record(doc, k), 0);
        return k;
    }
    // A key with the tracks "x" and "y" only.
    MP_path *add_plain(const char *path, int frame, const Points &pts)
    {
        MP_path *k = add(path, frame, pts);
        for (const char *t : bezier_handle_tracks)
            MP_track_delete(k, t);
        return k;
    }
    MP_path *key(const char *path, int frame) { return doc_key_at(doc, path, frame); }
};

TEST_F(DocEdit, SelectionsOfAllAPointAndAnInterval)
{
    add("p", 1, {{0, 0}, {1, 0}, {2, 0}, {3, 0}, {4, 0}});
    static const struct {
        const char *id;
        std::function<DOC_selection(ROTO_doc *)> make;
        std::vector<int> points;
    } cases[] = {
        {"all", [](ROTO_doc *d) { return doc_select_all(d, "p", 1); }, {0, 1, 2, 3, 4}},
        {"all-no-key", [](ROTO_doc *d) { return doc_select_all(d, "p", 2); }, {}},
        {"point", [](ROTO_doc *) { return doc_select_point("p", 3); }, {3}},
        {"no-point", [](ROTO_doc *) { return doc_select_point("p", -1); }, {}},
        {"interval", [](ROTO_doc *d) { return doc_select_interval(d, "p", 1, 1, 3); }, {1, 2, 3}},
        {"one-point", [](ROTO_doc *d) { return doc_select_interval(d, "p", 1, 2, 2); }, {2}},
        // End before begin: past the last point round to the end (an open path too).
        {"wraps", [](ROTO_doc *d) { return doc_select_interval(d, "p", 1, 3, 1); }, {0, 1, 3, 4}},
        {"past-the-end", [](ROTO_doc *d) { return doc_select_interval(d, "p", 1, 3, 7); }, {3, 4}},
        {"wraps-from-past-the-end",
         [](ROTO_doc *d) { return doc_select_interval(d, "p", 1, 7, 1); },
         {0, 1}},
        {"interval-no-key", [](ROTO_doc *d) { return doc_select_interval(d, "p", 2, 0, 4); }, {}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.id);
        const DOC_selection sel = c.make(doc);
        EXPECT_EQ(sel.path, "p");
        EXPECT_EQ(sel.points, c.points);
        for (int i = -1; i < 8; i++)
            EXPECT_EQ(doc_selected(&sel, i),
                      std::find(c.points.begin(), c.points.end(), i) != c.points.end())
                << i;
    }
}

// Each case acts on key p.1 (the square, handles at +100) and lists the points it writes, as
// x, y, x-, y-, x+, y+ with K for a value kept; every other value of p.1, the key p.5 and the
// path q keep their bits.
TEST_F(DocEdit, PointEditsWriteTheirValuesOnly)
{
    const float K = NAN;
    struct Write {
        int point;
        float v[6];
    };
    static const DOC_selection odd = {"p", {1, 3}};
    const struct {
        const char *id;
        std::function<int(ROTO_doc *, MP_path *)> op;
        int changes;
        std::vector<Write> writes;
    } cases[] = {
        {"move",
         [](ROTO_doc *d, MP_path *) { return doc_move_points(d, &odd, 1, 2, -1); },
         1,
         {{1, {12, -1, 112, 99, 112, 99}}, {3, {2, 9, 102, 109, 102, 109}}}},
        {"move-past-the-end",
         [](ROTO_doc *d, MP_path *) {
             const DOC_selection s = {"p", {1, 7}};
             return doc_move_points(d, &s, 1, 0, 5);
         },
         1,
         {{1, {K, 5, K, 105, K, 105}}}},
        {"set-point-handles-follow",
         [](ROTO_doc *d, MP_path *) { return doc_set_point(d, "p", 1, 2, 13, 4); },
         1,
         {{2, {13, 4, 113, 104, 113, 104}}}},
        {"handle-in-mirrored",
         [](ROTO_doc *d, MP_path *) { return doc_set_handle(d, "p", 1, 1, DOC_HANDLE_IN, 4, 3); },
         1,
         {{1, {K, K, 4, 3, 16, -3}}}},
        {"handle-out-mirrored",
         [](ROTO_doc *d, MP_path *) { return doc_set_handle(d, "p", 1, 1, DOC_HANDLE_OUT, 20, 5); },
         1,
         {{1, {K, K, 0, -5, 20, 5}}}},
        {"handle-at-a-break",
         [](ROTO_doc *d, MP_path *k) {
             MP_brk_write(k, 1, 1);
             return doc_set_handle(d, "p", 1, 1, DOC_HANDLE_IN, 4, 3);
         },
         1,
         {{1, {K, K, 4, 3, K, K}}}},
        // About (5, 5): x by 2, y by 0.5, handles with their points.
        {"scale",
         [](ROTO_doc *d, MP_path *) {
             const DOC_selection s = {"p", {0, 2}};
             return doc_scale_points(d, &s, 1, nullptr, DOC_AXIS_X | DOC_AXIS_Y, 5, 5, 2, 0.5f);
         },
         1,
         {{0, {-5, 2.5f, 195, 52.5f, 195, 52.5f}}, {2, {15, 7.5f, 215, 57.5f, 215, 57.5f}}}},
        {"scale-x-only",
         [](ROTO_doc *d, MP_path *) {
             const DOC_selection s = {"p", {2}};
             return doc_scale_points(d, &s, 1, nullptr, DOC_AXIS_X, 5, 5, 2, 0.5f);
         },
         1,
         {{2, {15, K, 215, K, 215, K}}}},
        // Twice by 3 from the copy at the start is 3 (a drag), twice on the key itself 9.
        {"scale-from-a-copy",
         [](ROTO_doc *d, MP_path *k) {
             MP_path *at_press = MP_path_copy(k);
             const DOC_selection s = {"p", {1}};
             doc_scale_points(d, &s, 1, at_press, DOC_AXIS_X, 0, 0, 3, 1);
             const int r = doc_scale_points(d, &s, 1, at_press, DOC_AXIS_X, 0, 0, 3, 1);
             MP_path_destroy(at_press);
             return r;
         },
         2,
         {{1, {30, K, 330, K, 330, K}}}},
        {"scale-twice-on-the-key",
         [](ROTO_doc *d, MP_path *) {
             const DOC_selection s = {"p", {1}};
             doc_scale_points(d, &s, 1, nullptr, DOC_AXIS_X, 0, 0, 3, 1);
             return doc_scale_points(d, &s, 1, nullptr, DOC_AXIS_X, 0, 0, 3, 1);
         },
         2,
         {{1, {90, K, 990, K, 990, K}}}},
        // A quarter turn clockwise about (5, 5): below left goes to above left.
        {"rotate",
         [](ROTO_doc *d, MP_path *) {
             const DOC_selection s = {"p", {0}};
             return doc_rotate_points(d, &s, 1, nullptr, 5, 5, M_PI / 2);
         },
         1,
         {{0, {0, 10, 100, -90, 100, -90}}}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.id);
        fresh();
        MP_path *k = add("p", 1, square);
        add("p", 5, {{1, 2}, {3, 4}, {5, 6}, {7, 8}});
        add("q", 1, square);
        const std::string p5 = dump(key("p", 5)), q1 = dump(key("q", 1));
        std::map<Slot, float> want = values(k);
        std::map<Slot, bool> written;
        for (const Write &w : c.writes)
            for (int t = 0; t < DOC_N_TRACKS; t++)
                if (!std::isnan(w.v[t])) {
                    want[{w.point, tracks[t]}] = w.v[t];
                    written[{w.point, tracks[t]}] = true;
                }
        EXPECT_EQ(c.op(doc, k), 0);
        EXPECT_EQ(doc->changed, c.changes);
        const std::map<Slot, float> got = values(k);
        for (const auto &e : want) {
            SCOPED_TRACE(std::to_string(e.first.first) + " " + e.first.second);
            if (written.count(e.first))
                EXPECT_NEAR(got.at(e.first), e.second, 1e-4);
            else
                EXPECT_EQ(got.at(e.first), e.second) << "written, and should not be";
        }
        EXPECT_EQ(dump(key("p", 5)), p5);
        EXPECT_EQ(dump(key("q", 1)), q1);
    }
}

// With nothing to act on an operation gives -1 and leaves the document and its count alone.
TEST_F(DocEdit, NothingToActOnChangesNothing)
{
    add("p", 1, square);
    add("p", 9, square);
    add_plain("r", 1, square);
    MP_path *prefs = MP_path_new("preferences", 0, nullptr, 0, nullptr);
    ASSERT_GE(doc_add_record(doc, prefs), 0);
    static const DOC_selection all = {"p", {0, 1, 2, 3}};
    static const struct {
        const char *id;
        std::function<int(ROTO_doc *)> op;
        int result;
    } cases[] = {
        {"move-no-key", [](ROTO_doc *d) { return doc_move_points(d, &all, 2, 1, 1); }, -1},
        {"move-no-document", [](ROTO_doc *) { return doc_move_points(nullptr, &all, 1, 1, 1); },
         -1},
        {"move-no-selection", [](ROTO_doc *d) { return doc_move_points(d, nullptr, 1, 1, 1); }, -1},
        {"set-point-past-the-end", [](ROTO_doc *d) { return doc_set_point(d, "p", 1, 4, 0, 0); },
         -1},
        {"set-point-negative", [](ROTO_doc *d) { return doc_set_point(d, "p", 1, -1, 0, 0); }, -1},
        {"handle-without-handle-tracks",
         [](ROTO_doc *d) { return doc_set_handle(d, "r", 1, 0, DOC_HANDLE_IN, 0, 0); }, -1},
        {"scale-no-key",
         [](ROTO_doc *d) { return doc_scale_points(d, &all, 3, nullptr, DOC_AXIS_X, 0, 0, 2, 2); },
         -1},
        {"rotate-no-key",
         [](ROTO_doc *d) { return doc_rotate_points(d, &all, 3, nullptr, 0, 0, 1.0); }, -1},
        {"append-no-key",
         [](ROTO_doc *d) { return doc_append_point(d, "p", 2, 0, 0, false, MP_LINEAR); }, -1},
        {"insert-no-path", [](ROTO_doc *d) { return doc_insert_point(d, "none", 0.5f); }, -1},
        {"delete-no-path",
         [](ROTO_doc *d) {
             const DOC_selection s = {"none", {0}};
             return doc_delete_points(d, &s);
         },
         -1},
        {"delete-path-none", [](ROTO_doc *d) { return doc_delete_path(d, "none"); }, -1},
        {"interior-no-path", [](ROTO_doc *d) { return doc_set_interior(d, "none", 1); }, -1},
        {"break-no-path",
         [](ROTO_doc *d) {
             const DOC_selection s = {"none", {0}};
             return doc_set_break(d, &s, 1);
         },
         -1},
        {"remove-no-key", [](ROTO_doc *d) { return doc_remove_key(d, "p", 4); }, -1},
        {"remove-only-key", [](ROTO_doc *d) { return doc_remove_key(d, "r", 1); }, -2},
        {"set-key-where-one-is", [](ROTO_doc *d) { return doc_set_key(d, "p", 1) ? 0 : -1; }, -1},
        {"rename-full-stop", [](ROTO_doc *d) { return doc_rename_path(d, "p", "hand.left"); }, -2},
        {"rename-in-use", [](ROTO_doc *d) { return doc_rename_path(d, "p", "r"); }, -3},
        {"rename-preferences", [](ROTO_doc *d) { return doc_rename_path(d, "p", "preferences"); },
         -3},
        {"rename-same", [](ROTO_doc *d) { return doc_rename_path(d, "p", "p"); }, 0},
    };
    const std::string before = dump_doc(doc);
    for (const auto &c : cases) {
        SCOPED_TRACE(c.id);
        EXPECT_EQ(c.op(doc), c.result);
        EXPECT_EQ(doc->changed, 0);
        EXPECT_EQ(dump_doc(doc), before);
    }
}

TEST_F(DocEdit, AppendingPointsToAKey)
{
    MP_path *k = add("p", 1, {});
    add("p", 5, square);
    const std::string p5 = dump(key("p", 5));
    // The first point takes the type given; its handles are flat (one point).
    EXPECT_EQ(doc_append_point(doc, "p", 1, 10, 20, false, MP_LINEAR), 0);
    EXPECT_EQ(MP_type_read(k, 0), MP_LINEAR);
    EXPECT_EQ(MP_value_read(k, 0, "x-"), 10);
    EXPECT_EQ(MP_value_read(k, 0, "y+"), 20);
    // The second: both points' handles a third of the way along the segment.
    EXPECT_EQ(doc_append_point(doc, "p", 1, 16, 20, false, MP_BEZIER), 1);
    EXPECT_EQ(MP_type_read(k, 1), MP_LINEAR) << "only a first point takes the type";
    EXPECT_FLOAT_EQ(MP_value_read(k, 0, "x+"), 12);
    EXPECT_FLOAT_EQ(MP_value_read(k, 1, "x-"), 14);
    // A third that keeps the hand-placed handles of the one before.
    MP_value_write(k, 1, "x+", 50);
    EXPECT_EQ(doc_append_point(doc, "p", 1, 22, 20, true, MP_LINEAR), 2);
    EXPECT_EQ(MP_value_read(k, 1, "x+"), 50);
    EXPECT_EQ(MP_value_read(k, 2, "x"), 22);
    EXPECT_EQ(doc->changed, 3);
    EXPECT_EQ(dump(key("p", 5)), p5) << "another key of the path";
}

TEST_F(DocEdit, InsertingAndDeletingPointsOnEveryKey)
{
    for (MP_path *k : {add("p", 1, square), add("p", 5, {{0, 0}, {20, 0}, {20, 20}, {0, 20}})})
        for (int i = 0; i < 4; i++)
            MP_type_write(k, i, MP_LINEAR);
    add("q", 1, square);
    const std::string q1 = dump(key("q", 1));
    // Open, three linear segments: u = 0.25 is three quarters along the first.
    EXPECT_EQ(doc_insert_point(doc, "p", 0.25f), 1);
    EXPECT_EQ(doc->changed, 1);
    static const struct {
        int frame;
        float inserted_x, next_x;
    } keys[] = {{1, 7.5f, 10}, {5, 15, 20}};
    for (const auto &c : keys) {
        SCOPED_TRACE(c.frame);
        MP_path *k = key("p", c.frame);
        ASSERT_EQ(MP_num_points(k), 5);
        EXPECT_NEAR(MP_value_read(k, 1, "x"), c.inserted_x, 1e-4);
        EXPECT_NEAR(MP_value_read(k, 1, "y"), 0, 1e-4);
        EXPECT_EQ(MP_value_read(k, 2, "x"), c.next_x) << "the old point 1 follows";
    }
    // Points 0, 2 and 9 (none) of every key; a shorter key loses what it has.
    MP_path *three = add("p", 9, {{1, 1}, {2, 2}, {3, 3}});
    const DOC_selection gone = {"p", {0, 2, 9}};
    EXPECT_EQ(doc_delete_points(doc, &gone), 0);
    EXPECT_EQ(doc->changed, 2);
    MP_path *k1 = key("p", 1);
    ASSERT_EQ(MP_num_points(k1), 3);
    EXPECT_NEAR(MP_value_read(k1, 0, "x"), 7.5f, 1e-4);
    EXPECT_EQ(MP_value_read(k1, 1, "x"), 10);
    EXPECT_EQ(MP_value_read(k1, 1, "y"), 10);
    EXPECT_EQ(MP_value_read(k1, 2, "y"), 10);
    ASSERT_EQ(MP_num_points(three), 1);
    EXPECT_EQ(MP_value_read(three, 0, "x"), 2);
    EXPECT_EQ(dump(key("q", 1)), q1);
}

// The key toggle counts one change besides the validity codes it writes (one for each neighbour).
TEST_F(DocEdit, SettingAndRemovingKeys)
{
    add("p", 1, square);
    add("p", 9, square);
    add("q", 5, square);
    const std::string q5 = dump(key("q", 5));
    MP_path *k = doc_set_key(doc, "p", 5);
    ASSERT_NE(k, nullptr);
    EXPECT_EQ(key("p", 5), k);
    EXPECT_EQ(doc->changed, 3);
    EXPECT_EQ(doc_remove_key(doc, "p", 5), 0);
    EXPECT_EQ(key("p", 5), nullptr);
    EXPECT_EQ(doc->changed, 6);
    EXPECT_EQ(doc_remove_key(doc, "p", 9), 0); // one neighbour
    EXPECT_EQ(doc->changed, 8);
    EXPECT_EQ(doc_keys(doc, "p").size(), 1u);
    EXPECT_EQ(dump(key("q", 5)), q5);
}

TEST_F(DocEdit, DeletingAndRenamingPaths)
{
    add("p", 1, square);
    add("q", 3, square);
    add("q", 12, square);
    EXPECT_EQ(doc_rename_path(doc, "q", "hand"), 0);
    EXPECT_EQ(doc->changed, 2) << "a change a key";
    EXPECT_FALSE(doc_has_path(doc, "q"));
    ASSERT_EQ(doc_keys(doc, "hand").size(), 2u);
    EXPECT_STREQ(MP_path_name(doc_keys(doc, "hand")[0].rec), "hand.3");
    EXPECT_STREQ(MP_path_name(doc_keys(doc, "hand")[1].rec), "hand.12");
    EXPECT_EQ(MP_path_name(doc->mp->first->next), std::string("hand.3")) << "in place";

    const std::string p1 = dump(key("p", 1));
    EXPECT_EQ(doc_delete_path(doc, "hand"), 0);
    EXPECT_EQ(doc->changed, 3) << "one change for the path";
    EXPECT_FALSE(doc_has_path(doc, "hand"));
    EXPECT_EQ(MP_num_paths(doc->mp), 1);
    EXPECT_EQ(doc_path_names(doc), std::vector<std::string>{"p"});
    EXPECT_EQ(dump(key("p", 1)), p1);
}

// The path's settings go to every key of the path; q keeps every bit.
TEST_F(DocEdit, PathSettingsOnEveryKey)
{
    // A constant's value on both keys, or a check of its own.
    static const struct {
        const char *id;
        std::function<int(ROTO_doc *)> op;
        int changes;
        const char *constant;
        float value;
        std::function<void(MP_path *p1, MP_path *p5)> check;
    } cases[] = {
        {"interior", [](ROTO_doc *d) { return doc_set_interior(d, "p", 1); }, 1, "interior", 1,
         nullptr},
        {"blur", [](ROTO_doc *d) { return doc_set_blur(d, "p", 0.75f); }, 2, "blur", 0.75f,
         nullptr},
        {"blur-flag", [](ROTO_doc *d) { return doc_set_blur_flag(d, "p", 2); }, 2, "blur_flag", 2,
         nullptr},
        // Closed: the first and last points' handles a third of the way to their neighbours
        // across the closing segment; the inner points keep theirs.
        {"closed", [](ROTO_doc *d) { return doc_set_closed(d, "p", 1); }, 2, nullptr, 0,
         [](MP_path *p1, MP_path *p5) {
             EXPECT_EQ(MP_closed_read(p1), 1);
             EXPECT_EQ(MP_closed_read(p5), 1);
             EXPECT_FLOAT_EQ(MP_value_read(p1, 0, "x-"), -5.0f / 3);
             EXPECT_FLOAT_EQ(MP_value_read(p1, 0, "y+"), -5.0f / 3);
             EXPECT_FLOAT_EQ(MP_value_read(p1, 3, "x+"), -5.0f / 3);
             EXPECT_FLOAT_EQ(MP_value_read(p1, 3, "y-"), 10 + 5.0f / 3);
             EXPECT_EQ(MP_value_read(p1, 1, "x-"), 110);
         }},
        // Points 1 and 3: the two-point key has point 1 only.
        {"break",
         [](ROTO_doc *d) {
             const DOC_selection s = {"p", {1, 3}};
             return doc_set_break(d, &s, 1);
         },
         2, nullptr, 0,
         [](MP_path *p1, MP_path *p5) {
             EXPECT_EQ(MP_brk_read(p1, 1), 1);
             EXPECT_EQ(MP_brk_read(p1, 3), 1);
             EXPECT_EQ(MP_brk_read(p5, 1), 1);
             EXPECT_EQ(MP_brk_read(p1, 2), 0);
         }},
        {"type-linear",
         [](ROTO_doc *d) {
             const DOC_selection s = {"p", {3}};
             return doc_set_point_type(d, &s, MP_LINEAR);
         },
         1, nullptr, 0,
         [](MP_path *p1, MP_path *p5) {
             EXPECT_EQ(MP_type_read(p1, 3), MP_LINEAR);
             EXPECT_NE(MP_type_read(p5, 1), MP_LINEAR);
         }},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.id);
        fresh();
        add("p", 1, square);
        add("p", 5, {{0, 0}, {20, 0}});
        add("q", 1, square);
        const std::string q1 = dump(key("q", 1));
        EXPECT_EQ(c.op(doc), 0);
        EXPECT_EQ(doc->changed, c.changes);
        if (c.constant)
            for (int f : {1, 5})
                EXPECT_EQ(MP_constant_read(key("p", f), c.constant), c.value) << f;
        else
            c.check(key("p", 1), key("p", 5));
        EXPECT_EQ(dump(key("q", 1)), q1);
    }
}

// A Bezier type gives the keys that have the point their handle tracks; the others stay as they
// were.
TEST_F(DocEdit, BezierTypeAddsHandleTracks)
{
    MP_path *r1 = add_plain("r", 1, square);
    MP_path *r2 = add_plain("r", 2, {{0, 0}, {4, 0}});
    const std::string before2 = dump(r2);
    const DOC_selection s = {"r", {3}};
    EXPECT_EQ(doc_set_point_type(doc, &s, MP_BEZIER), 0);
    EXPECT_EQ(doc->changed, 1);
    EXPECT_EQ(MP_type_read(r1, 3), MP_BEZIER);
    ASSERT_GE(MP_get_track_index(r1, "x-"), 0);
    EXPECT_FLOAT_EQ(MP_value_read(r1, 1, "x+"), 10 + 5.0f / 3) << "default handles";
    EXPECT_EQ(dump(r2), before2);
}

} // namespace
