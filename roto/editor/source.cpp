// The source dialog "Roto source" and sequence discovery: a frame file's name cut to the
// sequence prefix, and the frame range found by listing the prefix's folder.
#include "editor.h"

#include "document.h"
#include "panels.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <string>
#include <vector>

// Null until hui_read_source first builds the dialog; every callback below and source_dialog_fill
// use it.
HUI *hui_source = nullptr;

// ---- sequence discovery

void find_frame_prefix(char *name)
{
    std::printf("Doing prefix '%s'\n", name ? name : "");
    if (!name || !*name)
        return;
    const size_t n = std::strlen(name);
    // A name ending in a dot is left whole.
    if (name[n - 1] == '.')
        return;
    // From the end: past everything up to the first digit, then past the digits; the name is
    // cut after the character before them. The first character is never looked at.
    size_t i = n - 1;
    while (i > 0 && !std::isdigit((unsigned char)name[i]))
        i--;
    if (i == 0)
        return; // no digit
    while (i > 0 && std::isdigit((unsigned char)name[i]))
        i--;
    // With digits running back to the first character, no prefix exists and the name stays
    // unchanged. For "shot/frame0012.tif" the walk stops on the 'e' and the name becomes
    // "shot/frame".
    if (std::isdigit((unsigned char)name[i]))
        return; // digits from the start: nothing before them
    name[i + 1] = '\0';
}

void find_frame_range(const char *prefix, int *min, int *max, int *step)
{
    const std::string p = prefix ? prefix : "";
    std::printf("finding frame range for %s\n", p.c_str());
    const size_t slash = p.rfind('/');
    // A prefix with no slash is looked up in the working folder, and "/name" in the root folder.
    const std::string dir = slash == std::string::npos ? "."
                            : slash == 0               ? "/"
                                                       : p.substr(0, slash);
    const std::string base = slash == std::string::npos ? p : p.substr(slash + 1);
    std::printf("<><><><> Directory is %s <><><><>\n", dir.c_str());
    DIR *d = opendir(dir.c_str());
    if (!d) {
        std::fprintf(stderr, "Cannot open directory '%s'\n", dir.c_str());
        *min = 0, *max = 0, *step = 1;
        return;
    }
    // These start values mean "nothing found yet". If no entry matches, min and max both come out
    // as 9999999 with step 1.
    long long lo = 9999999, hi = -9999999, second = 9999999;
    while (const dirent *e = readdir(d)) {
        const char *name = e->d_name;
        if (std::strncmp(name, base.c_str(), base.size()) != 0)
            continue;
        const char *s = name + base.size();
        const bool negative = s[0] == '-';
        // An entry counts only if the prefix is followed directly by a digit or by '-' and a
        // digit.
        if (!std::isdigit((unsigned char)s[negative ? 1 : 0]))
            continue;
        long long v = 0;
        // The digit loop stops once v reaches 1e12, so a very long digit run cannot overflow.
        for (const char *c = s + (negative ? 1 : 0); std::isdigit((unsigned char)*c) && v < 1e12;
             c++)
            v = v * 10 + (*c - '0');
        if (negative)
            v = -v;
        // The second value is the smallest number above lo. Entries equal to lo do not change it.
        if (v < lo) {
            second = lo;
            lo = v;
        } else if (lo < v && v < second) {
            second = v;
        }
        if (v > hi)
            hi = v;
    }
    closedir(d);
    *min = (int)lo;
    if (second == 9999999) {
        *max = (int)lo;
        *step = 1;
    } else {
        *max = (int)hi;
        *step = (int)(second - lo);
    }
    std::printf("<><><><> *min = %d, *max = %d, *step = %d <><><><>\n", *min, *max, *step);
}

// ---- the dialog's actions

