// The image window's editing handler: buttons and keys on the current path, after the image
// view's own handler has taken its pan and zoom events. Every edit acts on the current path's
// key at the current frame; inserting and deleting points act on every key of the path. The
// handlers find what the pointer hits and what the panel and the interval dialog say, and make
// the change with the document's edit operations (doc_edit.cpp).
//
//   1. helpers          modifier keys, the concerned points, the pointer tied to an event,
//                       following the pointer during a drag, hits on points
//   2. left button      event_leftmouse and its modes
//   3. points           move_point, event_pick, event_new, event_add_point, event_delete, break,
//                       event_interval
//   4. keys and menu
//   5. the handler
#include "editor.h"

#include "document.h"
#include "frames.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

// ---- 1. helpers

bool shift_held(void)
{
    return getbutton(LEFTSHIFTKEY) || getbutton(RIGHTSHIFTKEY);
}

bool ctrl_held(void)
{
    return getbutton(LEFTCTRLKEY) || getbutton(RIGHTCTRLKEY);
}

bool alt_held(void)
{
    return getbutton(LEFTALTKEY) || getbutton(RIGHTALTKEY);
}

// With no interval in use, the concerned points are all points 0 to n-1; a null key gives begin 0
// and end -1, which is an empty span. Otherwise begin and end come straight from the interval
// dialog, unchecked, and begin may exceed end.
void concerned_points(const MP_path *key, int *begin, int *end)
{
    const int n = key ? MP_num_points(key) : 0;
    *begin = 0;
    *end = n - 1;
    if (!interval_flag || !hui_interval)
        return;
    *begin = HUI_get_int(hui_interval, "begin");
    *end = HUI_get_int(hui_interval, "end");
}

// With interval_flag clear, every index is concerned. Otherwise doc_in_interval decides against
// the span from concerned_points, which falls back to 0..n-1 when the dialog is missing.
bool point_concerned(const MP_path *key, int i)
{
    int b, e;
    concerned_points(key, &b, &e);
    return !interval_flag || doc_in_interval(b, e, i);
}

// The current path at the current frame: limited to the dialog's begin..end when an interval is in
// use, else all of its points.
DOC_selection concerned_selection(void)
{
    const int frame = mp_current_frame();
    if (interval_flag && hui_interval)
        return doc_select_interval(&roto_doc, cur_prefix, frame, HUI_get_int(hui_interval, "begin"),
                                   HUI_get_int(hui_interval, "end"));
    return doc_select_all(&roto_doc, cur_prefix, frame);
}

// Assigns rather than increments, so changed ends exactly one above its value before the edit,
// whatever the document operations did to it in between.
void count_one_change(int before)
{
    changed = before + 1;
}

// Puts the rotation centre at the mean of the concerned points of the current key. For example,
// points (0,0), (4,0) and (4,2) give (8/3, 2/3). A missing key, an empty key, a one-point interval
// or no concerned point leaves the previous centre and its valid flag untouched.
void set_rotate_center(void)
{
    const MP_path *key = mp_get_cur_path();
    if (!key || MP_num_points(key) <= 0)
        return;
    int b, e;
    concerned_points(key, &b, &e);
    if (interval_flag && b == e)
        return;
    double sx = 0, sy = 0;
    int count = 0;
    for (int i = 0; i < MP_num_points(key); i++)
        if (point_concerned(key, i)) {
            sx += MP_value_read(key, i, "x");
            sy += MP_value_read(key, i, "y");
            count++;
        }
    if (count == 0)
        return;
    rotate_center_x = (float)(sx / count);
    rotate_center_y = (float)(sy / count);
    rotate_center_valid = 1;
}

// Starts from the current valuators, then takes up to two MOUSEX/MOUSEY events queued right behind
// the event just read, so the position is the one that went with that event. The first other event
// stops the loop and stays queued.
Pointer read_tied_pointer(void)
{
    Pointer p = {getvaluator(MOUSEX), getvaluator(MOUSEY)};
    for (int k = 0; k < 2; k++) {
        const Int32 next = qtest();
        if (next != MOUSEX && next != MOUSEY)
            break;
        Int16 v = 0;
        const Int32 dev = qread(&v);
        (dev == MOUSEX ? p.x : p.y) = v;
    }
    return p;
}

