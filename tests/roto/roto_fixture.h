// Shared helpers of the frame-file, render and batch tests: small SGI frames and roto documents
// built in code, in a scratch directory per test.
#ifndef ROTO_TESTS_ROTO_FIXTURE_H
#define ROTO_TESTS_ROTO_FIXTURE_H

#include "batch.h"
#include "document.h"
#include "document/doc_fixture.h"
#include "frames.h"
#include "gl_test.h"
#include "hui.h"
#include "qmgr.h"
#include "ras.h"
#include "render.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <utility>
#include <vector>

// A fresh directory under /tmp, removed by the caller with remove_dir.
inline std::string scratch_dir(void)
{
    char tmpl[] = "/tmp/roto_seq_XXXXXX";
    const char *d = mkdtemp(tmpl);
    return d ? d : "/tmp";
}

inline void remove_dir(const std::string &dir)
{
    if (dir.rfind("/tmp/roto_seq_", 0) == 0)
        std::system(("rm -rf '" + dir + "'").c_str());
}

// Forgets the frame raster, the document and every global of it (`ani` becomes the record of
// the given frame options), the generation flags, and every window: a fresh window manager,
// with no panel in `hui`.
inline void roto_reset(std::vector<const char *> args = {})
{
    frames_reset();
    doc_reset(args);
    gen_use_live_panel(); // the document reads the panel the test puts in `hui`
    gen_reset();
    roto_render_reset();
    hui = nullptr;
    gltest_reset();
    if (qmgr)
        QMGR_destroy(qmgr);
    qmgr = QMGR_new();
}

// Sample value of channel c at image coordinates (x, y).
using PixelFn = std::function<int(int x, int y, int c)>;

// The test image: red and green follow x and y, blue is constant (scaled to 16 bits when deep).
inline int test_pixel(int x, int y, int c, bool deep)
{
    int v = c == 0 ? 10 * x + 5 : c == 1 ? 10 * y + 7 : 200;
    return deep ? v * 256 + 3 : v;
}

// Writes an SGI image of the box with 3 colour planes (or only a grey plane when grey).
inline void write_sgi(const std::string &path, int x0, int y0, int x1, int y1, bool deep, bool grey,
                      const PixelFn &fn)
{
    RAS *r = deep ? RAS_new4Ls(x0, y0, x1, y1, grey ? 0 : 3, grey ? 1 : 0)
                  : RAS_new4L(x0, y0, x1, y1, grey ? 0 : 3, grey ? 1 : 0);
    for (int c = 0; c < 4; c++) {
        if (grey != (c == 3))
            continue;
        for (int y = y0; y <= y1; y++)
            for (int x = x0; x <= x1; x++) {
                size_t i = (size_t)(y - y0) * r->width + (x - x0);
                if (deep)
                    r->plane16[c][i] = (uint16_t)fn(x, y, c);
                else
                    r->plane8[c][i] = (uint8_t)fn(x, y, c);
            }
    }
    ASSERT_EQ(RAS_write_runcoded(r, path.c_str()), 0) << path;
    RAS_destroy(r);
}

inline void write_text(const std::string &path, const std::string &text)
{
    FILE *f = std::fopen(path.c_str(), "wb");
    ASSERT_TRUE(f) << path;
    std::fwrite(text.data(), 1, text.size(), f);
    std::fclose(f);
}

inline std::string read_file(const std::string &path)
{
    std::string s;
    if (FILE *f = std::fopen(path.c_str(), "rb")) {
        char buf[4096];
        size_t n;
        while ((n = std::fread(buf, 1, sizeof buf, f)) > 0)
            s.append(buf, n);
        std::fclose(f);
    }
    return s;
}

inline bool exists(const std::string &path)
{
    FILE *f = std::fopen(path.c_str(), "rb");
    if (f)
        std::fclose(f);
    return f != nullptr;
}

// One key of a path; points as x, y pairs, all of one curve type.
struct KeySpec {
    std::string path;
    int frame;
    std::vector<float> xy;
    int closed = 1;
    float interior = 0, blur = 0, valid = 1, blur_flag = 1;
    int type = MP_LINEAR;
};

inline MP_path *make_key(const KeySpec &k)
{
    std::string name = k.path + "." + std::to_string(k.frame);
    MP_path *p = MP_path_new(name.c_str(), DOC_N_CONSTANTS, constants, DOC_N_TRACKS, tracks);
    int n = (int)k.xy.size() / 2;
    MP_append_points(p, n);
    for (int i = 0; i < n; i++) {
        for (const char *t : {"x", "x-", "x+"})
            MP_value_write(p, i, t, k.xy[2 * i]);
        for (const char *t : {"y", "y-", "y+"})
            MP_value_write(p, i, t, k.xy[2 * i + 1]);
    }
    if (n > 0)
        MP_type_write(p, 0, k.type);
    MP_closed_write(p, k.closed);
    MP_constant_write(p, "interior", k.interior);
    MP_constant_write(p, "blur", k.blur);
    MP_constant_write(p, "valid", k.valid);
    MP_constant_write(p, "blur_flag", k.blur_flag);
    return p;
}

// The axis-aligned rectangle x0..x1 by y0..y1 as a closed linear path.
inline std::vector<float> box_path(float x0, float y0, float x1, float y1)
{
    return {x0, y0, x1, y0, x1, y1, x0, y1};
}

// The preferences record: the three names (source prefix, background, output prefix) and any
// values given, over the defaults of a new document for the range 1..frames.
inline MP_path *make_prefs(const std::string &src, const std::string &bg, const std::string &out,
                           std::vector<std::pair<const char *, float>> values, int frames = 3)
{
    MP_path *p = MP_path_new("preferences", DOC_N_PREFERENCES, preference_constants, 0, nullptr);
    MP_set_constant_name(p, 0, src.c_str());
    MP_set_constant_name(p, 1, bg.c_str());
    MP_set_constant_name(p, 2, out.c_str());
    std::vector<std::pair<const char *, float>> all = {{"bg_type", 4},
                                                       {"bg_min", 1},
                                                       {"bg_step", 1},
                                                       {"generate_type", 2},
                                                       {"generate_min", 1},
                                                       {"generate_max", (float)frames},
                                                       {"generate_step", 1},
                                                       {"minframe", 1},
                                                       {"maxframe", (float)frames},
                                                       {"step", 1},
                                                       {"Motion blur", 0},
                                                       {"Exposure time", 0.5f},
                                                       {"Number of samples", 10}};
    all.insert(all.end(), values.begin(), values.end());
    for (const auto &v : all)
        MP_constant_write(p, v.first, v.second);
    return p;
}

inline void write_doc(const std::string &file, const std::vector<KeySpec> &keys, MP_path *prefs)
{
    MP_head *mp = MP_new();
    for (const KeySpec &k : keys)
        MP_path_add(mp, make_key(k));
    MP_path_add(mp, prefs);
    ASSERT_EQ(MP_write(mp, file.c_str()), 0) << file;
    MP_destroy(mp);
}

// A sample of a plane at image coordinates; -1 when the plane or the pixel is missing.
inline int sample(const RAS *r, int chan, int x, int y)
{
    if (!r || x < r->window.left || x > r->window.right || y < r->window.bottom ||
        y > r->window.top)
        return -1;
    size_t i = (size_t)(y - r->window.bottom) * r->width + (x - r->window.left);
    if (r->bpp == 2)
        return r->plane16[chan] ? r->plane16[chan][i] : -1;
    return r->plane8[chan] ? r->plane8[chan][i] : -1;
}

#endif
