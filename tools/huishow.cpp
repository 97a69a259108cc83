// huishow: an example of the panel toolkit. Shows a panel with every widget type and prints
// each callback with the widget's values; the buttons open the help window, the error and
// warning box and the file browser. The right button over a widget shows its help.
//   huishow [-png file]    with -png on the headless display, writes the panel and exits
#include "gl_test.h"
#include "hui.h"

#include <cstdio>
#include <cstring>

// Builds a panel from a text description and runs it from the event queue. The description's first
// line gives the window bounds, and each later line gives a widget's type, name, label and
// coordinates; topics after "Help" each hold text ending at a blank line. main hooks report to
// every named widget and then sets the handlers of four buttons. Afterwards it feeds queued events
// to QMGR_event until Quit sets done, the window closes or the headless queue runs dry.
static const char *description =
    "20 300 439 689\n"
    "Logo;;;350;300;\n"
    "Bold_label;title;Every widget type;10;365;\n"
    "Label;label;Click me;10;345;\n"
    "Button;error;Error...;10;305;100;\n"
    "Button;warning;Warning...;110;305;200;\n"
    "Button;browse;Browse...;210;305;300;\n"
    "Popup;popup;Roto|Matte|Image;10;270;120;\n"
    "Check_box;check;Check box;140;275;\n"
    "Arrow_up;up;;10;240;\n"
    "Arrow_down;down;;34;240;\n"
    "Arrow_left;left;;58;240;\n"
    "Arrow_right;right;;82;240;\n"
    "Double_arrow_up;dup;;110;236;\n"
    "Double_arrow_down;ddown;;134;236;\n"
    "Double_arrow_left;dleft;;158;240;\n"
    "Double_arrow_right;dright;;186;240;\n"
    "Error_icon;;;230;236;\n"
    "Radio_button;radio;Interval...|Scale|Rotate|Pick|New;10;130;\n"
    "Text_input;name;Path name;120;195;330;\n"
    "Text_input;frame;1;120;160;200;\n"
    "Slider_horizontal;slider;;120;125;330;\n"
    "Slider_vertical;vslider;;390;10;0;280;\n"
    "Scrolling_list;list;path_1|path_2|path_3|path_4|path_5|path_6|path_7|path_8;10;10;200;115;\n"
    "Scrolling_list;short;one|two|three;210;10;370;115;\n"
    "Button;quit;Quit;250;160;330;\n"
    "Help\n"
    "huishow shows every widget type of the panel toolkit.\n"
    "\n"
    "Error...\n"
    "Opens the error box.\n"
    "\n"
    "Browse...\n"
    "Opens the file browser and prints the chosen name.\n"
    "\n"
    "list\n"
    "A scrolling list. Click a line to select it; the arrows repeat while held.\n"
    "\n"
    "slider\n"
    "Drag the thumb or click in the track.\n";

// Set only by on_quit. The loop tests it once each event has been dispatched.
static bool done = false;

// Prints the widget's value read as an int, a float and a string, whatever its type.
static void report(HUI_widget *w, void *)
{
    printf("callback %-8s int %d  float %g  text \"%s\"\n", w->name.c_str(), HUI_get_widget_int(w),
           (double)HUI_get_widget_float(w), HUI_get_widget_string(w));
    fflush(stdout);
}

static void on_error(HUI_widget *w, void *)
{
    // Prints the callback like every other widget before opening the dialog, since this handler is
    // set after report.
    report(w, nullptr);
    HUI_error_dialog(w->panel, "Something went wrong (an example).");
}

static void on_warning(HUI_widget *w, void *)
{
    report(w, nullptr);
    HUI_warning_dialog(w->panel, "Careful (an example).");
}

static void on_browse(HUI_widget *w, void *)
{
    report(w, nullptr);
    char name[4096];
    // Passes the buffer's size with it; whatever name ends up there is printed as is.
    HUI_browser(name, sizeof name);
    printf("browser: \"%s\"\n", name);
    fflush(stdout);
}

static void on_quit(HUI_widget *, void *)
{
    // Only raises the flag; the event being dispatched still returns normally.
    done = true;
}

int main(int argc, char **argv)
{
    const char *png = nullptr;
    for (int i = 1; i < argc; i++) {
        if (!strcmp(argv[i], "-png") && i + 1 < argc)
            png = argv[++i];
        else {
            fprintf(stderr, "usage: huishow [-png file]\n");
            return 2;
        }
    }
    // The queue manager exists before HUI_new, which is handed it, and these devices are queued
    // before the panel appears.
    qmgr = QMGR_new();
    for (Device d : {INPUTCHANGE, REDRAW, WINQUIT})
        qdevice(d);
    HUI *panel = HUI_new(qmgr, description, "huishow");
    if (!panel)
        return 1;
    hui = panel;
    // Widgets with an empty name field, such as the logo and the error icon, get no callback.
    for (int i = 0; i < panel->n_widgets; i++)
        if (!panel->widgets[i]->name.empty())
            HUI_set_callback(panel, panel->widgets[i]->name.c_str(), report, nullptr);
    // These four calls come after the loop that set report on every named widget, and three of
    // these handlers call report themselves.
    HUI_set_callback(panel, "error", on_error, nullptr);
    HUI_set_callback(panel, "warning", on_warning, nullptr);
    HUI_set_callback(panel, "browse", on_browse, nullptr);
    HUI_set_callback(panel, "quit", on_quit, nullptr);
    HUI_set_float_format(panel, "%.2f");
    printf("huishow: panel window %d on the %s display\n", (int)panel->win, gltest_backend());
    if (png) {
        if (!gltest_write_png(panel->win, png, GLTEST_COMPOSED))
            return 1;
        printf("huishow: wrote %s\n", png);
        if (!strcmp(gltest_backend(), "headless"))
            return 0;
    }
    while (!done) {
        Int16 val;
        Int32 dev = qread(&val);
        if (dev == 0 || dev == WINQUIT)
            break; // nothing more can arrive (headless), or the window was closed
        QMGR_event(qmgr, (Int16)dev, val);
    }
    return 0;
}
