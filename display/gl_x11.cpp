// The X11 display: each window is a top-level X window at its screen position, and X events
// become device events. The changed parts of a window's composed planes go to the server through
// shared memory (MIT-SHM) when the server is on this machine and offers it, with XPutImage
// otherwise; ROTO_NO_SHM=1 asks for XPutImage.
#include "gl_backend.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XShm.h>
#include <X11/keysym.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <sys/ipc.h>
#include <sys/select.h>
#include <sys/shm.h>

namespace
{

// Native state of one window, hung on gl_window::native by open_window and deleted by
// close_window; present remakes its image whenever the window's size no longer matches it.
struct x11_win {
    Window xw = 0;
    XImage *img = nullptr; // the window's picture as the server wants it, top row first
    std::vector<char> buf; // its pixels, without shared memory
    XShmSegmentInfo shm{}; // its pixels, with shared memory (shm.shmaddr)
    bool in_shm = false;
    // Set by present after an XShmPutImage and cleared by the completion event in handle or by
    // wait_done; while it is set the shared pixels must not be written.
    bool pending = false; // the server may still be reading the shared pixels
    // Set by make_image; when false, present composes into scratch and converts pixel by pixel.
    bool direct = false;  // the composition writes the image's own pixel layout
    gl_pixfmt fmt = GL_PIX_XBGR;
    // Sized to the whole window by convert and emptied by make_image.
    std::vector<uint32_t> scratch; // composed pixels, when the layout is not direct
    Cursor cursor = 0;
    // The first MapNotify sends nothing; only a map that follows an unmap (frozen) sends WINTHAW.
    bool mapped_once = false;
    bool frozen = false;
};

// Errors of XShmAttach are expected (a server that cannot reach our memory) and must not end the
// program as Xlib's default handler would.
bool attach_failed = false;
// Installed only around XShmAttach in make_shm_image; it records the failure and returns 0 so Xlib
// carries on instead of exiting.
int trap_error(Display *, XErrorEvent *)
{
    attach_failed = true;
    return 0;
}

// What is_completion looks for: the completion event type and the window it was drawn to.
struct completion_wait {
    int type;
    Drawable drawable;
};

// Predicate for XIfEvent; the cast to XShmCompletionEvent is only made once the type has matched,
// because && stops at the first false test.
Bool is_completion(Display *, XEvent *e, XPointer arg)
{
    const completion_wait *c = reinterpret_cast<const completion_wait *>(arg);
    return e->type == c->type &&
           reinterpret_cast<XShmCompletionEvent *>(e)->drawable == c->drawable;
}

// Looks at the lowest-addressed byte of the value 1: it is 1 on a little-endian host, 0 on a
// big-endian one.
bool host_lsb_first()
{
    uint32_t one = 1;
    unsigned char first;
    memcpy(&first, &one, 1);
    return first == 1;
}

// Counts the zero bits below the mask's lowest set bit, e.g. 0xFF00 gives 8 and 0xFF0000 gives 16;
// a zero mask gives 0.
int shift_of(unsigned long mask)
{
    int s = 0;
    while (mask && !(mask & 1)) {
        mask >>= 1;
        s++;
    }
    return s;
}

class x11_backend : public gl_backend
{
  public:
    Display *dpy = nullptr;
    int scr = 0;
    Atom wm_delete = 0, wm_protocols = 0, motif_hints = 0;
    GC gc = 0;
    Visual *visual = nullptr;
    int depth = 0;
    bool use_shm = false;
    // Stays -1 without shared memory, and no X event type is negative, so handle never takes an
    // event for a completion then.
    int shm_completion = -1; // the event type of a finished XShmPutImage

    ~x11_backend() override
    {
        // Only frees when init got as far as keeping a display; after a failed init dpy is null.
        if (dpy) {
            XFreeGC(dpy, gc);
            XCloseDisplay(dpy);
        }
    }

