// The two widgets with state of their own: the one-line text field (Text_input) and the
// scrolling list (Scrolling_list) with its scroll bar, selection and sorted-list operations.
//
//   1. Text_input: drawing, scrolling, clicking, keys, Tab order, setters
//   2. Scrolling_list: lines, drawing, the scroll bar and its parts
//   3. Scrolling_list: pointer, selection, setters
//   4. Scrolling_list: the text operations of the panel API
#include "hui_int.h"

#include <algorithm>
#include <cstring>

// ---------------------------------------------------------------------------------------------
// 1. Text_input

hui_text_priv *hui_text_of(HUI_widget *w)
{
    // Null for a null widget or one that is not a Text_input, so callers use it as a type check as
    // well as a cast.
    return w && w->type == HUI_TEXT_INPUT ? static_cast<hui_text_priv *>(w->priv) : nullptr;
}

static void text_input_draw(HUI_widget *w)
{
    if (!hui_drawable(w->panel))
        return;
    hui_text_priv *t = hui_text_of(w);
    const BOX2L &b = w->box;
    int W = b.x1 - b.x0 + 1;
    if (W < 1)
        return;
    // A W x 27 image written from the box's lower-left corner, so row 0 is the bottom row. The
    // outer left/bottom edges are grey 115 and the top/right edges grey 193, followed by a ring of
    // 47, a tinted row and column, and a fill that depends on the active state.
    std::vector<uint32_t> buf((size_t)W * 27);
    for (int i = 0; i < 27; i++)
        for (int j = 0; j < W; j++) {
            uint32_t c;
            if (j == 0 || i == 26)
                c = hui_pack_grey(115);
            else if (i == 0 || j == W - 1)
                c = hui_pack_grey(193);
            else if (j == 1 || i == 1 || i == 25 || j == W - 2)
                c = hui_pack_grey(47);
            else if (i == 2 || j == W - 3)
                c = hui_pack(136, 106, 106);
            else if (w->active)
                c = hui_pack(185, 142, 142);
            else
                c = hui_pack_grey(189);
            buf[(size_t)i * W + j] = c;
        }
    lrectwrite((Screencoord)b.x0, (Screencoord)b.y0, (Screencoord)b.x1, (Screencoord)(b.y0 + 26),
               buf.data());
    // While editing, a black rectangle is drawn just outside the box; otherwise the same rectangle
    // is drawn in the panel's background grey, which erases one drawn earlier.
    hui_grey(t->editing ? 0 : 193);
    recti(b.x0 - 2, b.y0 - 1, b.x1 + 2, b.y1 + 2);

    // Clamped because setters can shorten the text below the stored scroll start.
    int fv = std::min<int>(t->first_visible, (int)w->text.size());
    std::string shown = w->text.substr((size_t)fv);
    // Characters are dropped from the end until the rest fits within W - 8 pixels.
    while (!shown.empty() && hui_strwidth(10, shown.c_str()) > b.x1 - b.x0 - 7)
        shown.pop_back();
    hui_grey(w->active ? 0 : 64);
    hui_text(10, b.x0 + 5, b.y0 + 8, shown.c_str());
    if (t->editing) {
        // The caret's x is the width of the visible text before it: text "hello" with
        // first_visible 1 and caret 3 measures "el". A "^" is drawn below the baseline.
        int n = std::max(0, t->caret - fv);
        int cw = hui_strnwidth(10, w->text.c_str() + fv, (size_t)n);
        RGBcolor(0, 0, 255);
        hui_text(10, b.x0 + 2 + cw, b.y0 - 2, "^");
    }
}

void check_first(HUI_widget *w)
{
    hui_text_priv *t = hui_text_of(w);
    if (!t)
        return;
    // A caret left of the view moves the view to start four characters before it: caret 10 with
    // first_visible 12 gives 6, and caret 2 gives 0. Once the caret is three or more characters
    // into the view, the view advances until the text up to the caret fits in the box width minus
    // 18.
    if (t->caret < t->first_visible) {
        t->first_visible = t->caret < 4 ? 0 : t->caret - 4;
    } else if (t->caret - t->first_visible >= 3) {
        int limit = w->box.x1 - w->box.x0 - 18;
        while (t->first_visible < t->caret &&
               hui_strnwidth(10, w->text.c_str() + t->first_visible,
                             (size_t)(t->caret - t->first_visible)) > limit)
            t->first_visible++;
    }
}

// Ends the edit of `w` with its callback and redraws it. False when the callback closed the
// panel (nothing more may be done with it then).
static bool finish_edit(HUI_widget *w)
{
    hui_text_priv *t = hui_text_of(w);
    HUI *panel = w->panel;
    Int32 win = panel->win;
    // Editing is cleared before the callback, so the callback sees a finished edit and
    // hui_text_input_end_all skips this widget. The redraw afterwards draws nothing if the
    // callback closed the panel, because hui_drawable is then false.
    t->editing = 0;
    if (w->callback)
        w->callback(w, w->user_data);
    hui_redraw_widget(w);
    return panel->win == win;
}

