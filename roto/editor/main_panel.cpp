// The main panel "Roto main panel": its creation, the frame controls, the path fields and list,
// keys, point types and flags, blur, the show modes, saving and quitting.
//
//   1. helpers          the current path's keys, refresh, leave New mode, undo bookkeeping
//   2. frames           setframe, the arrows, the step arrows, the typed frame, the slider, keys
//   3. the path         hui_set_path, picking, renaming, deleting, key, type, break, flags, blur
//   4. saving, quitting
//   5. init_hui
#include "editor.h"

#include "batch.h"
#include "document.h"
#include "frames.h"
#include "panels.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

// ---- 1. helpers

namespace
{

// The current path's keys in document order.
std::vector<MP_path *> current_keys(void)
{
    return doc_keys_in_order(&roto_doc, cur_prefix);
}

// The image window redrawn for the panel's frame: the redraw reads the frame when it changed
// (once: a frame is never read twice for one step), or renders it without a read in Matte mode.
void refresh(void)
{
    if (view)
        view_redraw(view);
    else
        ras_read_frame(mp_current_frame());
}

void undo_inactive(void)
{
    HUI_set_inactive(hui, "Undo");
}

int first_frame(void)
{
    return ani ? ani->minframe : 0;
}
int last_frame(void)
{
    return ani ? ani->maxframe : 0;
}
// A range step of 0 is read as 1, so the arrows, the typed frame and the slider always move and
// never divide by zero.
int range_step(void)
{
    return ani && ani->step != 0 ? ani->step : 1;
}

void set_slider(int f)
{
    // The slider's fraction is the frame's place in the range: with frames 1 to 101 and frame 51
    // it is 50 / 100 = 0.5.
    const int span = last_frame() - first_frame();
    // A range of one frame has its slider at the start.
    HUI_set_float(hui, "Frame slider", span != 0 ? (float)(f - first_frame()) / (float)span : 0.0f);
}

} // namespace

void leave_new_mode(void)
{
    // Mode 4 is New, whose click makes a new path (the default case of leftmouse_callback);
    // anything that changes frame or path drops back to 3, the pick mode.
    if (HUI_get_int(hui, "Left button mode") == 4)
        HUI_set_int(hui, "Left button mode", 3);
}

void tell_frame_window(void)
{
    // Only when the hook is set and the frame window is open (win 1 or more); otherwise nothing is
    // sent.
    if (doc_hooks.frame_window_set_frame_path && doc_hooks.frame_window &&
        *doc_hooks.frame_window >= 1)
        doc_hooks.frame_window_set_frame_path(mp_current_frame(), doc_path_row());
}

void frame_window_refresh(void)
{
    if (doc_hooks.frame_window_display && doc_hooks.frame_window && *doc_hooks.frame_window >= 1)
        doc_hooks.frame_window_display();
}

// ---- 2. frames

void setframe(int f)
{
    HUI_set_int(hui, "frame", f);
    set_slider(f);
    refresh();
    hui_set_path();
    leave_new_mode();
    // Marks the rotation centre stale, so rotate_draw computes it again from the path as it is on
    // the new frame.
    rotate_center_valid = 0;
    // A frame change greys Undo out; most other edits in this panel do the same.
    undo_inactive();
    tell_frame_window();
}

void up_frame_callback(HUI_widget *, void *)
{
    // At the end of the range nothing happens: with frame 100, step 5 and last frame 100, 105 is
    // past the end and the frame stays.
    const int f = HUI_get_int(hui, "frame") + range_step();
    if (f <= last_frame())
        setframe(f);
}

void down_frame_callback(HUI_widget *, void *)
{
    const int f = HUI_get_int(hui, "frame") - range_step();
    if (f >= first_frame())
        setframe(f);
}

void up_step_callback(HUI_widget *, void *)
{
    const int f = HUI_get_int(hui, "frame");
    if (f == last_frame())
        return;
    // Moves by the panel's own "step" field, not the range step, clamped to the end: frame 95,
    // step 10, last 100 gives 100. The early return at the end avoids a redraw that changes
    // nothing.
    setframe(std::min(last_frame(), f + HUI_get_int(hui, "step")));
}

void down_step_callback(HUI_widget *, void *)
{
    const int f = HUI_get_int(hui, "frame");
    if (f == first_frame())
        return;
    setframe(std::max(first_frame(), f - HUI_get_int(hui, "step")));
}

