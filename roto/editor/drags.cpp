// The left-button drags that transform the current key as a whole (or its interval): scaling by
// a handle of the box around the points, turning about the rotation centre, and dragging out the
// sub-viewport rectangle. Factors and angles are always taken from the values at the press (a
// copy of the key taken then), so they are absolute, not cumulative; the document's
// doc_scale_points and doc_rotate_points make the change.
#include "editor.h"

#include "document.h"
#include "frames.h"

#include <algorithm>
#include <cmath>

void setup_scale(void)
{
    if (mp_get_cur_path()) {
        view_redraw(view);
        return;
    }
    ringbell();
    HUI_set_int(hui, "Left button mode", 3);
}

void setup_rotate(void)
{
    rotate_center_valid = 0;
    setup_scale();
}

void setup_pick(void)
{
    view_redraw(view);
}

namespace
{

enum Handle { NONE, LEFT, RIGHT, BOTTOM, TOP, BL, BR, TL, TR };

// The current key as it was when the button went down, for the length of a drag.
struct AtPress {
    MP_path *copy;
    explicit AtPress(const MP_path *key) : copy(MP_path_copy(key)) {}
    ~AtPress() { MP_path_destroy(copy); }
    AtPress(const AtPress &) = delete;
    AtPress &operator=(const AtPress &) = delete;
};

} // namespace

int event_scale(Pointer p)
{
    MP_path *key = mp_get_cur_path();
    float box[4];
    if (!key || !concerned_box(key, box))
        return 0;
    Int32 lb[2], rt[2];
    VIEW2_pos_to_screen(view, box[0], box[1], lb);
    VIEW2_pos_to_screen(view, box[2], box[3], rt);
    const Int32 L = lb[0], Bt = lb[1], R = rt[0], T = rt[1];
    const Int32 Mx = (L + R) / 2, My = (Bt + T) / 2;
    const Int32 x = p.x, y = p.y;
    auto near = [](Int32 a, Int32 b) { return std::abs(a - b) < 5; };
    Handle h = NONE;
    if (L - 11 < x && x < L && My - 5 < y && y < My + 5)
        h = LEFT;
    else if (R < x && x < R + 11 && My - 5 < y && y < My + 5)
        h = RIGHT;
    else if (Bt - 11 < y && y < Bt && Mx - 5 < x && x < Mx + 5)
        h = BOTTOM;
    else if (T < y && y < T + 11 && Mx - 5 < x && x < Mx + 5)
        h = TOP;
    else if (near(x, L) && near(y, Bt))
        h = BL;
    else if (near(x, R) && near(y, Bt))
        h = BR;
    else if (near(x, L) && near(y, T))
        h = TL;
    else if (near(x, R) && near(y, T))
        h = TR;
    if (h == NONE)
        return 0;
    // The fixed side or corner, in image coordinates.
    const float midx = (box[0] + box[2]) / 2, midy = (box[1] + box[3]) / 2;
    float ax = midx, ay = midy;
    if (h == LEFT || h == BL || h == TL)
        ax = box[2];
    if (h == RIGHT || h == BR || h == TR)
        ax = box[0];
    if (h == BOTTOM || h == BL || h == BR)
        ay = box[3];
    if (h == TOP || h == TL || h == TR)
        ay = box[1];
    const bool follows_x = h != BOTTOM && h != TOP, follows_y = h != LEFT && h != RIGHT;
    const bool uniform = shift_held();
    const AtPress at_press(key);
    const int frame = mp_current_frame();
    undo_save(cur_prefix, frame, UNDO_EDIT);
    const DOC_selection sel = concerned_selection();
    const float W = (float)(R - L + 1), H = (float)(T - Bt + 1);
    // Shift scales both axes by the factor of the one that moved.
    auto apply = [&](int axis, float f) {
        doc_scale_points(&roto_doc, &sel, frame, at_press.copy,
                         uniform ? DOC_AXIS_X | DOC_AXIS_Y : axis, ax, ay, f, f);
    };
    const int before = changed;
    follow_pointer(LEFTMOUSE, p, follows_x, follows_y, [&](Pointer q, Device dev) {
        const bool on_x = dev == MOUSEX || (follows_x && follows_y);
        if (on_x && follows_x) {
            const float d = (float)(q.x - p.x);
            apply(DOC_AXIS_X, (h == LEFT || h == BL || h == TL) ? (W - d) / W : (W + d) / W);
        }
        if (dev == MOUSEY && follows_y) {
            const float d = (float)(q.y - p.y);
            apply(DOC_AXIS_Y, (h == BOTTOM || h == BL || h == BR) ? (H - d) / H : (H + d) / H);
        }
        overlay_unless_moving();
    });
    view_redraw(view);
    count_one_change(before);
    undo_end();
    return 1;
}