// The next text input in reading order for Tab, or null for a panel with just this one.
static HUI_widget *next_text_input(HUI_widget *cur)
{
    HUI *panel = cur->panel;
    HUI_widget *best = nullptr, *top = nullptr;
    // A higher y0 comes first (y grows upward, so this is top to bottom), and on the same row a
    // smaller x0 comes first.
    auto before = [](HUI_widget *a, HUI_widget *b) { // a comes first in reading order
        return a->box.y0 > b->box.y0 || (a->box.y0 == b->box.y0 && a->box.x0 < b->box.x0);
    };
    for (int i = 0; i < panel->n_widgets; i++) {
        HUI_widget *o = panel->widgets[i];
        if (o == cur || o->type != HUI_TEXT_INPUT)
            continue;
        if (!top || before(o, top))
            top = o;
        // Candidates lie below the current input or to its right on the same row; the first of
        // them is chosen, and with none Tab wraps to the topmost. With inputs at (10,100), (10,50)
        // and (200,50), Tab from (10,50) goes to (200,50), and from there back to (10,100).
        bool candidate =
            o->box.y0 < cur->box.y0 || (o->box.y0 == cur->box.y0 && o->box.x0 >= cur->box.x0);
        if (candidate && (!best || before(o, best)))
            best = o;
    }
    return best ? best : top;
}

static int text_input_button(HUI_widget *w, V2L p, int)
{
    hui_text_priv *t = hui_text_of(w);
    // Clicks on the two left border columns are ignored. b is the pointer's offset from where the
    // text starts (x0 + 5), and it is at least 1.
    if (!hui_inside(w, p) || p.x <= w->box.x0 + 1)
        return 0;
    int b = std::max(1, p.x - w->box.x0 - 5);
    int fv = std::min<int>(t->first_visible, (int)w->text.size());
    const char *shown = w->text.c_str() + fv;
    int n = (int)strlen(shown);
    // The caret goes after the last character whose prefix is narrower than b. With characters 6
    // pixels wide and b = 14, "ab" (12) fits but "abc" (18) does not, so the caret lands at
    // first_visible + 2. A click past the end of the text puts the caret at the end.
    if (hui_strwidth(10, shown) < b) {
        t->caret = (int)w->text.size();
    } else {
        t->caret = fv;
        for (int k = n - 1; k > 0; k--)
            if (hui_strnwidth(10, shown, (size_t)k) < b) {
                t->caret = fv + k;
                break;
            }
    }
    // Starting an edit ends every other edit first, with its callback; if one of those callbacks
    // closes the panel, nothing more is done.
    if (!t->editing) {
        HUI *panel = w->panel;
        for (int i = 0; i < panel->n_widgets; i++) {
            HUI_widget *o = panel->widgets[i];
            hui_text_priv *ot = hui_text_of(o);
            if (o == w || !ot || !ot->editing)
                continue;
            if (!finish_edit(o))
                return 1;
        }
        t->editing = 1;
    }
    hui_redraw_widget(w);
    return 1;
}

void hui_text_input_init(HUI_widget *w)
{
    w->priv = new hui_text_priv();
    // The height is always 27 rows, whatever the description says; no motion handler is set.
    w->box.y1 = w->box.y0 + 26;
    w->draw = text_input_draw;
    w->motion = nullptr;
    w->button = text_input_button;
}

int hui_text_input_event(HUI_widget *w, Int16 device, Int16 value)
{
    hui_text_priv *t = hui_text_of(w);
    // While editing, every event reaching here is consumed, including keys and devices that do
    // nothing, so it is not handled anywhere else.
    if (!t || !t->editing)
        return 0;
    int len = (int)w->text.size();
    // Clamped because the text can change between events.
    t->caret = std::min(std::max(t->caret, 0), len);
    if (device == LEFTARROWKEY) {
        if (t->caret > 0)
            t->caret--;
        check_first(w);
        hui_redraw_widget(w);
        return 1;
    }
    if (device == RIGHTARROWKEY) {
        if (t->caret < len)
            t->caret++;
        check_first(w);
        hui_redraw_widget(w);
        return 1;
    }
    if (device == HOMEKEY || device == ENDKEY) {
        t->caret = device == HOMEKEY ? 0 : len;
        check_first(w);
        hui_redraw_widget(w);
        return 1;
    }
    if (device != KEYBD)
        return 1;
    int ch = value;
    // Printable ASCII is inserted at the caret; other characters fall through to the control keys
    // below.
    if (ch >= 32 && ch <= 126) {
        w->text.insert((size_t)t->caret, 1, (char)ch);
        t->caret++;
        check_first(w);
        hui_redraw_widget(w);
    } else if (ch == 8) {
        if (t->caret > 0) {
            w->text.erase((size_t)t->caret - 1, 1);
            t->caret--;
        }
        check_first(w);
        hui_redraw_widget(w);
    } else if (ch == 127) {
        // Delete: the character after the caret (the key's own device event is ignored, so
        // one press deletes one character)
        if (t->caret < len)
            w->text.erase((size_t)t->caret, 1);
        check_first(w);
        hui_redraw_widget(w);
    } else if (ch == 10 || ch == 13) {
        finish_edit(w);
    } else if (ch == 9) {
        if (!finish_edit(w))
            return 1;
        HUI_widget *next = next_text_input(w);
        hui_text_priv *nt = hui_text_of(next);
        if (nt) {
            nt->editing = 1;
            nt->caret = 0;
            check_first(next);
            hui_redraw_widget(next);
        }
    } else if (ch == 1) {
        t->caret = 0;
        check_first(w);
        hui_redraw_widget(w);
    } else if (ch == 11) {
        w->text.resize((size_t)t->caret);
        hui_redraw_widget(w);
    }
    return 1;
}

