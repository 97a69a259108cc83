// The window and event manager: routes each (device, value) pair read from the queue to the
// handlers registered for the window that has the input focus, delivers redraws to the window
// they name, keeps one modal dialog window and a cursor per window, and frees registrations
// only at the start of a dispatch so handlers may remove them while events are dispatched.
#ifndef ROTO_DISPLAY_QMGR_H
#define ROTO_DISPLAY_QMGR_H

#include "gl.h"

#include <string>

// A handler: non-zero when it consumed the event.
typedef int (*QMGR_callback)(void *data, Int16 device, Int16 value);

enum { QMGR_ALL_WINDOWS = -100 }; // a registration that receives the events of every window

struct QMGR_entry {
    Int32 win; // graphics window identifier, or QMGR_ALL_WINDOWS
    QMGR_callback callback;
    void *data;       // passed back to the handler unchanged
    int deleted;      // freed at the start of the next dispatch
    Int32 cursor;     // shown while this window has the focus; 0 the default cursor
    std::string name; // "View 1", "Frame window", a panel's name ...
    QMGR_entry *next;
};

struct QMGR {
    Int32 current_win;   // window with the input focus: -1 at creation, 0 when none of ours has it
    Int32 dialog_win;    // the modal dialog window, 0 when there is none
    QMGR_entry *entries; // in registration order
};

extern QMGR *qmgr; // the program's main manager, made by the program at start-up

QMGR *QMGR_new(void);
void QMGR_destroy(QMGR *m); // frees the manager and all its registrations
void QMGR_add(QMGR *m, Int32 win, QMGR_callback callback, void *data, const char *name);
int QMGR_delete(QMGR *m, Int32 win); // always 1
void QMGR_dialog_win(QMGR *m, Int32 win);
int QMGR_event(QMGR *m, Int16 device, Int16 value); // 1 when consumed or cut short
void QMGR_redraw_all(QMGR *m);
Int32 QMGR_get_win(QMGR *m);
void QMGR_setcursor(QMGR *m, Int32 cursor);

#endif
