// The frame matte and composite (`view_roto`).
//
//   1. sample instants       the frame, or n instants across the exposure with motion blur
//   2. one path              its shape at an instant outlined adaptively, filled and blurred
//                            into the path matte P of a worker, bounded to the path's region
//   3. one instant           pass 0 adds the normal paths into M (saturating), pass 1 cuts the
//                            interior paths out of it, in the order of the path list
//   4. the frame matte       the instants' mattes averaged through an accumulator
//   5. applying the matte    alpha only, Matte mode, or the composite over a background
//
// Each path is rendered by a worker that owns its fill context, blur buffers and P, touching
// nothing shared; the mattes are combined afterwards in list order. Rendering the paths (and the
// instants) of a frame on several workers therefore gives the same bytes as one worker.
#include "composite.h"

#include "blur.h"
#include "document.h"
#include "fill.h"
#include "sequence.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>

namespace
{

// The raster geometry every plane of the call shares: that of `ras`.
struct Frame {
    int left, bottom, width, height;
    size_t npixels;
};

struct Box {
    int x0, y0, x1, y1;
    void add(const float p[2])
    {
        int x = (int)p[0], y = (int)p[1]; // whole pixels, truncated toward zero
        x0 = std::min(x0, x);
        y0 = std::min(y0, y);
        x1 = std::max(x1, x);
        y1 = std::max(y1, y);
    }
};

// What one path render needs of its own; one per thread.
struct Worker {
    ROTO_fill_ctx *fill = nullptr;
    ROTO_blur_work *blur = nullptr;
    std::vector<uint8_t> P; // the path matte; all 0 between renders
    explicit Worker(size_t npixels)
        : fill(roto_fill_ctx_new()), blur(roto_blur_work_new()), P(npixels, 0)
    {
    }
    ~Worker()
    {
        roto_fill_ctx_destroy(fill);
        roto_blur_work_destroy(blur);
    }
    Worker(const Worker &) = delete;
    Worker &operator=(const Worker &) = delete;
};

const ROTO_region empty_region = {0, -1, 0, -1};

bool region_empty(const ROTO_region &r)
{
    return r.col1 < r.col0 || r.row1 < r.row0;
}

ROTO_region region_union(const ROTO_region &a, const ROTO_region &b)
{
    if (region_empty(a))
        return b;
    if (region_empty(b))
        return a;
    return ROTO_region{std::min(a.col0, b.col0), std::max(a.col1, b.col1), std::min(a.row0, b.row0),
                       std::max(a.row1, b.row1)};
}

float const_or(const MP_path *p, const char *name, float fallback)
{
    return MP_get_constant_index(p, name) >= 0 ? MP_constant_read(p, name) : fallback;
}

void eval_xy(const MP_path *shape, float u, float out[2])
{
    out[0] = MP_eval(shape, u, "x");
    out[1] = MP_eval(shape, u, "y");
}

// True when one of the k equal pieces of the segment [a, a + d] bends more than 0.2 pixels from
// the chord between its ends, in x or in y.
bool too_coarse(const MP_path *shape, float a, float d, int k)
{
    for (int j = 0; j < k; j++) {
        float u0 = a + d * (float)j / (float)k;
        float u1 = a + d * (float)(j + 1) / (float)k;
        float um = a + d * ((float)j + 0.5f) / (float)k;
        float p0[2], p1[2], pm[2];
        eval_xy(shape, u0, p0);
        eval_xy(shape, u1, p1);
        eval_xy(shape, um, pm);
        if (std::fabs(pm[0] - (p0[0] + p1[0]) * 0.5f) > 0.2f)
            return true;
        if (std::fabs(pm[1] - (p0[1] + p1[1]) * 0.5f) > 0.2f)
            return true;
    }
    return false;
}

// Flattens the shape into edges of `ctx` (4 to 64 pieces per segment); an open shape is closed
// by a straight edge. The bounding box of the emitted points comes back in `box`.
void outline(ROTO_fill_ctx *ctx, const MP_path *shape, Box *box)
{
    int n = MP_num_points(shape);
    int closed = MP_closed_read(shape);
    int segments = closed ? n : n - 1;
    float d = 1.0f / (float)segments;
    float first[2], prev[2];
    eval_xy(shape, 0.0f, first);
    prev[0] = first[0];
    prev[1] = first[1];
    *box = Box{(int)first[0], (int)first[1], (int)first[0], (int)first[1]};
    for (int w = 0; w < segments; w++) {
        float a = (float)w / (float)segments;
        int k = 4;
        while (k < 64 && too_coarse(shape, a, d, k))
            k *= 2;
        for (int i = 1; i <= k; i++) {
            float p[2];
            if (closed && w == segments - 1 && i == k) {
                // Back at parameter 0: end exactly where the outline began so it is closed.
                p[0] = first[0];
                p[1] = first[1];
            } else {
                eval_xy(shape, a + d * (float)i / (float)k, p);
            }
            roto_ctx_edge(ctx, prev, p);
            box->add(p);
            prev[0] = p[0];
            prev[1] = p[1];
        }
    }
    if (!closed)
        roto_ctx_edge(ctx, prev, first);
}

// Renders one path at instant t into the worker's P; the region that may hold nonzero values.
ROTO_region render_path(Worker *wk, const Frame &fr, const char *name, int frame, float t)
{
    MP_path *shape = nullptr;
    if (std::fabs(t - (float)frame) < 0.001f) {
        std::string key = std::string(name) + "." + std::to_string(frame);
        shape = MP_path_find(head, key.c_str());
    }
    if (!shape)
        shape = mp_interp_path(name, t);
    if (!shape)
        return empty_region;
    bool tmp = std::strcmp(MP_path_name(shape), "tmp") == 0;
    ROTO_region r = empty_region;
    if (MP_num_points(shape) >= 2) {
        Box box;
        roto_ctx_init(wk->fill, fr.left, fr.bottom, fr.width, fr.height);
        outline(wk->fill, shape, &box);
        r = roto_ctx_fill_region(wk->fill, wk->P.data(), fr.width);
        float blur = const_or(shape, "blur", 0.0f);
        if (blur > 0.001f) {
            int flag = (int)const_or(shape, "blur_flag", (float)ROTO_BLUR_MID);
            ROTO_region b =
                roto_blur_plane(wk->blur, wk->P.data(), fr.width, fr.height, fr.width, fr.left,
                                fr.bottom, blur, blur, box.x0, box.y0, box.x1, box.y1, flag);
            r = region_union(r, b);
        }
    }
    if (tmp)
        MP_path_destroy(shape);
    return r;
}

// Combines P into M over the region (pass 0: saturating add; pass 1: hold-out) and clears P.
void combine(uint8_t *M, uint8_t *P, int width, const ROTO_region &r, int interior)
{
    if (region_empty(r))
        return;
    for (int row = r.row0; row <= r.row1; row++) {
        uint8_t *m = M + (size_t)row * width;
        uint8_t *p = P + (size_t)row * width;
        if (!interior) {
            for (int c = r.col0; c <= r.col1; c++) {
                int v = m[c] + p[c];
                m[c] = (uint8_t)(v > 255 ? 255 : v);
            }
        } else {
            for (int c = r.col0; c <= r.col1; c++)
                if (p[c])
                    m[c] = (uint8_t)((255 - p[c]) * m[c] * 0.003922);
        }
        std::memset(p + r.col0, 0, (size_t)(r.col1 - r.col0 + 1));
    }
}

// The panel widget `name` of `hui`, found without the toolkit's not-found message.
HUI_widget *panel_widget(const char *name)
{
    if (!hui)
        return nullptr;
    for (int i = 0; i < hui->n_widgets; i++)
        if (hui->widgets[i] && hui->widgets[i]->name == name)
            return hui->widgets[i];
    return nullptr;
}

// The path list in list order: the lines of "Path names"; without that list, the document's
// path names sorted as the list keeps them.
std::vector<std::string> path_list(void)
{
    std::vector<std::string> names;
    if (HUI_widget *w = panel_widget("Path names")) {
        // The list keeps its lines in its text, one per line.
        int n = HUI_scrolling_list_length(hui, "Path names");
        size_t a = 0;
        for (int i = 0; i < n && a <= w->text.size(); i++) {
            size_t b = w->text.find('\n', a);
            if (b == std::string::npos)
                b = w->text.size();
            names.push_back(w->text.substr(a, b - a));
            a = b + 1;
        }
        return names;
    }
    for (MP_path *p = MP_path_next(head, nullptr); p; p = MP_path_next(head, p)) {
        const char *rec = MP_path_name(p);
        const char *dot = rec ? std::strchr(rec, '.') : nullptr;
        if (!dot)
            continue;
        names.emplace_back(rec, (size_t)(dot - rec));
    }
    std::sort(names.begin(), names.end());
    names.erase(std::unique(names.begin(), names.end()), names.end());
    return names;
}

float pref(const char *name)
{
    return preferences ? const_or(preferences, name, 0.0f) : 0.0f;
}

} // namespace

