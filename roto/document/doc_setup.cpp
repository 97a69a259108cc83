// Document setup and path naming: the globals and name tables, loading or creating the
// document with the upgrade of older files, the preferences record, new paths, and the
// functions that split record names.
#include "doc_int.h"

#include <cerrno>
#include <climits>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <unistd.h>

// ---- tables
const char *const constants[DOC_N_CONSTANTS] = {"interior", "blur", "valid", "blur_flag"};
const char *const tracks[DOC_N_TRACKS] = {"x", "y", "x-", "y-", "x+", "y+"};
const char *const bezier_handle_tracks[4] = {"x-", "y-", "x+", "y+"};
const char *const timing_tracks[2] = {"t", "v"};
const char *const blur_add[1] = {"blur"};
const char *const valid_add[1] = {"valid"};
const char *const motion_blur_add[3] = {"Motion blur", "Exposure time", "Number of samples"};
const char *const preference_constants[DOC_N_PREFERENCES] = {
    "ras_prefix_placeholder",
    "bg.rgb",
    "roto_out.",
    "bg_type",
    "bg_min",
    "bg_step",
    "generate_type",
    "generate_min",
    "generate_max",
    "generate_step",
    "preview_type",
    "preview_speed",
    "minframe",
    "maxframe",
    "step",
    "other_red",
    "other_grn",
    "other_blu",
    "cur_red",
    "cur_grn",
    "cur_blu",
    "key_red",
    "key_grn",
    "key_blu",
    "Motion blur",
    "Exposure time",
    "Number of samples",
};

// ---- globals
MP_head *head = nullptr;
MP_path *preferences = nullptr;
char *roto_file = nullptr;
char *ras_prefix = nullptr;
char *cur_prefix = nullptr;
int cur_point = -1;
int changed = 0;
ANI *ani = nullptr;
DOC_hooks doc_hooks = {};

void document_reset(void)
{
    if (head)
        MP_destroy(head);
    head = nullptr;
    preferences = nullptr;
    for (char **s : {&roto_file, &ras_prefix, &cur_prefix}) {
        std::free(*s);
        *s = nullptr;
    }
    cur_point = -1;
    changed = 0;
    doc_hooks = DOC_hooks{};
    if (ani)
        ANI_destroy(ani);
    ani = nullptr;
}

// ---- helpers shared by the document's files
MSG_DEFINE(doc_msg, DOC_set_message_sink)

std::string doc_path_name(const char *rec)
{
    if (!rec)
        return std::string();
    if (std::strcmp(rec, "preferences") == 0)
        return rec;
    const char *dot = std::strchr(rec, '.');
    if (!dot) {
        doc_fail(0, "ERROR: cannot find prefix for %s\n", rec);
        return rec;
    }
    return std::string(rec, (size_t)(dot - rec));
}

bool doc_is_key_of(const char *rec, const char *name)
{
    if (!rec || !name)
        return false;
    const char *dot = std::strchr(rec, '.');
    if (!dot) {
        // mp_prefix's reading: the whole name, with its message unless it is "preferences".
        if (std::strcmp(rec, "preferences") != 0)
            doc_fail(0, "ERROR: cannot find prefix for %s\n", rec);
        return std::strcmp(rec, name) == 0;
    }
    size_t len = (size_t)(dot - rec);
    return std::strlen(name) == len && std::strncmp(rec, name, len) == 0;
}

bool doc_has_const(const MP_path *p, const char *name)
{
    return p && MP_get_constant_index(p, name) >= 0;
}

float doc_const_or(const MP_path *p, const char *name, float fallback)
{
    return doc_has_const(p, name) ? MP_constant_read(p, name) : fallback;
}

static bool window_open(const Int32 *win)
{
    return win && *win >= 1;
}

void doc_hui_set_path(void)
{
    if (doc_hooks.hui_set_path && hui)
        doc_hooks.hui_set_path();
}

void doc_frame_window_display(void)
{
    if (doc_hooks.frame_window_display && window_open(doc_hooks.frame_window))
        doc_hooks.frame_window_display();
}