namespace
{

// The typed frame, limited to the range and put on its step grid.
void frame_callback(HUI_widget *w, void *)
{
    int f = HUI_get_widget_int(w);
    f = std::max(first_frame(), std::min(last_frame(), f));
    // Clamped, then snapped down onto the step grid: first 1, step 2, typed 6 gives (6 - 1) / 2 =
    // 2, so frame 1 + 4 = 5. The division never sees a negative value because f is at least
    // first_frame().
    setframe(first_frame() + range_step() * ((f - first_frame()) / range_step()));
}

// The slider: the paths follow the drag, the frame's image is read on release.
void frame_slider_callback(HUI_widget *w, void *)
{
    const int n = ani ? ANI_n_frames(ani) : 1;
    // The fraction times the frame count, truncated: 100 frames from 1, step 1, at 0.5 gives 1 +
    // 50 = 51. A fraction of 1 gives index 100, frame 101, which the next line clamps to 100.
    int f = first_frame() + range_step() * (int)std::trunc((float)n * HUI_get_widget_float(w));
    f = std::max(first_frame(), std::min(last_frame(), f));
    // While dragging, work is done only when the frame changes; the release always goes through,
    // so the frame's image is read then.
    if (f != HUI_get_int(hui, "frame") || !w->pressed) {
        HUI_set_int(hui, "frame", f);
        hui_set_path();
        if (w->pressed) {
            // Peeks at the next queued event: while more pointer motion waits, the overlay redraw
            // is skipped so the drawing does not fall behind the drag.
            const Int32 next = qtest();
            if (next != MOUSEX && next != MOUSEY) {
                // The overlay only: no frame is read or rendered during the drag.
                mp_draw(1);
                tell_frame_window();
            }
        } else {
            refresh();
            tell_frame_window();
        }
        rotate_center_valid = 0;
    }
    leave_new_mode();
    undo_inactive();
}

// To a key of the current path: the previous one (dir -1) or the next (dir 1).
void goto_key(int dir)
{
    if (!cur_prefix)
        return;
    const int f = HUI_get_int(hui, "frame");
    // The sentinels are beaten by the nearest key strictly before (dir -1) or after (dir 1) the
    // frame: keys 10, 20, 30 at frame 20 give 10 going back and 30 going forward.
    int best = dir < 0 ? -99999 : 99999;
    bool found = false;
    for (MP_path *k : current_keys()) {
        const int kf = mp_frame_number(MP_path_name(k));
        if ((dir < 0 && kf < f && kf > best) || (dir > 0 && kf > f && kf < best)) {
            best = kf;
            found = true;
        }
    }
    if (!found)
        return;
    HUI_set_int(hui, "frame", best);
    set_slider(best);
    tell_frame_window();
    refresh();
    hui_set_path();
    leave_new_mode();
    rotate_center_valid = 0;
    undo_inactive();
}

} // namespace

void prev_key_callback(HUI_widget *, void *)
{
    goto_key(-1);
}

void next_key_callback(HUI_widget *, void *)
{
    goto_key(1);
}

// ---- 3. the path

void hui_set_path(void)
{
    if (!cur_prefix || !hui)
        return;
    HUI_set_string(hui, "Path name", cur_prefix);
    const std::string key = std::string(cur_prefix) + "." + std::to_string(mp_current_frame());
    // A key is a path named "<path name>.<frame>", so this checks for one at the current frame.
    HUI_set_int(hui, "key", head && MP_path_find(head, key.c_str()) ? 1 : 0);
    const MP_path *first = mp_get_a_path();
    // With no path to read, the closed, interior and blur fields keep whatever they showed before.
    if (!first)
        return;
    HUI_set_int(hui, "closed", MP_closed_read(first) ? 1 : 0);
    HUI_set_int(hui, "interior", (int)doc_const_or(first, "interior", 0.0f));
    HUI_set_int(hui, "Blur flag", (int)doc_const_or(first, "blur_flag", 1.0f));
    const float b = doc_const_or(first, "blur", 0.0f);
    // Inverts the decay blur_callback writes, b = 0.25^(1/n), back to the pixel width n = ln 0.25
    // / ln b, rounded: n = 4 stores about 0.707, which reads back as 4. A decay outside 0 to 1
    // shows as 0.
    const int n = b > 0.0f && b < 1.0f ? (int)std::floor(std::log(0.25) / std::log(b) + 0.5) : 0;
    HUI_set_int(hui, "blur_value", n);
    // The slider goes back to n / 32, the inverse of blur_callback's floor(32 x fraction).
    HUI_set_float(hui, "blur", (float)n * 0.03125f);
}

