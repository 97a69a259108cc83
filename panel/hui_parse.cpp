// Panels: the description text, the panel and widget records, the life cycle of a panel
// (create, redraw, close, reopen, destroy), value access by type and the positions file.
//
//   1. Toolkit state, errors, small helpers
//   2. Reading descriptions: HUI_new, HUI_new_widget
//   3. Redraw, close, reopen, destroy, buffering
//   4. Widgets by name, callbacks, active state
//   5. Values by type
//   6. The positions file ".hui_position"
#include "hui_int.h"

#include "fonts.h"

#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>

// ---------------------------------------------------------------------------------------------
// 1. Toolkit state, errors, small helpers

int HUI_font_defined = 0;
// Current panel pointer; hui_reset sets it back to null, and nothing else in this file assigns it.
HUI *hui = nullptr;
// Input state shared by all panels: HUI_close and HUI_destroy clear its focused and tracked
// pointers when they name the panel being closed, and hui_reset replaces it with a
// default-constructed value.
hui_input_state hui_input;

// Declared ahead because the registry's destructor below calls it before its definition.
static void free_panel(HUI *p);

// Every panel ever made: panels are never freed while the program runs, but they stay owned
// here so that a reset (tests) or the end of the program releases them.
namespace
{
// The destructor runs at static destruction and frees every panel still listed; hui_reset empties
// the list first, so no panel is freed twice.
struct panel_registry {
    std::vector<HUI *> panels;
    ~panel_registry()
    {
        for (HUI *p : panels)
            free_panel(p);
    }
};
} // namespace

// A function-local static is built on first use, so panels can be registered from any point in the
// program without depending on the order in which globals are initialised.
static std::vector<HUI *> &all_panels()
{
    static panel_registry registry;
    return registry.panels;
}

// Prints the formatted message to stderr and hands back `neutral`, so a caller can report and
// return in one statement; every call in this file passes 0 and ignores the result.
int hui_err(int neutral, const char *fmt, ...)
{
    va_list ap;
    va_start(ap, fmt);
    vfprintf(stderr, fmt, ap);
    va_end(ap);
    return neutral;
}

// Deletes each widget's private state and the widget itself, then the widget array with free()
// because hui_add_widget grows it with realloc(), and finally the panel with delete. It does not
// close the panel's window.
static void free_panel(HUI *p)
{
    for (int i = 0; i < p->n_widgets; i++) {
        delete p->widgets[i]->priv;
        delete p->widgets[i];
    }
    free(p->widgets);
    delete p;
}

void hui_reset(void)
{
    // Free first, then clear the vector, so the registry destructor at program end finds nothing
    // left to free.
    for (HUI *p : all_panels())
        free_panel(p);
    all_panels().clear();
    hui_browser_reset();
    HUI_font_defined = 0;
    hui = nullptr;
    hui_input = hui_input_state();
}

// Closed panels keep a negated window id, so any id below 1 means the window is closed. On success
// the panel's window is made current as a side effect, so callers can draw straight away.
bool hui_drawable(HUI *panel)
{
    if (!panel || panel->win < 1 || panel->frozen)
        return false;
    winset(panel->win);
    return true;
}

void hui_panel_view(HUI *panel)
{
    Int32 w = 0, h = 0;
    getsize(&w, &h);
    (void)panel;
    // Covers the whole current window. The half-pixel offsets in ortho2 put integer coordinates on
    // pixel centres: a 200-pixel-wide window maps x from -0.5 to 199.5.
    viewport(0, (Screencoord)(w - 1), 0, (Screencoord)(h - 1));
    ortho2(-0.5f, w - 0.5f, -0.5f, h - 0.5f);
}

void hui_redraw_widget(HUI_widget *w)
{
    // A widget without a draw function simply draws nothing.
    if (w && w->draw)
        w->draw(w);
}

int hui_inside(const HUI_widget *w, V2L p)
{
    BOX2L b = w->box;
    return BOX2L_inside(&b, &p);
}

bool hui_boxes_overlap(const BOX2L &a, const BOX2L &b)
{
    // Edges are inclusive, so two boxes that only share a column (a.x1 == b.x0 == 10) still count
    // as overlapping.
    return a.x0 <= b.x1 && b.x0 <= a.x1 && a.y0 <= b.y1 && b.y0 <= a.y1;
}

uint32_t hui_pack(int r, int g, int b)
{
    // Red goes in the low byte, green in bits 8-15 and blue in bits 16-23, and the top byte stays
    // zero. Each channel is masked to 8 bits, so hui_pack(1, 2, 3) is 0x030201 and a channel of
    // 256 becomes 0.
    return (uint32_t)(r & 255) | ((uint32_t)(g & 255) << 8) | ((uint32_t)(b & 255) << 16);
}

void hui_grey(int g)
{
    RGBcolor((Int16)g, (Int16)g, (Int16)g);
}

void hui_polyline3(int ax, int ay, int bx, int by, int cx, int cy)
{
    // Drawn as one strip, so the two segments a-b and b-c share the corner at b.
    Int32 a[2] = {ax, ay}, b[2] = {bx, by}, c[2] = {cx, cy};
    bgnline();
    v2i(a);
    v2i(b);
    v2i(c);
    endline();
}

