// Internals of the panel toolkit: private widget data, the per-type operations, drawing helpers
// and the toolkit-wide input state. Only panel/ and its tests include this header.
#ifndef ROTO_PANEL_HUI_INT_H
#define ROTO_PANEL_HUI_INT_H

#include "hui.h"

#include <string>
#include <vector>

// ---- private data of the widget types that need it
struct HUI_priv {
    virtual ~HUI_priv() {}
};

struct hui_radio_priv : HUI_priv {
    int hover = 0;
    int n_entries = 0;
    std::vector<std::string> entries;
};

struct hui_popup_priv : HUI_priv {
    int hover = 0;
};

struct hui_text_priv : HUI_priv {
    int editing = 0;
    int caret = 0;
    int first_visible = 0;
    int enter_on_inputchange = 1;
};

struct hui_list_priv : HUI_priv {
    int n_lines = 1;
    int has_scrollbar = 0;
    int scrollbar_only = 0;
    int top_line = 0;
    int grab = 0;
    int multiple = 0;
    int n_selected = 0;
    std::vector<int> selected; // in the order lines were added to the selection
    int redraw_due = 0;        // a thumb drag moved the first visible line
};

// ---- toolkit-wide input state, shared by all panels
struct hui_input_state {
    V2L pointer = {0, 0}; // panel pixels of the panel that received it
    int left = 0;         // state of the last LEFTMOUSE seen by any panel
    int keyboard_was_queued = 0;
    HUI *focused = nullptr; // the panel that got the focus last and has not lost it
    // The panel whose widgets last heard where the pointer is (`pointer`, through motion or a
    // button); null once the focus has moved, until the pointer is reported again.
    HUI *tracked = nullptr;
};
extern hui_input_state hui_input;

// ---- panel internals
void hui_add_widget(HUI *panel, HUI_widget *w);
int hui_event(HUI *panel, Int16 device, Int16 value);
int hui_event_cb(void *panel, Int16 device, Int16 value); // the manager's form of hui_event
int hui_err(int neutral, const char *fmt, ...);           // one line on stderr, the neutral value
bool hui_drawable(HUI *panel);   // open, not frozen; its window made current
void hui_panel_view(HUI *panel); // viewport and projection of the window
void hui_redraw_widget(HUI_widget *w);
int hui_inside(const HUI_widget *w, V2L p);
bool hui_boxes_overlap(const BOX2L &a, const BOX2L &b);
std::string hui_float_text(HUI *panel, float f);
void hui_text_input_end_all(HUI *panel, bool callbacks);
void hui_browser_reset(void);
void browser_list_directory(const std::string &path); // makes it the shown directory
HUI *hui_browser_panel(void);                         // null before the first browser
std::string hui_browser_label(const std::string &path);
std::string hui_browser_up(const std::string &dir);
// The chosen name: relative to the start directory when `dir` is it or lies below it.
std::string hui_browser_result(const std::string &start, const std::string &dir,
                               const std::string &file);

// ---- drawing helpers
uint32_t hui_pack(int r, int g, int b); // 0x00BBGGRR as lrectwrite takes it
inline uint32_t hui_pack_grey(int g)
{
    return hui_pack(g, g, g);
}
void hui_grey(int g);
void hui_polyline3(int ax, int ay, int bx, int by, int cx, int cy);
int hui_strwidth(int font_number, const char *s); // fonts 10, 11, 12
int hui_strnwidth(int font_number, const char *s, size_t n);
void hui_text(int font_number, int x, int y, const char *s);
void hui_bevel(BOX2L b, bool hover, bool down); // the Button's three frames and fill
void hui_fill(int width, int height, const unsigned char *map, uint32_t *image);

// ---- widget types
void hui_button_init(HUI_widget *w);
void hui_popup_init(HUI_widget *w);
void hui_arrow_up_init(HUI_widget *w);
void hui_arrow_down_init(HUI_widget *w);
void hui_arrow_left_init(HUI_widget *w);
void hui_arrow_right_init(HUI_widget *w);
void hui_double_arrow_up_init(HUI_widget *w);
void hui_double_arrow_down_init(HUI_widget *w);
void hui_double_arrow_left_init(HUI_widget *w);
void hui_double_arrow_right_init(HUI_widget *w);
void hui_label_init(HUI_widget *w);
void hui_bold_label_init(HUI_widget *w);
void hui_check_box_init(HUI_widget *w);
void hui_radio_button_init(HUI_widget *w);
void hui_slider_horizontal_init(HUI_widget *w);
void hui_slider_vertical_init(HUI_widget *w);
void hui_logo_init(HUI_widget *w);
void hui_error_icon_init(HUI_widget *w);
void hui_text_input_init(HUI_widget *w);
void hui_scrolling_list_init(HUI_widget *w);

void hui_button_set_string(HUI_widget *w, const char *s);
void hui_label_set_int(HUI_widget *w, int v);
void hui_label_set_float(HUI_widget *w, float f);
void hui_label_set_string(HUI_widget *w, const char *s);
void hui_bold_label_set_int(HUI_widget *w, int v);
void hui_bold_label_set_float(HUI_widget *w, float f);
void hui_bold_label_set_string(HUI_widget *w, const char *s);
void hui_check_box_set_int(HUI_widget *w, int v);
void hui_check_box_set_string(HUI_widget *w, const char *s);
void hui_radio_button_set_int(HUI_widget *w, int v);
void hui_radio_button_set_string(HUI_widget *w, const char *s);
void hui_popup_set_int(HUI_widget *w, int v);
void hui_popup_set_string(HUI_widget *w, const char *s);
void hui_slider_set_float(HUI_widget *w, float f);
int hui_popup_entries(const HUI_widget *w, std::vector<std::string> *out);

// Text_input
int hui_text_input_event(HUI_widget *w, Int16 device, Int16 value);
void check_first(HUI_widget *w);
void hui_text_input_set_inactive(HUI_widget *w);
void hui_text_input_set_int(HUI_widget *w, int v);
void hui_text_input_set_float(HUI_widget *w, float f);
void hui_text_input_set_string(HUI_widget *w, const char *s);
hui_text_priv *hui_text_of(HUI_widget *w); // null for other types

// Scrolling_list
void hui_scrolling_list_set_int(HUI_widget *w, int line);
void hui_scrolling_list_set_string(HUI_widget *w, const char *text);
hui_list_priv *hui_list_of(const HUI_widget *w); // null for other types
std::string hui_list_line(const HUI_widget *w, int k);
// `text` broken between words into lines at most `width` pixels wide in font 10, paragraphs and
// their first lines (the help headings) kept; every line ends with a newline.
std::string hui_wrap_help(const std::string &text, int width);
int hui_list_visible(const HUI_widget *w); // v: lines shown

#endif