void path_names_callback(HUI_widget *, void *)
{
    char line[HUI_ONE_STRING];
    HUI_get_one_string(hui, "Path names", line);
    // An empty selection leaves the current path as it is.
    if (!line[0])
        return;
    set_cur_prefix(line);
    HUI_set_string(hui, "Path name", cur_prefix);
    hui_set_path();
    rotate_center_valid = 0;
    refresh();
}

namespace
{

void rename_callback(HUI_widget *w, void *)
{
    if (!cur_prefix) {
        HUI_set_widget_string(w, "");
        return;
    }
    const std::string name = HUI_get_widget_string(w);
    // A dot is refused because key names join the path name and the frame with a '.', as
    // hui_set_path builds them.
    if (name.find('.') != std::string::npos) {
        ringbell();
        HUI_warning_dialog(hui, "Path name cannot have a '.' in it");
        HUI_set_widget_string(w, "");
        return;
    }
    if (name == cur_prefix)
        return;
    if (doc_rename_path(&roto_doc, cur_prefix, name.c_str()) == -3) {
        // Refused, the name is in use: the field shows the current name again.
        ringbell();
        HUI_set_widget_string(w, cur_prefix);
        return;
    }
    // The list entry is replaced before cur_prefix changes, because the old name is what finds it.
    HUI_scrolling_list_sorted_replace(hui, "Path names", cur_prefix, name.c_str());
    set_cur_prefix(name.c_str());
    undo_inactive();
    refresh();
}

void delete_callback(HUI_widget *, void *)
{
    if (!cur_prefix)
        return;
    // Recorded before the delete, while the path still exists for the undo to keep.
    undo_save(cur_prefix, 0, UNDO_DELETE_PATH);
    doc_delete_path(&roto_doc, cur_prefix);
    undo_end();
    HUI_scrolling_list_delete(hui, "Path names", cur_prefix);
    HUI_widget *list = HUI_find_widget(hui, "Path names");
    const std::vector<std::string> lines = HUI_scrolling_list_lines(list);
    // An emptied list can hold one blank line, which counts as no paths; then there is no current
    // path.
    if (!lines.empty() && !(lines.size() == 1 && lines[0].empty())) {
        const int row = HUI_get_widget_int(list);
        // A selected row outside the list falls back to the first line.
        set_cur_prefix(lines[(size_t)(row >= 0 && row < (int)lines.size() ? row : 0)].c_str());
    } else {
        set_cur_prefix(nullptr);
    }
    HUI_set_string(hui, "Path name", cur_prefix ? cur_prefix : "");
    hui_set_path();
    refresh();
    rotate_center_valid = 0;
}

void interior_callback(HUI_widget *w, void *)
{
    if (!cur_prefix)
        return;
    doc_set_interior(&roto_doc, cur_prefix, HUI_get_widget_int(w));
    mp_draw(0);
    undo_inactive();
}

void closed_callback(HUI_widget *w, void *)
{
    if (!cur_prefix)
        return;
    doc_set_closed(&roto_doc, cur_prefix, HUI_get_widget_int(w));
    refresh();
    leave_new_mode();
    undo_inactive();
}

void blur_flag_callback(HUI_widget *w, void *)
{
    if (!cur_prefix)
        return;
    doc_set_blur_flag(&roto_doc, cur_prefix, HUI_get_widget_int(w));
    refresh();
}

// The blur width n pixels shows while dragging; the decay e^(ln 0.25 / n) is written on release.
void blur_callback(HUI_widget *w, void *)
{
    // The slider's fraction in 32 steps: 0.25 gives a width of 8 pixels.
    const int n = (int)std::floor(32.0f * HUI_get_widget_float(w));
    HUI_set_int(hui, "blur_value", n);
    if (w->pressed || !cur_prefix)
        return;
    // Width 8 is stored as 0.25^(1/8), about 0.841; width 0 stores 0.
    doc_set_blur(&roto_doc, cur_prefix, n > 0 ? (float)std::exp(std::log(0.25) / n) : 0.0f);
    refresh();
}

// The redraw's cache knows whether the raster holds a render, and brings back the plain frame
// it kept, so no re-read is forced here.
void show_callback(HUI_widget *, void *)
{
    refresh();
    leave_new_mode();
}

void help_callback(HUI_widget *w, void *)
{
    HUI_help(hui, w);
}

void undo_callback(HUI_widget *, void *)
{
    undo();
}

void resample_callback(HUI_widget *, void *)
{
    open_resample_dialog();
}

void save_callback(HUI_widget *, void *)
{
    open_save_dialog(0);
}

void subviewport_callback(HUI_widget *, void *)
{
    open_subviewport_dialog();
}

} // namespace

