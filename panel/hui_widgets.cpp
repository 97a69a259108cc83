// The widget types other than Text_input and Scrolling_list: their init, draw, pointer
// behaviour and value setters.
//
//   1. Bitmaps: palette, expansion, the images of each kind
//   2. The press-and-release protocol
//   3. Button, arrows, double arrows
//   4. Check_box, Radio_button
//   5. Label, Bold_label
//   6. Sliders
//   7. Popup
//   8. Logo, Error_icon
#include "hui_int.h"

#include "data/hui_bitmaps.h"

#include <cmath>

// ---------------------------------------------------------------------------------------------
// 1. Bitmaps

static uint32_t palette(unsigned char i)
{
    // Thirteen packed colours, looked up by the palette indices that the bitmap maps hold.
    static const uint32_t colours[13] = {
        hui_pack(0, 0, 0),   hui_pack_grey(47),   hui_pack_grey(76),     hui_pack_grey(115),
        hui_pack_grey(153),  hui_pack_grey(204),  hui_pack_grey(225),    hui_pack_grey(193),
        hui_pack(255, 0, 0), hui_pack(0, 0, 255), hui_pack(64, 64, 255), hui_pack(80, 80, 255),
        hui_pack(0, 0, 221)};
    // Any index of 13 or more reads as entry 0, so a stray map byte never reads past the table.
    return i < 13 ? colours[i] : colours[0];
}

// Expands a palette-index map (top row first) into packed pixels, bottom row first.
void hui_fill(int width, int height, const unsigned char *map, uint32_t *image)
{
    // The map's top row r lands in image row height - 1 - r. For a 20 by 20 map, map byte (row 0,
    // column 3) goes to image index 19 * 20 + 3 = 383. Both buffers must hold width * height
    // entries.
    for (int r = 0; r < height; r++)
        for (int c = 0; c < width; c++)
            image[(size_t)(height - 1 - r) * width + c] = palette(map[(size_t)r * width + c]);
}

// One kind of image: normal, highlight and pressed looks, expanded at the first init.
struct bitmap_set {
    // Size in pixels of each of the three images.
    int w, h;
    // Palette-index maps in the order normal, highlight, pressed, matching the 0, 1 and 2 that
    // look_of returns.
    const unsigned char *maps[3];
    // Expanded pixels for each map, empty until init_bitmaps runs.
    std::vector<uint32_t> images[3];
    // Set by init_bitmaps, so each set is expanded once however many widgets use it.
    bool initted;
};

// File-wide sets shared by every widget of a kind. The double arrows are 4 pixels longer along
// their pointing axis: 20 by 24 upright, 24 by 20 sideways.
static bitmap_set arrow_up = {20, 20, {arrow_up_map, arrow_up_lh_map, arrow_up_press_map}, {}, 0};
static bitmap_set arrow_down = {
    20, 20, {arrow_down_map, arrow_down_lh_map, arrow_down_press_map}, {}, 0};
static bitmap_set arrow_left = {
    20, 20, {arrow_left_map, arrow_left_lh_map, arrow_left_press_map}, {}, 0};
static bitmap_set arrow_right = {
    20, 20, {arrow_right_map, arrow_right_lh_map, arrow_right_press_map}, {}, 0};
static bitmap_set double_arrow_up = {
    20, 24, {double_arrow_up_map, double_arrow_up_lh_map, double_arrow_up_press_map}, {}, 0};
static bitmap_set double_arrow_down = {
    20, 24, {double_arrow_down_map, double_arrow_down_lh_map, double_arrow_down_press_map}, {}, 0};
static bitmap_set double_arrow_left = {
    24, 20, {double_arrow_left_map, double_arrow_left_lh_map, double_arrow_left_press_map}, {}, 0};
static bitmap_set double_arrow_right = {
    24,
    20,
    {double_arrow_right_map, double_arrow_right_lh_map, double_arrow_right_press_map},
    {},
    0};
static bitmap_set check_box_off = {
    16, 16, {check_box_off_map, check_box_off_lh_map, check_box_off_press_map}, {}, 0};
static bitmap_set check_box_on = {
    16, 16, {check_box_on_map, check_box_on_lh_map, check_box_on_press_map}, {}, 0};
static bitmap_set radio_button_off = {
    16, 16, {radio_button_off_map, radio_button_off_lh_map, radio_button_off_press_map}, {}, 0};
static bitmap_set radio_button_on = {
    16, 16, {radio_button_on_map, radio_button_on_lh_map, radio_button_on_press_map}, {}, 0};

// Idempotent: the first call sizes each image vector to w * h and fills it from its map, and later
// calls return at once.
static void init_bitmaps(bitmap_set &b)
{
    if (b.initted)
        return;
    for (int k = 0; k < 3; k++) {
        b.images[k].resize((size_t)b.w * b.h);
        hui_fill(b.w, b.h, b.maps[k], b.images[k].data());
    }
    b.initted = true;
}