void hui_text_input_set_inactive(HUI_widget *w)
{
    // Ends an edit without running its callback.
    hui_text_priv *t = hui_text_of(w);
    if (t && t->editing) {
        t->editing = 0;
        hui_redraw_widget(w);
    }
}

void hui_text_input_set_string(HUI_widget *w, const char *s)
{
    // Assumes w is a Text_input, because t is used unchecked; only the type dispatch in
    // hui_parse.cpp calls it. The callback is not run, and the view scrolls back to the start.
    hui_text_priv *t = hui_text_of(w);
    w->text = s ? s : "";
    t->first_visible = 0;
    // the caret stays where it was, but never beyond the new text
    t->caret = std::min(t->caret, (int)w->text.size());
    hui_redraw_widget(w);
}

void hui_text_input_set_int(HUI_widget *w, int v)
{
    hui_text_input_set_string(w, std::to_string(v).c_str());
}

void hui_text_input_set_float(HUI_widget *w, float f)
{
    hui_text_input_set_string(w, hui_float_text(w->panel, f).c_str());
}

void HUI_text_input_set_enter_on_inputchange(HUI *panel, const char *name, int flag)
{
    // Only stored here; a missing widget or one of another type is ignored.
    hui_text_priv *t = hui_text_of(HUI_get_widget(panel, name));
    if (t)
        t->enter_on_inputchange = flag;
}

// ---------------------------------------------------------------------------------------------
// 2. Scrolling_list: lines, drawing, the scroll bar and its parts

hui_list_priv *hui_list_of(const HUI_widget *w)
{
    // Null for a null widget or any widget that is not a Scrolling_list.
    return w && w->type == HUI_SCROLLING_LIST ? static_cast<hui_list_priv *>(w->priv) : nullptr;
}

std::string hui_list_line(const HUI_widget *w, int k)
{
    // Returns line k counting from 0, or "" when the text has fewer lines. "a\nb\n" gives "a",
    // "b", then "" for k = 2 and beyond.
    size_t a = 0;
    for (int i = 0; i < k; i++) {
        a = w->text.find('\n', a);
        if (a == std::string::npos)
            return "";
        a++;
    }
    size_t b = w->text.find('\n', a);
    return w->text.substr(a, b == std::string::npos ? std::string::npos : b - a);
}

static int list_W(const HUI_widget *w)
{
    return w->box.x1 - w->box.x0 + 1;
}
static int list_H(const HUI_widget *w)
{
    return w->box.y1 - w->box.y0 + 1;
}

int hui_list_visible(const HUI_widget *w)
{
    // Rows are 17 pixels high after 5 pixels of border: a height of 90 shows 5 rows.
    return (list_H(w) - 5) / 17;
}

static void update_scrollbar_flag(HUI_widget *w)
{
    hui_list_priv *l = hui_list_of(w);
    // The scroll bar is shown when 17 pixels per line plus 5 exceeds y1 - y0. With y1 - y0 = 89
    // and 5 lines, 89 < 90, so the bar appears.
    l->has_scrollbar = (w->box.y1 - w->box.y0) < 17 * l->n_lines + 5;
}

static int count_lines(const std::string &s)
{
    // The count is the newlines plus one, except when the text ends in a newline: "" gives 1,
    // "a\nb" gives 2 and "a\nb\n" gives 2.
    int n = (int)std::count(s.begin(), s.end(), '\n');
    return n + (!s.empty() && s.back() == '\n' ? 0 : 1);
}

struct thumb_rows {
    // Rows are counted from the widget's bottom: L is the trough length, T the thumb length, and
    // top and bottom the thumb's first and last rows.
    int L, T, top, bottom;
};