static const Fontchar *font_table(int n)
{
    // Font 11 maps to the bold table and font 12 to the bold oblique one. Every other number, 10
    // included, gets the plain table, matching the numbers that define_fonts assigns.
    switch (n) {
    case 11:
        return FONTCHAR_Helvetica_Bold_11;
    case 12:
        return FONTCHAR_Helvetica_BoldOblique_11;
    default:
        return FONTCHAR_Helvetica_11;
    }
}

// Widths come from the same tables the fonts are defined from, so they do not depend on which
// window is current (labels are refitted while their panel is closed).
int hui_strnwidth(int font_number, const char *s, size_t n)
{
    // Characters index the table as unsigned bytes, so bytes above 127 pick entries 128-255
    // instead of negative indices; each table defines 256 characters.
    const Fontchar *t = font_table(font_number);
    int sum = 0;
    // Summing stops after n characters, at the first NUL, or at once for a null string: n = 3 on
    // "ab" adds two widths.
    for (size_t i = 0; s && i < n && s[i]; i++)
        sum += t[(unsigned char)s[i]].width;
    return sum;
}

int hui_strwidth(int font_number, const char *s)
{
    // The largest size_t as n means the count never limits the sum, so only the terminating NUL
    // ends it.
    return hui_strnwidth(font_number, s, (size_t)-1);
}

void hui_text(int font_number, int x, int y, const char *s)
{
    // cmov2i sets the current character position, and charstr draws from there in the font just
    // selected.
    font((Int16)font_number);
    cmov2i(x, y);
    charstr(s);
}

// The Button's bevel: three nested one-pixel frames, then the fill of what remains.
void hui_bevel(BOX2L b, bool hover, bool down)
{
    // Each state lists seven greys: three pairs (one grey for the frame's x0/y1 sides, one for its
    // y0/x1 sides), then the fill. Pressed wins over hover.
    static const int normal[7] = {76, 37, 225, 76, 204, 115, 153};
    static const int hovering[7] = {76, 37, 225, 76, 225, 115, 204};
    static const int pressed[7] = {37, 225, 76, 225, 153, 0, 204};
    const int *c = down ? pressed : hover ? hovering : normal;
    int x0 = b.x0, y0 = b.y0, x1 = b.x1, y1 = b.y1;
    // Every pass shrinks the box by one pixel on each side, so a box from 0 to 20 gets its fill
    // from 3 to 17. Each side is shrunk between the two strokes of a pass, which keeps the second
    // stroke off the first stroke's corner pixels.
    for (int k = 0; k < 3; k++) {
        hui_grey(c[2 * k]);
        hui_polyline3(x0, y0, x0, y1, x1, y1);
        y1--;
        x0++;
        hui_grey(c[2 * k + 1]);
        hui_polyline3(x0, y0, x1, y0, x1, y1);
        x1--;
        y0++;
    }
    hui_grey(c[6]);
    rectfi(x0, y0, x1, y1);
}

std::string hui_float_text(HUI *panel, float f)
{
    // A value within 0.00001 of an integer prints as that integer: 3.000001 gives "3". For 2.5 the
    // rounded value is 3, which is 0.5 away, so the panel's format is used ("2.500000" with the
    // default "%f"). The range check keeps the cast to int defined.
    double r = std::floor(f + 0.5);
    char buf[64];
    if (std::fabs(f - r) < 0.00001 && std::fabs(r) < 2147483647.0) {
        snprintf(buf, sizeof buf, "%d", (int)r);
        return buf;
    }
    // The panel's format has passed valid_float_format in HUI_set_float_format; without a panel,
    // "%f" is used.
    const char *fmt = panel ? panel->float_format.c_str() : "%f";
    // The first call, with a null buffer, only measures. The second call writes into a string one
    // byte longer to make room for the terminator, which resize then drops.
    int n = snprintf(nullptr, 0, fmt, (double)f);
    if (n < 0)
        return "";
    std::string s((size_t)n + 1, '\0');
    snprintf(&s[0], s.size(), fmt, (double)f);
    s.resize((size_t)n);
    return s;
}

// ---------------------------------------------------------------------------------------------
// 2. Reading descriptions

struct widget_kind {
    // One row per description keyword: the type given to the widget and the function that sets up
    // its private state and handlers.
    const char *keyword;
    HUI_type type;
    HUI_init_fn init;
};

