// shapes2mp: turns shape files of the Cairo peer benchmark (one file per frame, written by its
// "-d FILE -D T") into a roto document, so that roto renders exactly the peer's shapes.
//
//     shapes2mp [-blur PIXELS] [-flag in|mid|out] [-samples S] [-exposure E] OUT.mp FIRST FILE...
//
// FILE number i holds the shapes at frame FIRST + i. Shape k becomes the path "shapeKK" with one
// key per file ("shapeKK.F"): a closed path of Bezier points whose tracks x, y, x-, y-, x+, y+
// are the file's numbers as 32-bit floats. Each key has interior 0, valid 1, and the blur of
// PIXELS pixels (8 by default; 0 for none) as the main panel writes it, the coefficient
// e^(ln 0.25 / PIXELS), with the flag (out by default). The preferences ask for an alpha-only
// batch over frames FIRST .. FIRST + files - 1; with -samples S > 1 motion blur is on with S
// samples over an exposure of E frames (0.5 by default).
#include "document.h"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace
{

// One line of a shape file: the 6 numbers of every point in order, x y x- y- x+ y+.
using Shape = std::vector<float>;

int fail(const char *fmt, const char *what)
{
    std::fprintf(stderr, fmt, what);
    return 1;
}

// The shapes of one file; false (after a message) when it cannot be read or a line is not a
// whole number of points.
bool read_shapes(const char *file, std::vector<Shape> *shapes)
{
    FILE *f = std::fopen(file, "r");
    if (!f) {
        std::fprintf(stderr, "shapes2mp: cannot open %s: %s\n", file, std::strerror(errno));
        return false;
    }
    std::string line;
    bool ok = true;
    for (int c = 0; ok && c != EOF;) {
        line.clear();
        while ((c = std::fgetc(f)) != EOF && c != '\n')
            line.push_back((char)c);
        if (line.empty() || line[0] == '#')
            continue;
        Shape s;
        const char *p = line.c_str();
        for (char *e;; p = e) {
            // strtof reads each printed value back as the exact 32-bit float.
            const float v = std::strtof(p, &e);
            if (e == p)
                break;
            s.push_back(v);
        }
        if (s.empty())
            continue;
        if (s.size() % 6 != 0 || s.size() < 12) {
            std::fprintf(stderr, "shapes2mp: %s: a shape line of %zu numbers (6 per point)\n", file,
                         s.size());
            ok = false;
        }
        shapes->push_back(s);
    }
    std::fclose(f);
    return ok;
}

MP_path *make_key(int shape, int frame, const Shape &s, float blur, int flag)
{
    char name[64];
    std::snprintf(name, sizeof name, "shape%02d.%d", shape, frame);
    MP_path *k = MP_path_new(name, DOC_N_CONSTANTS, constants, DOC_N_TRACKS, tracks);
    const int n = (int)(s.size() / 6);
    MP_append_points(k, n);
    // The file's order per point is the tracks' order: x y x- y- x+ y+.
    for (int i = 0; i < n; i++)
        for (int t = 0; t < DOC_N_TRACKS; t++)
            MP_value_write(k, i, tracks[t], s[(size_t)(6 * i + t)]);
    MP_type_write(k, 0, MP_BEZIER);
    MP_closed_write(k, 1);
    MP_constant_write(k, "interior", 0.0f);
    MP_constant_write(k, "valid", 1.0f);
    MP_constant_write(k, "blur", blur);
    MP_constant_write(k, "blur_flag", (float)flag);
    return k;
}

void usage(void)
{
    std::fprintf(stderr, "usage: shapes2mp [-blur PIXELS] [-flag in|mid|out] [-samples S] "
                         "[-exposure E] OUT.mp FIRST FILE...\n");
    std::exit(2);
}

} // namespace

int main(int argc, char **argv)
{
    double pixels = 8.0, exposure = 0.5;
    int flag = 2, samples = 1;
    int a = 1;
    for (; a + 1 < argc && argv[a][0] == '-'; a += 2) {
        const char *opt = argv[a], *v = argv[a + 1];
        if (!std::strcmp(opt, "-blur"))
            pixels = std::atof(v);
        else if (!std::strcmp(opt, "-exposure"))
            exposure = std::atof(v);
        else if (!std::strcmp(opt, "-samples"))
            samples = std::atoi(v);
        else if (!std::strcmp(opt, "-flag"))
            flag = !std::strcmp(v, "in")    ? 0
                   : !std::strcmp(v, "mid") ? 1
                   : !std::strcmp(v, "out") ? 2
                                            : -1;
        else
            usage();
        if (flag < 0 || pixels < 0 || samples < 1)
            usage();
    }
    if (argc - a < 3)
        usage();
    const char *out = argv[a];
    const int first = std::atoi(argv[a + 1]);
    const int nfiles = argc - a - 2;

    // The coefficient as the main panel writes it on release of the blur slider.
    const float blur = pixels > 0 ? (float)std::exp(std::log(0.25) / pixels) : 0.0f;
    MP_head *mp = MP_new();
    size_t nshapes = 0;
    for (int i = 0; i < nfiles; i++) {
        std::vector<Shape> shapes;
        if (!read_shapes(argv[a + 2 + i], &shapes))
            return 1;
        if (i > 0 && shapes.size() != nshapes)
            return fail("shapes2mp: %s holds another number of shapes than the first file\n",
                        argv[a + 2 + i]);
        nshapes = shapes.size();
        for (size_t k = 0; k < shapes.size(); k++)
            MP_path_add(mp, make_key((int)k, first + i, shapes[k], blur, flag));
    }
    if (nshapes == 0)
        return fail("shapes2mp: %s holds no shapes\n", argv[a + 2]);

    MP_path *p = MP_path_new("preferences", DOC_N_PREFERENCES, preference_constants, 0, nullptr);
    MP_set_constant_name(p, 0, "plate.");
    MP_set_constant_name(p, 1, "bg.rgb");
    MP_set_constant_name(p, 2, "matte.");
    const int last = first + nfiles - 1;
    const struct {
        const char *name;
        float value;
    } prefs[] = {{"bg_type", 4},
                 {"generate_type", 0}, // alpha only
                 {"generate_min", (float)first},
                 {"generate_max", (float)last},
                 {"generate_step", 1},
                 {"minframe", (float)first},
                 {"maxframe", (float)last},
                 {"step", 1},
                 {"Motion blur", samples > 1 ? 1.0f : 0.0f},
                 {"Exposure time", (float)exposure},
                 {"Number of samples", (float)samples}};
    for (const auto &c : prefs)
        MP_constant_write(p, c.name, c.value);
    MP_path_add(mp, p);
    const int r = MP_write(mp, out);
    MP_destroy(mp);
    if (r != 0)
        return fail("shapes2mp: cannot write %s\n", out);
    return 0;
}