// Queues pointer motion for the drag and afterwards unqueues only the devices that were not queued
// before. Any event of `button` ends the loop. With only x wanted, step runs on each x move. When
// y is wanted, step runs on y moves only, carrying the latest x seen.
void follow_pointer(Device button, Pointer p, bool want_x, bool want_y,
                    const std::function<void(Pointer, Device)> &step)
{
    const bool had_x = isqueued(MOUSEX), had_y = isqueued(MOUSEY);
    qdevice(MOUSEX);
    qdevice(MOUSEY);
    for (;;) {
        Int16 v = 0;
        const Int32 dev = qread(&v);
        if (dev == button)
            break;
        if (dev == MOUSEX) {
            p.x = v;
            if (want_x && !want_y)
                step(p, MOUSEX);
        } else if (dev == MOUSEY) {
            p.y = v;
            if (want_y)
                step(p, MOUSEY);
        }
    }
    if (!had_x)
        unqdevice(MOUSEX);
    if (!had_y)
        unqdevice(MOUSEY);
}

// Skips the overlay while more x motion is already queued, so a fast drag draws only its last
// position.
void overlay_unless_moving(void)
{
    if (qtest() != MOUSEX)
        mp_draw(1);
}

namespace
{

Pointer screen_of(float x, float y)
{
    Int32 s[2];
    VIEW2_pos_to_screen(view, x, y, s);
    return Pointer{s[0], s[1]};
}

long sq_dist(Pointer a, Pointer b)
{
    const long dx = a.x - b.x, dy = a.y - b.y;
    return dx * dx + dy * dy;
}

// The point of `key` nearest to p on the screen with a squared distance below `limit`, or -1.
int nearest_point(const MP_path *key, Pointer p, long limit, long *dist = nullptr)
{
    // best_d starts at limit, so only points strictly closer count. With limit 100, a point 10
    // pixels away is rejected and one 9 away is taken. *dist reports the limit itself when nothing
    // qualifies.
    int best = -1;
    long best_d = limit;
    for (int i = 0; i < MP_num_points(key); i++) {
        const long d =
            sq_dist(p, screen_of(MP_value_read(key, i, "x"), MP_value_read(key, i, "y")));
        if (d < best_d) {
            best_d = d;
            best = i;
        }
    }
    if (dist)
        *dist = best_d;
    return best;
}

// The panel's "Point type" entry of a point's type.
int type_entry(int type)
{
    switch (type) {
    case MP_PBLEND:
        return 1;
    case MP_LINEAR:
        return 2;
    case MP_BEZIER:
        return 3;
    default:
        return 0;
    }
}

int entry_type(int entry)
{
    // Inverse of type_entry. An entry outside 0..3 falls back to entry 0, just as type_entry maps
    // any other type to 0.
    static const int types[4] = {MP_BSPLINE, MP_PBLEND, MP_LINEAR, MP_BEZIER};
    return types[entry >= 0 && entry < 4 ? entry : 0];
}

} // namespace

// ---- 3. points

namespace
{

// What a non-shift drag moves: the point itself or one of its Bezier handles.
enum Target { POINT, HANDLE_IN, HANDLE_OUT };

} // namespace

