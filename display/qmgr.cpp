// The window and event manager.
#include "qmgr.h"

#include "gl_backend.h"

QMGR *qmgr = nullptr;

// Counts QMGR_event calls of every manager: a handler that ran a nested dispatch may have freed
// registrations, so the outer dispatch stops as soon as the count moved under it.
static unsigned long dispatch_count = 0;

#define NULL_QMGR "qmgr ERROR: %s called on NULL QMGR\n"

QMGR *QMGR_new(void)
{
    QMGR *m = new QMGR;
    m->current_win = -1;
    m->dialog_win = 0;
    m->entries = nullptr;
    return m;
}

void QMGR_destroy(QMGR *m)
{
    if (!m)
        return;
    for (QMGR_entry *e = m->entries, *next; e; e = next) {
        next = e->next;
        delete e;
    }
    if (qmgr == m)
        qmgr = nullptr;
    delete m;
}

void QMGR_add(QMGR *m, Int32 win, QMGR_callback callback, void *data, const char *name)
{
    if (!m)
        return gl_msg(NULL_QMGR, "QMGR_add");
    QMGR_entry *e = new QMGR_entry{win, callback, data, 0, 0, name ? name : "", nullptr};
    QMGR_entry **p = &m->entries;
    while (*p)
        p = &(*p)->next;
    *p = e;
}

int QMGR_delete(QMGR *m, Int32 win)
{
    if (!m)
        return gl_fail(1, NULL_QMGR, "QMGR_delete");
    for (QMGR_entry *e = m->entries; e; e = e->next)
        if (e->win == win)
            e->deleted = 1;
    return 1;
}

void QMGR_dialog_win(QMGR *m, Int32 win)
{
    if (!m)
        return gl_msg(NULL_QMGR, "QMGR_dialog_win");
    m->dialog_win = 0;
    if (win == 0)
        return;
    for (QMGR_entry *e = m->entries; e; e = e->next)
        if (e->win == win) {
            m->dialog_win = win;
            return;
        }
    gl_msg("Warning: qmgr cannot find window %d\n", (int)win);
}

static void free_deleted(QMGR *m)
{
    QMGR_entry **p = &m->entries;
    while (*p) {
        QMGR_entry *e = *p;
        if (e->deleted) {
            *p = e->next;
            delete e;
        } else {
            p = &e->next;
        }
    }
}

// Calls every live registration of `win` in order. 1 when one consumed the event or when a
// nested dispatch ran (the list may have changed under us), else 0.
static int call_window(QMGR *m, Int32 win, Int16 device, Int16 value, unsigned long mine)
{
    for (QMGR_entry *e = m->entries; e; e = e->next) {
        if (e->win != win || e->deleted || !e->callback)
            continue;
        int r = e->callback(e->data, device, value);
        if (r || dispatch_count != mine)
            return 1;
    }
    return 0;
}

int QMGR_event(QMGR *m, Int16 device, Int16 value)
{
    if (!m)
        return gl_fail(0, NULL_QMGR, "QMGR_event");
    unsigned long mine = ++dispatch_count;
    free_deleted(m);

    if (device == REDRAW) {
        // redraws reach their window whatever the dialog window
        if (call_window(m, value, device, value, mine))
            return 1;
        return call_window(m, QMGR_ALL_WINDOWS, device, value, mine);
    }

    if (device == INPUTCHANGE) {
        if (value == 0 && call_window(m, m->current_win, device, 0, mine))
            return 1;
        m->current_win = value;
        for (QMGR_entry *e = m->entries; e; e = e->next) {
            if (e->win == value && !e->deleted) {
                winset(value);
                setcursor((Int16)e->cursor, 0, 0);
                break;
            }
        }
    } else if (m->dialog_win != 0 && m->dialog_win != m->current_win) {
        return 0; // a modal dialog swallows input aimed at other windows
    }

    if (call_window(m, m->current_win, device, value, mine))
        return 1;
    return call_window(m, QMGR_ALL_WINDOWS, device, value, mine);
}

void QMGR_redraw_all(QMGR *m)
{
    if (!m)
        return gl_msg(NULL_QMGR, "QMGR_redraw_all");
    unsigned long mine = dispatch_count;
    for (QMGR_entry *e = m->entries; e; e = e->next) {
        if (e->deleted || !e->callback)
            continue;
        e->callback(e->data, REDRAW, (Int16)e->win);
        if (dispatch_count != mine)
            return; // a handler dispatched events: the list may have changed
    }
}

Int32 QMGR_get_win(QMGR *m)
{
    if (!m)
        return gl_fail(-1, NULL_QMGR, "QMGR_get_win");
    return m->current_win;
}

void QMGR_setcursor(QMGR *m, Int32 cursor)
{
    if (!m)
        return gl_msg(NULL_QMGR, "QMGR_setcursor");
    for (QMGR_entry *e = m->entries; e; e = e->next)
        if (e->win == m->current_win)
            e->cursor = cursor;
    setcursor((Int16)cursor, 0, 0);
}
