// End to end on a real X server: starts Xvfb on a free display, opens two windows through the
// layer, drives the pointer and keyboard with XTest from a second connection, and checks the
// device events and the pixels on the screen. Skipped when Xvfb cannot start.
#include "gl.h"
#include "gl_test.h"

// gtest first: Xlib defines None and Bool as macros
#include <gtest/gtest.h>

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <functional>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <utility>
#include <vector>

namespace
{

typedef std::vector<std::pair<int, int>> events;

struct xvfb {
    pid_t pid = -1;
    std::string name;
    Display *dpy = nullptr; // the test's own connection, for XTest and screenshots

    bool start()
    {
        for (int n = 91; n < 140; n++) {
            std::string lock = "/tmp/.X" + std::to_string(n) + "-lock";
            std::string sock = "/tmp/.X11-unix/X" + std::to_string(n);
            struct stat st;
            if (stat(lock.c_str(), &st) == 0 || stat(sock.c_str(), &st) == 0)
                continue;
            name = ":" + std::to_string(n);
            pid = fork();
            if (pid == 0) {
                int null = open("/dev/null", O_WRONLY);
                dup2(null, 1);
                dup2(null, 2);
                execlp("Xvfb", "Xvfb", name.c_str(), "-screen", "0", "1280x1024x24", "-nolisten",
                       "tcp", (char *)nullptr);
                _exit(127);
            }
            if (pid < 0)
                return false;
            for (int tries = 0; tries < 100; tries++) {
                std::this_thread::sleep_for(std::chrono::milliseconds(50));
                int status;
                if (waitpid(pid, &status, WNOHANG) == pid) {
                    pid = -1; // died: maybe the number was taken after all
                    break;
                }
                dpy = XOpenDisplay(name.c_str());
                if (dpy)
                    return true;
            }
            stop();
        }
        return false;
    }
    void stop()
    {
        if (dpy)
            XCloseDisplay(dpy);
        dpy = nullptr;
        if (pid > 0) {
            kill(pid, SIGTERM);
            waitpid(pid, nullptr, 0);
        }
        pid = -1;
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

} // namespace