    // False, with dpy left null, when the display cannot be opened or is unsuitable; gl_make_x11
    // then gives no backend.
    bool init()
    {
        dpy = XOpenDisplay(nullptr);
        if (!dpy)
            return false;
        scr = DefaultScreen(dpy);
        visual = DefaultVisual(dpy, scr);
        depth = DefaultDepth(dpy, scr);
        // Composition writes 32-bit pixels with 8-bit channels, so visuals below depth 24 or with
        // colour maps are refused.
        if (depth < 24 || visual->c_class != TrueColor) {
            XCloseDisplay(dpy);
            dpy = nullptr;
            return false;
        }
        wm_delete = XInternAtom(dpy, "WM_DELETE_WINDOW", False);
        wm_protocols = XInternAtom(dpy, "WM_PROTOCOLS", False);
        motif_hints = XInternAtom(dpy, "_MOTIF_WM_HINTS", False);
        gc = XCreateGC(dpy, RootWindow(dpy, scr), 0, nullptr);
        const char *no_shm = getenv("ROTO_NO_SHM");
        // ROTO_NO_SHM set to any non-empty value except "0" turns shared memory off: "1" or "yes"
        // do, "" and "0" do not; a remote server or a missing extension also leaves it off.
        use_shm = !(no_shm && *no_shm && strcmp(no_shm, "0") != 0) && local_display() &&
                  XShmQueryExtension(dpy);
        if (use_shm)
            shm_completion = XShmGetEventBase(dpy) + ShmCompletion;
        return true;
    }

    // A server reached over the network answers XShmAttach for a segment of its own machine
    // with the same number, if any: shared memory is for local connections only.
    bool local_display()
    {
        // ":0", "/tmp/.X11-unix/X0" and "unix:0" count as local; "host:0" or "localhost:10" do
        // not.
        const char *name = DisplayString(dpy);
        return name && (name[0] == ':' || name[0] == '/' || strncmp(name, "unix:", 5) == 0);
    }

    const char *transport() const override { return use_shm ? "shm" : "putimage"; }

    void finish() override
    {
        // Each window's last shared put is waited for before XSync, so no segment is still being
        // read when this returns.
        for (auto &kv : gl_st().windows)
            if (x11_win *n = xw(kv.second.get()))
                wait_done(n);
        XSync(dpy, False);
    }

    const char *name() const override { return "x11"; }
    void screen_size(int *w, int *h) override
    {
        *w = DisplayWidth(dpy, scr);
        *h = DisplayHeight(dpy, scr);
    }
    // Flips between the core's bottom-left origin and X's top-left one.
    int screen_h() { return DisplayHeight(dpy, scr); }

    static x11_win *xw(gl_window *w) { return static_cast<x11_win *>(w->native); }

    void set_hints(gl_window *w)
    {
        // Size limits and steps are sent only when both of their values are positive.
        XSizeHints *sh = XAllocSizeHints();
        sh->flags = USPosition | USSize | PPosition | PSize;
        sh->x = w->x;
        // The X top edge: e.g. screen 1080 high, w->y 100, w->h 200 gives 1080 - 300 = 780.
        sh->y = screen_h() - (w->y + w->h);
        sh->width = w->w;
        sh->height = w->h;
        if (w->minw > 0 && w->minh > 0) {
            sh->flags |= PMinSize;
            sh->min_width = w->minw;
            sh->min_height = w->minh;
        }
        if (w->maxw > 0 && w->maxh > 0) {
            sh->flags |= PMaxSize;
            sh->max_width = w->maxw;
            sh->max_height = w->maxh;
        }
        if (w->stepx > 0 && w->stepy > 0) {
            sh->flags |= PResizeInc;
            sh->width_inc = w->stepx;
            sh->height_inc = w->stepy;
        }
        XSetWMNormalHints(dpy, xw(w)->xw, sh);
        XFree(sh);
    }

