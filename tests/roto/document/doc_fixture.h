// Shared helpers of the document tests: a clean document state per test, keys built in code,
// and a scratch directory for .mp files.
#ifndef ROTO_TESTS_DOC_FIXTURE_H
#define ROTO_TESTS_DOC_FIXTURE_H

#include "document.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>
#include <utility>
#include <vector>

// Forgets the document and every global of it but the panel `hui`; `ani` becomes the record of the
// given frame options (as the program start parses them), with the environment's frame variables
// cleared.
inline void doc_reset(std::vector<const char *> args = {})
{
    document_reset();
    for (const char *v : {"minframe", "maxframe", "curframe", "firstframe", "lastframe", "step",
                          "viewport", "active_viewport", "window"})
        unsetenv(v);
    std::vector<char *> argv;
    argv.push_back(const_cast<char *>("roto"));
    for (const char *a : args)
        argv.push_back(const_cast<char *>(a));
    argv.push_back(nullptr);
    int argc = (int)argv.size() - 1;
    ani = ANI_parse(&argc, argv.data());
}

// A key "<path>.<frame>" with the key constants and tracks, points at the given (x, y), the
// handle tracks set to x + 100 and y + 100, and "valid" `valid` (0: no "valid" constant), in no
// document.
inline MP_path *doc_make_key(const char *path, int frame, std::vector<std::pair<float, float>> pts,
                             int valid = 1)
{
    std::string name = std::string(path) + "." + std::to_string(frame);
    MP_path *p = MP_path_new(name.c_str(), DOC_N_CONSTANTS, constants, DOC_N_TRACKS, tracks);
    if (!valid)
        MP_constant_delete(p, "valid");
    else
        MP_constant_write(p, "valid", (float)valid);
    MP_constant_write(p, "blur_flag", 1.0f);
    MP_append_points(p, (int)pts.size());
    for (size_t i = 0; i < pts.size(); i++) {
        MP_value_write(p, (int)i, "x", pts[i].first);
        MP_value_write(p, (int)i, "y", pts[i].second);
        for (const char *t : {"x-", "x+"})
            MP_value_write(p, (int)i, t, pts[i].first + 100);
        for (const char *t : {"y-", "y+"})
            MP_value_write(p, (int)i, t, pts[i].second + 100);
    }
    return p;
}

// The same key added to the program's document (made when there is none).
inline MP_path *doc_key(const char *path, int frame, std::vector<std::pair<float, float>> pts,
                        int valid = 1)
{
    MP_path *p = doc_make_key(path, frame, std::move(pts), valid);
    if (!head)
        head = MP_new();
    EXPECT_GE(MP_path_add(head, p), 0);
    return p;
}

inline MP_path *doc_find(const char *path, int frame)
{
    std::string name = std::string(path) + "." + std::to_string(frame);
    return MP_path_find(head, name.c_str());
}

inline int doc_code(const char *path, int frame)
{
    MP_path *p = doc_find(path, frame);
    EXPECT_NE(p, nullptr);
    return p ? MP_constant_read_int(p, "valid") : -1;
}

// A scratch directory removed at the end of the test.
class DocTest : public testing::Test
{
  protected:
    std::string dir;
    void SetUp() override
    {
        doc_reset();
        char tmpl[] = "/tmp/roto_doc_XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        dir = tmpl;
    }
    void TearDown() override
    {
        doc_reset();
        std::string cmd = "rm -rf '" + dir + "'";
        EXPECT_EQ(std::system(cmd.c_str()), 0);
    }
    std::string file(const char *name) const { return dir + "/" + name; }
};

#endif