// Searched in order for an exact, case-sensitive match of the line's first word; a word not in
// this table is reported as an unrecognized widget.
static const widget_kind kinds[] = {
    {"Button", HUI_BUTTON, hui_button_init},
    {"Popup", HUI_POPUP, hui_popup_init},
    {"Arrow_up", HUI_ARROW_UP, hui_arrow_up_init},
    {"Arrow_down", HUI_ARROW_DOWN, hui_arrow_down_init},
    {"Arrow_left", HUI_ARROW_LEFT, hui_arrow_left_init},
    {"Arrow_right", HUI_ARROW_RIGHT, hui_arrow_right_init},
    {"Double_arrow_up", HUI_DOUBLE_ARROW_UP, hui_double_arrow_up_init},
    {"Double_arrow_down", HUI_DOUBLE_ARROW_DOWN, hui_double_arrow_down_init},
    {"Double_arrow_left", HUI_DOUBLE_ARROW_LEFT, hui_double_arrow_left_init},
    {"Double_arrow_right", HUI_DOUBLE_ARROW_RIGHT, hui_double_arrow_right_init},
    {"Label", HUI_LABEL, hui_label_init},
    {"Bold_label", HUI_BOLD_LABEL, hui_bold_label_init},
    {"Scrolling_list", HUI_SCROLLING_LIST, hui_scrolling_list_init},
    {"Check_box", HUI_CHECK_BOX, hui_check_box_init},
    {"Radio_button", HUI_RADIO_BUTTON, hui_radio_button_init},
    {"Text_input", HUI_TEXT_INPUT, hui_text_input_init},
    {"Slider_horizontal", HUI_SLIDER_HORIZONTAL, hui_slider_horizontal_init},
    {"Slider_vertical", HUI_SLIDER_VERTICAL, hui_slider_vertical_init},
    {"Logo", HUI_LOGO, hui_logo_init},
    {"Error_icon", HUI_ERROR_ICON, hui_error_icon_init},
};

void hui_add_widget(HUI *panel, HUI_widget *w)
{
    // Capacity grows from 10 to 20 to 40 and so on. If realloc fails, the old array stays as it
    // was, and the new widget and its private state are deleted instead of being added.
    if (panel->n_widgets == panel->capacity) {
        int32_t cap = panel->capacity ? panel->capacity * 2 : 10;
        void *p = realloc(panel->widgets, (size_t)cap * sizeof(HUI_widget *));
        if (!p) {
            hui_err(0, "hui ERROR: out of memory for widget '%s'\n", w->name.c_str());
            delete w->priv;
            delete w;
            return;
        }
        panel->widgets = static_cast<HUI_widget **>(p);
        panel->capacity = cap;
    }
    panel->widgets[panel->n_widgets++] = w;
}

// A number read from just after a semicolon: blanks and tabs skipped, trailing text ignored.
static int32_t field_number(const char *s)
{
    // Leading blanks and tabs are skipped, and the value is clamped to the 16-bit range: "  40000"
    // gives 32767, "12abc" gives 12 and a field without digits gives 0.
    while (*s == ' ' || *s == '\t')
        s++;
    long v = strtol(s, nullptr, 10);
    if (v > 32767)
        v = 32767;
    if (v < -32768)
        v = -32768;
    return (int32_t)v;
}

HUI_widget *HUI_new_widget(HUI *panel, HUI_type type, const char *line, HUI_init_fn init)
{
    // A line reads "Keyword;name;text;x0;y0", optionally followed by ";x1;y1". For example
    // "Button;ok;OK;10;20;80" gives name "ok", text "OK", x0 10, y0 20 and x1 80. The name and
    // text cannot contain ';'.
    if (!panel || !line)
        return nullptr;
    // the semicolons: after the keyword, the name, the value and x; then optionally y's end, x2's
    std::vector<const char *> semi;
    for (const char *p = line; *p; p++)
        if (*p == ';')
            semi.push_back(p);
    if (semi.size() < 4) {
        hui_err(0, "ERROR: unrecognized widget %s\n", line);
        return nullptr;
    }
    HUI_widget *w = new HUI_widget();
    w->type = type;
    w->panel = panel;
    w->name.assign(semi[0] + 1, semi[1]);
    w->text.assign(semi[1] + 1, semi[2]);
    w->box.x0 = field_number(semi[2] + 1);
    w->box.y0 = field_number(semi[3] + 1);
    // Only these types read x1 from the line, and only lists and vertical sliders read y1. The
    // other types ignore extra fields and keep whatever their init function sets, such as the
    // fixed height of a text input.
    bool wants_x2 = type == HUI_BUTTON || type == HUI_POPUP || type == HUI_SCROLLING_LIST ||
                    type == HUI_TEXT_INPUT || type == HUI_SLIDER_HORIZONTAL ||
                    type == HUI_SLIDER_VERTICAL;
    bool wants_y2 = type == HUI_SCROLLING_LIST || type == HUI_SLIDER_VERTICAL;
    if (wants_x2)
        w->box.x1 = semi.size() > 4 ? field_number(semi[4] + 1) : 0;
    if (wants_y2)
        w->box.y1 = semi.size() > 5 ? field_number(semi[5] + 1) : 0;
    // The widget is active while init runs, and afterwards highlighted, pressed and active are
    // reset, overriding anything init left in those three fields.
    w->active = 1;
    if (init)
        init(w);
    w->highlighted = 0;
    w->pressed = 0;
    w->active = 1;
    hui_add_widget(panel, w);
    return w;
}

static void parse_widget_line(HUI *panel, const std::string &line)
{
    // The keyword ends at the first ';', blank or tab; a line with none of these is all keyword.
    // The whole line is passed on, so HUI_new_widget counts the keyword's own semicolon as the
    // first.
    size_t end = line.find_first_of("; \t");
    std::string keyword = line.substr(0, end);
    for (const widget_kind &k : kinds)
        if (keyword == k.keyword) {
            HUI_new_widget(panel, k.type, line.c_str(), k.init);
            return;
        }
    hui_err(0, "ERROR: unrecognized widget %s\n", line.c_str());
}