    void open_window(gl_window *w) override
    {
        x11_win *n = new x11_win();
        w->native = n;
        XSetWindowAttributes a;
        memset(&a, 0, sizeof a);
        a.background_pixel = BlackPixel(dpy, scr);
        // Internal windows bypass the window manager so it neither places nor decorates them.
        a.override_redirect = w->internal ? True : False;
        // StructureNotifyMask brings the ConfigureNotify, MapNotify and UnmapNotify events that
        // handle turns into moves, WINFREEZE and WINTHAW.
        a.event_mask = ExposureMask | KeyPressMask | KeyReleaseMask | ButtonPressMask |
                       ButtonReleaseMask | PointerMotionMask | EnterWindowMask | LeaveWindowMask |
                       StructureNotifyMask;
        n->xw = XCreateWindow(dpy, RootWindow(dpy, scr), w->x, screen_h() - (w->y + w->h), w->w,
                              w->h, 0, CopyFromParent, InputOutput, CopyFromParent,
                              CWBackPixel | CWOverrideRedirect | CWEventMask, &a);
        store_title(n, w);
        // With WM_DELETE_WINDOW taken part in, the close button arrives as a ClientMessage instead
        // of the connection being killed.
        XSetWMProtocols(dpy, n->xw, &wm_delete, 1);
        if (!w->border) {
            // The first word flags the decorations field as set; that field, zero, asks for no
            // decorations.
            long hints[5] = {2, 0, 0, 0, 0}; // decorations: none
            XChangeProperty(dpy, n->xw, motif_hints, motif_hints, 32, PropModeReplace,
                            (unsigned char *)hints, 5);
        }
        set_hints(w);
        // The window has no image yet; the first present makes one and sends the whole picture.
        XMapRaised(dpy, n->xw);
        XFlush(dpy);
    }

    // The title as the window manager shows it: one line (the image view's titles end with a
    // newline, which a title bar would show as a box or a second line).
    void store_title(x11_win *n, const gl_window *w)
    {
        // E.g. "view\r\n" is stored as "view".
        std::string t = w->title;
        while (!t.empty() && (t.back() == '\n' || t.back() == '\r'))
            t.pop_back();
        XStoreName(dpy, n->xw, t.c_str());
    }

    void move_window(gl_window *w) override
    {
        x11_win *n = xw(w);
        if (!n)
            return;
        // Title and hints go again with the geometry, so a changed title or size limit takes
        // effect on the next move.
        store_title(n, w);
        set_hints(w);
        XMoveResizeWindow(dpy, n->xw, w->x, screen_h() - (w->y + w->h), w->w, w->h);
        XFlush(dpy);
    }

    void close_window(gl_window *w) override
    {
        x11_win *n = xw(w);
        if (!n)
            return;
        // Waits for a pending shared put and detaches the segment before the window goes.
        release_image(n);
        if (n->cursor)
            XFreeCursor(dpy, n->cursor);
        XDestroyWindow(dpy, n->xw);
        XFlush(dpy);
        delete n;
        w->native = nullptr;
    }

    void raise_window(gl_window *w) override
    {
        if (x11_win *n = xw(w)) {
            XRaiseWindow(dpy, n->xw);
            XFlush(dpy);
        }
    }

    // Waits until the server has read the shared pixels of the last XShmPutImage. Other events
    // stay queued for poll().
    void wait_done(x11_win *n)
    {
        // XIfEvent blocks until the matching event arrives and takes only that one from the queue.
        if (!n->pending)
            return;
        completion_wait c{shm_completion, n->xw};
        XEvent e;
        XIfEvent(dpy, &e, is_completion, reinterpret_cast<XPointer>(&c));
        n->pending = false;
    }

    void release_image(x11_win *n)
    {
        if (!n->img)
            return;
        // The order matters: the server finishes reading, detaches, then the image goes, and only
        // then is the segment unmapped here.
        wait_done(n);
        if (n->in_shm)
            XShmDetach(dpy, &n->shm);
        // Nulling data keeps XDestroyImage from freeing memory it does not own.
        n->img->data = nullptr; // the pixels are the vector's or the segment's
        XDestroyImage(n->img);
        n->img = nullptr;
        if (n->in_shm)
            shmdt(n->shm.shmaddr);
        n->in_shm = false;
        n->buf.clear();
    }