static thumb_rows thumb_of(const HUI_widget *w)
{
    const hui_list_priv *l = hui_list_of(w);
    int H = list_H(w);
    thumb_rows r;
    // The two 22-row arrow zones are taken off the height, and the thumb's length follows the
    // visible share of the lines but is never below 30. With H = 144 and 20 lines, L = 100 and T =
    // 100·144/345 = 41; fvalue 0 puts the thumb at rows 80-120.
    r.L = H - 44;
    r.T = std::max(30, r.L * H / (17 * l->n_lines + 5));
    r.top = (int)(H - 24 - (r.L - r.T) * w->fvalue);
    r.bottom = r.top - r.T + 1;
    return r;
}

// Paints one 19 x 19 arrow button of the scroll bar into the buffer (rows bottom first).
static void paint_arrow(std::vector<uint32_t> &buf, int W, int c0, int r0, bool up, bool lit)
{
    // Row 18 is the top. Light greys run along the left and top, dark greys along the right and
    // bottom, and the face is lighter when lit. The triangle narrows from x 4-14 at its base to x
    // 9 at its tip: the up arrow has its base at row 6, the down arrow at row 12.
    for (int y = 0; y < 19; y++)
        for (int x = 0; x < 19; x++) {
            int g;
            if (x == 0 || y == 18)
                g = 225;
            else if (x == 18 || y == 0)
                g = 76;
            else if (x == 1 || y == 17)
                g = 204;
            else if (x == 17 || y == 1)
                g = 115;
            else
                g = lit ? 204 : 153;
            // the triangle: 6 rows, widest at the base
            int t = up ? y - 6 : 12 - y; // 0 at the base row
            if (t >= 0 && t < 6 && x >= 4 + t && x <= 14 - t)
                g = 76;
            buf[(size_t)(r0 + y) * W + c0 + x] = hui_pack_grey(g);
        }
}

static void paint_scrollbar(HUI_widget *w, std::vector<uint32_t> &buf)
{
    const hui_list_priv *l = hui_list_of(w);
    int W = list_W(w), H = list_H(w);
    // Too small a list gets no scroll bar at all. The bar uses columns W-22 to W-4, with part 1's
    // arrow at rows 3-21 and part 3's at rows H-22 to H-4.
    if (H < 46 || W < 23)
        return;
    int c0 = W - 22, c1 = W - 4;
    auto lit = [&](int part) { return w->highlighted == part || w->pressed == part; };
    auto put = [&](int x, int y, int g) {
        if (x >= 0 && x < W && y >= 0 && y < H)
            buf[(size_t)y * W + x] = hui_pack_grey(g);
    };
    paint_arrow(buf, W, c0, 3, false, lit(1));
    paint_arrow(buf, W, c0, H - 22, true, lit(3));
    for (int x = c0; x <= c1; x++) {
        put(x, 22, 76);
        put(x, H - 23, 76);
    }
    thumb_rows t = thumb_of(w);
    for (int y = 23; y <= H - 24; y++) {
        // The trough is lit below the thumb for part 4 and above it for part 5.
        int g = (y < t.bottom && lit(4)) || (y > t.top && lit(5)) ? 204 : 153;
        for (int x = c0; x <= c1; x++)
            put(x, y, g);
    }
    int mid = (t.top + t.bottom) / 2;
    // The thumb is clipped to the trough rows 23 to H-24; three light grip lines with dark lines
    // under them sit around its middle row.
    for (int y = std::max(t.bottom, 23); y <= std::min(t.top, H - 24); y++)
        for (int x = c0; x <= c1; x++) {
            int g = lit(2) ? 204 : 153;
            if (y == t.top || y == t.bottom)
                g = 0;
            else if (x == c0 || y == t.top - 1)
                g = 225;
            else if (x == c1 || y == t.bottom + 1)
                g = 115;
            else if (x > c0 + 3 && x < c1 - 3 && (y == mid - 3 || y == mid || y == mid + 3))
                g = 225;
            else if (x > c0 + 3 && x < c1 - 3 && (y == mid - 4 || y == mid - 1 || y == mid + 2))
                g = 0;
            put(x, y, g);
        }
    (void)l;
}