bool move_point(Pointer p, Device button)
{
    MP_path *key = mp_get_cur_path();
    if (!key) {
        if (button == MIDDLEMOUSE) {
            if (debug)
                std::printf("cur_prefix == NULL or cur_path == NULL\n");
            ringbell();
        }
        return false;
    }
    // Shift drags every selected point at once and skips the hit test, so no point needs to be
    // near the pointer.
    const bool whole = shift_held();
    Target target = POINT;
    int index = -1;
    if (!whole) {
        long best = 0;
        index = nearest_point(key, p, 100, &best);
        const int n = MP_num_points(key);
        const bool closed = MP_closed_read(key) != 0;
        const bool handles = MP_get_track_index(key, "x-") >= 0;
        // Only the current point and its two neighbours offer handles, wrapping round on a closed
        // path and skipping ends on an open one. A handle wins over the nearest point only when
        // closer, and the out handle must also beat the in handle, so a tie picks the in handle.
        for (int d = -1; d <= 1 && handles && cur_point >= 0 && cur_point < n; d++) {
            int i = cur_point + d;
            if (closed)
                i = (i + n) % n;
            else if (i < 0 || i >= n)
                continue;
            if (MP_type_read(key, i) != MP_BEZIER)
                continue;
            const long din =
                sq_dist(p, screen_of(MP_value_read(key, i, "x-"), MP_value_read(key, i, "y-")));
            const long dout =
                sq_dist(p, screen_of(MP_value_read(key, i, "x+"), MP_value_read(key, i, "y+")));
            if (dout < best && dout < din) {
                best = dout, index = i, target = HANDLE_OUT;
            } else if (din < best) {
                best = din, index = i, target = HANDLE_IN;
            }
        }
        // Squared pixel limits: the middle button grabs within about 10 pixels, the left within
        // about 3. A left miss is silent because event_leftmouse then falls through to the mode's
        // own action.
        const long accept = button == MIDDLEMOUSE ? 99 : 9;
        if (index < 0 || best > accept) {
            if (button == MIDDLEMOUSE) {
                if (debug)
                    std::printf("min_dist = %d\n", (int)best);
                ringbell();
            }
            return false;
        }
        // Flags that a handle of the last point was moved; event_new passes this to
        // doc_append_point and then clears it.
        if (target != POINT && index == n - 1)
            modified_last = 1;
        cur_point = index;
        HUI_set_int(hui, "break", MP_brk_read(key, index));
        HUI_set_int(hui, "Point type", type_entry(MP_type_read(key, index)));
    }
    const int frame = mp_current_frame();
    // One undo step wraps the whole drag, opened before the first move and closed after the button
    // event.
    undo_save(cur_prefix, frame, UNDO_EDIT);
    float last[2];
    VIEW2_screen_to_pos(view, p.x, p.y, last);
    // In a partial interval ("whole" unset), a shift drag moves only the interval's points and
    // leaves the rotation centre where it is.
    const bool only_interval = interval_flag && hui_interval && !HUI_get_int(hui_interval, "whole");
    const DOC_selection moved =
        only_interval ? concerned_selection() : doc_select_all(&roto_doc, cur_prefix, frame);
    const int before = changed;
    follow_pointer(button, p, true, true, [&](Pointer q, Device) {
        float c[2];
        VIEW2_screen_to_pos(view, q.x, q.y, c);
        if (whole) {
            // Moves are relative to the previous pointer position, not the press. A pointer going
            // from (10,10) to (12,15) and then (13,15) applies (2,5) and then (1,0).
            const float dx = c[0] - last[0], dy = c[1] - last[1];
            doc_move_points(&roto_doc, &moved, frame, dx, dy);
            if (!only_interval) {
                rotate_center_x += dx;
                rotate_center_y += dy;
            }
        } else if (target == POINT) {
            doc_set_point(&roto_doc, cur_prefix, frame, index, c[0], c[1]);
        } else {
            doc_set_handle(&roto_doc, cur_prefix, frame, index,
                           target == HANDLE_IN ? DOC_HANDLE_IN : DOC_HANDLE_OUT, c[0], c[1]);
        }
        last[0] = c[0];
        last[1] = c[1];
        overlay_unless_moving();
    });
    view_redraw(view);
    count_one_change(before);
    undo_end();
    return true;
}

// Distance from p to segment ab. t is p's projection measured in length units along ab; before a
// or past b the distance is to that end, otherwise it is the cross product over the length. For
// a=(0,0), b=(4,0), p=(2,3): t=2 and the distance is |0-12|/4 = 3. A zero-length segment gives the
// distance to a.
float seg_dist(const float p[2], const float a[2], const float b[2])
{
    const float ux = b[0] - a[0], uy = b[1] - a[1];
    const float len = std::sqrt(ux * ux + uy * uy);
    const float px = p[0] - a[0], py = p[1] - a[1];
    if (len <= 0.0f)
        return std::sqrt(px * px + py * py);
    const float t = (px * ux + py * uy) / len;
    if (t < 0)
        return std::sqrt(px * px + py * py);
    if (t > len)
        return std::hypot(p[0] - b[0], p[1] - b[1]);
    return std::fabs(px * uy - py * ux) / len;
}

