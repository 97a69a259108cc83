// The panel toolkit: control panels built from plain-text descriptions, their widgets, event
// handling, help window, error and warning box, and the modal file browser.
#ifndef ROTO_PANEL_HUI_H
#define ROTO_PANEL_HUI_H

#include "gl.h"
#include "mp_vec.h"
#include "qmgr.h"

#include <cstddef>
#include <string>
#include <vector>

// ---- widget types, one per keyword of a description line
enum HUI_type {
    HUI_BUTTON,
    HUI_POPUP,
    HUI_ARROW_UP,
    HUI_ARROW_DOWN,
    HUI_ARROW_LEFT,
    HUI_ARROW_RIGHT,
    HUI_DOUBLE_ARROW_UP,
    HUI_DOUBLE_ARROW_DOWN,
    HUI_DOUBLE_ARROW_LEFT,
    HUI_DOUBLE_ARROW_RIGHT,
    HUI_LABEL,
    HUI_BOLD_LABEL,
    HUI_SCROLLING_LIST,
    HUI_CHECK_BOX,
    HUI_RADIO_BUTTON,
    HUI_TEXT_INPUT,
    HUI_SLIDER_HORIZONTAL,
    HUI_SLIDER_VERTICAL,
    HUI_LOGO,
    HUI_ERROR_ICON
};

struct HUI;
struct HUI_widget;
struct HUI_priv; // type-specific data of a widget (opaque; the toolkit's own)

typedef void (*HUI_callback)(HUI_widget *w, void *user_data);
typedef void (*HUI_draw_fn)(HUI_widget *w);
// Pointer in panel pixels, state of the left button (1 down, 0 up); 1 when the event concerned
// the widget.
typedef int (*HUI_pointer_fn)(HUI_widget *w, V2L pointer, int button);
typedef void (*HUI_init_fn)(HUI_widget *w);
typedef void (*HUI_redraw_fn)(HUI *panel);

// ---- records
struct HUI_widget {
    HUI_type type;
    std::string name; // empty: a widget without a name (not addressable, no help paragraph)
    int32_t value;    // list line (-1 none), check box state, radio/popup entry; slider grab offset
    std::string text; // label, text, list lines or entries
    float fvalue;     // slider position 0..1; scroll position 0..1 of a list
    BOX2L box;        // panel pixels, inclusive
    int32_t highlighted; // pointer over it (lists: the scroll-bar part under the pointer)
    int32_t pressed;     // left button went down on it and is still down (lists: the part pressed)
    int active;          // 0: drawn greyed, gets no pointer input
    HUI_priv *priv;      // owned by the toolkit
    void *user_data;
    HUI *panel;
    HUI_draw_fn draw;
    HUI_pointer_fn motion; // null for types without pointer motion
    HUI_pointer_fn button; // null for types without button behaviour
    HUI_callback callback;
};

struct HUI {
    HUI_widget **widgets; // in description order
    int32_t n_widgets;
    int32_t capacity;
    Int32 win; // negated when closed: below 1 means closed
    int32_t origin_x, origin_y;
    int32_t max_x, max_y;
    QMGR *qmgr;
    int has_focus;
    std::string float_format; // for non-integral floats; "%f" at creation
    std::string help;         // the help text, meaningful when has_help is set
    int has_help;
    HUI *help_panel;   // created on first use
    HUI *dialog_panel; // error and warning box, created on first use
    int double_buffered;
    int repeat; // auto-repeat timer state 0, 1, 2
    int frozen;
    std::string name; // key in ".hui_position", label in the event manager
    HUI_redraw_fn redraw_callback;
};

// ---- globals
extern int HUI_font_defined; // fonts 10, 11, 12 defined (set by the first HUI_new)
extern HUI *hui;             // the program's main panel (set by the program)
// Frees every panel and the browser and clears the toolkit state (fonts, input, `hui`), for a
// display that was reset under it (tests).
void hui_reset(void);

// ---- panels
HUI *HUI_new(QMGR *manager, const char *description, const char *name); // null for a null text
// Parses one widget line (a terminated copy of the line) and appends the widget; null and the
// "unrecognized widget" message when the line lacks a field.
HUI_widget *HUI_new_widget(HUI *panel, HUI_type type, const char *line, HUI_init_fn init);
void HUI_redraw(HUI *panel);
void HUI_draw(HUI *panel);
void HUI_close(HUI *panel);
void HUI_reopen(HUI *panel);
void HUI_destroy(HUI *panel); // unregisters and closes the window; the record stays
void HUI_doublebuffer(HUI *panel);
void HUI_singlebuffer(HUI *panel);
void HUI_set_float_format(HUI *panel, const char *format);
void HUI_set_help(HUI *panel, const char *text); // null removes the help text
void HUI_set_redraw_callback(HUI *panel, HUI_redraw_fn fn);