static void list_draw(HUI_widget *w)
{
    if (!hui_drawable(w->panel))
        return;
    hui_list_priv *l = hui_list_of(w);
    int W = list_W(w), H = list_H(w);
    if (W < 1 || H < 1)
        return;
    std::vector<uint32_t> buf((size_t)W * H);
    for (int i = 0; i < H; i++)
        for (int j = 0; j < W; j++) {
            int g;
            // A bevelled frame with a black column at W-23 separating the text from the scroll
            // bar.
            if (j == 0 || i == H - 1)
                g = 145;
            else if (i == 0 || j == W - 1)
                g = 225;
            else if (j == 1 || i == H - 2)
                g = 115;
            else if (i == 1 || j == W - 2)
                g = 193;
            else if (j == W - 23)
                g = 0;
            else if (j == 2 || j == W - 3 || i == 2 || i == H - 3)
                g = 47;
            else
                g = 153;
            buf[(size_t)i * W + j] = hui_pack_grey(g);
        }
    update_scrollbar_flag(w);
    if (l->has_scrollbar)
        paint_scrollbar(w, buf);
    // Only the 22 rightmost columns are copied out and written, so the text area stays as it is;
    // this keeps scroll-bar redraws cheap during drags.
    if (l->scrollbar_only) {
        int c0 = std::max(0, W - 22);
        std::vector<uint32_t> col((size_t)(W - c0) * H);
        for (int i = 0; i < H; i++)
            for (int j = c0; j < W; j++)
                col[(size_t)i * (W - c0) + (j - c0)] = buf[(size_t)i * W + j];
        lrectwrite((Screencoord)(w->box.x0 + c0), (Screencoord)w->box.y0, (Screencoord)w->box.x1,
                   (Screencoord)w->box.y1, col.data());
        return;
    }
    lrectwrite((Screencoord)w->box.x0, (Screencoord)w->box.y0, (Screencoord)w->box.x1,
               (Screencoord)w->box.y1, buf.data());
    int v = hui_list_visible(w);
    // The first shown line follows fvalue, rounded: 20 lines, 5 visible and fvalue 0.5 give 0.5·15
    // + 0.5 = 8.
    l->top_line = v < l->n_lines ? (int)(w->fvalue * (l->n_lines - v) + 0.5f) : 0;
    if (l->top_line < 0)
        l->top_line = 0;

    // The text area excludes the 23 scroll-bar columns and the bottom 3 rows; the viewport clips
    // the text to it, in coordinates local to its corner.
    int cw = w->box.x1 - 23 - w->box.x0, chh = w->box.y1 - (w->box.y0 + 3);
    if (cw >= 0 && chh >= 0) {
        viewport((Screencoord)w->box.x0, (Screencoord)(w->box.x1 - 23),
                 (Screencoord)(w->box.y0 + 3), (Screencoord)w->box.y1);
        ortho2(-0.5f, cw + 0.5f, -0.5f, chh + 0.5f);
        // Shown selections come from the multiple-selection list only when that mode is on and the
        // count is not 1; otherwise only the line at the current value is shown as selected.
        bool multi_set = l->multiple && l->n_selected != 1;
        // One row beyond the visible count is drawn, so a partly visible line at the bottom still
        // appears. A selected line is drawn as a black band with grey text.
        for (int k = l->top_line; k <= l->top_line + v && k < l->n_lines; k++) {
            int A = H - 17 * (k - l->top_line);
            bool sel = k == w->value ||
                       (multi_set &&
                        std::find(l->selected.begin(), l->selected.end(), k) != l->selected.end());
            std::string line = hui_list_line(w, k);
            if (sel) {
                hui_grey(0);
                rectfi(1, A - 23, W - 25, A - 6);
                hui_grey(153);
            } else {
                hui_grey(0);
            }
            hui_text(10, 5, A - 20, line.c_str());
        }
        // Puts back the whole-panel view so widgets drawn after this one use panel coordinates
        // again.
        hui_panel_view(w->panel);
    }
}

static void list_draw_scrollbar(HUI_widget *w)
{
    hui_list_priv *l = hui_list_of(w);
    // The flag only lasts for this one redraw, which goes through w->draw.
    l->scrollbar_only = 1;
    hui_redraw_widget(w);
    l->scrollbar_only = 0;
}

// The part of the list under the pointer; `motion` widens the scroll-bar columns by one.
static int list_part(const HUI_widget *w, V2L p, bool motion)
{
    // Parts: 0 none, 1 lower arrow, 2 thumb, 3 upper arrow, 4 trough below the thumb, 5 trough
    // above it, 6 text area. Motion never reports 4 or 5, and clicks report them only while
    // nothing is highlighted.
    const hui_list_priv *l = hui_list_of(w);
    int W = list_W(w), H = list_H(w);
    int d = p.x - w->box.x0, b = p.y - w->box.y0;
    if (d > 0 && d < W - 21 && b > 0 && b < H)
        return 6;
    if (!l->has_scrollbar || !(motion ? (d >= W - 21 && d < W) : (d > W - 21 && d < W)))
        return 0;
    thumb_rows t = thumb_of(w);
    if (b >= 4 && b <= 20)
        return 1;
    if (b > H - 22 && b < H - 3)
        return 3;
    if (b > t.bottom && b < t.top)
        return 2;
    if (motion)
        return 0;
    if (!w->highlighted && b >= 22 && b < t.bottom)
        return 4;
    if (!w->highlighted && b > t.top && b < H - 22)
        return 5;
    return 0;
}

// ---------------------------------------------------------------------------------------------
// 3. Scrolling_list: pointer, selection, setters