// Any type not listed, including the double right arrow itself, maps to the double right arrow
// set, so only arrow types should reach here.
static bitmap_set *arrow_set(HUI_type t)
{
    switch (t) {
    case HUI_ARROW_UP:
        return &arrow_up;
    case HUI_ARROW_DOWN:
        return &arrow_down;
    case HUI_ARROW_LEFT:
        return &arrow_left;
    case HUI_ARROW_RIGHT:
        return &arrow_right;
    case HUI_DOUBLE_ARROW_UP:
        return &double_arrow_up;
    case HUI_DOUBLE_ARROW_DOWN:
        return &double_arrow_down;
    case HUI_DOUBLE_ARROW_LEFT:
        return &double_arrow_left;
    default:
        return &double_arrow_right;
    }
}

// The normal image when neither flag is set, the pressed one when both are, else the highlight.
static int look_of(int highlighted, int pressed)
{
    if (!highlighted && !pressed)
        return 0;
    // A press dragged off the widget (pressed but not highlighted) shows the highlight look, not
    // the pressed one.
    return highlighted && pressed ? 2 : 1;
}

// Writes the w by h image with its corner at (x, y). The set must already be expanded; each init
// below calls init_bitmaps before installing its draw routine.
static void write_image(const bitmap_set &b, int look, int x, int y)
{
    lrectwrite((Screencoord)x, (Screencoord)y, (Screencoord)(x + b.w - 1),
               (Screencoord)(y + b.h - 1), b.images[look].data());
}

// ---------------------------------------------------------------------------------------------
// 2. The press-and-release protocol (Button, arrows, Check_box, Radio_button)

static int press_motion(HUI_widget *w, V2L p, int)
{
    // Redraws only when the pointer crosses the box edge, so motion within the box costs nothing.
    int inside = hui_inside(w, p);
    if (inside != w->highlighted) {
        w->highlighted = inside;
        hui_redraw_widget(w);
    }
    return inside;
}

// A press counts only inside and only once. A release while pressed always ends the press and
// redraws. Only a release inside changes the value and calls back, so dragging off before release
// cancels.
static int press_button(HUI_widget *w, V2L p, int state)
{
    int inside = hui_inside(w, p);
    if (state && inside && !w->pressed) {
        w->pressed = 1;
        hui_redraw_widget(w);
    } else if (!state && w->pressed) {
        w->pressed = 0;
        if (inside) {
            // The value changes before the callback, so the callback reads the new state.
            if (w->type == HUI_CHECK_BOX) {
                w->value = !w->value;
            } else if (w->type == HUI_RADIO_BUTTON) {
                w->value = static_cast<hui_radio_priv *>(w->priv)->hover;
            }
            if (w->callback)
                w->callback(w, w->user_data);
        }
        hui_redraw_widget(w);
    }
    return inside;
}

// ---------------------------------------------------------------------------------------------
// 3. Button, arrows, double arrows

static void button_draw(HUI_widget *w)
{
    // Widgets of a panel that cannot be drawn keep their state but paint nothing.
    if (!hui_drawable(w->panel))
        return;
    // Active buttons get a bevel that is lit while hovered or held without being over, and sunk
    // while held with the pointer over it. Inactive ones are a flat fill with a black outline.
    if (w->active) {
        bool down = w->pressed && w->highlighted;
        hui_bevel(w->box, !down && (w->pressed || w->highlighted), down);
    } else {
        hui_grey(189);
        rectfi(w->box.x0, w->box.y0, w->box.x1, w->box.y1);
        hui_grey(0);
        recti(w->box.x0, w->box.y0, w->box.x1, w->box.y1);
    }
    // Inactive text is drawn in a lighter grey than active text.
    hui_grey(w->active ? 0 : 64);
    hui_text(10, w->box.x0 + 13, w->box.y0 + 8, w->text.c_str());
}

void hui_button_init(HUI_widget *w)
{
    // Height is fixed at 26 pixels, y0 to y0 + 25 inclusive. The width stays as the caller set x1.
    w->box.y1 = w->box.y0 + 25;
    w->draw = button_draw;
    w->motion = press_motion;
    w->button = press_button;
}

void hui_button_set_string(HUI_widget *w, const char *s)
{
    // A null string is stored as empty.
    w->text = s ? s : "";
    hui_redraw_widget(w);
}

static void arrow_draw(HUI_widget *w)
{
    if (!hui_drawable(w->panel))
        return;
    write_image(*arrow_set(w->type), look_of(w->highlighted, w->pressed), w->box.x0, w->box.y0);
}