static void define_fonts()
{
    // Font numbers 10, 11 and 12 are the ones that font_table and every hui_text call use; HUI_new
    // defines them once per program, guarded by HUI_font_defined.
    defrasterfont(10, 14, 256, FONTCHAR_Helvetica_11, NRASTER_Helvetica_11, RASTER_Helvetica_11);
    defrasterfont(11, 14, 256, FONTCHAR_Helvetica_Bold_11, NRASTER_Helvetica_Bold_11,
                  RASTER_Helvetica_Bold_11);
    defrasterfont(12, 14, 256, FONTCHAR_Helvetica_BoldOblique_11, NRASTER_Helvetica_BoldOblique_11,
                  RASTER_Helvetica_BoldOblique_11);
}

static void read_geometry(HUI *panel)
{
    // Makes the window current and stores its screen origin and its inclusive far corner: origin x
    // 100 with width 300 gives max_x 399.
    winset(panel->win);
    Int32 x = 0, y = 0, w = 0, h = 0;
    getorigin(&x, &y);
    getsize(&w, &h);
    panel->origin_x = x;
    panel->origin_y = y;
    panel->max_x = x + w - 1;
    panel->max_y = y + h - 1;
}

HUI *HUI_new(QMGR *manager, const char *description, const char *name)
{
    // The first line of the description is the geometry, and the lines after it describe widgets.
    // The result is null for a null description, a description without a newline, or a window that
    // fails to open; the panel is registered only once its window is open.
    if (!description)
        return nullptr;
    const char *nl = strchr(description, '\n');
    if (!nl) {
        // a message and no panel: the toolkit never ends the program
        hui_err(0, "ERROR: no \\n in description, desc = %s\n", description);
        return nullptr;
    }
    HUI *panel = new HUI();
    panel->name = name ? name : "";
    panel->win = 0;
    panel->qmgr = manager;

    std::string geometry(description, nl);
    int g[4] = {0, 0, 0, 0};
    // Four numbers are read as "x0 y0 x1 y1" and reordered into prefposition's x-range, y-range
    // order: "10 20 300 400" gives prefposition(10, 300, 20, 400). With fewer than two numbers,
    // neither a position nor a size is requested.
    int ng = sscanf(geometry.c_str(), "%d %d %d %d", &g[0], &g[1], &g[2], &g[3]);
    bool stored = false;
    if (ng == 4) {
        prefposition(g[0], g[2], g[1], g[3]);
    } else if (ng >= 2) {
        // three numbers are read as a size, like two
        int x0, y0, x1, y1;
        // With a stored position of x0 50, y0 60 and a size of 200 by 100, the window is placed at
        // x 50-249 and y 60-159; without a stored line, only the size is requested.
        if (HUI_get_window_position(panel->name.c_str(), &x0, &y0, &x1, &y1)) {
            prefposition(x0, x0 + g[0] - 1, y0, y0 + g[1] - 1);
            stored = true;
        } else {
            prefsize(g[0], g[1]);
        }
    }
    noborder();
    panel->win = winopen("Hui");
    if (panel->win < 1) {
        delete panel;
        return nullptr;
    }
    all_panels().push_back(panel);
    RGBmode();
    gconfig();
    gflush();
    hui_grey(193);
    clear();
    read_geometry(panel);
    // A size-only panel without a stored line records where it actually opened, under its name, so
    // the next HUI_new with that name reopens it there; four-number panels are never recorded.
    if (ng >= 2 && ng != 4 && !stored)
        HUI_set_window_position(panel->name.c_str(), panel->origin_x, panel->origin_y, panel->max_x,
                                panel->max_y);
    if (manager)
        QMGR_add(manager, panel->win, hui_event_cb, panel, panel->name.c_str());
    // Set on every new panel, so HUI_set_float_format has effect only when called after HUI_new.
    panel->float_format = "%f";
    if (!HUI_font_defined) {
        define_fonts();
        HUI_font_defined = 1;
    }

    // the widget lines, up to "Help" or the end of the text
    const char *p = nl + 1;
    // An exact "Help" line ends the widget list, and everything after it becomes the help text.
    // Lines starting with '#' are skipped, and an empty line reaches parse_widget_line, where it
    // is reported as unrecognized.
    while (*p) {
        const char *e = strchr(p, '\n');
        std::string line = e ? std::string(p, e) : std::string(p);
        if (line == "Help") {
            panel->help = e ? std::string(e + 1) : std::string();
            panel->has_help = 1;
            break;
        }
        if (line.empty() || line[0] != '#')
            parse_widget_line(panel, line);
        if (!e)
            break;
        p = e + 1;
    }

    // Mouse buttons are queued with the pointer position tied to them; arrow, Home and End keys
    // serve text editing, and freeze/thaw is tracked. The first full draw then happens before the
    // panel is returned.
    qdevice(LEFTMOUSE);
    qdevice(MIDDLEMOUSE);
    qdevice(RIGHTMOUSE);
    tie(LEFTMOUSE, MOUSEX, MOUSEY);
    tie(MIDDLEMOUSE, MOUSEX, MOUSEY);
    qdevice(LEFTARROWKEY);
    qdevice(RIGHTARROWKEY);
    qdevice(HOMEKEY);
    qdevice(ENDKEY);
    qdevice(WINFREEZE);
    qdevice(WINTHAW);
    HUI_redraw(panel);
    return panel;
}

