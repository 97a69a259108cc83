// Document setup and path naming: the globals and name tables, loading or creating the
// document with the upgrade of older files, the preferences record, new paths, and the
// functions that split record names.
#include "doc_int.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <unistd.h>

// ---- tables
const char *const constants[DOC_N_CONSTANTS] = {"interior", "blur", "valid", "blur_flag"};
// The six per-point tracks every key is made with, by mp_new and by doc_shape's blended record;
// doc_shape also blends any further track that all of its keys share.
const char *const tracks[DOC_N_TRACKS] = {"x", "y", "x-", "y-", "x+", "y+"};
// Added by mp_check_bezier_handles to a path that has no "x-" track yet.
const char *const bezier_handle_tracks[4] = {"x-", "y-", "x+", "y+"};
// Tracks of the short-lived timing curve: "t" holds each key's frame and "v" is 1 at the key being
// weighted and 0 at the others.
const char *const timing_tracks[2] = {"t", "v"};
const char *const blur_add[1] = {"blur"};
const char *const valid_add[1] = {"valid"};
// Added to a preferences record that was read without "Motion blur", with the defaults 0, 0.5 and
// 10.
const char *const motion_blur_add[3] = {"Motion blur", "Exposure time", "Number of samples"};
// Constant 0 also carries the source prefix in its name: mp_set_preferences renames it and
// load_preferences reads it back.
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

// ---- the program's document and the editor's current path
ROTO_doc roto_doc;
// References to the fields of roto_doc, so code that uses these names and the document functions
// share the same storage.
MP_head *&head = roto_doc.mp;
MP_path *&preferences = roto_doc.prefs;
char *&roto_file = roto_doc.file;
char *&ras_prefix = roto_doc.source_prefix;
int &changed = roto_doc.changed;
ANI *&ani = roto_doc.ani;
// A heap copy owned here; replace it only through set_cur_prefix, which frees the old copy.
char *cur_prefix = nullptr;
// Reset to -1 by document_reset, and by init_mp when it replaces a previous document.
int cur_point = -1;
// Zero-initialised: every hook is null until the program sets it, and each call site checks its
// hook first.
DOC_hooks doc_hooks = {};

// Everything the document holds let go of, the record left empty.
static void doc_clear(ROTO_doc *doc)
{
    if (doc->mp)
        MP_destroy(doc->mp);
    doc->mp = nullptr;
    // The preferences record is one of the multipath's records, so MP_destroy has already freed
    // it; only the pointer is cleared.
    doc->prefs = nullptr;
    // Both strings come from strdup, so they are released with free.
    for (char **s : {&doc->file, &doc->source_prefix}) {
        std::free(*s);
        *s = nullptr;
    }
    doc->changed = 0;
    if (doc->ani)
        ANI_destroy(doc->ani);
    doc->ani = nullptr;
    // The index points into the multipath's records and must not outlive them.
    doc_index_destroy(doc->index);
    doc->index = nullptr;
}

ROTO_doc *doc_new(void)
{
    return new ROTO_doc;
}

void doc_destroy(ROTO_doc *doc)
{
    // The global roto_doc is not allocated by doc_new, so it is never deleted; document_reset
    // clears it instead.
    if (!doc || doc == &roto_doc)
        return;
    doc_clear(doc);
    delete doc;
}

void document_reset(void)
{
    // Beyond the document, this also drops the editor's current path and point and every hook.
    doc_clear(&roto_doc);
    std::free(cur_prefix);
    cur_prefix = nullptr;
    cur_point = -1;
    doc_hooks = DOC_hooks{};
}

// ---- helpers shared by the document's files
MSG_DEFINE(doc_msg, DOC_set_message_sink)

std::string doc_path_name(const char *rec)
{
    if (!rec)
        return std::string();
    // "preferences" is its own path name, with no error message.
    if (std::strcmp(rec, "preferences") == 0)
        return rec;
    const char *dot = std::strchr(rec, '.');
    if (!dot) {
        doc_fail(0, "ERROR: cannot find prefix for %s\n", rec);
        return rec;
    }
    // Cuts at the first full stop: "path_4.17" gives "path_4". doc_frame_of reads after the last
    // full stop, so "a.b.3" is path "a" at frame 3.
    return std::string(rec, (size_t)(dot - rec));
}