static void arrow_init(HUI_widget *w)
{
    // The widget's type must already be set, since it picks the image set.
    bitmap_set *b = arrow_set(w->type);
    init_bitmaps(*b);
    // The box is sized to cover exactly the image. For a 20 by 24 double up arrow, y1 = y0 + 23.
    w->box.x1 = w->box.x0 + b->w - 1;
    w->box.y1 = w->box.y0 + b->h - 1;
    w->draw = arrow_draw;
    w->motion = press_motion;
    w->button = press_button;
}

// All eight inits share arrow_init; the type already on the widget picks the images.
void hui_arrow_up_init(HUI_widget *w)
{
    arrow_init(w);
}
void hui_arrow_down_init(HUI_widget *w)
{
    arrow_init(w);
}
void hui_arrow_left_init(HUI_widget *w)
{
    arrow_init(w);
}
void hui_arrow_right_init(HUI_widget *w)
{
    arrow_init(w);
}
void hui_double_arrow_up_init(HUI_widget *w)
{
    arrow_init(w);
}
void hui_double_arrow_down_init(HUI_widget *w)
{
    arrow_init(w);
}
void hui_double_arrow_left_init(HUI_widget *w)
{
    arrow_init(w);
}
void hui_double_arrow_right_init(HUI_widget *w)
{
    arrow_init(w);
}

// ---------------------------------------------------------------------------------------------
// 4. Check_box, Radio_button

static void check_box_draw(HUI_widget *w)
{
    if (!hui_drawable(w->panel))
        return;
    // Any nonzero value shows the on image.
    const bitmap_set &b = w->value ? check_box_on : check_box_off;
    write_image(b, look_of(w->highlighted, w->pressed), w->box.x0, w->box.y0);
    hui_grey(w->active ? 0 : 150);
    // The label starts 20 pixels right, beside the 16-pixel image.
    hui_text(10, w->box.x0 + 20, w->box.y0 + 2, w->text.c_str());
}

void hui_check_box_init(HUI_widget *w)
{
    init_bitmaps(check_box_off);
    init_bitmaps(check_box_on);
    // The box covers only the 16 by 16 image, so a press on the label beside it falls outside and
    // does not toggle.
    w->box.x1 = w->box.x0 + 15;
    w->box.y1 = w->box.y0 + 15;
    w->value = 0;
    w->draw = check_box_draw;
    w->motion = press_motion;
    w->button = press_button;
}

void hui_check_box_set_int(HUI_widget *w, int v)
{
    // An unchanged value skips the redraw. Any other value is stored as given, and a later click
    // toggles it to 0 or 1.
    if (v == w->value)
        return;
    w->value = v;
    hui_redraw_widget(w);
}

// Clears the label's old extent beside the image, so a shorter label leaves nothing behind.
static void erase_label_right(HUI_widget *w, int x, int y0, int y1)
{
    // Measures the text still on the widget, so it must run before that text is replaced.
    if (!hui_drawable(w->panel))
        return;
    hui_grey(193);
    // The fill reaches 2 pixels past the text width, from the image's right edge across the box
    // height.
    rectfi(x, y0, x + hui_strwidth(10, w->text.c_str()) + 2, y1);
}

void hui_check_box_set_string(HUI_widget *w, const char *s)
{
    // Erasing measures the old label, so it comes before the assignment.
    erase_label_right(w, w->box.x0 + 16, w->box.y0, w->box.y1);
    w->text = s ? s : "";
    hui_redraw_widget(w);
}

// Empty pieces are kept and the result is never empty. "a||b" gives "a", "", "b"; "x|" gives "x",
// ""; "" gives one empty entry.
static std::vector<std::string> split_bars(const std::string &s)
{
    std::vector<std::string> out;
    size_t a = 0;
    for (;;) {
        size_t b = s.find('|', a);
        // With no further bar, npos takes the rest of the string.
        out.push_back(s.substr(a, b == std::string::npos ? std::string::npos : b - a));
        if (b == std::string::npos)
            break;
        a = b + 1;
    }
    return out;
}

// Returns at least 1, since split_bars never returns an empty list.
int hui_popup_entries(const HUI_widget *w, std::vector<std::string> *out)
{
    *out = split_bars(w->text);
    return (int)out->size();
}

static void radio_draw(HUI_widget *w)
{
    if (!hui_drawable(w->panel))
        return;
    hui_radio_priv *r = static_cast<hui_radio_priv *>(w->priv);
    // Entry i sits 20 pixels from entry i - 1. The 16-pixel image leaves a 4-pixel gap.
    for (int i = 0; i < r->n_entries; i++) {
        const bitmap_set &b = i == w->value ? radio_button_on : radio_button_off;
        // Only the entry under the pointer takes the highlight or pressed look; the rest show the
        // normal one.
        int look = i == r->hover ? look_of(w->highlighted, w->pressed) : 0;
        write_image(b, look, w->box.x0, w->box.y0 + 20 * i);
        hui_grey(w->active ? 0 : 150);
        hui_text(10, w->box.x0 + 20, w->box.y0 + 20 * i + 2, r->entries[(size_t)i].c_str());
    }
}