// ---------------------------------------------------------------------------------------------
// 3. Redraw, close, reopen, destroy, buffering

void HUI_draw(HUI *panel)
{
    // Widgets are drawn in creation order, so later widgets paint over earlier ones where they
    // overlap; each widget's own draw function checks hui_drawable.
    if (!panel)
        return;
    for (int i = 0; i < panel->n_widgets; i++)
        hui_redraw_widget(panel->widgets[i]);
    gflush();
}

void HUI_redraw(HUI *panel)
{
    // Geometry is read again on each redraw, so a window that was moved or resized since the last
    // one is drawn at its current size.
    if (!hui_drawable(panel))
        return;
    read_geometry(panel);
    hui_panel_view(panel);
    int w = panel->max_x - panel->origin_x + 1, h = panel->max_y - panel->origin_y + 1;
    hui_grey(193);
    clear();
    static const int light[3] = {236, 236, 145}, dark[3] = {96, 145, 236};
    // Ring i draws the x = i and top sides in light[i], then the bottom and right sides in
    // dark[i]. The second stroke starts one pixel further right and ends one pixel lower, so it
    // leaves the first stroke's corners alone.
    for (int i = 0; i < 3; i++) {
        hui_grey(light[i]);
        hui_polyline3(i, i, i, h - 1 - i, w - 1 - i, h - 1 - i);
        hui_grey(dark[i]);
        hui_polyline3(i + 1, i, w - 1 - i, i, w - 1 - i, h - 2 - i);
    }
    HUI_draw(panel);
    if (panel->redraw_callback)
        panel->redraw_callback(panel);
    // The swap comes after the redraw callback so the callback's drawing appears in the same
    // frame; winset runs again because the callback may have made another window current.
    if (panel->double_buffered && panel->win > 0) {
        winset(panel->win);
        swapbuffers();
    }
}

void hui_text_input_end_all(HUI *panel, bool callbacks)
{
    // Closing a panel negates its window id, so a changed id after a callback means that callback
    // closed the panel; the loop then stops touching it.
    for (int i = 0; i < panel->n_widgets; i++) {
        HUI_widget *w = panel->widgets[i];
        hui_text_priv *t = hui_text_of(w);
        if (!t || !t->editing)
            continue;
        t->editing = 0;
        if (callbacks && w->callback) {
            Int32 win = panel->win;
            w->callback(w, w->user_data);
            if (panel->win != win)
                return; // the callback closed the panel
        }
    }
}

void HUI_close(HUI *panel)
{
    if (!panel)
        return;
    // Closing a closed panel only prints an error. The window id is kept negated, and the origin
    // and far corner are kept too, so HUI_reopen can open a window at the same place.
    if (panel->win < 1) {
        hui_err(0, "ERROR: trying to close window that is already closed!\n");
        return;
    }
    Int32 win = panel->win;
    hui_text_input_end_all(panel, true);
    // The inner HUI_close run from that callback has already done the rest.
    if (panel->win != win)
        return; // a text input's callback closed it
    if (panel->qmgr)
        QMGR_delete(panel->qmgr, panel->win);
    // qreset drops events still queued, so none of them are delivered after the window is gone.
    qreset();
    winclose(panel->win);
    panel->win = -panel->win;
    panel->has_focus = 0;
    if (hui_input.focused == panel)
        hui_input.focused = nullptr;
    if (hui_input.tracked == panel)
        hui_input.tracked = nullptr;
}

void HUI_reopen(HUI *panel)
{
    if (!panel)
        return;
    // A closed panel gets a new window at its last geometry with the same buffering. Edits still
    // marked as in progress are dropped without callbacks, and freezing is cleared. If winopen
    // fails, the panel stays closed and nothing is drawn.
    if (panel->win < 1) {
        prefposition(panel->origin_x, panel->max_x, panel->origin_y, panel->max_y);
        noborder();
        Int32 win = winopen("hui");
        if (win < 1)
            return;
        panel->win = win;
        RGBmode();
        if (panel->double_buffered)
            doublebuffer(); // the new window is configured as the closed one was
        gconfig();
        if (panel->qmgr)
            QMGR_add(panel->qmgr, panel->win, hui_event_cb, panel, panel->name.c_str());
        hui_text_input_end_all(panel, false);
        panel->frozen = 0;
    } else {
        // An open panel is only raised and redrawn.
        winset(panel->win);
        winpop();
    }
    HUI_redraw(panel);
}

void HUI_destroy(HUI *panel)
{
    // Closes the window like HUI_close but without ending edits, queue reset or error message. The
    // panel stays in the registry, so HUI_reopen can still bring it back.
    if (!panel || panel->win < 1)
        return;
    if (panel->qmgr)
        QMGR_delete(panel->qmgr, panel->win);
    winclose(panel->win);
    panel->win = -panel->win;
    panel->has_focus = 0;
    if (hui_input.focused == panel)
        hui_input.focused = nullptr;
    if (hui_input.tracked == panel)
        hui_input.tracked = nullptr;
}

