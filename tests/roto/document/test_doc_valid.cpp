// Per-frame validity: the query, the frame window's toggle, the update used when keys are added
// or removed, and the first key's interior setting.
#include "doc_fixture.h"

using testing::internal::CaptureStderr;
using testing::internal::GetCapturedStderr;

namespace
{

// Path "p" with keys at 10 and 20 of the given codes, made current.
void two_keys(int code10, int code20)
{
    doc_reset();
    doc_key("p", 10, {{0, 0}, {10, 0}}, code10);
    doc_key("p", 20, {{20, 20}, {30, 20}}, code20);
    set_cur_prefix("p");
}

// The validity of frames lo..hi as a string: 'v' valid, 'x' invalid.
std::string strip(int lo, int hi)
{
    std::string s;
    for (int f = lo; f <= hi; f++)
        s += mp_is_valid("p", f) == DOC_VALID ? 'v'
                                              : (mp_is_valid("p", f) == DOC_INVALID ? 'x' : '?');
    return s;
}

} // namespace

TEST(DocValid, QueryByKeyCodes)
{
    static const struct {
        const char *id;
        int code10, code20;
        const char *frames_5_to_25;
    } cases[] = {
        //                  5    10        20   25
        {"all-valid", 1, 1, "vvvvvvvvvvvvvvvvvvvvv"},
        {"between-invalid", 3, 2, "vvvvvvxxxxxxxxxvvvvvv"},
        {"before-first", 2, 1, "xxxxxvvvvvvvvvvvvvvvv"},
        {"after-last", 1, 3, "vvvvvvvvvvvvvvvvxxxxx"},
        {"both-outer", 4, 4, "xxxxxvxxxxxxxxxvxxxxx"},
        {"missing-constant", 0, 0, "vvvvvvvvvvvvvvvvvvvvv"},
        {"out-of-range-is-1", 9, -2, "vvvvvvvvvvvvvvvvvvvvv"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.id);
        two_keys(c.code10, c.code20);
        CaptureStderr();
        EXPECT_EQ(strip(5, 25), c.frames_5_to_25);
        EXPECT_EQ(GetCapturedStderr(), "");
    }
    doc_reset();
    EXPECT_EQ(mp_is_valid("none", 3), DOC_VALID); // no keys
}

TEST(DocValid, DisagreeingNeighboursCountAsValid)
{
    two_keys(3, 1); // 10 says the interval after is invalid, 20 says the one before is valid
    CaptureStderr();
    EXPECT_EQ(mp_is_valid("p", 15), DOC_VALID);
    EXPECT_EQ(GetCapturedStderr(), "ERROR: min_valid != max_valid, frame 15, path p\n");
}

TEST(DocValid, ToggleBetweenKeysAndBack)
{
    two_keys(1, 1);
    mp_toggle_valid(0, 15, 123);
    EXPECT_EQ(doc_code("p", 10), 3);
    EXPECT_EQ(doc_code("p", 20), 2);
    EXPECT_EQ(strip(9, 21), "vvxxxxxxxxxvv");
    EXPECT_EQ(changed, 2);
    mp_toggle_valid(0, 12, 0); // anywhere in the same interval
    EXPECT_EQ(doc_code("p", 10), 1);
    EXPECT_EQ(doc_code("p", 20), 1);
    EXPECT_EQ(changed, 4);
}

TEST(DocValid, ToggleOutsideTheKeysAndAtAKey)
{
    two_keys(1, 1);
    mp_toggle_valid(0, 5, 0);
    EXPECT_EQ(doc_code("p", 10), 2);
    EXPECT_EQ(doc_code("p", 20), 1);
    EXPECT_EQ(strip(5, 25), "xxxxxvvvvvvvvvvvvvvvv");
    EXPECT_EQ(changed, 1);
    mp_toggle_valid(0, 10, 0); // a key frame: nothing changes
    mp_toggle_valid(0, 20, 0);
    EXPECT_EQ(doc_code("p", 10), 2);
    EXPECT_EQ(doc_code("p", 20), 1);
    EXPECT_EQ(changed, 1);
    mp_toggle_valid(0, 30, 0);
    EXPECT_EQ(doc_code("p", 20), 3);
    EXPECT_EQ(doc_code("p", 10), 2);
}

TEST(DocValid, ToggleFlipsOneSideOfEachCode)
{
    static const struct {
        int before;     // code of both keys (0: no constant)
        int prev_after; // key 10 after the toggle at 15
        int next_after; // key 20 after the toggle at 15
    } cases[] = {{1, 3, 2}, {2, 4, 1}, {3, 1, 4}, {4, 2, 3}, {0, 3, 2}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.before);
        two_keys(c.before, c.before);
        CaptureStderr();
        mp_toggle_valid(0, 15, 0);
        EXPECT_EQ(GetCapturedStderr(), "");
        EXPECT_EQ(doc_code("p", 10), c.prev_after);
        EXPECT_EQ(doc_code("p", 20), c.next_after);
    }
}