void leftmouse_callback(HUI_widget *, void *)
{
    // 0 interval dialog, 1 scale, 2 rotate, 3 pick, and anything else (New) makes a path.
    switch (HUI_get_int(hui, "Left button mode")) {
    case 0:
        // The dialog is opened afresh: closed first when it is open.
        if (hui_interval && hui_interval->win >= 1)
            HUI_close(hui_interval);
        open_interval_dialog();
        break;
    case 1:
        setup_scale();
        break;
    case 2:
        setup_rotate();
        break;
    case 3:
        setup_pick();
        break;
    default:
        mp_new();
        // A new path starts with no interval selected.
        interval_flag = 0;
        refresh();
        break;
    }
}

void key_callback(HUI_widget *w, void *)
{
    if (!cur_prefix) {
        ringbell();
        return;
    }
    const int f = HUI_get_int(hui, "frame");
    // A call without a widget toggles the "key" field itself; a click on the widget has already
    // set it.
    if (!w)
        HUI_set_int(hui, "key", !HUI_get_int(hui, "key"));
    if (HUI_get_int(hui, "key")) {
        const std::string name = std::string(cur_prefix) + "." + std::to_string(f);
        // A toggle on a frame that already has a key does nothing more.
        if (!w && MP_path_find(head, name.c_str()))
            return;
        HUI_set_int(hui, "key", 1);
        // Recorded first: the undo gives back the neighbours' validity as it was.
        undo_save(cur_prefix, f, UNDO_KEY_ADDED);
        const bool added = doc_set_key(&roto_doc, cur_prefix, f) != nullptr;
        undo_end();
        if (!added)
            return;
    } else {
        const std::string name = std::string(cur_prefix) + "." + std::to_string(f);
        // Removing a key needs at least two, so the path keeps one.
        if (current_keys().size() < 2) {
            std::fprintf(stderr, "ERROR: cannot delete only key\n");
            HUI_warning_dialog(hui, "Cannot delete only key");
            HUI_set_int(hui, "key", 1);
            ringbell();
            return;
        }
        if (!MP_path_find(head, name.c_str())) {
            const std::string msg = "Cannot find path '" + name + "' to delete";
            std::fprintf(stderr, "%s\n", msg.c_str());
            HUI_warning_dialog(hui, msg.c_str());
            HUI_set_int(hui, "key", 1);
            return;
        }
        undo_save(cur_prefix, f, UNDO_KEY_REMOVED);
        doc_remove_key(&roto_doc, cur_prefix, f);
        undo_end();
    }
    refresh();
    tell_frame_window();
    rotate_center_valid = 0;
}

void type_callback(HUI_widget *w, void *)
{
    if (!cur_prefix || cur_point < 0)
        return;
    static const int types[4] = {MP_BSPLINE, MP_PBLEND, MP_LINEAR, MP_BEZIER};
    const int choice = HUI_get_int(hui, "Point type");
    // A choice outside the four types falls back to B-spline.
    const int type = types[choice >= 0 && choice < 4 ? choice : 0];
    // The undo keeps the type the point had on the first key that has it.
    bool saved = false;
    // Only widget calls record an undo, and only when some key has the point; undo_end below runs
    // just when undo_save did, keeping them paired.
    for (MP_path *k : current_keys())
        if (w && cur_point < MP_num_points(k)) {
            undo_save(cur_prefix, MP_type_read(k, cur_point), UNDO_POINT_TYPE);
            saved = true;
            break;
        }
    const DOC_selection point = doc_select_point(cur_prefix, cur_point);
    doc_set_point_type(&roto_doc, &point, type);
    if (saved)
        undo_end();
    refresh();
}