    // A shared image of the window's size, or none when this server cannot attach one (then
    // shared memory is not tried again).
    bool make_shm_image(gl_window *w, x11_win *n)
    {
        // The image is created without pixels; its bytes_per_line then decides the segment's size.
        n->img = XShmCreateImage(dpy, visual, depth, ZPixmap, nullptr, &n->shm, w->w, w->h);
        if (!n->img)
            return use_shm = false;
        n->shm.shmid =
            shmget(IPC_PRIVATE, (size_t)n->img->bytes_per_line * n->img->height, IPC_CREAT | 0600);
        void *addr = n->shm.shmid >= 0 ? shmat(n->shm.shmid, nullptr, 0) : (void *)-1;
        if (addr != (void *)-1) {
            n->shm.shmaddr = n->img->data = static_cast<char *>(addr);
            n->shm.readOnly = False;
            // Flushes errors of earlier requests to the usual handler, so the trap sees only the
            // attach.
            XSync(dpy, False); // earlier errors go to the usual handler
            attach_failed = false;
            XErrorHandler old = XSetErrorHandler(trap_error);
            XShmAttach(dpy, &n->shm);
            // The second round trip makes the server's answer to the attach arrive while the trap
            // is still installed.
            XSync(dpy, False);
            XSetErrorHandler(old);
            if (!attach_failed) {
                // Marked for removal as soon as both sides hold it, so the segment goes when the
                // program ends, however it ends.
                shmctl(n->shm.shmid, IPC_RMID, nullptr); // goes when both sides let go
                n->in_shm = true;
                return true;
            }
            shmdt(addr);
        }
        // Every failure path returns the segment and the image and sets use_shm false, so later
        // windows go straight to XPutImage.
        if (n->shm.shmid >= 0)
            shmctl(n->shm.shmid, IPC_RMID, nullptr);
        n->img->data = nullptr;
        XDestroyImage(n->img);
        n->img = nullptr;
        use_shm = false;
        return false;
    }

    void make_image(gl_window *w, x11_win *n)
    {
        release_image(n);
        if (!use_shm || !make_shm_image(w, n)) {
            // Four bytes per pixel; with bitmap_pad 32 and bytes_per_line 0, Xlib works out the
            // row length.
            n->buf.assign((size_t)w->w * w->h * 4, 0);
            n->img = XCreateImage(dpy, visual, depth, ZPixmap, 0, n->buf.data(), w->w, w->h, 32, 0);
            // With no image, present returns without drawing.
            if (!n->img)
                return;
        }
        // 32-bit pixels in the host's byte order with 8-bit channels are composed in place
        bool native =
            n->img->bits_per_pixel == 32 && (n->img->byte_order == LSBFirst) == host_lsb_first();
        unsigned long r = visual->red_mask, g = visual->green_mask, b = visual->blue_mask;
        // Direct only for the masks 0xFF0000/0xFF00/0xFF and 0xFF/0xFF00/0xFF0000; any other
        // layout, byte order or pixel size goes through convert.
        n->direct =
            native && g == 0xFF00 && ((r == 0xFF0000 && b == 0xFF) || (r == 0xFF && b == 0xFF0000));
        // XRGB when red is the high byte, XBGR otherwise; only the direct path passes it to the
        // composition.
        n->fmt = r == 0xFF0000 ? GL_PIX_XRGB : GL_PIX_XBGR;
        n->scratch.clear();
    }

    // Any other layout: composed in the core's layout, then pixel by pixel.
    void convert(gl_window *w, x11_win *n, const std::vector<gl_rect> &rects)
    {
        // The whole window is composed into scratch with stride w->w, but only the rects' pixels
        // are read back.
        n->scratch.resize((size_t)w->w * w->h);
        gl_compose_rects(w, rects, n->scratch.data(), w->w, true, GL_PIX_XBGR);
        int rs = shift_of(visual->red_mask), gs = shift_of(visual->green_mask),
            bs = shift_of(visual->blue_mask);
        for (const gl_rect &r : rects)
            for (int y = w->h - 1 - r.y1; y <= w->h - 1 - r.y0; y++)
                for (int x = r.x0; x <= r.x1; x++) {
                    // The core's XBGR layout keeps red in the low byte; each channel is shifted to
                    // its mask's position, e.g. 16 for a red mask of 0xFF0000.
                    uint32_t v = n->scratch[(size_t)y * w->w + x];
                    XPutPixel(n->img, x, y,
                              ((unsigned long)(v & 0xFF) << rs) |
                                  ((unsigned long)((v >> 8) & 0xFF) << gs) |
                                  ((unsigned long)((v >> 16) & 0xFF) << bs));
                }
    }

