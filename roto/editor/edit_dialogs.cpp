// The editing dialogs opened from the main panel: the interval of points, resampling and the
// re-interpolation of a range of keys, the sub-viewport, saving under a name, and the
// confirmation of a quit with unsaved changes. Each is made on first use, then closed and
// reopened, so its fields keep their values.
#include "editor.h"

#include "document.h"
#include "frames.h"
#include "panels.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

// Each dialog lives in one of these pointers. open_dialog fills a pointer on first use and binds
// the callbacks by widget name; later calls only reopen a closed window, and close_dialog checks
// the window first. The interval callbacks switch interval_flag and make the rotation centre
// stale. Resampling runs under one structural undo record. The range dialog rewrites the keys
// strictly between two bounding keys as linear blends of them. The save dialog saves whenever its
// name field ends an edit, except while a cancel is closing it.
HUI *hui_interval = nullptr, *hui_resample = nullptr, *hui_resrange = nullptr, *hui_subv = nullptr,
    *hui_write = nullptr, *hui_are_you_sure = nullptr;

namespace
{

// One widget's callback, bound to the widget called `name`; its user data is always null.
struct Action {
    const char *name;
    HUI_callback cb;
};

// The dialog in *slot, made from its text with its actions on first use, else reopened.
HUI *open_dialog(HUI **slot, const char *description, const char *name,
                 std::initializer_list<Action> actions)
{
    // Callbacks are bound only when the dialog is made, so a later call's action list is ignored.
    // A failed HUI_new leaves the slot null, so the next call tries again.
    if (!*slot) {
        *slot = HUI_new(qmgr, description, name);
        if (!*slot)
            return nullptr;
        for (const Action &a : actions)
            HUI_set_callback(*slot, a.name, a.cb, nullptr);
    } else if ((*slot)->win < 1) {
        HUI_reopen(*slot);
    }
    return *slot;
}

// A null or already closed dialog is left alone, so callers need not check first.
void close_dialog(HUI *d)
{
    if (d && d->win >= 1)
        HUI_close(d);
}

// ---- interval

void interval_whole(HUI_widget *w, void *)
{
    // Checking "whole" sets the fields to 0 .. points-1 (0 .. 0 with no current key) and drops the
    // interval. Unchecking turns the interval on with whatever the fields hold.
    if (HUI_get_widget_int(w)) {
        const MP_path *key = mp_get_cur_path();
        HUI_set_int(hui_interval, "begin", 0);
        HUI_set_int(hui_interval, "end", key ? MP_num_points(key) - 1 : 0);
        interval_flag = 0;
        rotate_center_valid = 0;
    } else {
        interval_flag = 1;
    }
    mp_draw(0);
    HUI_set_inactive(hui, "Undo");
}

// Swapping the ends changes which points are concerned, so "whole" is unchecked and the rotation
// centre is recomputed on its next use.
void interval_invert(HUI_widget *, void *)
{
    const int b = HUI_get_int(hui_interval, "begin"), e = HUI_get_int(hui_interval, "end");
    HUI_set_int(hui_interval, "begin", e);
    HUI_set_int(hui_interval, "end", b);
    HUI_set_int(hui_interval, "whole", 0);
    rotate_center_valid = 0;
    mp_draw(0);
}

void interval_ok(HUI_widget *, void *)
{
    close_dialog(hui_interval);
    mp_draw(0);
    HUI_set_int(hui, "Left button mode", 3);
    rotate_center_valid = 0;
    HUI_set_inactive(hui, "Undo");
}

// ---- resampling

void resample_ok(HUI_widget *, void *)
{
    // The record is structural and taken at frame 0 because mp_resample changes the point count of
    // every key. "desired" is read after the close, which keeps field values.
    leave_new_mode();
    close_dialog(hui_resample);
    undo_save(cur_prefix, 0, UNDO_STRUCTURE);
    mp_resample(HUI_get_int(hui_resample, "desired"));
    changed++;
    undo_end();
}

void resample_cancel(HUI_widget *, void *)
{
    leave_new_mode();
    close_dialog(hui_resample);
}

// Declared here for resample_range's action list; it is defined after resrange_ok_apply, which it
// calls.
void resrange_ok(HUI_widget *, void *);

void resrange_cancel(HUI_widget *, void *)
{
    close_dialog(hui_resrange);
}

void resample_range(HUI_widget *, void *)
{
    // The range dialog works on the keys of the current path, so without a path prefix it only
    // rings.
    if (!cur_prefix) {
        ringbell();
        return;
    }
    leave_new_mode();
    open_dialog(&hui_resrange, hui_resrange_description, "Roto resample range",
                {{"ok", resrange_ok}, {"cancel", resrange_cancel}});
}

// ---- sub-viewport

void refresh_view(HUI_widget *, void *)
{
    // The field callbacks can fire before init_view has made `view`.
    if (view)
        view_redraw(view);
}

void set_subv_fields(const int box[4])
{
    static const char *const names[4] = {"Min X", "Min Y", "Max X", "Max Y"};
    for (int i = 0; i < 4; i++)
        HUI_set_int(hui_subv, names[i], box[i]);
}

// Only the fields change; the viewport itself waits for "Accept".
void subv_full(HUI_widget *, void *)
{
    set_subv_fields(original_vp);
    refresh_view(nullptr, nullptr);
}

void subv_accept(HUI_widget *, void *)
{
    const int box[4] = {HUI_get_int(hui_subv, "Min X"), HUI_get_int(hui_subv, "Min Y"),
                        HUI_get_int(hui_subv, "Max X"), HUI_get_int(hui_subv, "Max Y")};
    for (int i = 0; i < 4; i++)
        ani->viewport[i] = box[i];
    // A box equal to the one recorded at first opening counts as no sub-viewport. For example,
    // 0,0,2047,1555 against the same original gives viewport_set 0.
    ani->viewport_set = !std::equal(box, box + 4, original_vp);
    close_dialog(hui_subv);
    force_reread = 1;
    ras_read_frame(mp_current_frame());
    refresh_view(nullptr, nullptr);
}

void subv_cancel(HUI_widget *, void *)
{
    close_dialog(hui_subv);
    refresh_view(nullptr, nullptr);
}

// ---- saving and the quit confirmation

// Ending an edit of the name (Return, Tab) saves under the typed name at once.
void filename_entered(HUI_widget *w, void *)
{
    // The old name is freed and replaced by a copy of the field's text before the save, so
    // write_write_callback writes under the typed name.
    std::free(roto_file);
    roto_file = strdup(HUI_get_widget_string(w));
    std::printf("roto_file = %s\n", roto_file);
    std::fflush(stdout);
    write_write_callback(nullptr, nullptr);
}

// True only while write_cancel is closing the dialog, so the name edit ended by that close does
// not save.
bool write_cancelled = false;

void write_cancel(HUI_widget *, void *)
{
    // Closing ends an edit of the name, which would save: a cancel never saves.
    write_cancelled = true;
    close_dialog(hui_write);
    write_cancelled = false;
}

void write_button(HUI_widget *, void *)
{
    write_write_callback(nullptr, nullptr);
}

void filename_callback(HUI_widget *w, void *data)
{
    if (!write_cancelled)
        filename_entered(w, data);
}

// Clearing `changed` drops the unsaved state before the dialog closes.
void quit_anyway(HUI_widget *, void *)
{
    changed = 0;
    close_dialog(hui_are_you_sure);
}

// The 1 sets quit_after_save, so the save this dialog leads to ends the program.
void save_and_quit(HUI_widget *, void *)
{
    open_save_dialog(1);
    close_dialog(hui_are_you_sure);
}

void dont_quit(HUI_widget *, void *)
{
    close_dialog(hui_are_you_sure);
}

} // namespace