static int list_motion(HUI_widget *w, V2L p, int)
{
    // While the thumb is dragged, the grab offset keeps the thumb's top tied to the pointer: with
    // grab = top - b taken at the press, b + grab equals top, and the formula gives back the same
    // fvalue as long as the pointer has not moved.
    hui_list_priv *l = hui_list_of(w);
    if (w->pressed == 2) {
        thumb_rows t = thumb_of(w);
        int b = p.y - w->box.y0;
        int old_top = l->top_line;
        w->fvalue = t.L - t.T > 0 ? (float)(t.L - (b + l->grab) + 20) / (float)(t.L - t.T) : 0.0f;
        // Past either end the value is clamped and grab is recomputed, so the thumb follows again
        // only once the pointer comes back to it.
        if (w->fvalue < 0) {
            w->fvalue = 0;
            l->grab = b < t.L + 20 ? t.L + 20 - b : 0;
        } else if (w->fvalue > 1) {
            w->fvalue = 1;
            l->grab = b >= 21 ? t.T + 20 - b : t.T;
        }
        int v = hui_list_visible(w);
        int new_top = v < l->n_lines ? (int)(w->fvalue * (l->n_lines - v) + 0.5f) : 0;
        if (new_top != old_top)
            l->redraw_due = 1;
        // Drawing waits until no more pointer motion is queued, merging a burst of motion into one
        // redraw. redraw_due remembers a change of the top line across skipped events, so the full
        // list is redrawn instead of the scroll bar alone.
        Int32 next = qtest();
        if (next != MOUSEX && next != MOUSEY) {
            if (l->redraw_due) {
                l->redraw_due = 0;
                hui_redraw_widget(w);
            } else {
                list_draw_scrollbar(w);
            }
        }
        t = thumb_of(w);
        int d = p.x - w->box.x0, W = list_W(w);
        w->highlighted = (d >= W - 21 && d < W && b > t.bottom && b < t.top) ? 2 : 0;
        return 1;
    }
    // Hover highlights only the arrows and the thumb, and redraws the scroll bar only when the
    // highlight changes.
    int part = list_part(w, p, true);
    if (part != 1 && part != 2 && part != 3)
        part = 0;
    if (part != w->highlighted) {
        w->highlighted = part;
        list_draw_scrollbar(w);
    }
    return part != 0;
}

static void update_selection(HUI_widget *w)
{
    hui_list_priv *l = hui_list_of(w);
    // Acts only in multiple-selection mode; n_selected is counted nowhere else during clicks.
    if (!l->multiple)
        return;
    bool shift = getvaluator(LEFTSHIFTKEY) || getvaluator(RIGHTSHIFTKEY);
    // A shift-click toggles the clicked line, and removing a line makes the smallest remaining one
    // current, or -1: with {2, 5} selected, a shift-click on 5 leaves {2} and value 2. A plain
    // click selects only the clicked line.
    if (w->value >= 0 && shift) {
        auto it = std::find(l->selected.begin(), l->selected.end(), w->value);
        if (it != l->selected.end()) {
            l->selected.erase(it);
            w->value = l->selected.empty()
                           ? -1
                           : *std::min_element(l->selected.begin(), l->selected.end());
        } else {
            l->selected.push_back(w->value);
        }
    } else {
        l->selected.clear();
        if (w->value >= 0)
            l->selected.push_back(w->value);
    }
    l->n_selected = (int)l->selected.size();
}

static int list_button(HUI_widget *w, V2L p, int state)
{
    hui_list_priv *l = hui_list_of(w);
    int part = list_part(w, p, false);
    int v = hui_list_visible(w);
    int over = l->n_lines - v;
    if (state) {
        if (part == 4 || part == 5) {
            // A trough click pages by v - 1 lines: with 20 lines and 5 visible, over is 15 and the
            // step is 4/15.
            float step = over > 0 ? (float)(v - 1) / (float)over : 0.0f;
            w->fvalue =
                part == 4 ? std::min(1.0f, w->fvalue + step) : std::max(0.0f, w->fvalue - step);
            hui_redraw_widget(w);
        } else if (part == 6) {
            // The line comes from the distance below the top edge: with H = 90, a click at b = 80
            // gives (90-80-3)/17 = 0, the top line, and b = 60 gives 1. A click below the last
            // line selects the last line. The callback runs after the redraw.
            int k = (list_H(w) - (p.y - w->box.y0) - 3) / 17 + l->top_line;
            if (k >= 0) {
                w->value = k < l->n_lines ? k : l->n_lines - 1;
                update_selection(w);
                hui_redraw_widget(w);
                if (w->callback)
                    w->callback(w, w->user_data);
            }
        } else if ((part == 1 || part == 2 || part == 3) && w->highlighted == part && !w->pressed) {
            w->pressed = part;
            if (part == 2)
                l->grab = thumb_of(w).top - (p.y - w->box.y0);
            hui_redraw_widget(w);
            if (part != 2 && w->panel->repeat == 0) {
                qdevice(TIMER1);
                noise(TIMER1, 10);
                w->panel->repeat = 1;
            }
        }
    } else if (w->pressed) {
        // On release, an arrow still under the pointer steps exactly one line (1/over) before
        // pressed is cleared.
        float step = over > 0 ? 1.0f / (float)over : 0.0f;
        if (part == 1)
            w->fvalue = std::min(1.0f, w->fvalue + step);
        else if (part == 3)
            w->fvalue = std::max(0.0f, w->fvalue - step);
        w->pressed = 0;
        hui_redraw_widget(w);
    }
    return part != 0;
}