namespace
{

void ok_if_ready(void)
{
    // The OK button is enabled only once both a paths file and a raster prefix are set.
    // hui_read_source disables it each time the dialog opens.
    if (roto_file && ras_prefix)
        HUI_set_active(hui_source, "ok");
}

void paths_callback(HUI_widget *w, void *)
{
    const char *file = HUI_get_widget_string(w);
    if (!file || !*file)
        return;
    std::free(roto_file);
    roto_file = strdup(file);
    // A file that exists but cannot be loaded keeps the dialog open for another name.
    if (init_mp(roto_file) < 0) {
        std::free(roto_file);
        roto_file = nullptr;
        ringbell();
        return;
    }
    ok_if_ready();
}

void prefix_callback(HUI_widget *w, void *)
{
    std::string text = HUI_get_widget_string(w) ? HUI_get_widget_string(w) : "";
    std::printf("<><><><> calling find_frame_prefix on '%s' <><><><>\n", text.c_str());
    // The text is copied to a writable buffer because find_frame_prefix cuts the name in place.
    std::vector<char> cut(text.begin(), text.end());
    cut.push_back('\0');
    find_frame_prefix(cut.data());
    std::printf("<><><><> setting prefix to '%s' <><><><>\n", cut.data());
    HUI_set_widget_string(w, cut.data());
    int min = 0, max = 0, step = 1;
    find_frame_range(cut.data(), &min, &max, &step);
    // The range fields change only for more than one frame. ras_prefix is still stored when the
    // listing fails or finds a single frame.
    if (min < max) {
        HUI_set_int(hui_source, "min", min);
        HUI_set_int(hui_source, "max", max);
        HUI_set_int(hui_source, "step", step);
    }
    std::free(ras_prefix);
    ras_prefix = strdup(cut.data());
    ok_if_ready();
}

void path_browser_callback(HUI_widget *, void *)
{
    char name[4096];
    HUI_browser(name, sizeof name);
    // An empty name from the browser leaves the dialog unchanged. Otherwise the name goes into the
    // field and the field's own handling runs.
    if (!name[0])
        return;
    HUI_set_string(hui_source, "paths", name);
    paths_callback(HUI_find_widget(hui_source, "paths"), nullptr);
}

void prefix_browser_callback(HUI_widget *, void *)
{
    char name[4096];
    HUI_browser(name, sizeof name);
    if (!name[0])
        return;
    std::printf("<><><><> The file that was selected is '%s' <><><><>\n", name);
    HUI_set_string(hui_source, "prefix", name);
    prefix_callback(HUI_find_widget(hui_source, "prefix"), nullptr);
}

void ok_callback(HUI_widget *, void *)
{
    const int first = HUI_get_int(hui_source, "min");
    const int last = HUI_get_int(hui_source, "max");
    const int step = HUI_get_int(hui_source, "step");
    ani->minframe = first;
    ani->step = step;
    // The last frame is rounded down to the first frame plus whole steps. With min 10, max 15 and
    // step 2, n is 3 and maxframe is 14; a step of 0 gives a single frame.
    const int n = step != 0 ? (last - first) / step + 1 : 1;
    ani->maxframe = first + (n - 1) * step;
    ani->minframe_set = ani->maxframe_set = ani->step_set = 1;
    HUI_set_int(hui, "frame", first);
    std::free(roto_file);
    roto_file = strdup(HUI_get_string(hui_source, "paths"));
    std::free(ras_prefix);
    ras_prefix = strdup(HUI_get_string(hui_source, "prefix"));
    HUI_close(hui_source);
    // The chosen range is also written to preferences as both the frame range and the generate
    // range.
    if (preferences) {
        const struct {
            const char *name;
            int value;
        } range[] = {
            {"minframe", first},     {"maxframe", ani->maxframe},     {"step", step},
            {"generate_min", first}, {"generate_max", ani->maxframe}, {"generate_step", step}};
        for (const auto &r : range)
            MP_constant_write(preferences, r.name, (float)r.value);
    }
}

} // namespace

void source_dialog_fill(void)
{
    // The dialog is refilled only while its window is open. The paths field is left untouched.
    if (!hui_source || hui_source->win < 1)
        return;
    HUI_set_string(hui_source, "prefix", ras_prefix ? ras_prefix : "");
    HUI_set_int(hui_source, "min", ani->minframe);
    HUI_set_int(hui_source, "max", ani->maxframe);
    HUI_set_int(hui_source, "step", ani->step);
}

void hui_read_source(void)
{
    // The dialog and its callbacks are created once. Later calls reopen a closed window and reset
    // every field from the current state.
    if (!hui_source) {
        hui_source = HUI_new(qmgr, hui_source_description, "Roto source");
        if (!hui_source)
            return;
        HUI_set_callback(hui_source, "paths", paths_callback, nullptr);
        HUI_set_callback(hui_source, "Path_browser", path_browser_callback, nullptr);
        HUI_set_callback(hui_source, "prefix", prefix_callback, nullptr);
        HUI_set_callback(hui_source, "Prefix_browser", prefix_browser_callback, nullptr);
        HUI_set_callback(hui_source, "ok", ok_callback, nullptr);
    } else if (hui_source->win < 1) {
        HUI_reopen(hui_source);
    }
    HUI_set_string(hui_source, "prefix", ras_prefix ? ras_prefix : "");
    HUI_set_string(hui_source, "paths", roto_file ? roto_file : "");
    HUI_set_int(hui_source, "min", ani ? ani->minframe : 0);
    HUI_set_int(hui_source, "max", ani ? ani->maxframe : 0);
    HUI_set_int(hui_source, "step", ani ? ani->step : 1);
    HUI_set_inactive(hui_source, "ok");
    // Registering the hook lets the document refill the open dialog through source_dialog_fill.
    doc_hooks.source_fill = source_dialog_fill;
}
