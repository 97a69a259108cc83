// The output and settings dialogs opened from the main panel: generating the output frames, the
// background, the line colours and motion blur. Each is made on first use, then closed and
// reopened, so its fields keep their values. Their settings live in the preferences record and
// are saved with the document; only the motion blur settings count as unsaved changes (they
// change the mattes), so the others never make quitting ask to save.
//
//   1. helpers       making or reopening a dialog
//   2. generate      the dialog, doit, generate_abort
//   3. background    the dialog, the browser, the sequence prefix
//   4. preferences   the line colours and their presets
//   5. motion blur
#include "editor.h"

#include "batch.h"
#include "document.h"
#include "frames.h"
#include "panels.h"

#include <cctype>
#include <cstring>
#include <string>
#include <vector>

// ---- 1. helpers

namespace
{

struct Action {
    const char *name;
    HUI_callback cb;
    const void *data;
};

// The dialog in *slot: made from its text with its actions on first use (true), else reopened
// when it is closed (false).
bool make_or_reopen(HUI **slot, const char *description, const char *name,
                    const std::vector<Action> &actions)
{
    if (*slot) {
        if ((*slot)->win < 1)
            HUI_reopen(*slot);
        return false;
    }
    *slot = HUI_new(qmgr, description, name);
    if (!*slot)
        return false;
    for (const Action &a : actions)
        HUI_set_callback(*slot, a.name, a.cb, const_cast<void *>(a.data));
    return true;
}

void close_if_open(HUI *d)
{
    if (d && d->win >= 1)
        HUI_close(d);
}

// The image window drawn again for what the settings changed.
void refresh_view(void)
{
    if (view)
        view_redraw(view);
}

void set_name(int index, const char *text)
{
    if (preferences)
        MP_set_constant_name(preferences, index, text ? text : "");
}

const char *get_name(int index)
{
    const char *name = preferences ? MP_get_constant_name(preferences, index) : nullptr;
    return name ? name : "";
}

float pref(const char *name)
{
    return preferences ? MP_constant_read(preferences, name) : 0.0f;
}

void set_pref(const char *name, float value)
{
    if (preferences)
        MP_constant_write(preferences, name, value);
}

// Integer fields (widget names) and the preferences they show, in either direction.
using Fields = std::vector<std::pair<const char *, const char *>>;

void fields_from_prefs(HUI *d, const Fields &fields)
{
    for (const auto &f : fields)
        HUI_set_int(d, f.first, (int)pref(f.second));
}

void prefs_from_fields(HUI *d, const Fields &fields)
{
    for (const auto &f : fields)
        set_pref(f.second, (float)HUI_get_int(d, f.first));
}

// ---- 2. generate

const Fields generate_fields = {{"min", "generate_min"},
                                {"max", "generate_max"},
                                {"step", "generate_step"},
                                {"Generate action", "generate_type"}};

int generate_aborted = 0;

// Kept in the document, not counted as a change.
void store_generate_settings(HUI_widget *, void *)
{
    set_name(2, HUI_get_string(hui_generate, "prefix"));
    prefs_from_fields(hui_generate, generate_fields);
}

void generate_close(HUI_widget *, void *)
{
    store_generate_settings(nullptr, nullptr);
    close_if_open(hui_generate);
}

void generate_button(HUI_widget *, void *)
{
    doit();
}

void abort_button(HUI_widget *, void *)
{
    generate_abort();
}

// While a run goes on only "abort" ends it: the dialog cannot be closed, a second run cannot
// start inside it, and the run's type stays the one the run writes.
void show_running(bool running)
{
    for (const char *name : {"cancel", "generate", "Generate action"})
        running ? HUI_set_inactive(hui_generate, name) : HUI_set_active(hui_generate, name);
    running ? HUI_set_active(hui_generate, "abort") : HUI_set_inactive(hui_generate, "abort");
}

// A refusal: the bell and the reason in the dialog's error box.
void refuse(const char *reason)
{
    ringbell();
    HUI_error_dialog(hui_generate, reason);
}

std::string frames(int n)
{
    return std::to_string(n) + (n == 1 ? " frame" : " frames");
}

// What went wrong in a finished run, short enough for the error box; "" when nothing did.
std::string run_report(int sourceless, int unwritten)
{
    if (sourceless > 0 && unwritten > 0)
        return frames(sourceless) + " had no readable source, " + std::to_string(unwritten) +
               " not written";
    if (sourceless > 0)
        return frames(sourceless) + " had no readable source";
    return unwritten > 0 ? frames(unwritten) + " could not be written" : "";
}

// The counts of a run, for the dialog and under a failure: "8 of 10 frames written, 2 failed".
std::string run_summary(int made, int written)
{
    return std::to_string(written) + " of " + frames(made) + " written, " +
           std::to_string(made - written) + " failed";
}

} // namespace

