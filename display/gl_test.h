// Test hooks of the graphics layer: drive the headless display and look at its pixels.
// Input given "now" goes through the same core entry points as a window system's input; scripted
// input waits until the program blocks (qread with an empty queue, a pop-up menu), one step per
// wait, so nested event loops can be driven from a test.
#ifndef ROTO_DISPLAY_GL_TEST_H
#define ROTO_DISPLAY_GL_TEST_H

#include "gl.h"

// Throws away every window, event, font, object, menu and cursor and starts again on the
// headless display with the clock at 0.
void gltest_reset(void);
// The same on the X display that DISPLAY names (ROTO_NO_SHM read afresh): 1, or 0 when it
// cannot be opened.
int gltest_reset_x11(void);
const char *gltest_backend(void);   // "headless" or "x11"
const char *gltest_transport(void); // how pixels reach the screen: "memory", "shm", "putimage"

void gltest_pointer(int sx, int sy); // screen coordinates, origin bottom left
void gltest_button(Device dev, int down);
void gltest_key(int ch);
void gltest_event(Device dev, Int16 val); // a window-system event: REDRAW, WINFREEZE ...
// The window's picture is to be sent again whole, as after an expose (no REDRAW is queued).
void gltest_expose(Int32 win);

void gltest_script_pointer(int sx, int sy);
void gltest_script_button(Device dev, int down);
void gltest_script_key(int ch);
int gltest_script_left(void); // scripted steps not yet delivered

void gltest_advance(long long ticks); // moves the headless clock on and fires due timers
long long gltest_now(void);

enum { GLTEST_NORMAL, GLTEST_BACK, GLTEST_OVERLAY, GLTEST_POPUP, GLTEST_COMPOSED };
// A pixel of a window's plane (window coordinates): colour indices for overlay and pop-up
// planes and for colour-index windows, packed 0x00BBGGRR otherwise and for the composed image.
uint32_t gltest_pixel(Int32 win, int x, int y, int plane);
// Writes a window's plane as an RGB PNG (overlay and pop-up through their colour maps, 0 black).
// 1 on success, 0 with a message.
int gltest_write_png(Int32 win, const char *path, int plane);

// Presents what changed, then gives the number of the window's pixels presented since the last
// call (whole tiles of the changed parts; -1 off the headless display).
long gltest_presented_pixels(Int32 win);

long gltest_bells(void);
int gltest_cursor(Int32 win);        // the cursor index shown in the window
Int32 gltest_focus(void);            // the window with the input focus, 0 for none
const char *gltest_title(Int32 win); // null for an unknown window
int gltest_has_border(Int32 win);

#endif