static void radio_set_entries(HUI_widget *w)
{
    hui_radio_priv *r = static_cast<hui_radio_priv *>(w->priv);
    // Rebuilt from the bar-separated text whenever the text changes, so entries and the count
    // always match it.
    r->entries = split_bars(w->text);
    r->n_entries = (int)r->entries.size();
    // split_bars yields at least one entry, so this case is text with no bar. The widget is still
    // set up with that single entry.
    if (r->n_entries < 2)
        hui_err(0, "ERROR: radio button with only one entry\n");
}

// Inside for the pointer: over one of the images (not the gaps between them) and, while the
// button is held, over the entry it went down on.
static int radio_motion(HUI_widget *w, V2L p, int)
{
    hui_radio_priv *r = static_cast<hui_radio_priv *>(w->priv);
    int in_box = hui_inside(w, p);
    // The row is the 20-pixel slot under the pointer, counted from y0.
    int row = (p.y - w->box.y0) / 20;
    // With y0 = 100, p.y = 137 gives offset 37: row 1, but 37 % 20 = 17 lies in the gap, so not
    // inside. p.y = 125 gives row 1 at 5, inside.
    int inside = in_box && (p.y - w->box.y0) % 20 < 16 && (!w->pressed || row == r->hover);
    // The entry under the pointer follows it also when a fast move jumps from one entry to
    // another without passing a gap between them.
    const int hover = in_box ? row : 0;
    // Besides crossing an edge, a change of hovered row while not pressed also redraws.
    if (inside != w->highlighted || (!w->pressed && inside && hover != r->hover)) {
        w->highlighted = inside;
        // While held, hover stays on the entry pressed, so a release picks that one.
        if (!w->pressed)
            r->hover = hover;
        hui_redraw_widget(w);
    }
    return inside;
}

// The entry chosen is the one the button goes down on, also where motion left the pointer
// elsewhere or in a gap between the images.
static int radio_button(HUI_widget *w, V2L p, int state)
{
    // A press in a gap still picks the row above it: offset 17 divides to row 0.
    if (state && !w->pressed && hui_inside(w, p))
        static_cast<hui_radio_priv *>(w->priv)->hover = (p.y - w->box.y0) / 20;
    return press_button(w, p, state);
}

void hui_radio_button_init(HUI_widget *w)
{
    init_bitmaps(radio_button_off);
    init_bitmaps(radio_button_on);
    // The entries must be parsed before the box, whose height depends on their count.
    hui_radio_priv *r = new hui_radio_priv();
    w->priv = r;
    radio_set_entries(w);
    w->box.x1 = w->box.x0 + 15;
    // Height spans n rows of 20 less the last gap. For 3 entries, y1 = y0 + 55, covering offsets
    // 0-15, 20-35 and 40-55.
    w->box.y1 = w->box.y0 + 20 * r->n_entries - 5;
    w->value = 0;
    w->draw = radio_draw;
    w->motion = radio_motion;
    w->button = radio_button;
}

void hui_radio_button_set_int(HUI_widget *w, int v)
{
    hui_radio_priv *r = static_cast<hui_radio_priv *>(w->priv);
    // Clamped into 0 to n - 1. With 3 entries, 7 becomes 2 and -1 becomes 0.
    if (v > r->n_entries - 1)
        v = r->n_entries - 1;
    if (v < 0)
        v = 0;
    w->value = v;
    hui_redraw_widget(w);
}

void hui_radio_button_set_string(HUI_widget *w, const char *s)
{
    hui_radio_priv *r = static_cast<hui_radio_priv *>(w->priv);
    // This setter does not redraw, unlike set_int.
    w->text = s ? s : "";
    radio_set_entries(w);
    r->hover = 0;
    // the box follows the entries, so hit-testing matches what a redraw will show
    w->box.y1 = w->box.y0 + 20 * r->n_entries - 5;
    // Only a value past the new last entry is pulled back.
    if (w->value > r->n_entries - 1)
        w->value = r->n_entries - 1;
}

// ---------------------------------------------------------------------------------------------
// 5. Label, Bold_label

static int label_font(const HUI_widget *w)
{
    // The bold label differs only in font: 11 against 10.
    return w->type == HUI_BOLD_LABEL ? 11 : 10;
}