    // Rects are in window coordinates with bottom-left origin and inclusive corners; an empty list
    // sends nothing unless the image is new.
    void present(gl_window *w, const std::vector<gl_rect> &rects) override
    {
        x11_win *n = xw(w);
        if (!n)
            return;
        // The whole window, used when the image has just been made.
        std::vector<gl_rect> all{{0, 0, w->w - 1, w->h - 1}};
        const std::vector<gl_rect> *todo = &rects;
        if (!n->img || n->img->width != w->w || n->img->height != w->h) {
            make_image(w, n);
            if (!n->img)
                return;
            todo = &all; // a new image holds nothing yet
        }
        wait_done(n); // the server must be done with the pixels before they change
        if (n->direct)
            gl_compose_rects(w, *todo, reinterpret_cast<uint32_t *>(n->img->data),
                             (size_t)n->img->bytes_per_line / 4, true, n->fmt);
        else
            convert(w, n, *todo);
        for (size_t k = 0; k < todo->size(); k++) {
            const gl_rect &r = (*todo)[k];
            // E.g. h 100 and a rect from y0 10 to y1 19 gives top 80 and height 10.
            int top = w->h - 1 - r.y1, wd = r.x1 - r.x0 + 1, ht = r.y1 - r.y0 + 1;
            if (n->in_shm) // one completion event, for the last: requests are served in order
                XShmPutImage(dpy, n->xw, gc, n->img, r.x0, top, r.x0, top, wd, ht,
                             k + 1 == todo->size());
            else
                XPutImage(dpy, n->xw, gc, n->img, r.x0, top, r.x0, top, wd, ht);
        }
        // Only a shared image leaves the server reading the client's memory after the request.
        n->pending = n->in_shm;
        XFlush(dpy);
    }

    // A linear search over the core's windows; a window of another client gives null.
    gl_window *find(Window x)
    {
        for (auto &kv : gl_st().windows) {
            x11_win *n = xw(kv.second.get());
            if (n && n->xw == x)
                return kv.second.get();
        }
        return nullptr;
    }

