// Panel events: pointer tracking, the left button, keys for text fields, auto-repeat, moving a
// panel with the middle button, context help with the right button, freezing; and the two
// windows every panel can open: its help window with search, and its error and warning box.
//
//   1. Event dispatch
//   2. Moving a panel
//   3. Help window and search
//   4. Error and warning box
#include "hui_int.h"

#include <cstring>

// ---------------------------------------------------------------------------------------------
// 1. Event dispatch

int hui_event_cb(void *panel, Int16 device, Int16 value)
{
    return hui_event(static_cast<HUI *>(panel), device, value);
}

static void move_panel(HUI *panel);

// Takes the valuator tied to a button off the queue, when it is the next event.
static bool read_tied(Device dev, Int16 *val)
{
    if (qtest() != dev)
        return false;
    qread(val);
    return true;
}

static void focus_lost(HUI *panel)
{
    panel->has_focus = 0;
    if (hui_input.focused == panel)
        hui_input.focused = nullptr;
    if (hui_input.tracked == panel)
        hui_input.tracked = nullptr;
    for (int i = 0; i < panel->n_widgets; i++) {
        HUI_widget *w = panel->widgets[i];
        if (w->highlighted && !w->pressed) {
            w->highlighted = 0;
            hui_redraw_widget(w);
        }
        hui_text_priv *t = hui_text_of(w);
        if (t && t->editing && t->enter_on_inputchange) {
            Int32 win = panel->win;
            t->editing = 0;
            if (w->callback)
                w->callback(w, w->user_data);
            if (panel->win != win)
                break;
            hui_redraw_widget(w);
        }
    }
    unqdevice(MOUSEX);
    unqdevice(MOUSEY);
    if (!hui_input.keyboard_was_queued)
        unqdevice(KEYBD);
}

// The pointer is at `hui_input.pointer`: every active widget that follows the pointer is told,
// with the left button as it is now held.
static void pointer_moved(HUI *panel)
{
    hui_input.tracked = panel;
    for (int i = 0; i < panel->n_widgets; i++) {
        HUI_widget *w = panel->widgets[i];
        if (!w->active || !w->motion)
            continue;
        bool call =
            hui_input.left ? w->pressed != 0 : (hui_inside(w, hui_input.pointer) || w->highlighted);
        if (call)
            w->motion(w, hui_input.pointer, hui_input.left);
    }
}

static int left_mouse(HUI *panel, Int16 value)
{
    // Where the button went down or up: the position tied to the button, else (an event that
    // came without it) where the pointer is now.
    V2L at;
    Int16 x = 0, y = 0;
    at.x = (read_tied(MOUSEX, &x) ? x : getvaluator(MOUSEX)) - panel->origin_x;
    at.y = (read_tied(MOUSEY, &y) ? y : getvaluator(MOUSEY)) - panel->origin_y;
    // A button may come with no motion before it: the pointer jumped here from another window
    // (a tablet pen in absolute mode does on every stroke), or the window system did not report
    // the last move. What the widgets keep from motion (the radio entry under the pointer, the
    // highlighted part of a list, whether a slider's thumb is under the pointer) would then be
    // that of an old position, so they hear of this one first, as motion would have told them.
    if (hui_input.tracked != panel || at.x != hui_input.pointer.x || at.y != hui_input.pointer.y) {
        hui_input.pointer = at;
        pointer_moved(panel);
    }
    hui_input.left = value;
    if (!value)
        panel->repeat = 0;
    int result = 0;
    for (int i = 0; i < panel->n_widgets; i++) {
        HUI_widget *w = panel->widgets[i];
        if (w->active && w->button && w->button(w, hui_input.pointer, value))
            result = 1;
    }
    if (!result && panel->win > 0) {
        winset(panel->win);
        winpop();
    }
    return result;
}

static int offer_key(HUI *panel, Int16 device, Int16 value)
{
    for (int i = 0; i < panel->n_widgets; i++) {
        HUI_widget *w = panel->widgets[i];
        if (w->type == HUI_TEXT_INPUT && hui_text_input_event(w, device, value))
            return 1;
    }
    return 0;
}