void brk_callback(HUI_widget *w, void *)
{
    if (!cur_prefix || cur_point < 0)
        return;
    const int flag = HUI_get_int(hui, "break");
    // As with the point type, only a widget call records an undo, with save and end in pairs.
    if (w)
        undo_save(cur_prefix, 0, UNDO_BREAK);
    const DOC_selection point = doc_select_point(cur_prefix, cur_point);
    doc_set_break(&roto_doc, &point, flag);
    if (w)
        undo_end();
    refresh();
}

// ---- 4. saving, quitting

void write_write_callback(HUI_widget *, void *)
{
    if (hui_write) {
        // A name being typed counts as entered.
        if (HUI_widget *f = HUI_find_widget(hui_write, "Filename")) {
            std::free(roto_file);
            roto_file = strdup(HUI_get_widget_string(f));
        }
    }
    // Without a file name or a document there is nothing to write.
    if (!roto_file || !head)
        return;
    std::printf("Writing %s: ", roto_file);
    std::fflush(stdout);
    // The preferences are stored into the document first, so the file carries them.
    mp_set_preferences();
    if (MP_write(head, roto_file) != 0) {
        ringbell();
        HUI_error_dialog(hui, "Cannot write file!\n");
    } else {
        std::printf("Done\n");
        std::fflush(stdout);
        // Cleared only after a successful write; only then does a pending quit go on.
        changed = 0;
        if (quit_after_save)
            quit_procedure();
    }
    if (hui_write && hui_write->win >= 1)
        HUI_close(hui_write);
}

void quit_procedure(void)
{
    // Cleared first, so a save from the confirmation does not call this again after the write.
    quit_after_save = 0;
    if (changed != 0) {
        open_quit_confirmation();
        // Waits on the confirmation dialog; if changed is still set when it closes, the quit is
        // abandoned below.
        while (hui_are_you_sure && hui_are_you_sure->win >= 1)
            editor_event_step();
    }
    if (changed != 0)
        return;
    // Tears down the document and the frame data before the process ends.
    MP_destroy(head);
    head = nullptr;
    preferences = nullptr;
    frames_reset();
    editor_exit(0);
}

namespace
{

void quit_callback(HUI_widget *, void *)
{
    quit_procedure();
}

} // namespace

// ---- 5. init_hui

void init_hui(void)
{
    hui = HUI_new(qmgr, hui_main_description, "Roto main panel");
    if (!hui)
        return;
    static const struct {
        const char *name;
        HUI_callback cb;
    } actions[] = {
        {"Path name", rename_callback},
        {"Left button mode", leftmouse_callback},
        {"Path resample", resample_callback},
        {"path_delete", delete_callback},
        {"Down frame", down_frame_callback},
        {"Up frame", up_frame_callback},
        {"Frame slider", frame_slider_callback},
        {"write", save_callback},
        {"quit", quit_callback},
        {"preview", preview_callback},
        {"generate", open_generate_dialog},
        {"key", key_callback},
        {"interior", interior_callback},
        {"closed", closed_callback},
        {"break", brk_callback},
        {"Point type", type_callback},
        {"Down step", down_step_callback},
        {"Up step", up_step_callback},
        {"blur", blur_callback},
        {"Blur flag", blur_flag_callback},
        {"show", show_callback},
        {"background", open_background_dialog},
        {"Path names", path_names_callback},
        {"Preferences", open_preferences_dialog},
        {"Help", help_callback},
        {"frame", frame_callback},
        {"Undo", undo_callback},
        {"Motion blur", open_motion_blur_dialog},
        {"Prev key", prev_key_callback},
        {"Next key", next_key_callback},
        {"Subviewport", subviewport_callback},
    };
    for (const auto &a : actions)
        HUI_set_callback(hui, a.name, a.cb, nullptr);
    // The panel starts at the first frame, in the Image show mode and in pick mode.
    HUI_set_int(hui, "frame", first_frame());
    HUI_set_int(hui, "show", DOC_SHOW_IMAGE);
    HUI_set_int(hui, "Left button mode", 3);
    HUI_set_float_format(hui, "%.3f");
    HUI_set_inactive(hui, "Undo");
    // The document code calls back into the panel through these hooks.
    doc_hooks.hui_set_path = hui_set_path;
    doc_hooks.undo_save = undo_save;
    gen_use_live_panel();
    frames_background_failed = background_failed;
    qdevice(LEFTMOUSE);
    // Queues a redraw event for the panel's window, so it is drawn once the event loop runs.
    qenter(REDRAW, (Int16)hui->win);
}
