// The device queue: ties, peeking, timers, resets, pointer focus and scripted input.
#include "gl_fixture.h"

#include <utility>
#include <vector>

using QueueTest = GlTest;
// Each pair is (device, value) as qread returns them, so a whole run of queue contents can be
// checked with one EXPECT_EQ.
typedef std::vector<std::pair<int, int>> events;

// Empties the queue in order, calling qread only after qtest reports a device, so an empty queue
// gives an empty list instead of reaching qread's "no input can arrive" error.
static events drain()
{
    events out;
    while (qtest()) {
        Int16 v;
        Int32 d = qread(&v);
        out.push_back({d, v});
    }
    return out;
}

// Each tied valuator is queued right after its button event, carrying its value at that moment:
// the press carries MOUSEX 10 and MOUSEY 20 from before the move, and the release carries 11 and
// 25.
TEST_F(QueueTest, TiedValuatorsFollowTheirButtonInOrder)
{
    gltest_pointer(10, 20);
    qdevice(LEFTMOUSE);
    qdevice(MIDDLEMOUSE);
    tie(LEFTMOUSE, MOUSEX, MOUSEY);
    // A zero second valuator adds nothing, so the MIDDLEMOUSE press is followed by a single MOUSEY
    // entry.
    tie(MIDDLEMOUSE, MOUSEY, 0);
    gltest_button(LEFTMOUSE, 1);
    gltest_pointer(11, 25); // MOUSEX and MOUSEY themselves are not queued
    gltest_button(MIDDLEMOUSE, 1);
    gltest_button(RIGHTMOUSE, 1); // not queued: only its state changes
    gltest_button(LEFTMOUSE, 0);
    EXPECT_EQ(drain(), (events{{LEFTMOUSE, 1},
                               {MOUSEX, 10},
                               {MOUSEY, 20},
                               {MIDDLEMOUSE, 1},
                               {MOUSEY, 25},
                               {LEFTMOUSE, 0},
                               {MOUSEX, 11},
                               {MOUSEY, 25}}));
    // Devices that are not queued still update their state, and getbutton and getvaluator read
    // that state rather than the queue.
    EXPECT_EQ(getbutton(RIGHTMOUSE), 1);
    EXPECT_EQ(getbutton(LEFTMOUSE), 0);
    EXPECT_EQ(getvaluator(MOUSEX), 11);
    EXPECT_EQ(getvaluator(MOUSEY), 25);
    // untying and unqueueing take effect at once
    tie(LEFTMOUSE, 0, 0);
    unqdevice(MIDDLEMOUSE);
    // With the tie removed, the press arrives without valuators, and the MIDDLEMOUSE release after
    // unqdevice is not queued at all.
    gltest_button(LEFTMOUSE, 1);
    gltest_button(MIDDLEMOUSE, 0);
    EXPECT_EQ(drain(), (events{{LEFTMOUSE, 1}}));
}

// Queued MOUSEX and MOUSEY come as a pair for each move: the move to (5, 9) changes only y, yet it
// still queues MOUSEX 5 before MOUSEY 9.
TEST_F(QueueTest, PointerMotionKeysAndShiftState)
{
    qdevice(MOUSEX);
    qdevice(MOUSEY);
    qdevice(KEYBD);
    qdevice(LEFTARROWKEY);
    gltest_pointer(5, 6);
    gltest_pointer(5, 6); // no move, no events
    gltest_pointer(5, 9);
    gltest_button(LEFTARROWKEY, 1);
    gltest_key('a');
    gltest_button(LEFTARROWKEY, 0);
    gltest_button(LEFTSHIFTKEY, 1); // not queued, but readable
    EXPECT_EQ(drain(), (events{{MOUSEX, 5},
                               {MOUSEY, 6},
                               {MOUSEX, 5},
                               {MOUSEY, 9},
                               {LEFTARROWKEY, 1},
                               {KEYBD, 'a'},
                               {LEFTARROWKEY, 0}}));
    // The shift keys are read as valuators, giving 1 while pressed and 0 otherwise.
    EXPECT_EQ(getvaluator(LEFTSHIFTKEY), 1);
    EXPECT_EQ(getvaluator(RIGHTSHIFTKEY), 0);
    EXPECT_EQ(isqueued(KEYBD), 1);
    EXPECT_EQ(isqueued(MIDDLEMOUSE), 0);
}