static void label_fit(HUI_widget *w)
{
    // The width follows the text plus one pixel, or 5 pixels when empty. The height is fixed at 13
    // pixels.
    w->box.x1 = w->text.empty() ? w->box.x0 + 5
                                : w->box.x0 + hui_strwidth(label_font(w), w->text.c_str()) + 1;
    w->box.y1 = w->box.y0 + 12;
}

static void label_draw(HUI_widget *w)
{
    // An empty label draws nothing.
    if (!hui_drawable(w->panel) || w->text.empty())
        return;
    hui_grey(0);
    hui_text(label_font(w), w->box.x0 + 2, w->box.y0 + 2, w->text.c_str());
}

// Records a press inside and calls back at a release inside after it; never draws.
static int label_button(HUI_widget *w, V2L p, int state)
{
    // A press inside only records itself. A release clears it and calls back if both the press and
    // the release were inside.
    int inside = hui_inside(w, p);
    if (state) {
        if (inside)
            w->pressed = 1;
        return inside;
    }
    int was = w->pressed;
    w->pressed = 0;
    if (was && inside && w->callback)
        w->callback(w, w->user_data);
    return inside;
}

void hui_label_init(HUI_widget *w)
{
    label_fit(w);
    w->draw = label_draw;
    // No motion handler, so labels never track a highlight.
    w->motion = nullptr;
    w->button = label_button;
}

void hui_bold_label_init(HUI_widget *w)
{
    // The type, not this init, makes the label bold, through label_font.
    hui_label_init(w);
}

void hui_label_set_string(HUI_widget *w, const char *s)
{
    // Clears the old box, one row below it included, before refitting, while x1 still spans the
    // old text. The new text is then drawn directly rather than through hui_redraw_widget.
    if (hui_drawable(w->panel)) {
        hui_grey(193);
        rectfi(w->box.x0, w->box.y0 - 1, w->box.x1, w->box.y1);
    }
    w->text = s ? s : "";
    label_fit(w);
    label_draw(w);
}

void hui_label_set_int(HUI_widget *w, int v)
{
    // Shown as plain decimal text.
    hui_label_set_string(w, std::to_string(v).c_str());
}

void hui_label_set_float(HUI_widget *w, float f)
{
    // The panel's hui_float_text sets the format.
    hui_label_set_string(w, hui_float_text(w->panel, f).c_str());
}

void hui_bold_label_set_int(HUI_widget *w, int v)
{
    hui_label_set_int(w, v);
}
void hui_bold_label_set_float(HUI_widget *w, float f)
{
    hui_label_set_float(w, f);
}
void hui_bold_label_set_string(HUI_widget *w, const char *s)
{
    hui_label_set_string(w, s);
}

// ---------------------------------------------------------------------------------------------
// 6. Sliders. Along the slider: x for the horizontal one, y for the vertical one.

static bool vertical(const HUI_widget *w)
{
    return w->type == HUI_SLIDER_VERTICAL;
}

static int slider_length(const HUI_widget *w)
{
    // One less than the pixel count along the slider, since both box edges are inclusive.
    return vertical(w) ? w->box.y1 - w->box.y0 : w->box.x1 - w->box.x0;
}

static int slider_start(const HUI_widget *w)
{
    return vertical(w) ? w->box.y0 : w->box.x0;
}

static int slider_thumb(const HUI_widget *w)
{
    // The thumb's offset e from the start. With L = 133, fvalue 0 gives 2, 1 gives 102, and 0.5
    // gives 52, so its 31 pixels, e to e + 30, end at most at L - 1.
    return (int)((slider_length(w) - 33) * w->fvalue + 2);
}

static uint32_t slider_pixel(int j, int i, int L, int e, bool lit)
{
    // j runs along the slider and i across, 0 to 21. The tests run in priority order: frame lines
    // first, then the thumb's edges at e and e + 30, its shading and its middle line at e + 15,
    // then the track.
    int g;
    bool thumb = e < j && j < e + 30;
    if (j == 0 || i == 21)
        g = 153;
    else if (i == 0 || j == L)
        g = 225;
    else if (j == 1 || i == 20)
        g = 76;
    else if (i == 1 || j == L - 1)
        g = 193;
    else if (j == 2 || j == L - 2 || i == 2 || i == 19)
        g = 47;
    else if (j == e || j == e + 30)
        g = 0;
    else if (thumb && (i == 18 || j == e + 1 || j == e + 14))
        g = 225;
    else if (thumb && j == e + 15)
        g = 0;
    else if (thumb && (j == e + 29 || i == 3))
        g = 115;
    else if (thumb && (i == 17 || j == e + 2))
        g = 193;
    else if (thumb && (j == e + 28 || i == 4))
        g = 115;
    else if (thumb)
        g = lit ? 204 : 153;
    else if (j == 3 || i == 18)
        g = 225;
    else if (i == 3 || j == L - 3)
        g = 115;
    else
        g = 153;
    // lit changes only the thumb body's grey.
    return hui_pack_grey(g);
}

