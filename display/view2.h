// The image view: a window that shows a raster at a power-of-two zoom, panned and zoomed with keys
// and the middle mouse button, optionally squeezed vertically by half (anamorphic display), with
// the conversions between screen and image coordinates that the editor draws and picks in.
// The view does not keep the raster: its owner's redraw callback draws it again when needed
// (VIEW2_clear_outside, VIEW2_ras_display, then overlays after VIEW2_setup_lines).
//
// Speed: VIEW2_ras_display converts only the visible part of the raster, in bands, straight into
// the window's normal planes, which then hold the packed picture; the graphics layer presents
// only the tiles that changed. So a redraw that changes only the overlay (drawmode(OVERDRAW),
// clear, lines) must not call VIEW2_ras_display: it converts nothing and presents only the
// tiles of the old and new lines.
#ifndef ROTO_DISPLAY_VIEW2_H
#define ROTO_DISPLAY_VIEW2_H

#include "gl.h"
#include "qmgr.h"
#include "ras.h"

#include <string>

struct VIEW2;
typedef void (*VIEW2_redraw_fn)(VIEW2 *view);
struct view2_pack; // the display's working buffers

enum { VIEW2_CURSOR = 17 }; // shown while a panning modifier key is held

struct VIEW2 {
    Int32 win_width, win_height; // the window's size in pixels
    Int32 win_x, win_y;          // the window's lower left corner on the screen
    Int32 offset_x, offset_y;    // window position of image coordinate (0, 0)
    float zoom;                  // 1/16 to 32, a power of two
    float aspect;                // 1, or 0.5 in anamorphic display
    std::string title;           // the base of the window title
    VIEW2_redraw_fn redraw_fn;   // or none
    Int32 redraw_data;           // for the callback's use; the view only stores it
    int dirty;                   // a redraw is owed
    Int32 win;                   // the graphics window
    int frozen;                  // redraws are suppressed (the window is iconified)
    int pan_without_key;         // middle-button panning needs no modifier key
    BOX2L image_box;             // box of the last raster displayed
    QMGR *qmgr;                  // the manager the view belongs to (cursor, events during a pan)
    int lookup_on;               // displayed bytes go through `lookup`
    float lookup_low, lookup_mid, lookup_high;
    Int32 lookup[256];
    view2_pack *pack; // not part of the documented record: buffers kept between displays
};

// ---- creation ----
// The window fits 1200 x 980 pixels (zoom halved until it does); none for a size below 1 x 1.
VIEW2 *VIEW2_new(QMGR *qmgr, int width, int height, const char *title);
// Centred on screen point (640, 512), fitting 1200 x 840; the modifier keys are not queued.
VIEW2 *VIEW2_new_prefposition(QMGR *qmgr, int width, int height, const char *title);
void VIEW2_destroy(VIEW2 *v); // closes the window and drops its registrations with `qmgr`

// ---- redraw ----
void VIEW2_set_redraw_callback(VIEW2 *v, VIEW2_redraw_fn fn, Int32 data); // redraws if dirty
void VIEW2_set_redraw_callback_data(VIEW2 *v, Int32 data);                // and redraws
void VIEW2_redraw(VIEW2 *v); // nothing while frozen (a redraw stays owed)

// ---- drawing (the raster stays the caller's) ----
void VIEW2_ras_display(VIEW2 *v, const RAS *ras);         // colour planes
void VIEW2_ras_display_alpha(VIEW2 *v, const RAS *ras);   // alpha plane 0 as grey
void VIEW2_ras_display_overlay(VIEW2 *v, const RAS *ras); // alpha plane 0 as overlay 1 / 0
void VIEW2_setup_lines(VIEW2 *v); // drawing from now on is in image coordinates
// Clears the window outside image box x0..x1, y0..y1 in the current colour and pattern.
void VIEW2_clear_outside(VIEW2 *v, int x0, int y0, int x1, int y1);

// ---- events, pan and zoom ----
int VIEW2_event(void *view, Int16 device, Int16 value); // a QMGR_callback; 1 when consumed
void VIEW2_pan(VIEW2 *v);      // follows the pointer until the middle button is released
void VIEW2_zoom_in(VIEW2 *v);  // about the pointer, up to 32
void VIEW2_zoom_out(VIEW2 *v); // about the pointer, down to 1/16
void VIEW2_fit_to_ras(VIEW2 *v);
void VIEW2_reset(VIEW2 *v);
void VIEW2_center(VIEW2 *v, float x, float y); // image point to the window's centre, no redraw
void VIEW2_set_offset(VIEW2 *v, Int32 x, Int32 y);
void VIEW2_pan_middle(VIEW2 *v, int on);

// ---- coordinates ----
void VIEW2_screen_to_pos(const VIEW2 *v, Int32 sx, Int32 sy, float pos[2]);
void VIEW2_pos_to_screen(const VIEW2 *v, float x, float y, Int32 screen[2]);
void VIEW2_get_viewport(VIEW2 *v, BOX2L *box); // the window's screen box, refreshed
void VIEW2_set_anamorphic(VIEW2 *v, int on);
int VIEW2_get_anamorphic(const VIEW2 *v);

// ---- title and lookup ----
void VIEW2_set_title(VIEW2 *v); // "<title> 2:1\n", "<title> 1:4\n" ...
void VIEW2_set_lookup(VIEW2 *v, float low, float mid, float high);
void VIEW2_get_lookup(const VIEW2 *v, float *low, float *mid, float *high);

#endif