void resrange_ok_apply(int first, int last)
{
    // The bounding keys: the last key at or before `first`, the first at or after `last`.
    MP_path *k1 = nullptr, *k2 = nullptr;
    // These sentinels find the latest key at or before `first` and the earliest at or after
    // `last`. For example, with keys at 0, 10, 20 and 30, first 5 and last 25 give c = 0 and d =
    // 30. On a frame tie, the key later in order wins.
    int c = -9999999, d = 9999999;
    std::vector<std::pair<MP_path *, int>> keys;
    for (MP_path *k : doc_keys_in_order(&roto_doc, cur_prefix)) {
        const int f = mp_frame_number(MP_path_name(k));
        keys.emplace_back(k, f);
        if (f <= first && f >= c)
            c = f, k1 = k;
        if (f >= last && f <= d)
            d = f, k2 = k;
    }
    // Fails when no key lies at or before `first`, or none at or after `last`.
    if (!k1 || !k2) {
        HUI_error_dialog(hui_resrange, "No valid keys at specified range\n");
        return;
    }
    for (const auto &kf : keys) {
        MP_path *k = kf.first;
        const int n = kf.second;
        // Keys on or outside the bounding frames, the bounding keys included, are left alone. This
        // also means d > c below, since some n lies strictly between them.
        if (n <= c || n >= d)
            continue;
        // Continuing the example, key 10 gets t = 10/30 and key 20 gets t = 20/30, weighting k2 by
        // t and k1 by 1 - t.
        const float t = (float)(n - c) / (float)(d - c);
        // Capped at the smallest of the three point counts so every read stays in range; extra
        // points of k keep their values.
        const int points = std::min({MP_num_points(k), MP_num_points(k1), MP_num_points(k2)});
        for (int i = 0; i < points; i++) {
            if (!point_concerned(k, i))
                continue;
            // Only the "x" and "y" values are blended; anything else the point holds is unchanged.
            for (const char *tr : {"x", "y"})
                MP_value_write(k, i, tr,
                               t * MP_value_read(k2, i, tr) + (1 - t) * MP_value_read(k1, i, tr));
        }
    }
    close_dialog(hui_resrange);
    mp_draw(0);
    // The whole range counts as one change.
    changed++;
}