// qtest returns the device at the head of the queue without removing it. qenter adds at the tail,
// so the REDRAW entered before the press comes out first.
TEST_F(QueueTest, QtestPeeksAndQresetEmpties)
{
    EXPECT_EQ(qtest(), 0);
    qdevice(LEFTMOUSE);
    qenter(REDRAW, 3);
    gltest_button(LEFTMOUSE, 1);
    EXPECT_EQ(qtest(), REDRAW);
    EXPECT_EQ(qtest(), REDRAW); // still there
    Int16 v = 0;
    EXPECT_EQ(qread(&v), REDRAW);
    EXPECT_EQ(v, 3);
    EXPECT_EQ(qtest(), LEFTMOUSE);
    qreset();
    EXPECT_EQ(qtest(), 0);
}

// With GD_TIMERHZ at 60, noise(TIMER0, 10) sets a period of 10 ticks. Here ticks pass only through
// gltest_advance, and since the period counts from qdevice at tick 20, the first event is due at
// tick 30.
TEST_F(QueueTest, TimersFireAtTheirPeriodOnlyWhileQueued)
{
    EXPECT_EQ(getgdesc(GD_TIMERHZ), 60);
    noise(TIMER0, 10);
    gltest_advance(20);
    EXPECT_EQ(qtest(), 0); // not queued: no events
    qdevice(TIMER0);       // the period starts now, at tick 20
    gltest_advance(9);
    EXPECT_EQ(qtest(), 0);
    gltest_advance(1);
    EXPECT_EQ(drain(), (events{{TIMER0, 1}}));
    // a timer that fell behind sends one event, and keeps its rhythm
    gltest_advance(35); // tick 65: periods at 40, 50, 60 passed
    EXPECT_EQ(drain(), (events{{TIMER0, 1}}));
    gltest_advance(4); // tick 69
    EXPECT_EQ(qtest(), 0);
    gltest_advance(1); // tick 70
    EXPECT_EQ(qtest(), TIMER0);
    qreset();
    // qread waits for the next timer: the headless clock jumps to it
    qdevice(TIMER1);
    noise(TIMER1, 3); // tick 73
    Int16 v;
    // The queue is empty at tick 70, so qread moves the clock to the next timer due, 70 + 3 = 73,
    // and returns that timer's event.
    EXPECT_EQ(qread(&v), TIMER1);
    EXPECT_EQ(gltest_now(), 73);
    testing::internal::CaptureStderr();
    // Each rejected call prints one line: a device that is not a timer, then an interval of 0.
    noise(MOUSEX, 3);
    noise(TIMER1, 0);
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "noise ERROR: device 266 is not a timer\nnoise ERROR: bad interval 0\n");
}

// With nothing queued and no timer or script to supply input, qread prints an error, writes 0 to
// the value and returns 0 instead of blocking.
TEST_F(QueueTest, QreadWithNothingToWaitForReportsInsteadOfHanging)
{
    testing::internal::CaptureStderr();
    Int16 v = 5;
    EXPECT_EQ(qread(&v), 0);
    EXPECT_EQ(v, 0);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "qread ERROR: no input can arrive\n");
}

// qread runs script steps only until one of them queues an event. The pointer move and the press
// are used, leaving 2 steps. The key, with KEYBD not queued, is consumed on the second qread with
// no event.
TEST_F(QueueTest, ScriptedInputArrivesWhenTheProgramWaits)
{
    qdevice(LEFTMOUSE);
    gltest_script_pointer(3, 4);
    gltest_script_button(LEFTMOUSE, 1);
    gltest_script_key('x'); // KEYBD not queued: consumed without an event
    gltest_script_button(LEFTMOUSE, 0);
    EXPECT_EQ(qtest(), 0); // peeking does not run the script
    Int16 v;
    EXPECT_EQ(qread(&v), LEFTMOUSE);
    EXPECT_EQ(v, 1);
    EXPECT_EQ(getvaluator(MOUSEX), 3);
    EXPECT_EQ(gltest_script_left(), 2);
    EXPECT_EQ(qread(&v), LEFTMOUSE);
    EXPECT_EQ(v, 0);
    EXPECT_EQ(gltest_script_left(), 0);
}