TEST(DocValid, SetKeepsTheOtherSide)
{
    static const struct {
        const char *id;
        int code10, code20, frame, mode;
        int want10, want20, has_prev, has_next;
    } cases[] = {
        {"invalidate-between", 1, 1, 15, DOC_INVALID, 3, 2, 1, 1},
        {"invalidate-keeps-outer", 2, 3, 15, DOC_INVALID, 4, 4, 1, 1},
        {"validate-between", 4, 4, 15, DOC_VALID, 2, 3, 1, 1},
        {"validate-already-valid", 1, 1, 15, DOC_VALID, 1, 1, 1, 1},
        {"before-first", 3, 1, 5, DOC_INVALID, 4, 1, 0, 1},
        {"after-last", 1, 2, 25, 7, 1, 4, 1, 0}, // any mode but 1 means invalid
        {"missing-constant", 0, 0, 15, DOC_INVALID, 3, 2, 1, 1},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.id);
        two_keys(c.code10, c.code20);
        int has_prev = -7, has_next = -7;
        mp_set_valid(c.frame, c.mode, &has_prev, &has_next);
        EXPECT_EQ(has_prev, c.has_prev);
        EXPECT_EQ(has_next, c.has_next);
        EXPECT_EQ(doc_code("p", 10), c.want10);
        EXPECT_EQ(doc_code("p", 20), c.want20);
        EXPECT_EQ(changed, c.has_prev + c.has_next);
    }
    // At a key nothing is written and nothing reported.
    two_keys(3, 2);
    int has_prev = -7, has_next = -7;
    mp_set_valid(10, DOC_VALID, &has_prev, &has_next);
    EXPECT_EQ(has_prev, -7);
    EXPECT_EQ(has_next, -7);
    EXPECT_EQ(doc_code("p", 10), 3);
    EXPECT_EQ(changed, 0);
}

TEST(DocValid, AddingAKey)
{
    static const struct {
        const char *id;
        int code10, code20, frame;
        int new_code, want10, want20;
        const char *frames_5_to_25;
    } cases[] = {
        // Inside an invalid interval: both halves become valid.
        {"inside-invalid", 3, 2, 15, 1, 1, 1, "vvvvvvvvvvvvvvvvvvvvv"},
        {"inside-valid", 1, 1, 15, 1, 1, 1, "vvvvvvvvvvvvvvvvvvvvv"},
        // Before an invalid start: the new key keeps what lies before it invalid.
        {"before-invalid-first", 2, 1, 7, 2, 1, 1, "xxvvvvvvvvvvvvvvvvvvv"},
        {"after-invalid-last", 1, 3, 23, 3, 1, 1, "vvvvvvvvvvvvvvvvvvvxx"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.id);
        two_keys(c.code10, c.code20);
        MP_path *k = mp_key_add(c.frame);
        ASSERT_NE(k, nullptr);
        EXPECT_EQ(k, doc_find("p", c.frame));
        EXPECT_EQ(doc_code("p", c.frame), c.new_code);
        EXPECT_EQ(doc_code("p", 10), c.want10);
        EXPECT_EQ(doc_code("p", 20), c.want20);
        EXPECT_EQ(strip(5, 25), c.frames_5_to_25);
    }
    // The new key takes the shape at its frame: a copy of the first key before it, the blend
    // between keys.
    two_keys(1, 1);
    MP_path *mid = mp_key_add(15);
    ASSERT_NE(mid, nullptr);
    EXPECT_FLOAT_EQ(MP_value_read(mid, 1, "y"), 10.0f);
    MP_path *before = mp_key_add(4);
    ASSERT_NE(before, nullptr);
    EXPECT_NE(before, doc_find("p", 10));
    EXPECT_EQ(MP_value_read(before, 1, "x"), 10.0f);
    EXPECT_EQ(MP_num_paths(head), 4);
    // Never a second key at one frame, and nothing for a path without keys.
    EXPECT_EQ(mp_key_add(15), nullptr);
    EXPECT_EQ(MP_num_paths(head), 4);
    set_cur_prefix("other");
    EXPECT_EQ(mp_key_add(15), nullptr);
}

TEST(DocValid, AddingAKeyWhereOnlyInvalidNeighboursSpeak)
{
    // A single key whose both sides are invalid: a key added after it gets code 3, one added
    // before it gets code 2; the original key's touched side becomes valid.
    doc_reset();
    doc_key("p", 10, {{0, 0}}, 4);
    set_cur_prefix("p");
    ASSERT_NE(mp_key_add(20), nullptr);
    EXPECT_EQ(doc_code("p", 20), 3);
    EXPECT_EQ(doc_code("p", 10), 2);
    ASSERT_NE(mp_key_add(0), nullptr);
    EXPECT_EQ(doc_code("p", 0), 2);
    EXPECT_EQ(doc_code("p", 10), 1);
}

TEST(DocValid, RemovingAKey)
{
    static const struct {
        const char *id;
        int removed_code; // of the middle key at 15 (0: no constant)
        const char *frames_10_to_20;
    } cases[] = {
        {"valid-both-sides", 1, "vvvvvvvvvvv"},
        {"invalid-after", 3, "vxxxxxxxxxv"},
        {"invalid-before", 2, "vxxxxxxxxxv"},
        {"no-constant", 0, "vvvvvvvvvvv"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.id);
        two_keys(1, 1);
        doc_key("p", 15, {{0, 0}, {0, 0}}, c.removed_code);
        EXPECT_EQ(mp_key_remove(15), 0);
        EXPECT_EQ(doc_find("p", 15), nullptr);
        EXPECT_EQ(strip(10, 20), c.frames_10_to_20);
    }
    two_keys(1, 1);
    EXPECT_EQ(mp_key_remove(12), -1); // no key there
    EXPECT_EQ(mp_key_remove(10), 0);
    EXPECT_EQ(mp_key_remove(20), -2); // the only key stays
    EXPECT_NE(doc_find("p", 20), nullptr);
}

TEST(DocValid, InteriorOfTheFirstKey)
{
    doc_reset();
    MP_path *a = doc_key("p", 30, {{0, 0}});
    doc_key("p", 10, {{0, 0}});
    MP_constant_write(a, "interior", 1);
    EXPECT_EQ(mp_interior("p"), 1); // first in document order, not lowest frame
    CaptureStderr();
    EXPECT_EQ(mp_interior("q"), 0);
    EXPECT_EQ(GetCapturedStderr(), "Can't find path with prefix q\n");
}