std::vector<float> roto_sample_instants(int frame)
{
    std::vector<float> t;
    if ((int)pref("Motion blur") != 0) {
        float T = pref("Exposure time");
        int n = (int)pref("Number of samples");
        if (n > 1) {
            for (int k = 0; k < n; k++)
                t.push_back((float)frame - T / 2.0f + (float)k * T / (float)(n - 1));
            return t;
        }
    }
    t.push_back((float)frame);
    return t;
}

std::vector<uint8_t> roto_frame_matte(void)
{
    if (!ras || !head || ras->npixels <= 0)
        return std::vector<uint8_t>();
    Frame fr{ras->window.left, ras->window.bottom, ras->width, ras->height, (size_t)ras->npixels};
    int frame = mp_current_frame();

    // The paths of each pass (interior 0, then 1), judged valid or not at the whole frame.
    struct Job {
        std::string name;
        int interior;
    };
    std::vector<Job> jobs;
    for (const std::string &name : path_list())
        if (mp_is_valid(name.c_str(), frame) != DOC_INVALID)
            jobs.push_back(Job{name, mp_interior(name.c_str())});

    std::vector<float> instants = roto_sample_instants(frame);
    std::vector<uint8_t> M(fr.npixels);
    // A 32-bit sum: any number of samples fits.
    std::vector<uint32_t> acc(instants.size() > 1 ? fr.npixels : 0, 0);
    Worker wk(fr.npixels);
    for (float t : instants) {
        std::fill(M.begin(), M.end(), 0);
        for (int pass = 0; pass < 2; pass++)
            for (const Job &j : jobs)
                if (j.interior == pass) {
                    ROTO_region r = render_path(&wk, fr, j.name.c_str(), frame, t);
                    combine(M.data(), wk.P.data(), fr.width, r, pass);
                }
        if (!acc.empty())
            for (size_t i = 0; i < fr.npixels; i++)
                acc[i] += M[i];
    }
    if (!acc.empty()) {
        uint32_t n = (uint32_t)instants.size();
        for (size_t i = 0; i < fr.npixels; i++)
            M[i] = (uint8_t)(acc[i] / n);
    }
    return M;
}