void doc_tell_frame_window(void)
{
    if (!doc_hooks.frame_window_set_frame_path || !window_open(doc_hooks.frame_window))
        return;
    doc_hooks.frame_window_set_frame_path(mp_current_frame(), doc_path_row());
}

void doc_set_line_color(void)
{
    if (doc_hooks.set_line_color && window_open(doc_hooks.image_window))
        doc_hooks.set_line_color();
}

// ---- naming
void mp_prefix(const char *record_name, char *out, size_t size)
{
    if (!out || size == 0)
        return;
    std::string p = doc_path_name(record_name);
    size_t n = p.size() < size - 1 ? p.size() : size - 1;
    std::memcpy(out, p.data(), n);
    out[n] = '\0';
}

// Decimal conversion as atoi reads it (leading blanks, a sign, digits), limited to int.
static long long parse_decimal(const char *s)
{
    errno = 0;
    long long v = std::strtoll(s, nullptr, 10);
    if (v > INT_MAX)
        return INT_MAX;
    if (v < INT_MIN)
        return INT_MIN;
    return v;
}

int mp_frame_number(const char *record_name)
{
    if (!record_name)
        return 0;
    const char *dot = std::strrchr(record_name, '.');
    if (!dot)
        return doc_fail(0, "ERROR: cannot find number for %s\n", record_name);
    return (int)parse_decimal(dot + 1);
}

static std::string key_name(const char *path, long long frame)
{
    char num[32];
    std::snprintf(num, sizeof num, ".%lld", frame);
    return std::string(path) + num;
}

MP_path *mp_get_cur_path(void)
{
    if (!cur_prefix || !head)
        return nullptr;
    return MP_path_find(head, key_name(cur_prefix, mp_current_frame()).c_str());
}

MP_path *mp_get_a_path(void)
{
    if (!cur_prefix || !head)
        return nullptr;
    for (MP_path *p = MP_path_next(head, nullptr); p; p = MP_path_next(head, p))
        if (doc_is_key_of(MP_path_name(p), cur_prefix))
            return p;
    return nullptr;
}

void mp_set_preferences(void)
{
    if (preferences && ras_prefix && MP_num_constants(preferences) > 0)
        MP_set_constant_name(preferences, 0, ras_prefix);
}

void set_cur_prefix(const char *name)
{
    char *copy = nullptr;
    if (name) {
        copy = strdup(name);
        if (!copy) {
            doc_fail(0, "ERROR: out of memory\n");
            return;
        }
        // A record name ("path_4.17") names its path: cut it at the last full stop.
        for (const char *d = std::strchr(copy, '.'); d; d = std::strchr(d + 1, '.')) {
            if (d[1] >= '0' && d[1] <= '9') {
                *std::strrchr(copy, '.') = '\0';
                break;
            }
        }
    }
    std::free(cur_prefix); // after the copy: `name` may be cur_prefix itself
    cur_prefix = copy;
    doc_tell_frame_window();
}

// ---- the "Path names" list
static bool list_has_line(const char *line)
{
    for (const std::string &l : HUI_scrolling_list_lines(HUI_find_widget(hui, "Path names")))
        if (l == line)
            return true;
    return false;
}

static void list_add_path(const char *path)
{
    if (!HUI_find_widget(hui, "Path names") || list_has_line(path))
        return;
    HUI_scrolling_list_sorted_add(hui, "Path names", path);
    doc_frame_window_display();
}

static void list_clear(void)
{
    HUI_widget *list = HUI_find_widget(hui, "Path names");
    if (list && !list->text.empty())
        HUI_set_widget_string(list, "");
}

// ---- the preferences record
static void write_if_present(MP_path *p, const char *name, float v)
{
    if (doc_has_const(p, name))
        MP_constant_write(p, name, v);
}

