// The window and event manager: routing by focus, redraws, the modal dialog window, deferred
// deletion, nested dispatch and cursors.
#include "gl_fixture.h"
#include "qmgr.h"

#include <functional>
#include <string>
#include <vector>

namespace
{

// Each call appends "name:dev:val" to the shared log and returns the handler's answer. The tests
// treat a nonzero answer as consuming the event.
struct handler {
    std::string name;
    int ret = 0;
    std::vector<std::string> *log = nullptr;
    std::function<int(int, int)> act; // replaces `ret` when set
};

// The callback passed to QMGR_add. `data` is the handler registered with it, so that handler must
// outlive its registration, which `hs` guarantees for the whole test.
int call(void *data, Int16 dev, Int16 val)
{
    handler *h = static_cast<handler *>(data);
    h->log->push_back(h->name + ":" + std::to_string(dev) + ":" + std::to_string(val));
    return h->act ? h->act(dev, val) : h->ret;
}

// Each test starts with two windows and a fresh manager. Log strings show devices as numbers: 513
// for KEYBD, 528 for REDRAW, 534 for INPUTCHANGE and 103 for LEFTMOUSE.
class QmgrTest : public GlTest
{
  protected:
    QMGR *m = nullptr;
    Int32 w3 = 0, w7 = 0;
    std::vector<std::string> log;
    // Owning the handlers here keeps the raw pointers given to QMGR_add valid, even when a test
    // destroys and recreates the manager.
    std::vector<std::unique_ptr<handler>> hs;

    void SetUp() override
    {
        GlTest::SetUp();
        w3 = open(10, 10, 0, 0);
        w7 = open(10, 10, 50, 0);
        m = QMGR_new();
    }
    void TearDown() override { QMGR_destroy(m); }