    static Device key_device(KeySym k)
    {
        // Lower-case letters are folded to upper case, so both give the same device.
        if (k >= XK_a && k <= XK_z)
            k = k - XK_a + XK_A;
        static const struct {
            KeySym sym;
            Device dev;
        } map[] = {
            {XK_A, AKEY},
            {XK_B, BKEY},
            {XK_C, CKEY},
            {XK_D, DKEY},
            {XK_E, EKEY},
            {XK_F, FKEY},
            {XK_G, GKEY},
            {XK_H, HKEY},
            {XK_I, IKEY},
            {XK_J, JKEY},
            {XK_K, KKEY},
            {XK_L, LKEY},
            {XK_M, MKEY},
            {XK_N, NKEY},
            {XK_O, OKEY},
            {XK_P, PKEY},
            {XK_Q, QKEY},
            {XK_R, RKEY},
            {XK_S, SKEY},
            {XK_T, TKEY},
            {XK_U, UKEY},
            {XK_V, VKEY},
            {XK_W, WKEY},
            {XK_X, XKEY},
            {XK_Y, YKEY},
            {XK_Z, ZKEY},
            {XK_0, ZEROKEY},
            {XK_1, ONEKEY},
            {XK_2, TWOKEY},
            {XK_3, THREEKEY},
            {XK_4, FOURKEY},
            {XK_5, FIVEKEY},
            {XK_6, SIXKEY},
            {XK_7, SEVENKEY},
            {XK_8, EIGHTKEY},
            {XK_9, NINEKEY},
            {XK_Escape, ESCKEY},
            {XK_Tab, TABKEY},
            {XK_Return, RETKEY},
            {XK_space, SPACEKEY},
            {XK_BackSpace, BACKSPACEKEY},
            {XK_Delete, DELKEY},
            {XK_Linefeed, LINEFEEDKEY},
            {XK_comma, COMMAKEY},
            {XK_minus, MINUSKEY},
            {XK_semicolon, SEMICOLONKEY},
            {XK_equal, EQUALKEY},
            {XK_period, PERIODKEY},
            {XK_slash, VIRGULEKEY},
            {XK_bracketleft, LEFTBRACKETKEY},
            {XK_grave, ACCENTGRAVEKEY},
            {XK_apostrophe, QUOTEKEY},
            {XK_bracketright, RIGHTBRACKETKEY},
            {XK_backslash, BACKSLASHKEY},
            {XK_Control_L, LEFTCTRLKEY},
            {XK_Control_R, RIGHTCTRLKEY},
            {XK_Shift_L, LEFTSHIFTKEY},
            {XK_Shift_R, RIGHTSHIFTKEY},
            {XK_Alt_L, LEFTALTKEY},
            {XK_Alt_R, RIGHTALTKEY},
            {XK_Meta_L, LEFTALTKEY},
            {XK_Meta_R, RIGHTALTKEY},
            {XK_Caps_Lock, CAPSLOCKKEY},
            {XK_Left, LEFTARROWKEY},
            {XK_Right, RIGHTARROWKEY},
            {XK_Up, UPARROWKEY},
            {XK_Down, DOWNARROWKEY},
            {XK_KP_1, PAD1},
            {XK_KP_End, PAD1},
            {XK_KP_2, PAD2},
            {XK_KP_Down, PAD2},
            {XK_KP_3, PAD3},
            {XK_KP_Page_Down, PAD3},
            {XK_KP_4, PAD4},
            {XK_KP_Left, PAD4},
            {XK_KP_5, PAD5},
            {XK_KP_Begin, PAD5},
            {XK_KP_6, PAD6},
            {XK_KP_Right, PAD6},
            {XK_KP_7, PAD7},
            {XK_KP_Home, PAD7},
            {XK_KP_8, PAD8},
            {XK_KP_Up, PAD8},
            {XK_KP_9, PAD9},
            {XK_KP_Page_Up, PAD9},
            {XK_KP_0, PAD0},
            {XK_KP_Insert, PAD0},
            {XK_KP_Decimal, PADPERIOD},
            {XK_KP_Delete, PADPERIOD},
            {XK_KP_Subtract, PADMINUS},
            {XK_KP_Enter, PADENTER},
            {XK_KP_Add, PADPLUSKEY},
            {XK_KP_Multiply, PADASTERKEY},
            {XK_KP_Divide, PADVIRGULEKEY},
            {XK_F1, F1KEY},
            {XK_F2, F2KEY},
            {XK_F3, F3KEY},
            {XK_F4, F4KEY},
            {XK_F5, F5KEY},
            {XK_F6, F6KEY},
            {XK_F7, F7KEY},
            {XK_F8, F8KEY},
            {XK_F9, F9KEY},
            {XK_F10, F10KEY},
            {XK_F11, F11KEY},
            {XK_F12, F12KEY},
            {XK_Print, PRINTSCREENKEY},
            {XK_Scroll_Lock, SCROLLLOCKKEY},
            {XK_Pause, PAUSEKEY},
            {XK_Insert, INSERTKEY},
            {XK_Home, HOMEKEY},
            {XK_Prior, PAGEUPKEY},
            {XK_End, ENDKEY},
            {XK_Next, PAGEDOWNKEY},
            {XK_Num_Lock, NUMLOCKKEY},
        };
        for (auto &m : map)
            if (m.sym == k)
                return m.dev;
        // Keysyms not in the table give 0 and no button event.
        return 0;
    }

    bool entering_ours()
    {
        // The round trip makes sure an EnterNotify caused by the same pointer move has arrived;
        // XPeekEvent then looks at it without taking it from the queue.
        XSync(dpy, False);
        if (!XPending(dpy))
            return false;
        XEvent next;
        XPeekEvent(dpy, &next);
        return next.type == EnterNotify && find(next.xany.window) != nullptr;
    }

    // Root coordinates become screen coordinates with the origin at bottom left: y 0 at the top
    // becomes screen_h() - 1.
    void pointer(int xr, int yr) { gl_core_motion(xr, screen_h() - 1 - yr); }