static void create_preferences(void)
{
    preferences = MP_path_new("preferences", DOC_N_PREFERENCES, preference_constants, 0, nullptr);
    if (!preferences)
        return;
    if (MP_path_add(head, preferences) < 0) {
        MP_path_destroy(preferences);
        preferences = nullptr;
        return;
    }
    float first = ani ? (float)ani->minframe : 0.0f;
    float last = ani ? (float)ani->maxframe : 0.0f;
    float step = ani ? (float)ani->step : 1.0f;
    static const struct {
        const char *name;
        float value; // < -1e30: take it from the range
    } defaults[] = {
        {"ras_prefix_placeholder", 0},
        {"bg.rgb", 0},
        {"roto_out.", 0},
        {"bg_type", 4},
        {"generate_type", 2},
        {"preview_type", 1},
        {"preview_speed", 24},
        {"other_red", 192},
        {"other_grn", 0},
        {"other_blu", 0},
        {"cur_red", 255},
        {"cur_grn", 0},
        {"cur_blu", 0},
        {"key_red", 0},
        {"key_grn", 255},
        {"key_blu", 0},
        {"Motion blur", 0},
        {"Exposure time", 0.5f},
        {"Number of samples", 10},
    };
    for (const auto &d : defaults)
        MP_constant_write(preferences, d.name, d.value);
    const char *firsts[] = {"bg_min", "generate_min", "minframe"};
    for (const char *n : firsts)
        MP_constant_write(preferences, n, first);
    MP_constant_write(preferences, "generate_max", last);
    MP_constant_write(preferences, "maxframe", last);
    const char *steps[] = {"bg_step", "generate_step", "step"};
    for (const char *n : steps)
        MP_constant_write(preferences, n, step);
}

// The frame range: what neither the command line nor the environment gave comes from the
// record; then the last frame is put on the step grid and the three are stored back.
static void load_range(MP_path *p)
{
    if (!ani->minframe_set && doc_has_const(p, "minframe"))
        ani->minframe = (int)MP_constant_read(p, "minframe");
    if (!ani->maxframe_set && doc_has_const(p, "maxframe"))
        ani->maxframe = (int)MP_constant_read(p, "maxframe");
    if (!ani->step_set && doc_has_const(p, "step"))
        ani->step = (int)MP_constant_read(p, "step");
    long long first = ani->minframe, last = ani->maxframe, step = ani->step;
    long long n = step ? (last - first) / step + 1 : 1;
    last = first + (n - 1) * step;
    if (last >= INT_MIN && last <= INT_MAX)
        ani->maxframe = (int)last;
    write_if_present(p, "minframe", (float)ani->minframe);
    write_if_present(p, "maxframe", (float)ani->maxframe);
    write_if_present(p, "step", (float)ani->step);
}

static void fill_source_dialog(void)
{
    HUI *src = doc_hooks.source_panel ? *doc_hooks.source_panel : nullptr;
    if (!src || src->win < 1)
        return;
    HUI_set_string(src, "prefix", ras_prefix ? ras_prefix : "");
    HUI_set_int(src, "min", ani->minframe);
    HUI_set_int(src, "max", ani->maxframe);
    HUI_set_int(src, "step", ani->step);
}

static void load_preferences(MP_path *p)
{
    preferences = p;
    const char *src = MP_num_constants(p) > 0 ? MP_get_constant_name(p, 0) : nullptr;
    char *copy = src ? strdup(src) : nullptr;
    std::free(ras_prefix);
    ras_prefix = copy;
    load_range(p);
    HUI_widget *frame = HUI_find_widget(hui, "frame");
    if (frame)
        HUI_set_widget_int(frame, ani->minframe);
    doc_set_line_color();
    fill_source_dialog();
    if (!doc_has_const(p, "Motion blur")) {
        MP_constant_add(p, 3, motion_blur_add);
        MP_constant_write(p, "Motion blur", 0.0f);
        MP_constant_write(p, "Exposure time", 0.5f);
        MP_constant_write(p, "Number of samples", 10.0f);
    }
}

// Older files: keys made before edge blur lack "blur", keys made before the blur flag lack
// "blur_flag" (such blur was centred on the curve, Mid).
static void upgrade_key(MP_path *p)
{
    if (doc_has_const(p, "interior") && !doc_has_const(p, "blur")) {
        MP_constant_add(p, 1, blur_add);
        MP_constant_write(p, "blur", 0.0f);
    }
    if (doc_has_const(p, "blur") && !doc_has_const(p, "blur_flag")) {
        static const char *const flag_add[1] = {"blur_flag"};
        MP_constant_add(p, 1, flag_add);
        MP_constant_write(p, "blur_flag", 1.0f);
    }
}