    handler *add(Int32 win, const char *name, int ret = 0)
    {
        hs.push_back(std::make_unique<handler>());
        handler *h = hs.back().get();
        h->name = name;
        h->ret = ret;
        h->log = &log;
        QMGR_add(m, win, call, h, name);
        return h;
    }
    // Walks the manager's linked list, so entries that are marked deleted but not yet unlinked are
    // counted too.
    int entries() const
    {
        int n = 0;
        for (QMGR_entry *e = m->entries; e; e = e->next)
            n++;
        return n;
    }
    // Swaps the log out, so each check sees only the calls made since the last take.
    std::vector<std::string> take()
    {
        std::vector<std::string> out;
        out.swap(log);
        return out;
    }
};

typedef std::vector<std::string> calls;

TEST_F(QmgrTest, NewManagerHasNoFocusAndNoDialog)
{
    // -1 means no focus has ever been set. After focus leaves the program, QMGR_get_win gives 0
    // instead.
    EXPECT_EQ(QMGR_get_win(m), -1);
    EXPECT_EQ(m->dialog_win, 0);
    EXPECT_EQ(m->entries, nullptr);
    add(w3, "View 1");
    EXPECT_EQ(m->entries->name, "View 1");
    EXPECT_EQ(m->entries->cursor, 0);
    EXPECT_EQ(m->entries->deleted, 0);
}

// With w3 in focus, its entries are asked in the order they were added (A, then B, even though ALL
// was added between them), and the catch-all is asked last. The first nonzero answer stops the
// walk and becomes the result. "other" on w7 is never asked.
TEST_F(QmgrTest, RegistrationsOfTheFocusWindowAreAskedInOrderUntilOneConsumes)
{
    static const struct {
        const char *id;
        int first, second, all;
        calls expect;
        int result;
    } cases[] = {
        {"first-consumes", 1, 1, 1, {"A:513:97"}, 1},
        {"second-consumes", 0, 1, 1, {"A:513:97", "B:513:97"}, 1},
        {"catch-all-consumes", 0, 0, 1, {"A:513:97", "B:513:97", "ALL:513:97"}, 1},
        {"nobody", 0, 0, 0, {"A:513:97", "B:513:97", "ALL:513:97"}, 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.id);
        QMGR_destroy(m);
        m = QMGR_new();
        add(w3, "A", c.first);
        add(w7, "other", 1);
        add(QMGR_ALL_WINDOWS, "ALL", c.all);
        add(w3, "B", c.second);
        QMGR_event(m, INPUTCHANGE, (Int16)w3);
        // This drops the calls caused by the focus change, so only the KEYBD calls are compared.
        take();
        EXPECT_EQ(QMGR_event(m, KEYBD, 97), c.result);
        EXPECT_EQ(take(), c.expect);
    }
}

TEST_F(QmgrTest, FocusChangesAndRedrawsAreRouted)
{
    add(w3, "A");
    add(w7, "B");
    add(QMGR_ALL_WINDOWS, "ALL");
    // INPUTCHANGE goes to the window that now has the focus, then to the catch-all
    EXPECT_EQ(QMGR_event(m, INPUTCHANGE, (Int16)w7), 0);
    EXPECT_EQ(QMGR_get_win(m), w7);
    EXPECT_EQ(winget(), w7);
    // a REDRAW goes to the window it names, not to the focus window
    EXPECT_EQ(QMGR_event(m, REDRAW, (Int16)w3), 0);
    // input for a window without registrations still reaches the catch-all
    QMGR_event(m, INPUTCHANGE, 99);
    QMGR_event(m, LEFTMOUSE, 1);
    std::string i7 = "534:" + std::to_string(w7), r3 = "528:" + std::to_string(w3);
    EXPECT_EQ(take(),
              (calls{"B:" + i7, "ALL:" + i7, "A:" + r3, "ALL:" + r3, "ALL:534:99", "ALL:103:1"}));
    // focus leaving the program: the window that had it hears first, then focus is 0
    QMGR_event(m, INPUTCHANGE, (Int16)w3);
    take();
    QMGR_event(m, INPUTCHANGE, 0);
    EXPECT_EQ(take(), (calls{"A:534:0", "ALL:534:0"}));
    EXPECT_EQ(QMGR_get_win(m), 0);
    // Each registered window gets a REDRAW carrying its own id, in the order added, and then the
    // catch-all gets one with -100.
    QMGR_redraw_all(m);
    EXPECT_EQ(take(), (calls{"A:528:" + std::to_string(w3), "B:528:" + std::to_string(w7),
                             "ALL:528:-100"}));
}

// The leaving window answers 1, so the catch-all is not called, QMGR_event returns 1 and the focus
// stays on w3.
TEST_F(QmgrTest, TheFocusWindowConsumingLeaveStopsTheDispatch)
{
    add(w3, "A", 1);
    add(QMGR_ALL_WINDOWS, "ALL");
    QMGR_event(m, INPUTCHANGE, (Int16)w3);
    take();
    EXPECT_EQ(QMGR_event(m, INPUTCHANGE, 0), 1);
    EXPECT_EQ(take(), (calls{"A:534:0"}));
    EXPECT_EQ(QMGR_get_win(m), w3); // cut short before the focus moved
}

// While a dialog window is set, input for any other focus window is dropped and QMGR_event returns
// 0. INPUTCHANGE and REDRAW still pass through.
TEST_F(QmgrTest, ADialogWindowSwallowsInputForOtherWindowsButNotRedraws)
{
    add(w3, "A", 0);
    add(w7, "D", 0);
    add(QMGR_ALL_WINDOWS, "ALL");
    QMGR_dialog_win(m, w7);
    EXPECT_EQ(m->dialog_win, w7);
    QMGR_event(m, INPUTCHANGE, (Int16)w3); // delivered to window 3 whatever the dialog
    std::string i3 = "534:" + std::to_string(w3), r3 = "528:" + std::to_string(w3);
    EXPECT_EQ(take(), (calls{"A:" + i3, "ALL:" + i3}));
    EXPECT_EQ(QMGR_event(m, LEFTMOUSE, 1), 0);
    EXPECT_EQ(take(), calls{}); // dropped, even for the catch-all
    QMGR_event(m, REDRAW, (Int16)w3);
    EXPECT_EQ(take(), (calls{"A:" + r3, "ALL:" + r3}));
    QMGR_event(m, INPUTCHANGE, (Int16)w7);
    take();
    QMGR_event(m, LEFTMOUSE, 1);
    EXPECT_EQ(take(), (calls{"D:103:1", "ALL:103:1"}));
    QMGR_dialog_win(m, 0);
    EXPECT_EQ(m->dialog_win, 0);
}

// QMGR_dialog_win accepts any window that has a registration, even one marked deleted. An unknown
// id warns and clears the dialog window to 0.
TEST_F(QmgrTest, DialogWinWithAnUnknownWindowWarnsAndClears)
{
    add(w3, "A");
    QMGR_dialog_win(m, w3);
    QMGR_delete(m, w3); // a deleted registration still counts
    testing::internal::CaptureStderr();
    QMGR_dialog_win(m, w3);
    EXPECT_EQ(m->dialog_win, w3);
    QMGR_dialog_win(m, 42);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "Warning: qmgr cannot find window 42\n");
    EXPECT_EQ(m->dialog_win, 0);
}