static void slider_draw(HUI_widget *w)
{
    if (!hui_drawable(w->panel))
        return;
    // L below 0 means an inverted box, and nothing is drawn.
    int L = slider_length(w), e = slider_thumb(w);
    if (L < 0)
        return;
    bool lit = w->highlighted != 0;
    std::vector<uint32_t> buf((size_t)(L + 1) * 22);
    // Buffer rows are pixel rows, so the vertical case swaps which loop variable is passed as
    // along.
    if (vertical(w)) { // the horizontal figure with the axes exchanged: 22 wide, L + 1 high
        for (int y = 0; y <= L; y++)
            for (int x = 0; x < 22; x++)
                buf[(size_t)y * 22 + x] = slider_pixel(y, x, L, e, lit);
        lrectwrite((Screencoord)w->box.x0, (Screencoord)w->box.y0, (Screencoord)(w->box.x0 + 21),
                   (Screencoord)(w->box.y0 + L), buf.data());
    } else {
        // Horizontal rows are L + 1 pixels wide, one per pixel along.
        for (int i = 0; i < 22; i++)
            for (int j = 0; j <= L; j++)
                buf[(size_t)i * (L + 1) + j] = slider_pixel(j, i, L, e, lit);
        lrectwrite((Screencoord)w->box.x0, (Screencoord)w->box.y0, (Screencoord)(w->box.x0 + L),
                   (Screencoord)(w->box.y0 + 21), buf.data());
    }
}

static int along(const HUI_widget *w, V2L p)
{
    return vertical(w) ? p.y : p.x;
}

static bool across_inside(const HUI_widget *w, V2L p)
{
    // Only the box bounds on the axis across the slider are tested.
    return vertical(w) ? (p.x >= w->box.x0 && p.x <= w->box.x1)
                       : (p.y >= w->box.y0 && p.y <= w->box.y1);
}

static int slider_motion(HUI_widget *w, V2L p, int)
{
    int L = slider_length(w), x0 = slider_start(w), a = along(w, p);
    if (!w->pressed) {
        // The same offset as slider_thumb, placed from the start. The thumb is hovered when the
        // pointer lies within its 31 pixels.
        int left = (int)(x0 + (L - 33) * w->fvalue + 2);
        int over = across_inside(w, p) && a >= left && a <= left + 30;
        if (over != w->highlighted) {
            w->highlighted = over;
            hui_redraw_widget(w);
        }
        return over;
    }
    // While dragging, value holds the grab offset from the thumb start to the pointer. With x0 =
    // 100, L = 133, grab 10 and a = 162, fvalue is (162 - 10 - 102) / 100 = 0.5. L of 33 or less
    // pins it to 0.
    w->fvalue = L > 33 ? (float)(a - w->value - x0 - 2) / (float)(L - 33) : 0.0f;
    if (w->fvalue < 0) {
        w->fvalue = 0;
        // Past the start, the grab offset is re-anchored to the pointer's distance from the thumb
        // start, at least 0, so the thumb follows again as soon as the pointer comes back.
        w->value = a - (x0 + 2) > 0 ? a - (x0 + 2) : 0;
    } else if (w->fvalue > 1) {
        w->fvalue = 1;
        // Past the end, the grab is taken from the end thumb start, x0 + L - 31, capped at 30, the
        // thumb's far edge. With x0 = 100 and L = 133, a = 220 gives 18.
        w->value = a < x0 + L - 1 ? a - (x0 + L - 31) : 30;
    }
    // during a fast horizontal drag only the last of a run of queued motions draws
    if (!vertical(w) && qtest() == MOUSEX)
        return 1;
    hui_redraw_widget(w);
    if (w->callback)
        w->callback(w, w->user_data);
    return 1;
}

static int slider_button(HUI_widget *w, V2L p, int state)
{
    int inside = hui_inside(w, p);
    // A release, or a press outside while dragging, ends the drag and reports the final value
    // once.
    if (w->pressed && (!state || !inside)) {
        w->pressed = 0;
        if (w->callback)
            w->callback(w, w->user_data);
        return 1;
    }
    // A release with no drag or a second press is not consumed.
    if (!state || w->pressed)
        return 0;
    int L = slider_length(w), x0 = slider_start(w), a = along(w, p);
    // highlighted was set by slider_motion when the pointer was over the thumb. Grabbing it starts
    // a drag without moving it or calling back.
    if (w->highlighted) {
        w->pressed = 1;
        w->value = a - (x0 + slider_thumb(w));
        return 1;
    }
    if (!inside)
        return 0;
    // A press on the track puts the thumb's middle under the pointer. With x0 = 100, L = 134 and a
    // = 167: f = 50 / 100 = 0.5, the thumb offset is 52, and the grab is 15, the thumb's middle
    // line.
    float f = L > 34 ? (float)(a - x0 - 17) / (float)(L - 34) : 0.0f;
    w->fvalue = f < 0 ? 0 : f > 1 ? 1 : f;
    w->pressed = 1;
    w->value = a - (x0 + slider_thumb(w));
    hui_redraw_widget(w);
    if (w->callback)
        w->callback(w, w->user_data);
    return 1;
}