void hui_scrolling_list_init(HUI_widget *w)
{
    hui_list_priv *l = new hui_list_priv();
    w->priv = l;
    int separators = 0;
    // Description lines cannot contain newlines, so '|' separates the list's lines there; tabs
    // become blanks. The line count is the separators plus one, so "a|b|" gives 3 lines.
    for (char &c : w->text) {
        if (c == '|')
            c = '\n';
        if (c == '\t')
            c = ' ';
        if (c == '\n')
            separators++;
    }
    l->n_lines = separators + 1;
    w->value = -1;
    w->fvalue = 0;
    update_scrollbar_flag(w);
    w->draw = list_draw;
    w->motion = list_motion;
    w->button = list_button;
}

void hui_scrolling_list_set_int(HUI_widget *w, int n)
{
    hui_list_priv *l = hui_list_of(w);
    if (!l)
        return;
    // The index is clamped to the range -1 to n_lines - 1, and an unchanged index does nothing,
    // not even a redraw. No callback runs.
    if (n < 0)
        n = -1;
    if (n > l->n_lines - 1)
        n = l->n_lines - 1;
    if (n == w->value)
        return;
    int v = hui_list_visible(w);
    if (n != -1 && n < l->top_line) {
        if (l->n_lines - v > 0)
            w->fvalue = (float)n / (float)(l->n_lines - v);
    } else if (n != -1 && n > l->top_line + v - 1) {
        int h = v / 2;
        if (l->n_lines - h > 0)
            w->fvalue = (float)(n - h + 1) / (float)(l->n_lines - h);
    }
    w->value = n;
    // Clearing the selection also empties the multiple-selection list; setting a line does not add
    // it there.
    if (n == -1) {
        l->selected.clear();
        l->n_selected = 0;
    }
    hui_redraw_widget(w);
}

void hui_scrolling_list_set_string(HUI_widget *w, const char *text)
{
    hui_list_priv *l = hui_list_of(w);
    if (!l)
        return;
    // Unlike init, '|' is kept as it is and a trailing newline does not count as a line. Selection
    // and scroll are reset on every call, and so on every list operation below.
    w->text = text ? text : "";
    std::replace(w->text.begin(), w->text.end(), '\t', ' ');
    w->value = -1;
    w->fvalue = 0;
    l->top_line = 0;
    l->n_lines = count_lines(w->text);
    l->selected.clear();
    l->n_selected = 0;
    update_scrollbar_flag(w);
    hui_redraw_widget(w);
}

// ---------------------------------------------------------------------------------------------
// 4. Scrolling_list: the text operations of the panel API

static HUI_widget *list_named(HUI *panel, const char *name)
{
    HUI_widget *w = HUI_get_widget(panel, name);
    // Null for a missing name (reported by HUI_get_widget) and, silently, for a widget that is not
    // a list.
    return hui_list_of(w) ? w : nullptr;
}

static std::vector<std::string> split_lines(const std::string &s)
{
    std::vector<std::string> out;
    size_t a = 0;
    // A trailing newline adds no empty line, "" gives no lines, and "a\n\nb" gives "a", "", "b".
    while (a < s.size()) {
        size_t b = s.find('\n', a);
        if (b == std::string::npos) {
            out.push_back(s.substr(a));
            break;
        }
        out.push_back(s.substr(a, b - a));
        a = b + 1;
    }
    return out;
}

static std::string join_lines(const std::vector<std::string> &lines)
{
    std::string s;
    // Every line gets its newline, the last included, so a rebuilt non-empty text always ends in
    // '\n'.
    for (const std::string &l : lines)
        s += l + "\n";
    return s;
}

// A given line without the newline it may end with.
static std::string bare(const char *line)
{
    std::string s = line ? line : "";
    // Only one trailing newline is removed.
    if (!s.empty() && s.back() == '\n')
        s.pop_back();
    return s;
}

// A list line sorts after a text when the line with its newline compares greater, character
// code by character code, with the end of the text counting as 0.
static bool sorts_after(const std::string &line, const std::string &t)
{
    // "abc" sorts after "ab" ('c' against the end), and so does "ab" itself ('\n' against 0),
    // which puts a new equal line before the existing one; "a b" does not, since the blank is
    // below 'b'.
    for (size_t i = 0; i <= line.size(); i++) {
        int a = i < line.size() ? (unsigned char)line[i] : '\n';
        int b = i < t.size() ? (unsigned char)t[i] : 0;
        if (a != b)
            return a > b;
    }
    return false;
}