void event_rotate(Pointer p)
{
    MP_path *key = mp_get_cur_path();
    if (!key) {
        ringbell();
        return;
    }
    if (!rotate_center_valid)
        set_rotate_center();
    Int32 c[2];
    VIEW2_pos_to_screen(view, rotate_center_x, rotate_center_y, c);
    const float cdx = (float)(p.x - c[0]), cdy = (float)(p.y - c[1]);
    if (std::sqrt(cdx * cdx + cdy * cdy) <= 10.0f) {
        // Move the centre.
        float last[2];
        VIEW2_screen_to_pos(view, p.x, p.y, last);
        follow_pointer(LEFTMOUSE, p, true, true, [&](Pointer q, Device) {
            float now[2];
            VIEW2_screen_to_pos(view, q.x, q.y, now);
            rotate_center_x += now[0] - last[0];
            rotate_center_y += now[1] - last[1];
            last[0] = now[0];
            last[1] = now[1];
            overlay_unless_moving();
        });
        view_redraw(view);
        return;
    }
    const AtPress at_press(key);
    // The angle on the screen, x first (the view's squeeze turns the shape by what is seen).
    const double a0 = std::atan2((double)(p.x - c[0]), (double)(p.y - c[1]));
    const int frame = mp_current_frame();
    undo_save(cur_prefix, frame, UNDO_EDIT);
    const DOC_selection sel = concerned_selection();
    const int before = changed;
    follow_pointer(LEFTMOUSE, p, true, true, [&](Pointer q, Device) {
        const double a = std::atan2((double)(q.x - c[0]), (double)(q.y - c[1])) - a0;
        doc_rotate_points(&roto_doc, &sel, frame, at_press.copy, rotate_center_x, rotate_center_y,
                          a);
        overlay_unless_moving();
    });
    view_redraw(view);
    count_one_change(before);
    undo_end();
}

namespace
{

void clamp_to_original(float c[2])
{
    c[0] = std::max((float)original_vp[0], std::min((float)original_vp[2], c[0]));
    c[1] = std::max((float)original_vp[1], std::min((float)original_vp[3], c[1]));
}

void write_rectangle(const float a[2], const float b[2])
{
    HUI_set_int(hui_subv, "Min X", (int)std::min(a[0], b[0]));
    HUI_set_int(hui_subv, "Min Y", (int)std::min(a[1], b[1]));
    HUI_set_int(hui_subv, "Max X", (int)std::max(a[0], b[0]));
    HUI_set_int(hui_subv, "Max Y", (int)std::max(a[1], b[1]));
}

} // namespace

void event_subviewport(Pointer p)
{
    float fixed[2], moving[2];
    VIEW2_screen_to_pos(view, p.x, p.y, fixed);
    clamp_to_original(fixed);
    moving[0] = fixed[0];
    moving[1] = fixed[1];
    follow_pointer(LEFTMOUSE, p, true, true, [&](Pointer q, Device) {
        VIEW2_screen_to_pos(view, q.x, q.y, moving);
        clamp_to_original(moving);
        if (qtest() != MOUSEX) {
            write_rectangle(fixed, moving);
            mp_draw(1);
        }
    });
    write_rectangle(fixed, moving);
    mp_draw(1);
}