void hui_slider_horizontal_init(HUI_widget *w)
{
    // 22 pixels across; the length along stays as the caller set x1.
    w->box.y1 = w->box.y0 + 21;
    w->fvalue = 0;
    w->draw = slider_draw;
    w->motion = slider_motion;
    w->button = slider_button;
}

void hui_slider_vertical_init(HUI_widget *w)
{
    // 22 pixels across; the length along stays as the caller set y1.
    w->box.x1 = w->box.x0 + 21;
    w->fvalue = 0;
    w->draw = slider_draw;
    w->motion = slider_motion;
    w->button = slider_button;
}

void hui_slider_set_float(HUI_widget *w, float f)
{
    // Stored without clamping. slider_thumb maps 0 to the start and 1 to the end.
    w->fvalue = f;
    hui_redraw_widget(w);
}

// ---------------------------------------------------------------------------------------------
// 7. Popup: a button that opens into the list of its entries while the left button is held

static int popup_count(const HUI_widget *w)
{
    // Reparses the text on each call, so the count always follows w->text.
    std::vector<std::string> e;
    return hui_popup_entries(w, &e);
}

static void popup_draw(HUI_widget *w)
{
    if (!hui_drawable(w->panel))
        return;
    hui_popup_priv *pp = static_cast<hui_popup_priv *>(w->priv);
    // While open, the box is the expanded list set up by popup_button, with entry i's row at y0 +
    // 20 * i.
    BOX2L b = w->box;
    bool open = w->pressed != 0;
    if (w->active) {
        bool down = w->pressed && w->highlighted;
        hui_bevel(b, !down && (w->pressed || w->highlighted), down);
    } else {
        hui_grey(189);
        rectfi(b.x0, b.y0, b.x1, b.y1);
        hui_grey(0);
        recti(b.x0, b.y0, b.x1, b.y1);
    }
    int ix = b.x0 + 3, iy = b.y0 + 3;
    // The hovered row is banded only while open and with the pointer over the list.
    if (open && w->highlighted) {
        hui_grey(236);
        rectfi(ix, iy + 20 * pp->hover, b.x1 - 3, iy + 20 * pp->hover + 19);
    }
    // The mark follows the current value's row when open, which sits where the closed button was.
    int e = b.y0 + (open ? 20 * w->value : 0);
    hui_grey(0);
    recti(b.x1 - 24, e + 10, b.x1 - 14, e + 14);
    hui_grey(76);
    recti(b.x1 - 25, e + 11, b.x1 - 15, e + 15);
    std::vector<std::string> entries;
    int n = hui_popup_entries(w, &entries);
    hui_grey(w->active ? 0 : 150);
    if (open) {
        for (int i = 0; i < n; i++)
            hui_text(12, ix + 10, iy + 6 + 20 * i, entries[(size_t)i].c_str());
    } else if (w->value >= 0 && w->value < n) {
        hui_text(12, ix + 10, iy + 6, entries[(size_t)w->value].c_str());
    }
}

static int popup_motion(HUI_widget *w, V2L p, int)
{
    hui_popup_priv *pp = static_cast<hui_popup_priv *>(w->priv);
    int inside = hui_inside(w, p);
    // The highlight is stored on every motion, but only a change redraws.
    bool changed = inside != w->highlighted;
    w->highlighted = inside;
    if (w->pressed && inside) {
        int n = popup_count(w);
        // Row under the pointer, clamped to a real entry. With y0 = 40 and p.y = 85, (85 - 42) /
        // 20 = 2.
        int h = (p.y - w->box.y0 - 2) / 20;
        if (h > n - 1)
            h = n - 1;
        if (h < 0)
            h = 0;
        if (h != pp->hover) {
            pp->hover = h;
            changed = true;
        }
    }
    if (changed)
        hui_redraw_widget(w);
    return inside;
}