bool doc_has_const(const MP_path *p, const char *name)
{
    return p && MP_get_constant_index(p, name) >= 0;
}

float doc_const_or(const MP_path *p, const char *name, float fallback)
{
    return doc_has_const(p, name) ? MP_constant_read(p, name) : fallback;
}

static bool window_open(const int32_t *win)
{
    // A null window pointer counts as closed.
    return win && *win >= 1;
}

void doc_hui_set_path(void)
{
    // Without a live_panel hook the panel is taken to be open.
    if (doc_hooks.hui_set_path && (!doc_hooks.live_panel || doc_hooks.live_panel()))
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
    // Truncates to size - 1 characters and always ends with a NUL: with size 4, "path_4.17" gives
    // "pat".
    size_t n = p.size() < size - 1 ? p.size() : size - 1;
    std::memcpy(out, p.data(), n);
    out[n] = '\0';
}

// Decimal conversion as atoi reads it (leading blanks, a sign, digits), limited to int.
static long long parse_decimal(const char *s)
{
    errno = 0;
    // strtoll stops at the first non-digit and returns 0 when there are no digits. Its long long
    // result is then clamped to the int range, so "99999999999" gives INT_MAX.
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
    // Only this call reports a name without a full stop; doc_frame_of returns 0 for such a name
    // without any message.
    if (!std::strrchr(record_name, '.'))
        return doc_fail(0, "ERROR: cannot find number for %s\n", record_name);
    return doc_frame_of(record_name);
}

int doc_frame_of(const char *record_name)
{
    const char *dot = record_name ? std::strrchr(record_name, '.') : nullptr;
    // "path_4.17" gives 17, and "path_4.x" gives 0.
    return dot ? (int)parse_decimal(dot + 1) : 0;
}

static std::string key_name(const char *path, long long frame)
{
    char num[32];
    // 32 bytes holds the full stop, the sign and every digit of any long long. key_name("path_4",
    // 17) gives "path_4.17".
    std::snprintf(num, sizeof num, ".%lld", frame);
    return std::string(path) + num;
}

MP_path *mp_get_cur_path(void)
{
    if (!cur_prefix || !head)
        return nullptr;
    // The current path's key at exactly the current frame, or null on a frame without a key.
    return MP_path_find(head, key_name(cur_prefix, mp_current_frame()).c_str());
}

MP_path *mp_get_a_path(void)
{
    if (!cur_prefix || !head)
        return nullptr;
    // The path's first key in document order, found through the index and not by a walk.
    return doc_first_key(&roto_doc, cur_prefix);
}