int hui_event(HUI *panel, Int16 device, Int16 value)
{
    if (!panel)
        return 0;
    if (device == INPUTCHANGE && value == panel->win) {
        // The window systems move the focus straight from one window to the next without
        // telling the first; it loses the focus here, as if it had been told.
        HUI *before = hui_input.focused;
        if (before && before != panel && before->has_focus)
            focus_lost(before);
        hui_input.focused = panel;
        hui_input.tracked = nullptr; // where the pointer is here is not known yet
        hui_input.keyboard_was_queued = isqueued(KEYBD);
        if (!hui_input.keyboard_was_queued)
            qdevice(KEYBD);
        qdevice(MOUSEX);
        qdevice(MOUSEY);
        panel->has_focus = 1;
        return 1;
    }
    if (!panel->has_focus) {
        if (device == REDRAW) {
            if (value == panel->win)
                panel->frozen = 0;
            HUI_redraw(panel);
            return 1;
        }
        return 0;
    }
    if (device == MOUSEX) {
        hui_input.pointer.x = value - panel->origin_x;
        return 1;
    }
    if (device == MOUSEY) {
        hui_input.pointer.y = value - panel->origin_y;
        pointer_moved(panel);
        return 1;
    }
    if (device == INPUTCHANGE) {
        focus_lost(panel);
        return 1;
    }

    if (device == WINFREEZE)
        panel->frozen = 1;
    if (device == WINTHAW)
        panel->frozen = 0;
    if (device == LEFTMOUSE)
        return left_mouse(panel, value);
    if (device == TIMER1) {
        if (panel->repeat == 1) {
            panel->repeat = 2;
        } else if (panel->repeat == 2) {
            for (int i = 0; i < panel->n_widgets; i++) {
                HUI_widget *w = panel->widgets[i];
                if (w->active && w->button && w->pressed) {
                    w->button(w, hui_input.pointer, 0);
                    w->button(w, hui_input.pointer, 1);
                }
            }
        }
    }
    if (device == MIDDLEMOUSE && value) {
        for (int i = 0; i < panel->n_widgets; i++) {
            HUI_widget *w = panel->widgets[i];
            if (w->type == HUI_TEXT_INPUT && w->active && hui_text_input_event(w, device, value))
                return 1;
        }
        move_panel(panel);
    }
    if (device == RIGHTMOUSE && value) {
        HUI_widget *found = nullptr;
        for (int i = 0; i < panel->n_widgets && !found; i++) {
            HUI_widget *w = panel->widgets[i];
            if (!w->name.empty() && hui_inside(w, hui_input.pointer))
                found = w;
        }
        HUI_help(panel, found);
    }
    if (device == REDRAW) {
        if (value == panel->win)
            panel->frozen = 0;
        HUI_redraw(panel);
    }
    if (device == KEYBD || (device < 256 && value != 0)) {
        if (offer_key(panel, device, value))
            return 1;
    }
    return device == REDRAW ? 1 : 0;
}

// ---------------------------------------------------------------------------------------------
// 2. Moving a panel: a red outline follows the pointer over the whole screen until the middle
// button is released; then the window moves there and its position is remembered.

static void outline(HUI *panel, int dx, int dy, int colour)
{
    color((Colorindex)colour);
    recti(panel->origin_x + dx, panel->origin_y + dy, panel->max_x + dx, panel->max_y + dy);
}

static void move_panel(HUI *panel)
{
    if (panel->win < 1)
        return;
    Int16 sx = 0, sy = 0;
    read_tied(MOUSEX, &sx);
    read_tied(MOUSEY, &sy);
    int start_x = sx, start_y = sy, dx = 0, dy = 0;
    winset(panel->win);
    drawmode(PUPDRAW);
    mapcolor(1, 255, 0, 0);
    fullscrn();
    bool queued_x = !isqueued(MOUSEX), queued_y = !isqueued(MOUSEY);
    if (queued_x)
        qdevice(MOUSEX);
    if (queued_y)
        qdevice(MOUSEY);
    bool seen_x = false, seen_y = false, drawn = false;
    int shown_dx = 0, shown_dy = 0;
    for (;;) {
        Int16 v = 0;
        Int32 dev = qread(&v);
        if (dev == 0)
            break; // no input can arrive any more
        if (dev == MIDDLEMOUSE && v == 0)
            break;
        if (dev == MOUSEX) {
            if (!seen_x && !seen_y)
                start_x = v;
            else
                dx = v - start_x;
            seen_x = true;
        } else if (dev == MOUSEY) {
            if (!seen_y)
                start_y = v;
            else
                dy = v - start_y;
            seen_y = true;
            if (qtest() != MOUSEX) {
                winset(panel->win);
                if (drawn)
                    outline(panel, shown_dx, shown_dy, 0);
                outline(panel, dx, dy, 1);
                shown_dx = dx;
                shown_dy = dy;
                drawn = true;
            }
        }
    }
    if (queued_x)
        unqdevice(MOUSEX);
    if (queued_y)
        unqdevice(MOUSEY);
    if (panel->win < 1)
        return;
    winset(panel->win);
    if (drawn)
        outline(panel, shown_dx, shown_dy, 0);
    endfullscrn();
    drawmode(NORMALDRAW);

    int sw = getgdesc(GD_XPMAX), sh = getgdesc(GD_YPMAX);
    if (panel->origin_x + dx > sw - 20)
        dx = sw - 20 - panel->origin_x;
    if (panel->origin_y + dy > sh - 20)
        dy = sh - 20 - panel->origin_y;
    if (panel->max_x + dx < 20)
        dx = 20 - panel->max_x;
    if (panel->max_y + dy < 20)
        dy = 20 - panel->max_y;
    // the panel moved under the pointer: where it is over the panel is known again at its next
    // report
    if (hui_input.tracked == panel)
        hui_input.tracked = nullptr;
    panel->origin_x += dx;
    panel->max_x += dx;
    panel->origin_y += dy;
    panel->max_y += dy;
    if (dx || dy)
        winposition(panel->origin_x, panel->max_x, panel->origin_y, panel->max_y);
    hui_panel_view(panel);
    HUI_redraw(panel);
    HUI_set_window_position(panel->name.c_str(), panel->origin_x, panel->origin_y, panel->max_x,
                            panel->max_y);
}