    void handle(XEvent &e)
    {
        gl_window *w = find(e.xany.window); // a completion event's drawable is there too
        if (!w)
            return;
        x11_win *n = xw(w);
        // Checked before the switch because its type is only known at run time and cannot be a
        // case label.
        if (e.type == shm_completion) {
            n->pending = false;
            return;
        }
        switch (e.type) {
        case Expose:
            // A count of 0 marks the last Expose of a series, so the series gives one REDRAW.
            if (e.xexpose.count == 0) {
                gl_damage_all(w);
                // Internal windows are only repainted from their planes; the program gets no
                // REDRAW for them.
                if (!w->internal)
                    gl_core_event(REDRAW, (Int16)w->id);
            }
            break;
        case ConfigureNotify: {
            int rx = 0, ry = 0;
            Window child;
            // Asks for the position against the root, since ConfigureNotify's x and y can be
            // relative to a window manager's frame.
            XTranslateCoordinates(dpy, n->xw, RootWindow(dpy, scr), 0, 0, &rx, &ry, &child);
            int wd = e.xconfigure.width, ht = e.xconfigure.height;
            // The old geometry is kept to see whether gl_core_moved changed anything.
            int ox = w->x, oy = w->y, ow = w->w, oh = w->h;
            gl_core_moved(w, rx, screen_h() - (ry + ht), wd, ht);
            // moved or reshaped: the program redraws and learns its new origin (a move alone
            // brings no Expose)
            if (ox != w->x || oy != w->y || ow != w->w || oh != w->h) {
                gl_damage_all(w);
                if (!w->internal)
                    gl_core_event(REDRAW, (Int16)w->id);
            }
            break;
        }
        case MapNotify:
            // Only a map after an unmap thaws; the first map of the window sends nothing.
            if (n->mapped_once && n->frozen)
                gl_core_event(WINTHAW, (Int16)w->id);
            n->mapped_once = true;
            n->frozen = false;
            break;
        case UnmapNotify:
            n->frozen = true;
            gl_core_event(WINFREEZE, (Int16)w->id);
            break;
        case EnterNotify:
            pointer(e.xcrossing.x_root, e.xcrossing.y_root);
            // The window the pointer enters takes the input focus.
            gl_core_focus(w->id);
            break;
        case LeaveNotify:
            pointer(e.xcrossing.x_root, e.xcrossing.y_root);
            // straight into another of our windows: its EnterNotify moves the focus, without
            // a passing INPUTCHANGE 0
            if (e.xcrossing.detail != NotifyInferior && gl_st().focus == w->id && !entering_ours())
                gl_core_focus(0);
            break;
        case MotionNotify:
            pointer(e.xmotion.x_root, e.xmotion.y_root);
            break;
        case ButtonPress:
        case ButtonRelease: {
            pointer(e.xbutton.x_root, e.xbutton.y_root);
            // Buttons other than 1 to 3, such as the wheel's 4 and 5, give 0 and are dropped.
            Device d = e.xbutton.button == 1   ? LEFTMOUSE
                       : e.xbutton.button == 2 ? MIDDLEMOUSE
                       : e.xbutton.button == 3 ? RIGHTMOUSE
                                               : 0;
            if (d)
                gl_core_button(d, e.type == ButtonPress);
            break;
        }
        case KeyPress:
        case KeyRelease: {
            char text[16];
            KeySym sym = 0;
            // The text follows Shift and the other modifiers, while the device comes from the
            // unmodified keysym at index 0.
            int len = XLookupString(&e.xkey, text, sizeof text, &sym, nullptr);
            Device d = key_device(XLookupKeysym(&e.xkey, 0));
            if (d)
                gl_core_button(d, e.type == KeyPress);
            // Only keys that give exactly one byte of text pass a character, e.g. Shift+a gives
            // 'A'; arrows and the like give none.
            if (e.type == KeyPress && len == 1)
                gl_core_key((unsigned char)text[0]);
            break;
        }
        case ClientMessage:
            // the window manager's close request; without WINQUIT queued it is ignored, so
            // unsaved work is never lost to a stray click
            if ((Atom)e.xclient.message_type == wm_protocols &&
                (Atom)e.xclient.data.l[0] == wm_delete)
                gl_core_event(WINQUIT, (Int16)w->id);
            break;
        }
    }