namespace
{

void event_pick(Pointer p)
{
    float c[2];
    VIEW2_screen_to_pos(view, p.x, p.y, c);
    const int f = mp_current_frame();
    std::string best;
    // The pick limit is 20 in image units, since c comes from VIEW2_screen_to_pos, unlike the
    // pixel limits used elsewhere.
    float best_d = 20.0f;
    for (const std::string &name : doc_path_list()) {
        if (name.empty())
            continue;
        MP_path *shape = mp_interp_path(name.c_str(), (float)f);
        if (!shape) {
            ringbell();
            continue;
        }
        const int n = MP_num_points(shape);
        // Each outline is walked as a polyline of four chords per segment over u 0..1. An open
        // path of 5 points has 4 segments and so 16 chords.
        const int samples = 4 * (MP_closed_read(shape) ? n : n - 1);
        float a[2] = {MP_eval(shape, 0.0f, "x"), MP_eval(shape, 0.0f, "y")};
        for (int i = 1; i <= samples; i++) {
            const float u = (float)i / (float)samples;
            const float b[2] = {MP_eval(shape, u, "x"), MP_eval(shape, u, "y")};
            const float d = seg_dist(c, a, b);
            if (d < best_d) {
                best_d = d;
                best = name;
            }
            a[0] = b[0];
            a[1] = b[1];
        }
        // Only a shape named "tmp" is destroyed here; others are left as they are.
        if (std::strcmp(MP_path_name(shape), "tmp") == 0)
            MP_path_destroy(shape);
    }
    if (best.empty()) {
        ringbell();
        return;
    }
    HUI_set_one_string(hui, "Path names", best.c_str());
    set_cur_prefix(best.c_str());
    HUI_set_string(hui, "Path name", cur_prefix);
    hui_set_path();
    HUI_set_int(hui, "interior", mp_interior(cur_prefix));
    // The interval's begin and end are point indices of the previously current path, so the
    // interval is switched off.
    interval_flag = 0;
    view_redraw(view);
}

void event_new(Pointer p)
{
    MP_path *key = mp_get_cur_path();
    if (!key) {
        ringbell();
        return;
    }
    float c[2];
    VIEW2_screen_to_pos(view, p.x, p.y, c);
    // A negative index means nothing was appended, and the panel and modified_last stay as they
    // are.
    const int i = doc_append_point(&roto_doc, cur_prefix, mp_current_frame(), c[0], c[1],
                                   modified_last != 0, entry_type(HUI_get_int(hui, "Point type")));
    if (i < 0)
        return;
    cur_point = i;
    HUI_set_int(hui, "break", 0);
    modified_last = 0;
    mp_draw(1);
    // For a point after the first, the panel shows the type the document actually stored.
    if (i > 0)
        HUI_set_int(hui, "Point type", type_entry(MP_type_read(key, i)));
}

void event_add_point(Pointer p)
{
    if (debug)
        std::printf("Adding point\n");
    MP_path *key = mp_get_cur_path();
    if (!key) {
        ringbell();
        return;
    }
    const int n = MP_num_points(key);
    const int segments = MP_closed_read(key) ? n : n - 1;
    if (segments <= 0)
        return;
    // Samples the curve at the middles of 50 equal steps per segment; 3 segments give 150 samples
    // at t = (i+0.5)/150. The point is inserted only within squared 99 screen pixels of the
    // nearest sample.
    const int samples = 50 * segments;
    float best_t = 0;
    long best = -1;
    for (int i = 0; i < samples; i++) {
        const float t = ((float)i + 0.5f) / (float)samples;
        const long d = sq_dist(p, screen_of(MP_eval(key, t, "x"), MP_eval(key, t, "y")));
        if (best < 0 || d < best) {
            best = d;
            best_t = t;
        }
    }
    if (debug)
        std::printf("min_t = %10.5f, min_dist = %10.5f\n", best_t, (double)best);
    std::fflush(stdout);
    if (best > 99)
        return;
    // Frame 0 with UNDO_STRUCTURE, because the insertion changes every key of the path, not just
    // this frame's.
    undo_save(cur_prefix, 0, UNDO_STRUCTURE);
    const int index = doc_insert_point(&roto_doc, cur_prefix, best_t);
    undo_end();
    if (index < 0)
        return;
    cur_point = index;
    // The interval's end index moves up by one when the new point lands at or before it in a
    // forward interval. When begin exceeds end, it also moves when the point lands at or after
    // begin.
    if (interval_flag && hui_interval) {
        const int b = HUI_get_int(hui_interval, "begin"), e = HUI_get_int(hui_interval, "end");
        if ((b < e && index <= e) || (b > e && (index <= e || index >= b)))
            HUI_set_int(hui_interval, "end", e + 1);
    }
    mp_draw(1);
}

void event_delete(Pointer p)
{
    MP_path *key = mp_get_cur_path();
    if (!key) {
        ringbell();
        return;
    }
    const int i = nearest_point(key, p, 100);
    if (i < 0) {
        ringbell();
        return;
    }
    // A deleted current point hands over to the one before it, or to index 1 when point 0 goes.
    // The clamp after the deletion then keeps the index inside the shorter path.
    if (i == cur_point)
        cur_point = i == 0 ? 1 : i - 1;
    undo_save(cur_prefix, 0, UNDO_STRUCTURE);
    const DOC_selection gone = doc_select_point(cur_prefix, i);
    doc_delete_points(&roto_doc, &gone);
    undo_end();
    // The current point keeps naming a point of the shorter path.
    if (cur_point >= MP_num_points(key))
        cur_point = MP_num_points(key) - 1;
    view_redraw(view);
}

void event_break(Pointer p)
{
    MP_path *key = mp_get_cur_path();
    if (!key) {
        ringbell();
        return;
    }
    // Toggles the break flag of the point near the pointer, or of the current point when none is
    // within 10 pixels, and counts this as one change.
    const int i = nearest_point(key, p, 100);
    if (i >= 0)
        cur_point = i;
    if (cur_point < 0 || cur_point >= MP_num_points(key)) {
        ringbell();
        return;
    }
    const int flag = !MP_brk_read(key, cur_point);
    const int before = changed;
    const DOC_selection point = doc_select_point(cur_prefix, cur_point);
    doc_set_break(&roto_doc, &point, flag);
    count_one_change(before);
    HUI_set_int(hui, "break", flag);
    view_redraw(view);
}

void event_interval(Pointer p)
{
    MP_path *key = mp_get_cur_path();
    const int i = key ? nearest_point(key, p, 100) : -1;
    if (i < 0 || !hui_interval) {
        ringbell();
        return;
    }
    const char *begin_text = "Please pick beginning of interval";
    const char *now = HUI_get_string(hui_interval, "instruction");
    // Alternates picks using the dialog's instruction text. Only the begin prompt sets "begin";
    // any other text sets "end". Either pick clears "whole" and turns the interval on.
    if (now && std::strcmp(now, begin_text) == 0) {
        HUI_set_int(hui_interval, "begin", i);
        HUI_set_string(hui_interval, "instruction", "Please pick end of interval");
    } else {
        HUI_set_int(hui_interval, "end", i);
        HUI_set_string(hui_interval, "instruction", begin_text);
    }
    HUI_set_int(hui_interval, "whole", 0);
    interval_flag = 1;
    mp_draw(1);
}

// ---- 2. left button

void event_leftmouse(Pointer p)
{
    // Precedence: an open subviewport takes every left press, then Alt inserts a point, then scale
    // mode tries event_scale.
    if (hui_subv && hui_subv->win >= 1) {
        event_subviewport(p);
        return;
    }
    if (alt_held()) {
        event_add_point(p);
        return;
    }
    const int mode = HUI_get_int(hui, "Left button mode");
    const bool shift = shift_held();
    if (mode == 1 && event_scale(p))
        return;
    // Modes 0 (interval) and 2 (rotate) try a point drag only with shift held; other modes try it
    // first. When nothing is grabbed, the mode's action runs, and any mode above 3 appends a
    // point.
    if (!((mode == 2 || mode == 0) && !shift) && move_point(p, LEFTMOUSE))
        return;
    switch (mode) {
    case 0:
        event_interval(p);
        break;
    case 1:
        ringbell();
        break;
    case 2:
        event_rotate(p);
        break;
    case 3:
        event_pick(p);
        break;
    default:
        event_new(p);
        break;
    }
}

// ---- 4. keys and menu

void set_mode(int mode)
{
    // Runs the panel's callback as if the user had chosen the mode there.
    HUI_set_int(hui, "Left button mode", mode);
    leftmouse_callback(HUI_find_widget(hui, "Left button mode"), nullptr);
}

// The frame keys: with shift to the previous or next key, with control by the step, else by one
// frame.
void step_frames(int dir)
{
    // Shift takes precedence over control when both are held.
    if (shift_held())
        dir < 0 ? prev_key_callback(nullptr, nullptr) : next_key_callback(nullptr, nullptr);
    else if (ctrl_held())
        dir < 0 ? down_step_callback(nullptr, nullptr) : up_step_callback(nullptr, nullptr);
    else
        dir < 0 ? down_frame_callback(nullptr, nullptr) : up_frame_callback(nullptr, nullptr);
}

// A key or a choice of the pop-up menu; false when it is none of the editor's.
bool key_action(Int32 device)
{
    // Also receives pop-up menu choices, which are dispatched by the same device codes as keys.
    switch (device) {
    case KKEY:
        key_callback(nullptr, nullptr);
        return true;
    case SKEY:
        set_mode(1);
        return true;
    case RKEY:
        set_mode(2);
        return true;
    case PKEY:
        set_mode(3);
        return true;
    case WKEY:
        write_write_callback(nullptr, nullptr);
        return true;
    case F1KEY:
        VIEW2_reset(view);
        return true;
    case F2KEY:
        VIEW2_zoom_in(view);
        return true;
    case F3KEY:
        VIEW2_zoom_out(view);
        return true;
    case F4KEY:
        VIEW2_fit_to_ras(view);
        return true;
    case F8KEY:
        VIEW2_set_anamorphic(view, !VIEW2_get_anamorphic(view));
        VIEW2_redraw(view);
        return true;
    case F5KEY:
        if (alternate_prefix) {
            ras_swap_alternate();
            view_redraw(view);
        }
        return true;
    case CKEY:
        copy_frame = mp_current_frame();
        return true;
    case VKEY:
        // V calls mp_copy only when copy_frame no longer holds -99999.
        if (copy_frame != -99999)
            mp_copy();
        return true;
    case LEFTARROWKEY:
        step_frames(-1);
        return true;
    case RIGHTARROWKEY:
        step_frames(1);
        return true;
    default:
        return false;
    }
}

} // namespace

// ---- 5. the handler

int view_event(void *, Int16 device, Int16 value)
{
    // Only presses are handled; releases and zero values return 0, unconsumed.
    if (value == 0)
        return 0;
    switch (device) {
    case LEFTMOUSE:
        event_leftmouse(read_tied_pointer());
        return 1;
    case MIDDLEMOUSE:
        move_point(read_tied_pointer(), MIDDLEMOUSE);
        return 1;
    case DELKEY:
        event_delete(read_tied_pointer());
        return 1;
    case BKEY:
        event_break(read_tied_pointer());
        return 1;
    case RIGHTMOUSE: {
        // Reading the tied pointer drains the queued motion of the press before the menu opens.
        read_tied_pointer();
        const Int32 choice = dopup(popup_menu);
        if (choice > 0)
            key_action(choice);
        return 1;
    }
    default:
        return key_action(device) ? 1 : 0;
    }
}