// ---------------------------------------------------------------------------------------------
// 3. Help window and search

static const char *help_description = "500 400\n"
                                      "Label;;Help;6;380;\n"
                                      "Scrolling_list;help_list;Test;4;37;496;376;\n"
                                      "Button;search;Search;6;6;72;\n"
                                      "Text_input;string;;76;5;200;\n"
                                      "Button;close;Close;420;6;494;\n"
                                      "Label;status;;206;12;\n"
                                      "Help\n"
                                      "Help displays the help file for this interface.\n"
                                      "\n"
                                      "Close\n"
                                      "Closes the help box. It reappears where it was the next "
                                      "time help is asked for.\n"
                                      "\n"
                                      "Search\n"
                                      "Finds the next instance of the word or phrase in the "
                                      "field beside it and scrolls to it.\n"
                                      "\n"
                                      "string\n"
                                      "The word or phrase to search for.\n";

// ---- The help text as the list shows it: broken between words into lines no wider than the
// list's text area. Paragraphs (separated by blank lines) stay apart. A paragraph's first line
// stays a line of its own when it fits, since it is the heading a help request looks for; the
// rest of the paragraph is filled line by line. A line that starts with a blank starts a fill of
// its own, so indented lines keep their place.

static bool blank_line(const std::string &l)
{
    return l.find_first_not_of(' ') == std::string::npos;
}

static void fill_words(const std::string &text, int width, std::string *out)
{
    size_t indent = text.find_first_not_of(' ');
    if (indent == std::string::npos)
        return;
    std::string line = text.substr(0, indent);
    bool first_word = true;
    for (size_t i = indent; i < text.size();) {
        size_t j = text.find(' ', i);
        if (j == std::string::npos)
            j = text.size();
        std::string word = text.substr(i, j - i);
        i = text.find_first_not_of(' ', j);
        if (i == std::string::npos)
            i = text.size();
        std::string trial = first_word ? line + word : line + " " + word;
        if (hui_strwidth(10, trial.c_str()) <= width) {
            line = trial;
            first_word = false;
            continue;
        }
        if (!first_word) {
            *out += line + "\n";
            line.clear();
        }
        // a word wider than a whole line is cut where it must be
        while (word.size() > 1 && hui_strwidth(10, (line + word).c_str()) > width) {
            size_t k = word.size() - 1;
            while (k > 1 && hui_strwidth(10, (line + word.substr(0, k)).c_str()) > width)
                k--;
            *out += line + word.substr(0, k) + "\n";
            line.clear();
            word.erase(0, k);
        }
        line += word;
        first_word = false;
    }
    if (!line.empty())
        *out += line + "\n";
}

std::string hui_wrap_help(const std::string &text, int width)
{
    std::vector<std::string> lines;
    for (size_t a = 0; a < text.size();) {
        size_t b = text.find('\n', a);
        if (b == std::string::npos)
            b = text.size();
        lines.push_back(text.substr(a, b - a));
        a = b + 1;
    }
    std::string out;
    for (size_t k = 0; k < lines.size();) {
        if (blank_line(lines[k])) {
            out += "\n";
            k++;
            continue;
        }
        size_t end = k;
        while (end < lines.size() && !blank_line(lines[end]))
            end++;
        if (hui_strwidth(10, lines[k].c_str()) <= width)
            out += lines[k++] + "\n";
        std::string run;
        for (; k < end; k++) {
            if (lines[k][0] == ' ' && !run.empty()) {
                fill_words(run, width, &out);
                run.clear();
            }
            run += run.empty() ? lines[k] : " " + lines[k];
        }
        fill_words(run, width, &out);
    }
    return out;
}

