// End to end on a real X server: starts Xvfb on a free display, opens two windows through the
// layer, drives the pointer and keyboard with XTest from a second connection, and checks the
// device events and the pixels on the screen. Skipped when Xvfb cannot start.
#include "gl.h"
#include "gl_test.h"
#include "xvfb.h"

// gtest first: Xlib defines None and Bool as macros
#include <gtest/gtest.h>

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace
{

typedef std::vector<std::pair<int, int>> events;

// The server, with the test's own connection for XTest and screenshots.
struct xvfb {
    xvfb_server x;
    std::string name;
    Display *dpy = nullptr;

    bool start()
    {
        bool ok = x.start("1280x1024x24", 91, [this](const std::string &n) {
            return (dpy = XOpenDisplay(n.c_str())) != nullptr;
        });
        name = x.name;
        return ok;
    }
    void stop()
    {
        if (dpy)
            XCloseDisplay(dpy);
        dpy = nullptr;
        x.stop();
    }
};

xvfb server;

// Reads the queue until `done` holds or two seconds pass.
events collect(const std::function<bool(const events &)> &done)
{
    events got;
    auto end = std::chrono::steady_clock::now() + std::chrono::seconds(2);
    while (std::chrono::steady_clock::now() < end) {
        while (qtest()) {
            Int16 v;
            Int32 d = qread(&v);
            got.push_back({d, v});
        }
        if (done(got))
            break;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return got;
}

bool has(const events &e, int dev, int val)
{
    for (auto &p : e)
        if (p.first == dev && p.second == val)
            return true;
    return false;
}

events without(events e, int dev)
{
    events out;
    for (auto &p : e)
        if (p.first != dev)
            out.push_back(p);
    return out;
}

// Pointer to GL screen point (x, y): X counts rows from the top.
void move_to(int x, int y)
{
    XTestFakeMotionEvent(server.dpy, 0, x, 1023 - y, 0);
    XFlush(server.dpy);
}

uint32_t screen_pixel(int x, int y)
{
    XImage *img =
        XGetImage(server.dpy, DefaultRootWindow(server.dpy), x, 1023 - y, 1, 1, AllPlanes, ZPixmap);
    if (!img)
        return 0xFFFFFFFF;
    unsigned long p = XGetPixel(img, 0, 0);
    XDestroyImage(img);
    return (uint32_t)(p & 0xFFFFFF); // 0xRRGGBB on a 24-bit TrueColor screen
}

Window find_window(const char *title)
{
    Window root, parent, *kids = nullptr;
    unsigned n = 0;
    Window found = 0;
    XQueryTree(server.dpy, DefaultRootWindow(server.dpy), &root, &parent, &kids, &n);
    for (unsigned i = 0; i < n && !found; i++) {
        char *name = nullptr;
        if (XFetchName(server.dpy, kids[i], &name) && name) {
            if (std::string(name) == title)
                found = kids[i];
            XFree(name);
        }
    }
    if (kids)
        XFree(kids);
    return found;
}

TEST(X11EndToEnd, TwoWindowsPointerClicksKeysAndPixels)
{
    if (!server.start())
        GTEST_SKIP() << "Xvfb could not start; the X11 display is not tested";
    struct guard {
        ~guard()
        {
            gltest_reset(); // lets go of the X connection before the server goes
            server.stop();
        }
    } stop_server_at_exit;
    setenv("DISPLAY", server.name.c_str(), 1);
    unsetenv("ROTO_GL_BACKEND");
    int ev, er, maj, min;
    ASSERT_TRUE(XTestQueryExtension(server.dpy, &ev, &er, &maj, &min));
    // the graphics layer starts on first use and must pick the X display
    prefposition(100, 299, 500, 649);
    noborder();
    Int32 a = winopen("gl-a");
    ASSERT_STREQ(gltest_backend(), "x11");
    RGBmode();
    gconfig();
    RGBcolor(255, 0, 0);
    clear();
    RGBcolor(255, 255, 255);
    rectfi(10, 10, 19, 19);
    prefposition(400, 599, 500, 649);
    Int32 b = winopen("gl-b");
    RGBmode();
    gconfig();
    RGBcolor(0, 0, 255);
    clear();
    gflush();
    qdevice(LEFTMOUSE);
    tie(LEFTMOUSE, MOUSEX, MOUSEY);
    qdevice(KEYBD);
    qdevice(WINFREEZE);
    qdevice(WINTHAW);
    qdevice(WINQUIT);

    events e = collect([&](const events &g) { return has(g, REDRAW, a) && has(g, REDRAW, b); });
    EXPECT_TRUE(has(e, REDRAW, a));
    EXPECT_TRUE(has(e, REDRAW, b));

    // into window a, click, type
    move_to(200, 575);
    e = collect([&](const events &g) { return has(g, INPUTCHANGE, a); });
    EXPECT_EQ(without(e, REDRAW), (events{{INPUTCHANGE, a}}));
    XTestFakeButtonEvent(server.dpy, 1, True, 0);
    XTestFakeButtonEvent(server.dpy, 1, False, 0);
    KeyCode ka = XKeysymToKeycode(server.dpy, XK_a);
    XTestFakeKeyEvent(server.dpy, ka, True, 0);
    XTestFakeKeyEvent(server.dpy, ka, False, 0);
    XFlush(server.dpy);
    e = collect([&](const events &g) { return has(g, KEYBD, 'a'); });
    EXPECT_EQ(without(e, REDRAW), (events{{LEFTMOUSE, 1},
                                          {MOUSEX, 200},
                                          {MOUSEY, 575},
                                          {LEFTMOUSE, 0},
                                          {MOUSEX, 200},
                                          {MOUSEY, 575},
                                          {KEYBD, 'a'}}));
    EXPECT_EQ(getvaluator(MOUSEX), 200);
    EXPECT_EQ(getvaluator(MOUSEY), 575);

    // straight into window b, then out of both
    move_to(500, 520);
    e = collect([&](const events &g) { return has(g, INPUTCHANGE, b); });
    EXPECT_EQ(without(e, REDRAW), (events{{INPUTCHANGE, b}}));
    move_to(5, 5);
    e = collect([&](const events &g) { return has(g, INPUTCHANGE, 0); });
    EXPECT_EQ(without(e, REDRAW), (events{{INPUTCHANGE, 0}}));

    // the presented pixels, at the windows' screen positions (origin bottom left)
    EXPECT_EQ(screen_pixel(150, 600), 0xFF0000u);
    EXPECT_EQ(screen_pixel(115, 515), 0xFFFFFFu); // the white square at window pixel (15, 15)
    EXPECT_EQ(screen_pixel(100 + 20, 500 + 20), 0xFF0000u);
    EXPECT_EQ(screen_pixel(450, 600), 0x0000FFu);
    EXPECT_EQ(screen_pixel(350, 600), 0x000000u); // between the windows
    Int32 x, y;
    winset(b);
    getorigin(&x, &y);
    EXPECT_EQ(x, 400);
    EXPECT_EQ(y, 500);

    // hidden and shown again; the window manager's close request
    Window xb = find_window("gl-b"), xa = find_window("gl-a");
    ASSERT_NE(xb, 0u);
    ASSERT_NE(xa, 0u);
    XUnmapWindow(server.dpy, xb);
    XFlush(server.dpy);
    e = collect([&](const events &g) { return has(g, WINFREEZE, b); });
    EXPECT_TRUE(has(e, WINFREEZE, b));
    XMapWindow(server.dpy, xb);
    XFlush(server.dpy);
    e = collect([&](const events &g) { return has(g, WINTHAW, b); });
    EXPECT_TRUE(has(e, WINTHAW, b));
    XEvent msg;
    memset(&msg, 0, sizeof msg);
    msg.xclient.type = ClientMessage;
    msg.xclient.window = xa;
    msg.xclient.message_type = XInternAtom(server.dpy, "WM_PROTOCOLS", False);
    msg.xclient.format = 32;
    msg.xclient.data.l[0] = (long)XInternAtom(server.dpy, "WM_DELETE_WINDOW", False);
    XSendEvent(server.dpy, xa, False, NoEventMask, &msg);
    XFlush(server.dpy);
    e = collect([&](const events &g) { return has(g, WINQUIT, a); });
    EXPECT_TRUE(has(e, WINQUIT, a));

    winclose(a);
    winclose(b);
}

// The window's pixels as the server has them, 0x00BBGGRR as the layer writes them, bottom row
// first; empty when the window cannot be read.
std::vector<uint32_t> server_pixels(Window xw, int w, int h)
{
    XImage *img = XGetImage(server.dpy, xw, 0, 0, w, h, AllPlanes, ZPixmap);
    if (!img)
        return {};
    std::vector<uint32_t> out((size_t)w * h);
    for (int y = 0; y < h; y++)
        for (int x = 0; x < w; x++) {
            unsigned long p = XGetPixel(img, x, h - 1 - y);
            out[(size_t)y * w + x] = (uint32_t)((p >> 16 & 0xFF) | (p & 0xFF00) | (p & 0xFF) << 16);
        }
    XDestroyImage(img);
    return out;
}

std::vector<uint32_t> composed(Int32 win, int w, int h)
{
    std::vector<uint32_t> out((size_t)w * h);
    for (int y = 0; y < h; y++)
        for (int x = 0; x < w; x++)
            out[(size_t)y * w + x] = gltest_pixel(win, x, y, GLTEST_COMPOSED);
    return out;
}

// The window's pixels once the server has shown everything presented.
std::vector<uint32_t> shown(Window xw, int w, int h)
{
    finish();
    return server_pixels(xw, w, h);
}

// A picture of gradients with overlay marks goes to the server through shared memory, and with
// ROTO_NO_SHM=1 through XPutImage; afterwards a small change sends only its tile, and a larger
// window a whole new image.
TEST(X11EndToEnd, PresentsThroughSharedMemoryAndPutImage)
{
    if (!server.start())
        GTEST_SKIP() << "Xvfb could not start; the X11 display is not tested";
    struct guard {
        ~guard()
        {
            unsetenv("ROTO_NO_SHM");
            gltest_reset();
            server.stop();
        }
    } stop_server_at_exit;
    setenv("DISPLAY", server.name.c_str(), 1);
    for (const char *transport : {"shm", "putimage"}) {
        SCOPED_TRACE(transport);
        if (std::string(transport) == "putimage")
            setenv("ROTO_NO_SHM", "1", 1);
        ASSERT_EQ(gltest_reset_x11(), 1);
        EXPECT_STREQ(gltest_transport(), transport);
        const int W = 300, H = 200;
        prefposition(200, 200 + W - 1, 300, 300 + H - 1);
        noborder();
        Int32 win = winopen("present");
        RGBmode();
        gconfig();
        std::vector<uint32_t> pic((size_t)W * H);
        for (int y = 0; y < H; y++)
            for (int x = 0; x < W; x++)
                pic[(size_t)y * W + x] = (uint32_t)(x & 0xFF) | (uint32_t)(y & 0xFF) << 8 |
                                         (uint32_t)((x * y) & 0xFF) << 16;
        lrectwrite(0, 0, W - 1, H - 1, pic.data());
        drawmode(OVERDRAW);
        mapcolor(1, 255, 0, 255);
        color(1);
        recti(10, 10, 250, 150);
        drawmode(NORMALDRAW);
        finish();
        Window xw = find_window("present");
        ASSERT_NE(xw, 0u);
        std::vector<uint32_t> want = composed(win, W, H);
        EXPECT_EQ(shown(xw, W, H), want);

        // paint the server's window green behind the layer's back: what is not sent stays green
        XSetForeground(server.dpy, DefaultGC(server.dpy, 0), 0x00FF00);
        XFillRectangle(server.dpy, xw, DefaultGC(server.dpy, 0), 0, 0, W, H);
        XSync(server.dpy, False);
        RGBcolor(255, 255, 0);
        rectfi(40, 40, 41, 41); // in tile 1, 1: window pixels 32..63
        std::vector<uint32_t> got = shown(xw, W, H);
        want = composed(win, W, H);
        ASSERT_FALSE(got.empty());
        int wrong = 0;
        for (int y = 0; y < H; y++)
            for (int x = 0; x < W; x++) {
                bool tile = x >= 32 && x < 64 && y >= 32 && y < 64;
                wrong += got[(size_t)y * W + x] != (tile ? want[(size_t)y * W + x] : 0x00FF00u);
            }
        EXPECT_EQ(wrong, 0);

        // a larger window: a new image, all of it sent
        winposition(200, 200 + W + 49, 300, 300 + H + 29);
        viewport(0, W + 49, 0, H + 29);
        RGBcolor(0, 0, 255);
        clear();
        EXPECT_EQ(shown(xw, W + 50, H + 30), composed(win, W + 50, H + 30));

        // moved by someone else (a window manager): no expose comes, but a REDRAW tells the
        // program, which finds its new origin there
        qreset();
        XMoveWindow(server.dpy, xw, 500, 100);
        XSync(server.dpy, False);
        events e = collect([&](const events &g) { return has(g, REDRAW, win); });
        EXPECT_TRUE(has(e, REDRAW, win));
        Int32 x, y;
        winset(win);
        getorigin(&x, &y);
        EXPECT_EQ(x, 500);
        EXPECT_EQ(y, 1024 - 100 - (H + 30));
        winclose(win);
    }
}

} // namespace