// ---- widgets by name
HUI_widget *HUI_get_widget(HUI *panel, const char *name);  // null after the message
HUI_widget *HUI_find_widget(HUI *panel, const char *name); // null, silently
HUI_widget *HUI_set_callback(HUI *panel, const char *name, HUI_callback cb, void *user_data);
int HUI_is_active(HUI *panel, const char *name);
void HUI_set_active(HUI *panel, const char *name);
void HUI_set_inactive(HUI *panel, const char *name);

// ---- values (setting a value never calls the callback)
int HUI_get_widget_int(HUI_widget *w);
float HUI_get_widget_float(HUI_widget *w);
const char *HUI_get_widget_string(HUI_widget *w); // the widget's own text; null for null w
void HUI_set_widget_int(HUI_widget *w, int value);
void HUI_set_widget_float(HUI_widget *w, float value);
void HUI_set_widget_string(HUI_widget *w, const char *text); // null counts as ""
int HUI_get_int(HUI *panel, const char *name);               // 0 when not found
float HUI_get_float(HUI *panel, const char *name);           // 0 when not found
const char *HUI_get_string(HUI *panel, const char *name);    // null when not found
void HUI_set_int(HUI *panel, const char *name, int value);
void HUI_set_float(HUI *panel, const char *name, float value);
void HUI_set_string(HUI *panel, const char *name, const char *text);
// The selected entry of a list, radio button or popup, else the whole text; `out` must hold
// HUI_ONE_STRING bytes and always receives a terminated text (at most 510 characters, cut at
// the first newline); "" when not found.
enum { HUI_ONE_STRING = 511 };
void HUI_get_one_string(HUI *panel, const char *name, char *out);
void HUI_set_one_string(HUI *panel, const char *name, const char *entry);

// ---- text input and scrolling list
void HUI_text_input_set_enter_on_inputchange(HUI *panel, const char *name, int flag);
void HUI_scrolling_list_append(HUI *panel, const char *name, const char *line);
void HUI_scrolling_list_sorted_add(HUI *panel, const char *name, const char *line);
void HUI_scrolling_list_delete(HUI *panel, const char *name, const char *line);
void HUI_scrolling_list_replace(HUI *panel, const char *name, const char *old_line,
                                const char *new_line);
void HUI_scrolling_list_sorted_replace(HUI *panel, const char *name, const char *old_line,
                                       const char *new_line);
int HUI_scrolling_list_length(HUI *panel, const char *name); // 0 for a non-list
// The lines of a list, HUI_scrolling_list_length of them (an empty list has one empty line);
// none for a null widget or one that is not a list.
std::vector<std::string> HUI_scrolling_list_lines(const HUI_widget *w);
void HUI_scrolling_list_enable_multiple_selection(HUI *panel, const char *name, int flag);
int HUI_scrolling_list_get_n_string(HUI *panel, const char *name); // 1 for a non-list
// `out` must hold HUI_ONE_STRING bytes.
void HUI_scrolling_list_get_string(HUI *panel, const char *name, int index, char *out);

// ---- help, error and warning box (both return at once; the box is not modal; a message may
// hold a second line after a newline, shown under the first)
void HUI_help(HUI *panel, HUI_widget *w); // at w's paragraph, or at the top for null
void HUI_error_dialog(HUI *panel, const char *message);
void HUI_warning_dialog(HUI *panel, const char *message);
// The same box with a heading of the caller's ("Done:"), for news that is not a failure.
void HUI_message_dialog(HUI *panel, const char *heading, const char *message);

// ---- file browser: runs its own event loop until Accept or Cancel; `out` (of `size` bytes)
// receives the chosen name (relative to the working directory where possible) or "".
void HUI_browser(char *out, size_t size);
void HUI_browser_suffix(const char *suffix, char *out, size_t size);

// ---- window positions file ".hui_position"
int HUI_get_window_position(const char *name, int *x0, int *y0, int *x1, int *y1);
void HUI_set_window_position(const char *name, int x0, int y0, int x1, int y1);

#endif