void HUI_doublebuffer(HUI *panel)
{
    if (!panel)
        return;
    // The flag is stored even while the window is closed, so HUI_reopen configures the new window
    // the same way. gconfig is required after doublebuffer or singlebuffer for the change to take
    // effect.
    panel->double_buffered = 1;
    if (panel->win > 0) {
        winset(panel->win);
        doublebuffer();
        gconfig();
    }
}

void HUI_singlebuffer(HUI *panel)
{
    if (!panel)
        return;
    panel->double_buffered = 0;
    if (panel->win > 0) {
        winset(panel->win);
        singlebuffer();
        gconfig();
    }
}

// A format for one double: plain text with "%%" and exactly one floating conversion with
// optional flags, width and precision. Anything else would read arguments that are not there.
static bool valid_float_format(const char *f)
{
    // Each '%' must be "%%" or flags, width and an optional precision followed by one of fFeEgGaA.
    // "%.2f" and "%5.1e units" pass; "%d", "%f %f", "%*f", "%Lf" and a trailing "%" fail.
    int conversions = 0;
    for (const char *p = f; *p; p++) {
        if (*p != '%')
            continue;
        p++;
        if (*p == '%')
            continue;
        while (*p && strchr("-+ #0", *p))
            p++;
        while (*p >= '0' && *p <= '9')
            p++;
        if (*p == '.') {
            p++;
            while (*p >= '0' && *p <= '9')
                p++;
        }
        if (!*p || !strchr("fFeEgGaA", *p))
            return false;
        conversions++;
    }
    return conversions == 1;
}

void HUI_set_float_format(HUI *panel, const char *format)
{
    if (!panel || !format)
        return;
    // A rejected format leaves the panel's previous format in place.
    if (!valid_float_format(format)) {
        hui_err(0, "hui ERROR: bad float format '%s'\n", format);
        return;
    }
    panel->float_format = format;
}

void HUI_set_help(HUI *panel, const char *text)
{
    if (!panel)
        return;
    // A null text clears both the help text and its flag.
    panel->has_help = text != nullptr;
    panel->help = text ? text : "";
}

void HUI_set_redraw_callback(HUI *panel, HUI_redraw_fn fn)
{
    if (panel)
        panel->redraw_callback = fn;
}

// ---------------------------------------------------------------------------------------------
// 4. Widgets by name, callbacks, active state

HUI_widget *HUI_find_widget(HUI *panel, const char *name)
{
    // The first widget in creation order with exactly this name wins; a null or empty name gives
    // null without a message.
    if (!panel || !name || !*name)
        return nullptr;
    for (int i = 0; i < panel->n_widgets; i++)
        if (panel->widgets[i]->name == name)
            return panel->widgets[i];
    return nullptr;
}

HUI_widget *HUI_get_widget(HUI *panel, const char *name)
{
    // Every by-name lookup below goes through here, so a misspelt name is reported on stderr while
    // the caller gets null.
    HUI_widget *w = HUI_find_widget(panel, name);
    if (!w)
        hui_err(0, "hui ERROR: cannot find widget named '%s'\n", name ? name : "(null)");
    return w;
}

HUI_widget *HUI_set_callback(HUI *panel, const char *name, HUI_callback cb, void *user_data)
{
    HUI_widget *w = HUI_get_widget(panel, name);
    if (!w)
        return nullptr;
    w->callback = cb;
    w->user_data = user_data;
    return w;
}

int HUI_is_active(HUI *panel, const char *name)
{
    HUI_widget *w = HUI_get_widget(panel, name);
    // The result is 0 both for an inactive widget and for a missing one.
    return w ? w->active : 0;
}

static void set_active(HUI *panel, const char *name, int active)
{
    HUI_widget *w = HUI_get_widget(panel, name);
    // Nothing is done when the state is unchanged. The redraw happens only when the panel is
    // drawable, so a closed panel takes the new state and shows it on its next redraw.
    if (!w || w->active == active)
        return;
    w->active = active;
    if (hui_drawable(panel))
        hui_redraw_widget(w);
}

void HUI_set_active(HUI *panel, const char *name)
{
    set_active(panel, name, 1);
}

void HUI_set_inactive(HUI *panel, const char *name)
{
    set_active(panel, name, 0);
}

// ---------------------------------------------------------------------------------------------
// 5. Values by type

int HUI_get_widget_int(HUI_widget *w)
{
    // Text-based widgets parse their text ("12abc" gives 12, "abc" gives 0), choice widgets return
    // their index, and sliders truncate toward zero (2.9 gives 2). Buttons, arrows, logos and
    // icons give 0.
    if (!w)
        return 0;
    switch (w->type) {
    case HUI_LABEL:
    case HUI_BOLD_LABEL:
    case HUI_TEXT_INPUT:
        return atoi(w->text.c_str());
    case HUI_CHECK_BOX:
    case HUI_RADIO_BUTTON:
    case HUI_POPUP:
    case HUI_SCROLLING_LIST:
        return w->value;
    case HUI_SLIDER_HORIZONTAL:
    case HUI_SLIDER_VERTICAL:
        return (int)w->fvalue;
    default:
        return 0;
    }
}

