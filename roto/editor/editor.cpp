// The editor's program-wide state and its event loop step.
#include "editor.h"

#include "document.h"

#include <cstdlib>

// Holds the editor's globals with their starting values. editor_reset puts them back, sets the
// dialog pointers to null and destroys the view, then resets the image window, undo, frame window
// and preview. editor_queue_devices must run before the loop: it makes the pop-up menu, queues the
// devices and starts the timer. editor_event_step answers that timer with write_backup before
// passing each event to the queue manager.
VIEW2 *view = nullptr;
int copy_frame = -99999;
Int32 popup_menu = 0;
int interval_flag = 0;
int modified_last = 0;
int quit_after_save = 0;
int debug = 0;
float rotate_center_x = 0, rotate_center_y = 0;
int rotate_center_valid = 0;
int original_vp[4] = {0, 0, 0, 0};
HUI *hui_generate = nullptr, *hui_preview = nullptr, *hui_preferences = nullptr,
    *hui_motion_blur = nullptr, *hui_background = nullptr;
void (*editor_exit)(int status) = std::exit;

void editor_reset(void)
{
    copy_frame = -99999;
    popup_menu = 0;
    interval_flag = modified_last = quit_after_save = 0;
    rotate_center_x = rotate_center_y = 0;
    rotate_center_valid = 0;
    for (int &v : original_vp)
        v = 0;
    // Only the pointers are cleared, so the next open_dialog makes each dialog anew.
    for (HUI **d : {&hui_source, &hui_write, &hui_are_you_sure, &hui_interval, &hui_resample,
                    &hui_resrange, &hui_subv, &hui_generate, &hui_preview, &hui_preferences,
                    &hui_motion_blur, &hui_background})
        *d = nullptr;
    VIEW2_destroy(view); // its window and registrations
    // Cleared so the next init_view makes the view again.
    view = nullptr;
    image_window_reset();
    undo_reset();
    frame_window_reset();
    preview_reset();
}

void write_backup(void)
{
    if (head)
        MP_write(head, "backup.mp");
}

void editor_event_step(void)
{
    Int16 value = 0;
    const Int32 device = qread(&value);
    // Only a timer event with a nonzero value writes the backup. Every event, the timer's
    // included, still goes to QMGR_event.
    if (device == TIMER0 && value != 0)
        write_backup();
    QMGR_event(qmgr, (Int16)device, value);
}

// The image window's pop-up menu: its entries answer with the device numbers of their keys.
static void build_popup(void)
{
    char menu[256];
    // The doubled percent signs come out of snprintf as the pop-up format's %t title, %x return
    // values and %l separator.
    std::snprintf(menu, sizeof menu,
                  "roto%%t|F1  Reset View%%x%d|F2  Zoom in%%x%d|F3  Zoom out%%x%d|F4  Fit "
                  "raster%%l%%x%d|C   Copy%%x%d|V   Paste%%x%d",
                  F1KEY, F2KEY, F3KEY, F4KEY, CKEY, VKEY);
    popup_menu = defpup(menu);
}

void editor_queue_devices(void)
{
    build_popup();
    static const Device devices[] = {LEFTMOUSE, MIDDLEMOUSE, RIGHTMOUSE,   DELKEY,        KKEY,
                                     BKEY,      WKEY,        SKEY,         RKEY,          PKEY,
                                     CKEY,      VKEY,        LEFTARROWKEY, RIGHTARROWKEY, TIMER0,
                                     F8KEY,     F5KEY,       WINQUIT};
    for (Device d : devices)
        qdevice(d);
    // A backup every 300 seconds.
    noise(TIMER0, (Int16)(300 * getgdesc(GD_TIMERHZ)));
    // Tying queues MOUSEX and MOUSEY after each event of these devices, which is what
    // read_tied_pointer reads.
    static const Device tied[] = {LEFTMOUSE, MIDDLEMOUSE, RIGHTMOUSE, DELKEY, BKEY};
    for (Device d : tied)
        tie(d, MOUSEX, MOUSEY);
}