void HUI_scrolling_list_sorted_add(HUI *panel, const char *name, const char *line)
{
    HUI_widget *w = list_named(panel, name);
    if (!w)
        return;
    std::string t = bare(line);
    std::vector<std::string> lines = split_lines(w->text);
    // Inserted before the first line that sorts after it, or at the end; the result is ordered
    // only if the list already was.
    size_t at = lines.size();
    for (size_t i = 0; i < lines.size(); i++)
        if (sorts_after(lines[i], t)) {
            at = i;
            break;
        }
    lines.insert(lines.begin() + (long)at, t);
    hui_scrolling_list_set_string(w, join_lines(lines).c_str());
}

void HUI_scrolling_list_append(HUI *panel, const char *name, const char *line)
{
    HUI_widget *w = list_named(panel, name);
    if (!w)
        return;
    std::string s = w->text;
    // A last line without a newline gets one before the new line is added.
    if (!s.empty() && s.back() != '\n')
        s += '\n';
    s += bare(line) + "\n";
    hui_scrolling_list_set_string(w, s.c_str());
}

void HUI_scrolling_list_delete(HUI *panel, const char *name, const char *line)
{
    HUI_widget *w = list_named(panel, name);
    if (!w)
        return;
    std::string t = bare(line);
    std::vector<std::string> lines = split_lines(w->text);
    // Only the first exact match is removed; with no match the text is left unchanged and a
    // message is printed.
    for (size_t i = 0; i < lines.size(); i++)
        if (lines[i] == t) {
            lines.erase(lines.begin() + (long)i);
            hui_scrolling_list_set_string(w, join_lines(lines).c_str());
            return;
        }
    hui_err(0, "Error: didn't find word %s to delete\n", line ? line : "");
}

void HUI_scrolling_list_replace(HUI *panel, const char *name, const char *old_line,
                                const char *new_line)
{
    HUI_widget *w = list_named(panel, name);
    // An empty list returns at once. The first exact match is replaced, and even with no match the
    // text is rebuilt, which ends it with a newline and resets the selection.
    if (!w || w->text.empty())
        return;
    std::string t = bare(old_line);
    std::vector<std::string> lines = split_lines(w->text);
    for (std::string &l : lines)
        if (l == t) {
            l = bare(new_line);
            break;
        }
    hui_scrolling_list_set_string(w, join_lines(lines).c_str());
}

void HUI_scrolling_list_sorted_replace(HUI *panel, const char *name, const char *old_line,
                                       const char *new_line)
{
    // The new line is added even when the old one was not found and only reported.
    HUI_scrolling_list_delete(panel, name, old_line);
    HUI_scrolling_list_sorted_add(panel, name, new_line);
}

int HUI_scrolling_list_length(HUI *panel, const char *name)
{
    HUI_widget *w = list_named(panel, name);
    // Uses count_lines, so a list whose text is "" reports 1.
    return w ? count_lines(w->text) : 0;
}

std::vector<std::string> HUI_scrolling_list_lines(const HUI_widget *w)
{
    std::vector<std::string> lines;
    if (!hui_list_of(w))
        return lines;
    // One entry per counted line; a trailing newline adds no empty last entry.
    const int n = count_lines(w->text);
    size_t a = 0;
    for (int i = 0; i < n; i++) {
        size_t b = w->text.find('\n', a);
        if (b == std::string::npos)
            b = w->text.size();
        lines.push_back(w->text.substr(a, b - a));
        a = b + 1;
    }
    return lines;
}

void HUI_scrolling_list_enable_multiple_selection(HUI *panel, const char *name, int flag)
{
    HUI_widget *w = list_named(panel, name);
    // Only the flag changes; the current selection is left as it is.
    if (w)
        hui_list_of(w)->multiple = flag;
}

int HUI_scrolling_list_get_n_string(HUI *panel, const char *name)
{
    HUI_widget *w = list_named(panel, name);
    // A missing list gives 1. The count is kept up to date by update_selection only while multiple
    // selection is on, and is reset by setting the text or clearing the selection.
    return w ? hui_list_of(w)->n_selected : 1;
}

void HUI_scrolling_list_get_string(HUI *panel, const char *name, int index, char *out)
{
    if (!out)
        return;
    out[0] = '\0';
    HUI_widget *w = list_named(panel, name);
    if (!w)
        return;
    hui_list_priv *l = hui_list_of(w);
    int line = 0;
    if (!l->selected.empty())
        line = index >= 0 && index < (int)l->selected.size() ? l->selected[(size_t)index]
                                                             : l->selected[0];
    std::string s = hui_list_line(w, line);
    size_t n = std::min(s.size(), (size_t)HUI_ONE_STRING - 1);
    memcpy(out, s.data(), n);
    out[n] = '\0';
}