void open_generate_dialog(HUI_widget *, void *)
{
    if (hui_generate && hui_generate->win >= 1)
        return;
    if (!make_or_reopen(&hui_generate, hui_generate_description, "Roto generate",
                        {{"min", store_generate_settings, nullptr},
                         {"max", store_generate_settings, nullptr},
                         {"step", store_generate_settings, nullptr},
                         {"prefix", store_generate_settings, nullptr},
                         {"Generate action", store_generate_settings, nullptr},
                         {"cancel", generate_close, nullptr},
                         {"generate", generate_button, nullptr},
                         {"abort", abort_button, nullptr}}))
        return;
    HUI_set_string(hui_generate, "prefix", get_name(2));
    fields_from_prefs(hui_generate, generate_fields);
    HUI_set_inactive(hui_generate, "abort");
}

void generate_abort(void)
{
    generate_aborted = 1;
}

void doit(void)
{
    if (!hui_generate)
        return;
    // The pending events served between frames may press "generate" again.
    if (generating)
        return ringbell();
    store_generate_settings(nullptr, nullptr);
    if (!view || !ras || !preferences)
        return refuse("There are no frames to generate from");
    generate_aborted = 0;
    const int type = HUI_get_int(hui_generate, "Generate action");
    GEN_run run;
    if (gen_begin(&run, type, HUI_get_string(hui_generate, "prefix"), 1) < 0)
        return refuse("Cannot make the folder of the output prefix");
    show_running(true);
    HUI_set_string(hui_generate, "report", "");
    // The range is read again after every frame: it may be changed while the frames are made.
    bool stopped = false, refused = false;
    int made = 0, written = 0; // frames the run came to, and those of them written
    for (long long b = HUI_get_int(hui_generate, "min"); b <= HUI_get_int(hui_generate, "max");
         b += HUI_get_int(hui_generate, "step")) {
        gen_serve_events();
        if (generate_aborted || !ras) {
            stopped = true;
            break;
        }
        const int frame = (int)b;
        made++;
        const std::string source = frames_find(frame);
        // The redraw reads the frame (forced: never a kept copy), composites and shows it. The
        // frame reader replaces the frame raster only when it read the file: a raster that
        // stayed means the source was missing or unreadable, and the previous frame was used.
        const RAS *before = ras;
        force_reread = 1;
        setframe(frame);
        // A matte alone never needs its plate.
        if (type != GEN_ALPHA_ONLY && ras == before) {
            run.sourceless++;
            // No frame made from another frame's plate is written.
            continue;
        }
        const int result = gen_output_frame(&run, frame, source, image_window_picture());
        if (result < 0) {
            stopped = refused = true;
            break;
        }
        written += result == 0;
    }
    show_running(false);
    const std::string report = run_report(run.sourceless, run.unwritten);
    const std::string summary = run_summary(made, written);
    gen_end(&run);
    HUI_set_string(hui_generate, "report", summary.c_str());
    // A run stopped before its last frame leaves the dialog open to go on from there.
    if (!stopped)
        close_if_open(hui_generate);
    // What went wrong, with the run's counts under it.
    if (refused)
        refuse(("The output would overwrite its source frame\n" + summary).c_str());
    else if (!report.empty())
        HUI_error_dialog(hui_generate, (report + "\n" + summary).c_str());
    else if (!stopped)
        HUI_message_dialog(hui_generate, "Done:", summary.c_str());
}

void background_failed(const char *message)
{
    if (hui)
        HUI_warning_dialog(hui, message);
    ringbell();
    if (hui_background)
        HUI_set_int(hui_background, "bg", 4);
}

// ---- 3. background

namespace
{

enum { BG_SEQUENCE = 1 };

const Fields bg_fields = {{"min", "bg_min"}, {"step", "bg_step"}, {"bg", "bg_type"}};

// The range of the sequence `prefix` found beside it: "min" and "step" when it has two frames
// or more.
void bg_range(const char *prefix)
{
    int min = 0, max = 0, step = 1;
    find_frame_range(prefix, &min, &max, &step);
    if (min < max) {
        HUI_set_int(hui_background, "min", min);
        HUI_set_int(hui_background, "step", step);
    }
}

void bg_close(HUI_widget *, void *)
{
    prefs_from_fields(hui_background, bg_fields);
    set_name(1, HUI_get_string(hui_background, "filename"));
    close_if_open(hui_background);
    // The composite shows the new background (a new file of the same kind included).
    if (view && doc_show_mode() == DOC_SHOW_ROTO) {
        force_reread = 1;
        refresh_view();
    }
}

void bg_browser(HUI_widget *, void *)
{
    char name[4096];
    HUI_browser(name, sizeof name);
    // Cancelled in the browser: the fields stay as they were.
    if (!name[0])
        return;
    if (HUI_get_int(hui_background, "bg") == BG_SEQUENCE) {
        find_frame_prefix(name);
        bg_range(name);
    }
    HUI_set_string(hui_background, "filename", name);
}

void bg_choice(HUI_widget *w, void *)
{
    const char *text = HUI_get_string(hui_background, "filename");
    if (HUI_get_widget_int(w) != BG_SEQUENCE || !text || !*text)
        return;
    const std::string prefix = bg_sequence_prefix(text);
    HUI_set_string(hui_background, "filename", prefix.c_str());
    bg_range(prefix.c_str());
}

} // namespace