static int popup_button(HUI_widget *w, V2L p, int state)
{
    hui_popup_priv *pp = static_cast<hui_popup_priv *>(w->priv);
    int inside = hui_inside(w, p);
    // The opening press grows the box so the current entry's row stays at the old y0. With y0 =
    // 100, 4 entries and value 1: y0 becomes 80 and y1 becomes 165, 20 * 4 + 5 pixels tall.
    if (state && inside && !w->pressed) {
        int n = popup_count(w);
        int y0 = w->box.y0;
        w->pressed = 1;
        // the current entry is the one under the pointer until the pointer moves
        pp->hover = w->value;
        w->box.y0 = y0 - 20 * w->value;
        w->box.y1 = y0 + 20 * (n - w->value) + 5;
        hui_redraw_widget(w);
        return 1;
    }
    // Further presses while open, and releases with nothing open, only report whether the pointer
    // is inside.
    if (state || !w->pressed)
        return inside;
    BOX2L open = w->box;
    // The closed box is rebuilt from the value used at opening, so this must come before value
    // changes.
    w->box.y0 += 20 * w->value;
    w->box.y1 = w->box.y0 + 25;
    HUI *panel = w->panel;
    // A release outside the open list keeps the old value and makes no callback.
    if (inside) {
        w->value = pp->hover;
        if (w->callback)
            w->callback(w, w->user_data);
    }
    w->pressed = 0;
    hui_redraw_widget(w);
    // Paints over the parts of the open list outside the closed box, then redraws every other
    // widget the list covered.
    if (hui_drawable(panel)) {
        hui_grey(193);
        if (open.y0 < w->box.y0)
            rectfi(open.x0, open.y0, open.x1, w->box.y0 - 1);
        if (open.y1 > w->box.y1)
            rectfi(open.x0, w->box.y1 + 1, open.x1, open.y1);
        for (int i = 0; i < panel->n_widgets; i++) {
            HUI_widget *o = panel->widgets[i];
            if (o != w && hui_boxes_overlap(o->box, open))
                hui_redraw_widget(o);
        }
    }
    return inside;
}

void hui_popup_init(HUI_widget *w)
{
    // Height fixed at 26 pixels; value starts at the first entry.
    w->priv = new hui_popup_priv();
    w->box.y1 = w->box.y0 + 25;
    w->value = 0;
    // Fewer than two entries are reported through hui_err, as for radio buttons, and the widget is
    // still set up.
    if (popup_count(w) < 2)
        hui_err(0, "ERROR: radio button with only one entry\n");
    w->draw = popup_draw;
    w->motion = popup_motion;
    w->button = popup_button;
}

void hui_popup_set_int(HUI_widget *w, int v)
{
    // Clamped to 0 to n - 1. With 3 entries, 5 becomes 2.
    int n = popup_count(w);
    if (v > n - 1)
        v = n - 1;
    if (v < 0)
        v = 0;
    w->value = v;
    hui_redraw_widget(w);
}

void hui_popup_set_string(HUI_widget *w, const char *s)
{
    // This setter does not redraw, and only a value past the new last entry is pulled back.
    w->text = s ? s : "";
    int n = popup_count(w);
    if (n < 2)
        hui_err(0, "ERROR: radio button with only one entry\n");
    if (w->value > n - 1)
        w->value = n - 1;
}

// ---------------------------------------------------------------------------------------------
// 8. Logo, Error_icon

static void logo_draw(HUI_widget *w)
{
    if (!hui_drawable(w->panel))
        return;
    // A fixed 58 by 78 image, matching the box that hui_logo_init sets.
    lrectwrite((Screencoord)w->box.x0, (Screencoord)w->box.y0, (Screencoord)(w->box.x0 + 57),
               (Screencoord)(w->box.y0 + 77), hui_logo_image);
}

void hui_logo_init(HUI_widget *w)
{
    w->box.x1 = w->box.x0 + 57;
    w->box.y1 = w->box.y0 + 77;
    w->draw = logo_draw;
}

static void error_icon_draw(HUI_widget *w)
{
    if (!hui_drawable(w->panel))
        return;
    int x0 = w->box.x0, y0 = w->box.y0;
    // Vertices alternate outer and inner corners, so the mesh covers a band along the triangle's
    // three edges and returns to the first corner to close it.
    static const int pts[8][2] = {{0, 0},   {4, 2},   {30, 0}, {26, 2},
                                  {15, 30}, {15, 25}, {0, 0},  {2, 1}};
    RGBcolor(255, 0, 0);
    bgntmesh();
    for (const auto &q : pts) {
        Int32 v[2] = {x0 + q[0], y0 + q[1]};
        v2i(v);
    }
    endtmesh();
    hui_grey(0);
    // Two black bars, a short one below a tall one, inside the triangle.
    rectfi(x0 + 13, y0 + 4, x0 + 16, y0 + 6);
    rectfi(x0 + 13, y0 + 8, x0 + 16, y0 + 20);
}

void hui_error_icon_init(HUI_widget *w)
{
    // The box is 25 by 25 pixels from the caller's corner.
    w->box.x1 = w->box.x0 + 24;
    w->box.y1 = w->box.y0 + 24;
    w->draw = error_icon_draw;
}