void mp_set_preferences(void)
{
    // The source prefix is stored as the name of the first preference constant.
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
            // The name is cut only if some full stop is followed by a digit, and then at the last
            // full stop: "path_4.17" gives "path_4", "a.b" stays whole, and "a.1b.c" gives "a.1b".
            // If strdup fails, the old prefix stays.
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

// ---- the panel's path list
static void list_add_path(const char *path)
{
    if (!doc_hooks.list_add)
        return;
    doc_hooks.list_add(path);
    // The frame window is redisplayed after each path that is added to the list.
    doc_frame_window_display();
}

static void list_clear(void)
{
    if (doc_hooks.list_clear)
        doc_hooks.list_clear();
}

// ---- the preferences record
static void write_if_present(MP_path *p, const char *name, float v)
{
    // A record that lacks the constant is left as it is; nothing is added.
    if (doc_has_const(p, name))
        MP_constant_write(p, name, v);
}

static void create_preferences(ROTO_doc *doc)
{
    MP_path *prefs =
        MP_path_new("preferences", DOC_N_PREFERENCES, preference_constants, 0, nullptr);
    if (!prefs)
        return;
    // The record joins the document so that it is saved with it; the index skips it because its
    // name has no full stop. If the add fails, the record is destroyed and doc->prefs stays null.
    if (doc_add_record(doc, prefs) < 0) {
        MP_path_destroy(prefs);
        return;
    }
    doc->prefs = prefs;
    // Without frame options the range defaults to 0 to 0 with a step of 1.
    const ANI *a = doc->ani;
    float first = a ? (float)a->minframe : 0.0f;
    float last = a ? (float)a->maxframe : 0.0f;
    float step = a ? (float)a->step : 1.0f;
    static const struct {
        const char *name;
        float value;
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
        MP_constant_write(prefs, d.name, d.value);
    const char *firsts[] = {"bg_min", "generate_min", "minframe"};
    for (const char *n : firsts)
        MP_constant_write(prefs, n, first);
    MP_constant_write(prefs, "generate_max", last);
    MP_constant_write(prefs, "maxframe", last);
    const char *steps[] = {"bg_step", "generate_step", "step"};
    for (const char *n : steps)
        MP_constant_write(prefs, n, step);
}

// The frame range: what neither the command line nor the environment gave comes from the
// record; then the last frame is put on the step grid and the three are stored back.
static void load_range(ANI *a, MP_path *p)
{
    // A value that the command line or the environment set wins over the one in the record.
    if (!a->minframe_set && doc_has_const(p, "minframe"))
        a->minframe = (int)MP_constant_read(p, "minframe");
    if (!a->maxframe_set && doc_has_const(p, "maxframe"))
        a->maxframe = (int)MP_constant_read(p, "maxframe");
    if (!a->step_set && doc_has_const(p, "step"))
        a->step = (int)MP_constant_read(p, "step");
    long long first = a->minframe, last = a->maxframe, step = a->step;
    // The last frame is moved down onto the step grid. For first 1, last 10 and step 4: n = 9 / 4
    // + 1 = 3, so last = 1 + 2 * 4 = 9. A step of 0 gives n = 1 and last = first. The sum is
    // computed in long long, and a result outside the int range leaves maxframe as it was.
    long long n = step ? (last - first) / step + 1 : 1;
    last = first + (n - 1) * step;
    if (last >= INT_MIN && last <= INT_MAX)
        a->maxframe = (int)last;
    write_if_present(p, "minframe", (float)a->minframe);
    write_if_present(p, "maxframe", (float)a->maxframe);
    write_if_present(p, "step", (float)a->step);
}

static void load_preferences(ROTO_doc *doc, MP_path *p)
{
    doc->prefs = p;
    // The copy is null when the record has no constants.
    const char *src = MP_num_constants(p) > 0 ? MP_get_constant_name(p, 0) : nullptr;
    char *copy = src ? strdup(src) : nullptr;
    std::free(doc->source_prefix);
    doc->source_prefix = copy;
    // Needs doc->ani, which load creates before it reads any record.
    load_range(doc->ani, p);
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
    // Order matters: a key with "interior" but neither blur constant first gets "blur" 0, and the
    // second test then gives it "blur_flag" 1.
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

// Replaces the document's multipath (and forgets its preferences record and index).
static void replace_multipath(ROTO_doc *doc, MP_head *mp)
{
    // The old preferences record and the index pointed into the old multipath, so both are dropped
    // with it.
    if (doc->mp)
        MP_destroy(doc->mp);
    doc->mp = mp;
    doc->prefs = nullptr;
    doc_index_destroy(doc->index);
    doc->index = nullptr;
}

// The frame options from the environment, as the program start would read them.
static ANI *ani_from_environment(void)
{
    // Only the program name is passed as an argument, so the frame options come from the
    // environment alone.
    char prog[] = "roto";
    char *argv[] = {prog, nullptr};
    int argc = 1;
    return ANI_parse(&argc, argv);
}

// The load of doc_load and init_mp; `loaded` is told whether a file was read.
static int load(ROTO_doc *doc, const char *file, bool *loaded)
{
    *loaded = false;
    // The frame options are made once and kept for later loads.
    if (!doc->ani && !(doc->ani = ani_from_environment()))
        return -1;
    // A missing file gives an empty document; doc_load still records the name, so a later save
    // creates the file.
    if (access(file, F_OK) != 0) {
        MP_head *mp = MP_new();
        if (!mp)
            return -1;
        replace_multipath(doc, mp);
    } else {
        if (access(file, R_OK | W_OK) != 0)
            return doc_fail(-1, "ras_roto ERROR: can't read or write %s\n", file);
        // Read before letting go of the current document: a damaged file keeps the old one.
        MP_head *mp = MP_new_from_file(file);
        // If the read fails, the current document is kept unchanged.
        if (!mp)
            return -1;
        replace_multipath(doc, mp);
        *loaded = true;
        for (MP_path *p = mp->first; p; p = p->next) {
            const char *name = MP_path_name(p);
            if (std::strcmp(name, "preferences") == 0)
                load_preferences(doc, p);
            else if (std::strchr(name, '.'))
                upgrade_key(p);
            else // kept in the document, but no key of any path
                doc_msg("ERROR: cannot find prefix for %s\n", name);
        }
    }
    // A new document, or a file without a preferences record, gets one with the default values.
    if (!doc->prefs)
        create_preferences(doc);
    return 0;
}

int doc_load(ROTO_doc *doc, const char *file)
{
    if (!doc || !file || !*file)
        return doc_fail(-1, "ras_roto ERROR: no -mp flag specified\n");
    bool loaded;
    if (load(doc, file, &loaded) < 0)
        return -1;
    // doc_load may be passed doc->file itself, and freeing it first would free the string being
    // copied.
    if (doc->file != file) {
        std::free(doc->file);
        doc->file = strdup(file);
    }
    doc->changed = 0;
    return 0;
}

int doc_save(ROTO_doc *doc, const char *file)
{
    if (!doc || !doc->mp)
        return -1;
    if (!file)
        file = doc->file;
    if (!file)
        return doc_fail(-1, "ERROR: the document has no file name\n");
    // The changed flag is cleared only when the write succeeds.
    if (MP_write(doc->mp, file) != 0)
        return -1;
    doc->changed = 0;
    return 0;
}

int init_mp(const char *file)
{
    if (!file || !*file) {
        doc_fail(0, "ras_roto ERROR: no -mp flag specified\n");
        if (doc_hooks.usage)
            doc_hooks.usage();
        return -1;
    }
    // Whether a previous document existed before this load.
    const bool had = head != nullptr;
    bool loaded;
    if (load(&roto_doc, file, &loaded) < 0)
        return -1;
    // The current path and the path list belonged to the old document.
    if (had) {
        set_cur_prefix(nullptr);
        cur_point = -1;
        list_clear();
    }
    // Only a file that was read has paths; a new document holds nothing but its preferences
    // record.
    if (loaded) {
        doc_hui_set_path();
        // Paths are added in the index's order, which compares names as unsigned bytes.
        for (const std::string &path : doc_path_names(&roto_doc))
            list_add_path(path.c_str());
        // The current path: the first one in the document.
        for (MP_path *p = head->first; p && !cur_prefix; p = p->next) {
            const char *name = MP_path_name(p);
            // The first key record in document order picks the current path; "preferences" and
            // names without a full stop are skipped.
            if (std::strchr(name, '.'))
                set_cur_prefix(doc_path_name(name).c_str());
        }
        // The editor starts on the first frame of the range.
        if (doc_hooks.frame_set)
            doc_hooks.frame_set(ani->minframe);
        if (doc_hooks.source_fill)
            doc_hooks.source_fill();
    }
    doc_set_line_color();
    if (doc_hooks.define_preview_font)
        doc_hooks.define_preview_font();
    return 0;
}

// ---- new paths
void mp_check_bezier_handles(MP_path *path)
{
    // A path that has "x-" is taken to have all four handle tracks already.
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
    // The new name is one above the largest number after "path_": with path_2 and path_7 present
    // it is path_8. A name like "path_x" counts as 0.
    long long top = 0;
    for (const std::string &n : doc_path_names(&roto_doc))
        if (n.compare(0, 5, "path_") == 0)
            top = std::max(top, parse_decimal(n.c_str() + 5));
    std::string path = "path_" + std::to_string(top + 1);
    // The new path's first key is on the current frame.
    int frame = mp_current_frame();
    MP_path *key = MP_path_new(key_name(path.c_str(), frame).c_str(), DOC_N_CONSTANTS, constants,
                               DOC_N_TRACKS, tracks);
    if (!key)
        return;
    MP_constant_write(key, "blur_flag", 1.0f);
    MP_constant_write(key, "valid", 1.0f);
    // The current path is set before the record is added.
    set_cur_prefix(path.c_str());
    if (doc_add_record(&roto_doc, key) < 0) {
        MP_path_destroy(key);
        return;
    }
    list_add_path(path.c_str());
    doc_hui_set_path();
    if (doc_hooks.new_path_fields)
        doc_hooks.new_path_fields();
    if (doc_hooks.undo_save)
        doc_hooks.undo_save(path.c_str(), frame, 0);
}