// A delete made inside a handler only marks the entries. The walk skips marked entries, and the
// next QMGR_event unlinks them before dispatching.
TEST_F(QmgrTest, DeletionIsDeferredToTheNextDispatch)
{
    handler *a = add(w3, "A");
    add(w3, "B");
    a->act = [&](int dev, int) {
        if (dev == KEYBD) {
            EXPECT_EQ(QMGR_delete(m, w3), 1); // deletes itself and B
        }
        return 0;
    };
    QMGR_event(m, INPUTCHANGE, (Int16)w3);
    take();
    EXPECT_EQ(QMGR_event(m, KEYBD, 1), 0);
    EXPECT_EQ(entries(), 2); // still linked, marked
    EXPECT_EQ(m->entries->deleted, 1);
    EXPECT_EQ(take(), (calls{"A:513:1"})); // B is marked already, so it is not asked
    EXPECT_EQ(QMGR_event(m, KEYBD, 2), 0);
    EXPECT_EQ(entries(), 0);
    EXPECT_EQ(take(), calls{});
}

// The inner dispatch runs to the end, so A and B both hear 'q'. The outer walk then stops after A
// and returns 1, although A answered 0.
TEST_F(QmgrTest, ANestedDispatchEndsTheOuterOne)
{
    handler *a = add(w3, "A");
    add(w3, "B");
    bool nested = false;
    a->act = [&](int dev, int) {
        if (dev == LEFTMOUSE && !nested) {
            nested = true;
            QMGR_event(m, KEYBD, 'q'); // a modal loop inside the handler
        }
        return 0;
    };
    QMGR_event(m, INPUTCHANGE, (Int16)w3);
    take();
    EXPECT_EQ(QMGR_event(m, LEFTMOUSE, 1), 1);
    // B saw the nested key but not the outer button
    EXPECT_EQ(take(), (calls{"A:103:1", "A:513:113", "B:513:113"}));
}

// The inner dispatch frees both entries while the outer walk is still inside A. The outer walk
// then ends without calling B and returns 1.
TEST_F(QmgrTest, ARedrawHandlerThatDispatchesAndDeletesIsSafe)
{
    handler *a = add(w3, "A");
    add(w3, "B");
    a->act = [&](int dev, int) {
        if (dev == REDRAW) {
            QMGR_delete(m, w3);
            QMGR_event(m, KEYBD, 1); // frees A and B under the outer walk
        }
        return 0;
    };
    EXPECT_EQ(QMGR_event(m, REDRAW, (Int16)w3), 1);
    EXPECT_EQ(entries(), 0);
    EXPECT_EQ(take(), (calls{"A:528:" + std::to_string(w3)}));
}

// With no focus, QMGR_setcursor only shows the cursor in the current window. Once w3 has the
// focus, the cursor is stored on every w3 entry (A and A2) but not on w7's, and it is shown again
// when w3 regains the focus.
TEST_F(QmgrTest, CursorsAreRememberedPerWindow)
{
    uint16_t shape[16] = {0x8001};
    defcursor(17, shape);
    add(w3, "A");
    add(w3, "A2");
    add(w7, "B");
    winset(w7);
    QMGR_setcursor(m, 17); // no focus yet: only shown
    EXPECT_EQ(gltest_cursor(w7), 17);
    for (QMGR_entry *e = m->entries; e; e = e->next)
        EXPECT_EQ(e->cursor, 0) << e->name;
    QMGR_event(m, INPUTCHANGE, (Int16)w3);
    EXPECT_EQ(gltest_cursor(w3), 0);
    QMGR_setcursor(m, 17);
    EXPECT_EQ(m->entries->cursor, 17);
    EXPECT_EQ(m->entries->next->cursor, 17);
    EXPECT_EQ(m->entries->next->next->cursor, 0);
    QMGR_event(m, INPUTCHANGE, (Int16)w7);
    QMGR_event(m, INPUTCHANGE, (Int16)w3); // shows window 3's stored cursor in window 3
    EXPECT_EQ(winget(), w3);
    EXPECT_EQ(gltest_cursor(w3), 17);
    EXPECT_EQ(gltest_cursor(w7), 0);
}

// A null manager is reported on stderr, and the call returns 0 or -1 instead of touching it.
TEST_F(QmgrTest, NullManagerIsReported)
{
    testing::internal::CaptureStderr();
    EXPECT_EQ(QMGR_event(nullptr, KEYBD, 1), 0);
    EXPECT_EQ(QMGR_get_win(nullptr), -1);
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "qmgr ERROR: QMGR_event called on NULL QMGR\n"
              "qmgr ERROR: QMGR_get_win called on NULL QMGR\n");
}

} // namespace