float HUI_get_widget_float(HUI_widget *w)
{
    if (!w)
        return 0.0f;
    switch (w->type) {
    case HUI_LABEL:
    case HUI_BOLD_LABEL:
    case HUI_TEXT_INPUT:
        // Text is parsed the same way as in HUI_get_widget_int, choice indices are converted, and
        // slider values come back unrounded.
        return (float)atof(w->text.c_str());
    case HUI_CHECK_BOX:
    case HUI_RADIO_BUTTON:
    case HUI_POPUP:
    case HUI_SCROLLING_LIST:
        return (float)w->value;
    case HUI_SLIDER_HORIZONTAL:
    case HUI_SLIDER_VERTICAL:
        return w->fvalue;
    default:
        return 0.0f;
    }
}

const char *HUI_get_widget_string(HUI_widget *w)
{
    // Points into the widget's own string, so it is valid only until that widget's text changes.
    return w ? w->text.c_str() : nullptr;
}

void HUI_set_widget_int(HUI_widget *w, int value)
{
    if (!w)
        return;
    // Sliders, buttons and the other kinds not listed here ignore an integer.
    switch (w->type) {
    case HUI_LABEL:
        hui_label_set_int(w, value);
        break;
    case HUI_BOLD_LABEL:
        hui_bold_label_set_int(w, value);
        break;
    case HUI_TEXT_INPUT:
        hui_text_input_set_int(w, value);
        break;
    case HUI_CHECK_BOX:
        hui_check_box_set_int(w, value);
        break;
    case HUI_RADIO_BUTTON:
        hui_radio_button_set_int(w, value);
        break;
    case HUI_POPUP:
        hui_popup_set_int(w, value);
        break;
    case HUI_SCROLLING_LIST:
        hui_scrolling_list_set_int(w, value);
        break;
    default:
        break;
    }
}

void HUI_set_widget_float(HUI_widget *w, float value)
{
    if (!w)
        return;
    // Only labels, text inputs and sliders take a float; choice widgets ignore it.
    switch (w->type) {
    case HUI_LABEL:
        hui_label_set_float(w, value);
        break;
    case HUI_BOLD_LABEL:
        hui_bold_label_set_float(w, value);
        break;
    case HUI_TEXT_INPUT:
        hui_text_input_set_float(w, value);
        break;
    case HUI_SLIDER_HORIZONTAL:
    case HUI_SLIDER_VERTICAL:
        hui_slider_set_float(w, value);
        break;
    default:
        break;
    }
}

void HUI_set_widget_string(HUI_widget *w, const char *text)
{
    if (!w)
        return;
    // A null text is treated as an empty string for every setter below.
    if (!text)
        text = "";
    switch (w->type) {
    case HUI_LABEL:
        hui_label_set_string(w, text);
        break;
    case HUI_BOLD_LABEL:
        hui_bold_label_set_string(w, text);
        break;
    case HUI_TEXT_INPUT:
        hui_text_input_set_string(w, text);
        break;
    case HUI_BUTTON:
        hui_button_set_string(w, text);
        break;
    case HUI_CHECK_BOX:
        hui_check_box_set_string(w, text);
        break;
    case HUI_RADIO_BUTTON:
        hui_radio_button_set_string(w, text);
        break;
    case HUI_POPUP:
        hui_popup_set_string(w, text);
        break;
    case HUI_SCROLLING_LIST:
        hui_scrolling_list_set_string(w, text);
        break;
    default:
        break;
    }
}

int HUI_get_int(HUI *panel, const char *name)
{
    // These by-name wrappers report a missing widget, then return 0, 0.0 or null; the setters then
    // do nothing, since each setter returns at once on a null widget.
    HUI_widget *w = HUI_get_widget(panel, name);
    return w ? HUI_get_widget_int(w) : 0;
}

float HUI_get_float(HUI *panel, const char *name)
{
    HUI_widget *w = HUI_get_widget(panel, name);
    return w ? HUI_get_widget_float(w) : 0.0f;
}

const char *HUI_get_string(HUI *panel, const char *name)
{
    HUI_widget *w = HUI_get_widget(panel, name);
    return w ? HUI_get_widget_string(w) : nullptr;
}

void HUI_set_int(HUI *panel, const char *name, int value)
{
    HUI_set_widget_int(HUI_get_widget(panel, name), value);
}

void HUI_set_float(HUI *panel, const char *name, float value)
{
    HUI_set_widget_float(HUI_get_widget(panel, name), value);
}

void HUI_set_string(HUI *panel, const char *name, const char *text)
{
    HUI_set_widget_string(HUI_get_widget(panel, name), text);
}

// Copies at most 510 characters, up to the first newline, always terminated.
static void copy_one(char *out, const std::string &s)
{
    // Copying also stops at a NUL byte inside the string. `out` must hold HUI_ONE_STRING bytes.
    size_t n = 0;
    while (n < s.size() && n < HUI_ONE_STRING - 1 && s[n] != '\n' && s[n] != '\0')
        n++;
    memcpy(out, s.data(), n);
    out[n] = '\0';
}