    void poll() override
    {
        // Drains every event Xlib already holds or can read without blocking.
        while (XPending(dpy)) {
            XEvent e;
            XNextEvent(dpy, &e);
            handle(e);
        }
    }

    bool wait(long long deadline) override
    {
        // Requests are flushed first; events Xlib has already read would not wake select, so they
        // are handled at once.
        XFlush(dpy);
        if (XPending(dpy)) {
            poll();
            return true;
        }
        int fd = ConnectionNumber(dpy);
        fd_set set;
        FD_ZERO(&set);
        FD_SET(fd, &set);
        timeval tv, *tvp = nullptr;
        // A negative deadline waits with no timeout, until X traffic arrives.
        if (deadline >= 0) {
            long long left = deadline - now();
            if (left < 0)
                left = 0;
            // Ticks left become microseconds; a deadline already passed gives a zero timeout and
            // select returns at once.
            long long us = left * 1000000 / GL_TIMER_HZ;
            tv.tv_sec = us / 1000000;
            tv.tv_usec = us % 1000000;
            tvp = &tv;
        }
        select(fd + 1, &set, nullptr, nullptr, tvp);
        poll();
        // True whether select saw X traffic or timed out.
        return true;
    }

    long long now() override
    {
        timespec ts;
        // The monotonic clock does not jump when the wall time is set, so timers stay in order.
        clock_gettime(CLOCK_MONOTONIC, &ts);
        return (long long)ts.tv_sec * GL_TIMER_HZ +
               (long long)ts.tv_nsec * GL_TIMER_HZ / 1000000000;
    }

    void bell() override
    {
        // A percent of 0 rings at the base volume.
        XBell(dpy, 0);
        XFlush(dpy);
    }

    void show_cursor(gl_window *w, const gl_cursor *c) override
    {
        x11_win *n = xw(w);
        if (!n)
            return;
        // The old cursor is freed first, so each window holds at most one.
        if (n->cursor) {
            XFreeCursor(dpy, n->cursor);
            n->cursor = 0;
        }
        if (!c) {
            // No cursor: the window shows its parent's.
            XUndefineCursor(dpy, n->xw);
            XFlush(dpy);
            return;
        }
        unsigned char bits[32]; // X bitmaps: rows top down, least significant bit leftmost
        for (int r = 0; r < 16; r++) {
            // Cursor rows run bottom up with bit 15 leftmost; e.g. a top row of 0x8000 becomes v
            // 0x0001, bytes 0x01 then 0x00.
            uint16_t row = c->rows[15 - r], v = 0;
            for (int b = 0; b < 16; b++)
                if ((row >> (15 - b)) & 1)
                    v |= (uint16_t)(1u << b);
            bits[2 * r] = v & 0xFF;
            bits[2 * r + 1] = v >> 8;
        }
        Pixmap pm = XCreateBitmapFromData(dpy, n->xw, (const char *)bits, 16, 16);
        XColor fg, bg;
        fg.red = fg.green = fg.blue = 0xFFFF;
        bg.red = bg.green = bg.blue = 0;
        fg.flags = bg.flags = DoRed | DoGreen | DoBlue;
        // The same bitmap is source and mask, so set bits show white and clear bits are
        // see-through; the hot spot's y is flipped, yorigin 0 giving 15.
        n->cursor = XCreatePixmapCursor(dpy, pm, pm, &fg, &bg, c->xorigin, 15 - c->yorigin);
        XFreePixmap(dpy, pm);
        XDefineCursor(dpy, n->xw, n->cursor);
        XFlush(dpy);
    }

    bool tracks_pointer() const override { return false; }
};

} // namespace

std::unique_ptr<gl_backend> gl_make_x11()
{
    // Null when init fails, so the caller can fall back to another display.
    auto b = std::make_unique<x11_backend>();
    if (!b->init())
        return nullptr;
    return b;
}