// An INPUTCHANGE is queued only when the window under the pointer changes, with 0 when the pointer
// is over no window.
TEST_F(QueueTest, FocusFollowsThePointerAcrossWindows)
{
    Int32 a = open(10, 10, 100, 100);
    Int32 b = open(10, 10, 200, 100);
    gltest_pointer(105, 105);
    gltest_pointer(106, 105); // still in a: no second INPUTCHANGE
    gltest_pointer(150, 105);
    gltest_pointer(205, 109);
    EXPECT_EQ(drain(), (events{{INPUTCHANGE, a}, {INPUTCHANGE, 0}, {INPUTCHANGE, b}}));
    EXPECT_EQ(gltest_focus(), b);
    // the window that opens under the pointer takes the focus; closing it hands it back
    Int32 c = open(20, 20, 195, 95);
    EXPECT_EQ(gltest_focus(), c);
    winclose(c);
    EXPECT_EQ(gltest_focus(), b);
    unqdevice(INPUTCHANGE);
    qreset();
    // With INPUTCHANGE unqueued, leaving b for (0, 0) queues nothing.
    gltest_pointer(0, 0);
    EXPECT_EQ(qtest(), 0);
}

// prefposition bounds are inclusive: x 10..109 gives a width of 100 and y 20..69 a height of 50.
// Opening the window queues a REDRAW carrying its id.
TEST_F(QueueTest, WindowsAnnounceRedrawsAndKeepTheirGeometry)
{
    prefposition(10, 109, 20, 69);
    noborder();
    Int32 w = winopen("panel");
    EXPECT_GT(w, 0);
    EXPECT_EQ(drain(), (events{{REDRAW, w}}));
    Int32 x, y, wd, ht;
    getorigin(&x, &y);
    getsize(&wd, &ht);
    EXPECT_EQ(x, 10);
    EXPECT_EQ(y, 20);
    EXPECT_EQ(wd, 100);
    EXPECT_EQ(ht, 50);
    EXPECT_EQ(gltest_has_border(w), 0);
    EXPECT_STREQ(gltest_title(w), "panel");
    wintitle("Frames");
    EXPECT_STREQ(gltest_title(w), "Frames");
    // 300..339 by 400..419 is 40 x 20, which differs from 100 x 50, so a REDRAW is queued. The
    // next call keeps 40 x 20 and only moves the window.
    winposition(300, 339, 400, 419); // resized: redraw
    EXPECT_EQ(drain(), (events{{REDRAW, w}}));
    winposition(500, 539, 400, 419); // only moved
    EXPECT_EQ(qtest(), 0);
    getorigin(&x, &y);
    EXPECT_EQ(x, 500);
    // the next window, without a position, gets a border and the default size
    prefsize(64, 32);
    Int32 w2 = winopen("free");
    getsize(&wd, &ht);
    EXPECT_EQ(wd, 64);
    EXPECT_EQ(ht, 32);
    EXPECT_EQ(gltest_has_border(w2), 1);
    // getgdesc returns -1 for a selector it does not know.
    EXPECT_EQ(getgdesc(GD_XPMAX), 1280);
    EXPECT_EQ(getgdesc(GD_YPMAX), 1024);
    EXPECT_EQ(getgdesc(12345), -1);
    testing::internal::CaptureStderr();
    // An unknown id prints an error and leaves w2 current. After w2 is closed there is no current
    // window, so getsize reports it and gives a width of 0.
    winset(999);
    EXPECT_EQ(winget(), w2);
    winclose(w2);
    getsize(&wd, &ht);
    EXPECT_EQ(wd, 0);
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "winset ERROR: no window 999\ngl ERROR: getsize called with no current window\n");
}

// Each refused size from prefsize makes winopen print the size it got, return -1 and leave no
// current window.
TEST_F(QueueTest, ImpossibleWindowSizesAreRefused)
{
    static const struct {
        const char *id;
        int w, h;
        const char *message;
    } cases[] = {
        {"empty", 0, 10, "winopen ERROR: bad window size 0 x 10\n"},
        {"negative", 10, -5, "winopen ERROR: bad window size 10 x -5\n"},
        {"huge", 100000, 10, "winopen ERROR: bad window size 100000 x 10\n"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.id);
        prefsize(c.w, c.h);
        testing::internal::CaptureStderr();
        EXPECT_EQ(winopen("bad"), -1);
        EXPECT_EQ(testing::internal::GetCapturedStderr(), c.message);
        EXPECT_EQ(winget(), 0);
    }
    Int32 w = open(10, 10);
    testing::internal::CaptureStderr();
    // Inclusive bounds make 0..9999 by 0..10 a size of 10000 x 11. It is refused, and the window
    // keeps its width of 10 and stays current.
    winposition(0, 9999, 0, 10);
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "winposition ERROR: bad window size 10000 x 11\n");
    Int32 wd, ht;
    getsize(&wd, &ht);
    EXPECT_EQ(wd, 10);
    EXPECT_EQ(winget(), w);
}