void HUI_get_one_string(HUI *panel, const char *name, char *out)
{
    if (!out)
        return;
    // `out` is emptied first, so every failure leaves an empty string.
    out[0] = '\0';
    HUI_widget *w = HUI_get_widget(panel, name);
    if (!w)
        return;
    if (w->type == HUI_SCROLLING_LIST) {
        copy_one(out, hui_list_line(w, w->value < 0 ? 0 : w->value));
    } else if (w->type == HUI_RADIO_BUTTON || w->type == HUI_POPUP) {
        std::vector<std::string> entries;
        hui_popup_entries(w, &entries);
        if (w->value >= 0 && w->value < (int)entries.size())
            copy_one(out, entries[(size_t)w->value]);
    } else {
        copy_one(out, w->text);
    }
}

void HUI_set_one_string(HUI *panel, const char *name, const char *entry)
{
    // The first item equal to `entry` is selected through HUI_set_widget_int; no match, or a
    // widget of another type, changes nothing and prints nothing.
    HUI_widget *w = HUI_get_widget(panel, name);
    if (!w || !entry)
        return;
    std::vector<std::string> items;
    if (w->type == HUI_SCROLLING_LIST) {
        hui_list_priv *l = hui_list_of(w);
        for (int k = 0; k < l->n_lines; k++)
            items.push_back(hui_list_line(w, k));
    } else if (w->type == HUI_RADIO_BUTTON || w->type == HUI_POPUP) {
        hui_popup_entries(w, &items);
    } else {
        return;
    }
    for (size_t i = 0; i < items.size(); i++)
        if (items[i] == entry) {
            HUI_set_widget_int(w, (int)i);
            return;
        }
}

// ---------------------------------------------------------------------------------------------
// 6. The positions file ".hui_position": one line "name x0 y0 x1 y1" per window

static const char *POSITIONS = ".hui_position";

// A line "name x0 y0 x1 y1" for this name: the name, one blank, then four integers.
// Matching the numbers too keeps "Roto" from taking (or, when rewritten, dropping) the line of
// a window named "Roto resample".
static bool line_is_for(const std::string &line, const char *name, int v[4])
{
    size_t n = strlen(name);
    // The line must be longer than the name and have a blank right after it, so a line holding
    // just "Roto" matches nothing.
    if (line.size() <= n || line.compare(0, n, name) != 0 || line[n] != ' ')
        return false;
    return sscanf(line.c_str() + n + 1, "%d %d %d %d", &v[0], &v[1], &v[2], &v[3]) == 4;
}

int HUI_get_window_position(const char *name, int *x0, int *y0, int *x1, int *y1)
{
    if (!name)
        return 0;
    // A missing file reads as no lines, so the result is 0. The first matching line wins, and null
    // output pointers are skipped.
    std::ifstream in(POSITIONS);
    std::string line;
    int v[4];
    while (std::getline(in, line)) {
        if (!line_is_for(line, name, v))
            continue;
        if (x0)
            *x0 = v[0];
        if (y0)
            *y0 = v[1];
        if (x1)
            *x1 = v[2];
        if (y1)
            *y1 = v[3];
        return 1;
    }
    return 0;
}

// The file is written anew beside itself and renamed over the old one, so a crash mid-write
// never loses the other windows' lines.
void HUI_set_window_position(const char *name, int x0, int y0, int x1, int y1)
{
    // Every other window's line is kept in order, every line for this name is dropped, and the new
    // line goes at the end.
    if (!name)
        return;
    std::string body;
    {
        std::ifstream in(POSITIONS);
        std::string line;
        int v[4];
        while (std::getline(in, line))
            if (!line_is_for(line, name, v))
                body += line + "\n";
    }
    // Four ints of up to 11 characters each, plus the blanks and the newline, fit within 64 bytes.
    char entry[64];
    snprintf(entry, sizeof entry, " %d %d %d %d\n", x0, y0, x1, y1);
    body += name;
    body += entry;

    // The temporary file is created in the same directory, so the rename replaces the old file
    // within one file system.
    char tmp[] = ".hui_position.XXXXXX";
    int fd = mkstemp(tmp);
    if (fd < 0)
        return; // the positions file is optional
    // mkstemp creates the file readable only by its owner. Setting the umask and putting it back
    // reads the current mask, and fchmod then gives the permissions a plain fopen would have
    // given.
    mode_t mask = umask(0);
    umask(mask);
    fchmod(fd, 0666 & ~mask);
    FILE *f = fdopen(fd, "w");
    if (!f) {
        close(fd);
        unlink(tmp);
        return;
    }
    // A failed write, flush or close removes the temporary file and keeps the old positions file;
    // the result of fsync is not checked.
    bool ok = fwrite(body.data(), 1, body.size(), f) == body.size();
    ok = (fflush(f) == 0) && ok;
    fsync(fileno(f));
    ok = (fclose(f) == 0) && ok;
    if (!ok || rename(tmp, POSITIONS) != 0)
        unlink(tmp);
}