std::string bg_sequence_prefix(const std::string &name)
{
    // Only the file's own name: a full stop in a folder's name is no part of the frame naming.
    const size_t slash = name.rfind('/');
    const size_t base = slash == std::string::npos ? 0 : slash + 1;
    const size_t last = name.rfind('.');
    if (last == std::string::npos || last < base)
        return name;
    const char next = last + 1 < name.size() ? name[last + 1] : '\0';
    if (std::isdigit((unsigned char)next) || next == '-')
        return name.substr(0, last + 1);
    // bg.0001.rgb: the extension goes, then the frame number after the last full stop left.
    const std::string stem = name.substr(0, last);
    const size_t stop = stem.rfind('.');
    return stop == std::string::npos || stop < base ? stem : stem.substr(0, stop + 1);
}

void open_background_dialog(HUI_widget *, void *)
{
    if (!make_or_reopen(&hui_background, hui_bg_description, "Roto background",
                        {{"close", bg_close, nullptr},
                         {"browser", bg_browser, nullptr},
                         {"bg", bg_choice, nullptr}}))
        return;
    fields_from_prefs(hui_background, bg_fields);
    HUI_set_string(hui_background, "filename", get_name(1));
}

// ---- 4. preferences

namespace
{

// The nine colour fields and preferences of the same names, in the order of the presets.
const char *const colour_names[9] = {"key_red", "key_grn",   "key_blu",   "cur_red",  "cur_grn",
                                     "cur_blu", "other_red", "other_grn", "other_blu"};

// Key, current and other colour of each preset button, "color1" to "color8".
const int presets[8][9] = {
    {0, 255, 0, 255, 0, 0, 192, 0, 0},   {255, 0, 0, 0, 255, 0, 0, 192, 0},
    {255, 255, 0, 255, 0, 0, 192, 0, 0}, {255, 0, 0, 255, 255, 0, 192, 192, 0},
    {255, 255, 0, 0, 255, 0, 0, 192, 0}, {255, 0, 0, 192, 0, 0, 128, 0, 0},
    {0, 255, 0, 0, 192, 0, 0, 128, 0},   {0, 0, 255, 0, 0, 192, 0, 0, 128},
};

// The paths recoloured at once; kept in the document, not counted as a change.
void store_colours(HUI_widget *, void *)
{
    for (const char *name : colour_names)
        set_pref(name, (float)HUI_get_int(hui_preferences, name));
    set_line_color();
    mp_draw(0);
}

void preset(HUI_widget *, void *data)
{
    const int *colours = static_cast<const int *>(data);
    for (int i = 0; i < 9; i++)
        HUI_set_int(hui_preferences, colour_names[i], colours[i]);
    store_colours(nullptr, nullptr);
}

void preferences_close(HUI_widget *, void *)
{
    close_if_open(hui_preferences);
}

} // namespace

void open_preferences_dialog(HUI_widget *, void *)
{
    std::vector<Action> actions = {{"Close", preferences_close, nullptr}};
    for (const char *name : colour_names)
        actions.push_back({name, store_colours, nullptr});
    static const char *const buttons[8] = {"color1", "color2", "color3", "color4",
                                           "color5", "color6", "color7", "color8"};
    for (int i = 0; i < 8; i++)
        actions.push_back({buttons[i], preset, presets[i]});
    if (!make_or_reopen(&hui_preferences, hui_preferences_description, "Roto preferences", actions))
        return;
    for (const char *name : colour_names)
        HUI_set_int(hui_preferences, name, (int)pref(name));
}

// ---- 5. motion blur

namespace
{

// Each of the three changes the mattes: a change of the document, shown at once.
void motion_blur_changed(HUI_widget *w, void *)
{
    if (w->name == "Exposure time")
        set_pref("Exposure time", HUI_get_widget_float(w));
    else if (w->name == "Number of samples")
        set_pref("Number of samples", (float)HUI_get_widget_int(w));
    else
        set_pref("Motion blur", (float)HUI_get_widget_int(w));
    changed++;
    refresh_view();
}

void motion_blur_close(HUI_widget *, void *)
{
    close_if_open(hui_motion_blur);
}

} // namespace

void open_motion_blur_dialog(HUI_widget *, void *)
{
    if (make_or_reopen(&hui_motion_blur, hui_motion_blur_description, "Roto motion blur",
                       {{"Exposure time", motion_blur_changed, nullptr},
                        {"Number of samples", motion_blur_changed, nullptr},
                        {"Motion blur enabled", motion_blur_changed, nullptr},
                        {"Close", motion_blur_close, nullptr}})) {
        // Short enough for the field: "%f" would show 0.500000 cut to 0.50000.
        HUI_set_float_format(hui_motion_blur, "%.4g");
        HUI_set_float(hui_motion_blur, "Exposure time", pref("Exposure time"));
        HUI_set_int(hui_motion_blur, "Number of samples", (int)pref("Number of samples"));
    }
    if (hui_motion_blur)
        HUI_set_int(hui_motion_blur, "Motion blur enabled", (int)pref("Motion blur"));
}