namespace
{

// The composite of one depth: every pixel blended from the background towards the image by m.
template <typename T>
void apply_roto(T *rgb[3], T *alpha, T *const bg[3], T bg_value, const uint8_t *M, size_t n,
                int shift, T full)
{
    for (size_t i = 0; i < n; i++) {
        int m = M[i];
        if (m == 255) {
            if (alpha)
                alpha[i] = full;
            continue;
        }
        for (int c = 0; c < 3; c++) {
            if (!rgb[c])
                continue;
            int b = bg[c] ? bg[c][i] : bg_value;
            if (m == 0)
                rgb[c][i] = (T)b;
            else
                rgb[c][i] = (T)(int)(b + m * (rgb[c][i] - b) * 0.003922);
        }
        if (alpha)
            alpha[i] = (T)(m << shift);
    }
}

} // namespace

void view_roto(void)
{
    if (!ras)
        return;
    std::vector<uint8_t> M = roto_frame_matte();
    if (M.size() != (size_t)ras->npixels)
        return;
    size_t n = M.size();
    bool deep = ras->bpp == 2;
    int gtype = (int)pref("generate_type");

    if (generating && batch_flag && gtype == GEN_ALPHA_ONLY) {
        if (!deep) {
            if (!ras->plane8[3])
                RAS_add_alpha(ras, 1);
            std::memcpy(ras->plane8[3], M.data(), n);
        } else {
            if (!ras->plane16[3])
                RAS_add_alpha(ras, 1);
            for (size_t i = 0; i < n; i++)
                ras->plane16[3][i] = (uint16_t)(M[i] << 8);
        }
        return;
    }

    int show = 0;
    if (!generating) {
        HUI_widget *w = panel_widget("show");
        show = w ? HUI_get_widget_int(w) : 0;
    }
    if (show == 1) { // Matte
        for (int c : {0, 1, 2, 3}) {
            if (deep && ras->plane16[c])
                for (size_t i = 0; i < n; i++)
                    ras->plane16[c][i] = (uint16_t)(M[i] << 8);
            else if (!deep && ras->plane8[c])
                std::memcpy(ras->plane8[c], M.data(), n);
        }
        return;
    }
    if (show != 0)
        return; // Image mode shows the frame as read

    int kind = (int)pref("bg_type");
    if (generating && gtype != GEN_OVER_BACKGROUND)
        kind = 4;
    RAS *bg = nullptr;
    if (kind == 0 || kind == 1) {
        bg = ras_read_bg();
        if (!bg)
            kind = 4;
        else if (deep)
            RAS_8to16(bg);
    }
    if (deep) {
        uint16_t value = kind == 2 ? 65535 : kind == 3 ? 16384 : 0;
        uint16_t *bgp[3] = {bg ? bg->plane16[0] : nullptr, bg ? bg->plane16[1] : nullptr,
                            bg ? bg->plane16[2] : nullptr};
        if (bg && !bgp[0])
            bgp[1] = bgp[2] = nullptr; // no colour planes: black
        apply_roto<uint16_t>(ras->plane16, ras->plane16[3], bgp, value, M.data(), n, 8, 65280);
    } else {
        uint8_t value = kind == 2 ? 255 : kind == 3 ? 128 : 0;
        uint8_t *bgp[3] = {bg ? bg->plane8[0] : nullptr, bg ? bg->plane8[1] : nullptr,
                           bg ? bg->plane8[2] : nullptr};
        if (bg && !bgp[0])
            bgp[1] = bgp[2] = nullptr;
        apply_roto<uint8_t>(ras->plane8, ras->plane8[3], bgp, value, M.data(), n, 0, 255);
    }
    RAS_destroy(bg);
}
