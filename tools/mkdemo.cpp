// mkdemo: makes the demo shot, a short synthetic image sequence with a roto document.
//
//     mkdemo DIR
//
// writes DIR/plates/shot.0001.rgb .. shot.0048.rgb (640 x 480, SGI run-length coded): a red disc
// crossing the frame with a dark hole in it, a blue square rising, and a green ellipse that leaves
// the shot for a while, over a textured background; and DIR/shot.mp with one path per shape:
// "disc" (keys at 1, 16, 32, 48), "hole" (an interior path cut out of the disc), "square" (an
// 8-pixel edge blur) and "ellipse" (invalid between its keys at 20 and 30). Motion blur is on
// (5 samples over half a frame); the batch run writes the composites over black to
// DIR/out/shot.NNNN.rgb.
#include "document.h"
#include "ras.h"

#include <cmath>
#include <cstdio>
#include <string>
#include <sys/stat.h>
#include <vector>

namespace
{

const int W = 640, H = 480, FIRST = 1, LAST = 48;
const double PI = 3.14159265358979323846;

struct Shapes {
    double disc_x, disc_y, disc_r; // red disc
    double hole_r;                 // dark hole at the disc's centre
    double sq_x, sq_y, sq_half;    // blue square
    double el_x, el_y, el_a, el_b; // green ellipse
    bool el_visible;
};

Shapes shapes_at(int f)
{
    double s = (double)(f - FIRST) / (LAST - FIRST);
    Shapes m;
    m.disc_x = 110 + 420 * s;
    m.disc_y = 300 + 60 * std::sin(s * PI);
    m.disc_r = 70;
    m.hole_r = 22;
    m.sq_x = 470 - 60 * s;
    m.sq_y = 80 + 200 * s;
    m.sq_half = 45;
    m.el_x = 200 + 40 * std::cos(s * 2 * PI);
    m.el_y = 120;
    m.el_a = 80;
    m.el_b = 40;
    m.el_visible = !(f > 20 && f < 30);
    return m;
}

void write_frame(const std::string &name, int f)
{
    RAS *r = RAS_new4L(0, 0, W - 1, H - 1, 3, 0);
    Shapes m = shapes_at(f);
    for (int y = 0; y < H; y++)
        for (int x = 0; x < W; x++) {
            size_t i = (size_t)y * W + x;
            // Background: a soft diagonal gradient with a woven texture.
            int t = ((x / 16 + y / 16) & 1) ? 18 : 0;
            int g = (int)(60 + 80.0 * (x + y) / (W + H)) + t +
                    (int)(8 * std::sin(x * 0.3) * std::cos(y * 0.2));
            int rgb[3] = {g, g + 10, g + 25};
            double dx = x + 0.5 - m.disc_x, dy = y + 0.5 - m.disc_y;
            double d2 = dx * dx + dy * dy;
            if (m.el_visible) {
                double ex = (x + 0.5 - m.el_x) / m.el_a, ey = (y + 0.5 - m.el_y) / m.el_b;
                if (ex * ex + ey * ey <= 1) {
                    rgb[0] = 40;
                    rgb[1] = 200;
                    rgb[2] = 60;
                }
            }
            if (std::fabs(x + 0.5 - m.sq_x) <= m.sq_half &&
                std::fabs(y + 0.5 - m.sq_y) <= m.sq_half) {
                rgb[0] = 50;
                rgb[1] = 70;
                rgb[2] = 220;
            }
            if (d2 <= m.disc_r * m.disc_r) {
                bool hole = d2 <= m.hole_r * m.hole_r;
                rgb[0] = hole ? 20 : 230;
                rgb[1] = hole ? 20 : 50 + (int)(20 * std::sin(dx * 0.2));
                rgb[2] = hole ? 30 : 40;
            }
            for (int c = 0; c < 3; c++)
                r->plane8[c][i] = (uint8_t)(rgb[c] < 0 ? 0 : rgb[c] > 255 ? 255 : rgb[c]);
        }
    RAS_write_runcoded(r, name.c_str());
    RAS_destroy(r);
}

// One key of a path: points (type for all), closed, and the per-key constants.
MP_path *make_key(const std::string &path, int frame, const std::vector<double> &xy, int type,
                  float interior, float blur, float valid)
{
    std::string name = path + "." + std::to_string(frame);
    MP_path *k = MP_path_new(name.c_str(), DOC_N_CONSTANTS, constants, DOC_N_TRACKS, tracks);
    int n = (int)xy.size() / 2;
    MP_append_points(k, n);
    for (int i = 0; i < n; i++) {
        float x = (float)xy[2 * i], y = (float)xy[2 * i + 1];
        for (const char *t : {"x", "x-", "x+"})
            MP_value_write(k, i, t, x);
        for (const char *t : {"y", "y-", "y+"})
            MP_value_write(k, i, t, y);
    }
    MP_type_write(k, 0, type);
    MP_closed_write(k, 1);
    MP_constant_write(k, "interior", interior);
    MP_constant_write(k, "blur", blur);
    MP_constant_write(k, "valid", valid);
    MP_constant_write(k, "blur_flag", 1.0f);
    return k;
}

std::vector<double> ellipse_points(double cx, double cy, double a, double b, int n)
{
    std::vector<double> xy;
    for (int i = 0; i < n; i++) {
        double t = 2 * PI * i / n;
        xy.push_back(cx + a * std::cos(t));
        xy.push_back(cy + b * std::sin(t));
    }
    return xy;
}

int write_document(const std::string &file)
{
    MP_head *mp = MP_new();
    const float blur8 = (float)std::exp(std::log(0.25) / 8.0);
    for (int f : {1, 16, 32, 48}) {
        Shapes m = shapes_at(f);
        MP_path_add(mp, make_key("disc", f,
                                 ellipse_points(m.disc_x, m.disc_y, m.disc_r + 1, m.disc_r + 1, 12),
                                 MP_PBLEND, 0, 0, 1));
        MP_path_add(mp,
                    make_key("hole", f, ellipse_points(m.disc_x, m.disc_y, m.hole_r, m.hole_r, 8),
                             MP_PBLEND, 1, 0, 1));
        double h = m.sq_half;
        MP_path_add(mp, make_key("square", f,
                                 {m.sq_x - h, m.sq_y - h, m.sq_x + h, m.sq_y - h, m.sq_x + h,
                                  m.sq_y + h, m.sq_x - h, m.sq_y + h},
                                 MP_LINEAR, 0, blur8, 1));
    }
    // The ellipse is keyed where it shows; the interval 20..30 between its keys is invalid.
    for (int f : {1, 20, 30, 48}) {
        Shapes m = shapes_at(f);
        float valid = f == 20 ? 3.0f : f == 30 ? 2.0f : 1.0f;
        MP_path_add(mp, make_key("ellipse", f, ellipse_points(m.el_x, m.el_y, m.el_a, m.el_b, 10),
                                 MP_PBLEND, 0, 0, valid));
    }
    MP_path *p = MP_path_new("preferences", DOC_N_PREFERENCES, preference_constants, 0, nullptr);
    MP_set_constant_name(p, 0, "plates/shot.");
    MP_set_constant_name(p, 1, "bg.rgb");
    MP_set_constant_name(p, 2, "out/shot.");
    const struct {
        const char *name;
        float value;
    } prefs[] = {{"bg_type", 4},       {"bg_min", FIRST},       {"bg_step", 1},
                 {"generate_type", 2}, {"generate_min", FIRST}, {"generate_max", LAST},
                 {"generate_step", 1}, {"preview_type", 1},     {"preview_speed", 24},
                 {"minframe", FIRST},  {"maxframe", LAST},      {"step", 1},
                 {"other_red", 192},   {"cur_red", 255},        {"key_grn", 255},
                 {"Motion blur", 1},   {"Exposure time", 0.5f}, {"Number of samples", 5}};
    for (const auto &c : prefs)
        MP_constant_write(p, c.name, c.value);
    MP_path_add(mp, p);
    int r = MP_write(mp, file.c_str());
    MP_destroy(mp);
    return r;
}

} // namespace

int main(int argc, char **argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: mkdemo DIR\n");
        return 2;
    }
    std::string dir = argv[1];
    mkdir(dir.c_str(), 0777);
    mkdir((dir + "/plates").c_str(), 0777);
    mkdir((dir + "/out").c_str(), 0777);
    for (int f = FIRST; f <= LAST; f++) {
        char name[32];
        std::snprintf(name, sizeof name, "shot.%04d.rgb", f);
        write_frame(dir + "/plates/" + name, f);
    }
    if (write_document(dir + "/shot.mp") != 0) {
        std::fprintf(stderr, "mkdemo: cannot write %s/shot.mp\n", dir.c_str());
        return 1;
    }
    std::printf("mkdemo: %d frames in %s/plates, document %s/shot.mp\n", LAST - FIRST + 1,
                dir.c_str(), dir.c_str());
    return 0;
}