// Replaces the document; the current path and the path list belonged to the old one.
static void replace_document(MP_head *mp)
{
    bool had = head != nullptr;
    if (head)
        MP_destroy(head);
    head = mp;
    preferences = nullptr;
    if (had) {
        set_cur_prefix(nullptr);
        cur_point = -1;
        list_clear();
    }
}

int init_mp(const char *file)
{
    if (!file || !*file) {
        doc_fail(0, "ras_roto ERROR: no -mp flag specified\n");
        if (doc_hooks.usage)
            doc_hooks.usage();
        return -1;
    }
    if (!ani) {
        // No frame options yet: take them from the environment as the program start would.
        char prog[] = "roto";
        char *argv[] = {prog, nullptr};
        int argc = 1;
        ani = ANI_parse(&argc, argv);
        if (!ani)
            return -1;
    }
    if (access(file, F_OK) != 0) {
        MP_head *mp = MP_new();
        if (!mp)
            return -1;
        replace_document(mp);
    } else {
        if (access(file, R_OK | W_OK) != 0)
            return doc_fail(-1, "ras_roto ERROR: can't read or write %s\n", file);
        // Read before letting go of the current document: a damaged file keeps the old one.
        MP_head *mp = MP_new_from_file(file);
        if (!mp)
            return -1;
        replace_document(mp);
        doc_hui_set_path();
        for (MP_path *p = MP_path_next(head, nullptr); p; p = MP_path_next(head, p)) {
            std::string path = doc_path_name(MP_path_name(p));
            if (path != "preferences") {
                if (!cur_prefix)
                    set_cur_prefix(path.c_str());
                list_add_path(path.c_str());
                upgrade_key(p);
            } else {
                load_preferences(p);
            }
        }
    }
    if (!preferences) {
        create_preferences();
        doc_set_line_color();
    }
    if (doc_hooks.define_preview_font)
        doc_hooks.define_preview_font();
    return 0;
}

// ---- new paths
void mp_check_bezier_handles(MP_path *path)
{
    if (!path || MP_get_track_index(path, "x-") >= 0)
        return;
    MP_track_add(path, 4, bezier_handle_tracks);
    for (int i = 0; i < MP_num_points(path); i++)
        for (const char *t : {"x", "y"})
            MP_default_bezier_handles(path, i, t);
}

void mp_new(void)
{
    if (!head)
        return;
    long long top = 0;
    for (MP_path *p = MP_path_next(head, nullptr); p; p = MP_path_next(head, p)) {
        const char *n = MP_path_name(p);
        if (n && std::strncmp(n, "path_", 5) == 0) {
            long long v = parse_decimal(n + 5);
            if (v > top)
                top = v;
        }
    }
    std::string path = "path_" + std::to_string(top + 1);
    int frame = mp_current_frame();
    MP_path *key = MP_path_new(key_name(path.c_str(), frame).c_str(), DOC_N_CONSTANTS, constants,
                               DOC_N_TRACKS, tracks);
    if (!key)
        return;
    MP_constant_write(key, "blur_flag", 1.0f);
    MP_constant_write(key, "valid", 1.0f);
    set_cur_prefix(path.c_str());
    if (MP_path_add(head, key) < 0) {
        MP_path_destroy(key);
        return;
    }
    list_add_path(path.c_str());
    doc_hui_set_path();
    const char *zeroes[] = {"closed", "interior"};
    for (const char *n : zeroes)
        if (HUI_widget *w = HUI_find_widget(hui, n))
            HUI_set_widget_int(w, 0);
    if (HUI_widget *w = HUI_find_widget(hui, "Blur flag"))
        HUI_set_widget_int(w, 1);
    if (doc_hooks.undo_save)
        doc_hooks.undo_save(path.c_str(), frame, 0);
}