// Where the help window's list draws its text: from 5 pixels into the list to the line before
// the scroll bar, less a little air.
static int help_width(const HUI_widget *list)
{
    return list->box.x1 - list->box.x0 - 30;
}

// The help box's Close and the message box's Ok: the button's panel goes away.
static void close_panel(HUI_widget *w, void *)
{
    HUI_close(w->panel);
}

static void help_search(HUI_widget *w, void *)
{
    HUI *help = w->panel;
    HUI_widget *s = HUI_find_widget(help, "string");
    HUI_widget *list = HUI_find_widget(help, "help_list");
    if (!s || !list || s->text.empty())
        return;
    int n = hui_list_of(list)->n_lines, c = list->value, first = -1, after = -1;
    for (int k = 0; k < n; k++) {
        if (hui_list_line(list, k).find(s->text) == std::string::npos)
            continue;
        if (first < 0)
            first = k;
        if (k > c && after < 0)
            after = k;
    }
    int pick = after >= 0 ? after : first;
    if (pick >= 0)
        hui_scrolling_list_set_int(list, pick);
    HUI_set_string(help, "status", pick >= 0 ? "" : "Not found");
}

void HUI_help(HUI *panel, HUI_widget *w)
{
    if (!panel)
        return;
    std::string key;
    bool has_key = false;
    if (w) {
        has_key = true;
        key = (w->type == HUI_BUTTON || w->type == HUI_CHECK_BOX) ? w->text : w->name;
    }
    if (!panel->has_help)
        return;
    if (!panel->help_panel) {
        HUI *h = HUI_new(panel->qmgr, help_description, "Help");
        if (!h)
            return;
        panel->help_panel = h;
        HUI_set_callback(h, "close", close_panel, nullptr);
        HUI_set_callback(h, "search", help_search, nullptr);
        HUI_set_callback(h, "string", help_search, nullptr);
        if (HUI_widget *list = HUI_find_widget(h, "help_list"))
            HUI_set_string(h, "help_list", hui_wrap_help(panel->help, help_width(list)).c_str());
    } else if (panel->help_panel->win < 1) {
        HUI_reopen(panel->help_panel);
    }
    HUI *h = panel->help_panel;
    HUI_widget *list = HUI_find_widget(h, "help_list");
    if (!list)
        return;
    HUI_set_string(h, "status", ""); // a failed search of an earlier visit is forgotten
    int line = 0;
    if (has_key) {
        int n = hui_list_of(list)->n_lines;
        for (int k = 0; k < n; k++)
            if (hui_list_line(list, k) == key) {
                line = k;
                break;
            }
    }
    hui_scrolling_list_set_int(list, line);
}

// ---------------------------------------------------------------------------------------------
// 4. Error and warning box

static const char *dialog_description = "390 537 890 587\n"
                                        "Error_icon;;;12;10;\n"
                                        "Bold_label;Error;Error:;46;16;\n"
                                        "Button;Ok;Ok;438;12;485;\n"
                                        "Label;Error message;Error message;112;16;\n"
                                        "Label;Error detail;;112;3;\n";

static void message_box(HUI *panel, const char *heading, const char *message, const char *name)
{
    if (!panel)
        return;
    if (!panel->dialog_panel) {
        HUI *d = HUI_new(panel->qmgr, dialog_description, name);
        if (!d)
            return;
        panel->dialog_panel = d;
        HUI_set_callback(d, "Ok", close_panel, nullptr);
    } else if (panel->dialog_panel->win < 1) {
        HUI_reopen(panel->dialog_panel);
    }
    HUI_set_string(panel->dialog_panel, "Error", heading);
    // A message of two lines shows its second line under the first.
    std::string text = message ? message : "", detail;
    size_t nl = text.find('\n');
    if (nl != std::string::npos && nl + 1 < text.size()) {
        detail = text.substr(nl + 1);
        text.erase(nl);
    }
    HUI_set_string(panel->dialog_panel, "Error message", text.c_str());
    HUI_set_string(panel->dialog_panel, "Error detail", detail.c_str());
}

void HUI_error_dialog(HUI *panel, const char *message)
{
    message_box(panel, "Error:", message, "Error dialog");
}

void HUI_warning_dialog(HUI *panel, const char *message)
{
    message_box(panel, "Warning:", message, "Warning dialog");
}

void HUI_message_dialog(HUI *panel, const char *heading, const char *message)
{
    message_box(panel, heading ? heading : "", message, "Message dialog");
}