namespace
{

void resrange_ok(HUI_widget *, void *)
{
    resrange_ok_apply(HUI_get_int(hui_resrange, "First frame"),
                      HUI_get_int(hui_resrange, "Last frame"));
}

} // namespace

void open_interval_dialog(void)
{
    const MP_path *key = mp_get_cur_path();
    // Without a current key, the left button returns to mode 3.
    if (!key) {
        ringbell();
        HUI_set_int(hui, "Left button mode", 3);
        return;
    }
    mp_draw(0);
    // An open dialog keeps its fields; only the overlay is redrawn.
    if (hui_interval && hui_interval->win >= 1)
        return;
    open_dialog(&hui_interval, hui_interval_description, "Roto interval",
                {{"whole", interval_whole}, {"invert", interval_invert}, {"ok", interval_ok}});
    HUI_set_string(hui_interval, "instruction", "Please pick beginning of interval");
    // With an interval already set, the fields keep it; otherwise they start at the whole path.
    if (!interval_flag) {
        HUI_set_int(hui_interval, "begin", 0);
        HUI_set_int(hui_interval, "end", MP_num_points(key) - 1);
        HUI_set_int(hui_interval, "whole", 1);
    }
}

void open_resample_dialog(void)
{
    const MP_path *key = mp_get_cur_path();
    if (!key) {
        ringbell();
        return;
    }
    leave_new_mode();
    open_dialog(&hui_resample, hui_resample_description, "Roto resample",
                {{"ok", resample_ok}, {"cancel", resample_cancel},
                 {"Resample range", resample_range}});
    const int n = MP_num_points(key);
    int segments;
    if (interval_flag) {
        int b, e;
        concerned_points(key, &b, &e);
        // An interval running past the last point wraps. For example, n = 10, b = 7, e = 2 gives 2
        // - 7 + 10 = 5 segments. Without an interval, a closed path has n segments and an open one
        // n - 1.
        segments = e - b < 0 ? e - b + n : e - b;
    } else {
        segments = MP_closed_read(key) ? n : n - 1;
    }
    HUI_set_int(hui_resample, "current", segments);
    HUI_set_int(hui_resample, "desired", segments);
}

void open_subviewport_dialog(void)
{
    // Tested before open_dialog makes the dialog, so original_vp is recorded only at the first
    // opening and "Full viewport" keeps meaning that box.
    const bool first = !hui_subv;
    open_dialog(&hui_subv, hui_subv_description, "Roto sub-viewport",
                {{"Full viewport", subv_full},
                 {"Accept", subv_accept},
                 {"Cancel", subv_cancel},
                 {"Min X", refresh_view},
                 {"Min Y", refresh_view},
                 {"Max X", refresh_view},
                 {"Max Y", refresh_view}});
    // If the dialog could not be made or there is no raster, the fields are not filled.
    if (!hui_subv || !ras)
        return;
    // The order left, bottom, right, top matches the fields Min X, Min Y, Max X, Max Y.
    const int box[4] = {ras->window.left, ras->window.bottom, ras->window.right, ras->window.top};
    if (first)
        std::copy(box, box + 4, original_vp);
    set_subv_fields(box);
    refresh_view(nullptr, nullptr);
}

void open_save_dialog(int then_quit)
{
    const bool first = !hui_write;
    open_dialog(&hui_write, hui_write_description, "Roto write",
                {{"Filename", filename_callback}, {"Cancel", write_cancel}, {"Write", write_button}});
    if (!hui_write)
        return;
    // The name is filled only the first time; later openings keep what was typed.
    if (first) {
        HUI_set_string(hui_write, "Filename", roto_file ? roto_file : "");
        HUI_text_input_set_enter_on_inputchange(hui_write, "Filename", 0);
    }
    // Set on every opening, so opening from the panel with 0 clears an earlier save-and-quit
    // request.
    quit_after_save = then_quit;
}

void open_quit_confirmation(void)
{
    open_dialog(&hui_are_you_sure, hui_are_you_sure_description, "Roto are you sure",
                {{"yes", quit_anyway}, {"write", save_and_quit}, {"no", dont_quit}});
}
