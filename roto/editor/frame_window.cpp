// The frame window "Frames": one row per path of the "Path names" list and one column per frame of
// the range. It shows where each path has keys and where it is invalid (hatched), highlights the
// current frame's column and the current path's row, and answers clicks: a frame number goes to
// that frame, a cell toggles the validity of the stretch of frames around it, a path's name picks
// that path, and the scroll bar at the bottom pages through ranges wider than the window. It is a
// double-buffered colour-index window; its place on the screen is kept among the panel positions
// as "Validity".
//
//   1. state and geometry   the scroll state, the range, the window's size
//   2. resources            font 19, the hatch pattern, the key marker
//   3. display              header, columns, rows with keys and hatching, the scroll bar
//   4. events               redraws, the scroll bar drag, clicks on numbers, cells and names
//   5. init and scrolling   frame_window_init, frame_window_set_frame_path
#include "editor.h"

#include "document.h"
#include "fonts.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

Int32 frame_win = 0;
int fw_first_frame = 0;
int fw_first_row = 0;

// ---- 1. state and geometry

namespace
{

enum {
    NAME_WIDTH = 120,  // the name column; frame column c starts at 120 + 30c
    COLUMN_WIDTH = 30, //
    ROW_HEIGHT = 20,   // the header, every path row and the scroll bar
    MIN_W = 210,
    MIN_H = 80,
    MAX_W = 1200,
    MAX_H = 960,
    MAX_ROWS_PREFERRED = 15,
    THUMB_WIDTH = 31,
};
enum { NAME_FONT = 10, FRAME_FONT = 19, HATCH_PATTERN = 4 };
// Indices of the default colour map.
enum { INK = 0, HATCH = 1, HIGHLIGHT = 49, BACKGROUND = 51, THUMB = 53 };
// A "valid" code spread over the frames of an invalid stretch.
enum { SPREAD_INVALID = 5 };

struct Geometry {
    Int32 x = 0, y = 0, w = MIN_W, h = MIN_H; // screen origin and size
};
Geometry geo;
Object key_marker = 0;

// The diagonal hatch of invalid cells (`invalid_pattern`): rows 9999, cccc, 6666, 3333, four times.
const Pattern16 invalid_pattern[16] = {0x9999, 0xcccc, 0x6666, 0x3333, 0x9999, 0xcccc,
                                       0x6666, 0x3333, 0x9999, 0xcccc, 0x6666, 0x3333,
                                       0x9999, 0xcccc, 0x6666, 0x3333};

// The frame range of the shot, lowest frame first, with a positive step.
struct Range {
    int first, last, step;
    int frames() const { return (last - first) / step + 1; }
    bool holds(int f) const { return f >= first && f <= last; }
};

Range range(void)
{
    if (!ani)
        return Range{0, 0, 1};
    const int step = ani->step != 0 ? std::abs(ani->step) : 1;
    return Range{std::min(ani->minframe, ani->maxframe), std::max(ani->minframe, ani->maxframe),
                 step};
}

int full_columns(void)
{
    return std::max(1, (geo.w - NAME_WIDTH) / COLUMN_WIDTH);
}

int visible_rows(void)
{
    return geo.h / ROW_HEIGHT - 2;
}

// The paths in list order (the list's one empty line when it is empty is no path).
std::vector<std::string> paths(void)
{
    std::vector<std::string> list = doc_path_list();
    list.erase(std::remove(list.begin(), list.end(), std::string()), list.end());
    return list;
}

// Every key of the document by path: frame and "valid" code (1 for none or a value outside 1..4).
std::map<std::string, std::vector<std::pair<int, int>>> keys_by_path(void)
{
    std::map<std::string, std::vector<std::pair<int, int>>> keys;
    if (!head)
        return keys;
    for (MP_path *p = MP_path_next(head, nullptr); p; p = MP_path_next(head, p)) {
        const char *name = MP_path_name(p);
        const char *dot = std::strchr(name, '.');
        if (!dot)
            continue; // "preferences"
        const int code = (int)doc_const_or(p, "valid", 1.0f);
        keys[std::string(name, dot)].emplace_back(mp_frame_number(name),
                                                  code >= 1 && code <= 4 ? code : 1);
    }
    return keys;
}

// The window's size and origin read again, the viewport and projection set to window pixels, and
// the place remembered.
void read_geometry(void)
{
    winset(frame_win);
    getsize(&geo.w, &geo.h);
    getorigin(&geo.x, &geo.y);
    viewport(0, (Screencoord)(geo.w - 1), 0, (Screencoord)(geo.h - 1));
    ortho2(-0.5f, (float)geo.w - 0.5f, -0.5f, (float)geo.h - 0.5f);
    HUI_set_window_position("Validity", geo.x, geo.y, geo.x + geo.w - 1, geo.y + geo.h - 1);
}

// The first visible frame kept on the range's grid, not before its first frame.
void set_first_frame(int f)
{
    const Range r = range();
    fw_first_frame = r.first + r.step * std::max(0, (f - r.first) / r.step);
}

// ---- 2. resources

// Font 19, Helvetica 9 with every advance wider than 2 narrowed by one pixel, for tighter numbers.
// The font library's table stays as it is: the narrowing is done on a copy.
void define_frame_font(void)
{
    std::vector<Fontchar> chars(FONTCHAR_Helvetica_9, FONTCHAR_Helvetica_9 + 256);
    for (Fontchar &c : chars)
        if (c.width > 2)
            c.width--;
    defrasterfont(FRAME_FONT, 13, 256, chars.data(), NRASTER_Helvetica_9, RASTER_Helvetica_9);
}

// The key icon of a cell, drawn relative to the cell's lower left corner.
void make_key_marker(void)
{
    static const int rects[][4] = {{1, 7, 16, 9},  {2, 6, 4, 10},  {12, 6, 15, 7},
                                   {11, 5, 13, 6}, {14, 5, 15, 6}, {10, 2, 11, 5},
                                   {15, 2, 16, 5}, {11, 2, 12, 3}, {14, 2, 15, 3}};
    if (!key_marker)
        key_marker = genobj();
    makeobj(key_marker);
    for (const auto &r : rects)
        rectfi(r[0], r[1], r[2], r[3]);
    closeobj();
}

// ---- 3. display

// The per-frame codes of one path over the whole range: each key's code at its frame, then 5 over
// the stretches its neighbours mark invalid (before a key of code 2 or 4, after one of 3 or 4, up
// to the next frame holding a code).
std::vector<int> frame_codes(const Range &r, const std::vector<std::pair<int, int>> &keys)
{
    std::vector<int> code((size_t)r.frames(), 0);
    for (const auto &k : keys)
        if (r.holds(k.first))
            code[(size_t)((k.first - r.first) / r.step)] = k.second;
    const int n = (int)code.size();
    for (int i = 0; i < n; i++)
        if (code[(size_t)i] == 2 || code[(size_t)i] == 4)
            for (int j = i - 1; j >= 0 && code[(size_t)j] == 0; j--)
                code[(size_t)j] = SPREAD_INVALID;
    for (int i = 0; i < n; i++)
        if (code[(size_t)i] == 3 || code[(size_t)i] == 4)
            for (int j = i + 1; j < n && code[(size_t)j] == 0; j++)
                code[(size_t)j] = SPREAD_INVALID;
    return code;
}

void text_at(int x, int y, int fnt, const char *text)
{
    font((Int16)fnt);
    cmov2i(x, y);
    charstr(text);
}

// A sunken trough across the bottom 20 pixels, darker at the top and left, lighter at the bottom
// and right, holding the thumb at the first visible frame's place in the range.
void draw_scroll_bar(const Range &r, int columns)
{
    const int W = geo.w;
    std::vector<Colorindex> trough((size_t)W * ROW_HEIGHT);
    static const Colorindex rows[ROW_HEIGHT] = {53, 50, 46, 46, 46, 46, 46, 46, 46, 46,
                                                46, 46, 46, 46, 46, 46, 46, 42, 39, 38};
    for (int y = 0; y < ROW_HEIGHT; y++)
        for (int x = 0; x < W; x++) {
            Colorindex c = rows[y];
            if (y > 1 && y < ROW_HEIGHT - 2)
                c = x == 0 ? 38 : x == 1 ? 42 : x == W - 1 ? 53 : x == W - 2 ? 50 : c;
            trough[(size_t)y * W + x] = c;
        }
    rectwrite(0, 0, (Screencoord)(W - 1), ROW_HEIGHT - 1, trough.data());
    const float p = (float)((fw_first_frame - r.first) / r.step) / (float)(r.frames() - columns);
    const int left = (int)((float)(W - 34) * p + 2);
    color(THUMB);
    rectfi(left, 2, left + THUMB_WIDTH - 1, ROW_HEIGHT - 3);
    color(INK);
    recti(left, 2, left + THUMB_WIDTH - 1, ROW_HEIGHT - 3);
    bgnline();
    const Int32 a[2] = {left + THUMB_WIDTH / 2, 5}, b[2] = {left + THUMB_WIDTH / 2, ROW_HEIGHT - 6};
    v2i(a);
    v2i(b);
    endline();
}

} // namespace

void frame_window_display(void)
{
    if (frame_win < 1)
        return;
    const Int32 saved = winget();
    winset(frame_win);
    const int W = geo.w, H = geo.h;
    const Range r = range();
    color(BACKGROUND);
    clear();
    color(INK);
    text_at(5, H - 18, NAME_FONT, "Pathname");

    // Columns: the last one shows at most the range's last frame.
    int columns = full_columns();
    if (fw_first_frame + (columns - 1) * r.step > r.last) {
        set_first_frame(std::max(r.first, r.last - (columns - 1) * r.step));
        columns = std::min(columns, (r.last - fw_first_frame) / r.step + 1);
    }
    const int current = mp_current_frame();
    for (int c = 0; c < columns; c++) {
        const int f = fw_first_frame + c * r.step;
        if (f == current) {
            color(HIGHLIGHT);
            rectfi(117 + COLUMN_WIDTH * c, 0, 146 + COLUMN_WIDTH * c, H - 1);
        }
        char number[16];
        std::snprintf(number, sizeof number, "%d", f);
        color(INK);
        text_at(NAME_WIDTH + COLUMN_WIDTH * c, H - 14, FRAME_FONT, number);
    }

    // Rows: the current path's band, the name, the key markers, the hatch of invalid frames.
    const std::vector<std::string> list = paths();
    const auto keys = keys_by_path();
    const int first_index = (fw_first_frame - r.first) / r.step;
    for (int i = fw_first_row, row = 0; i < (int)list.size() && row < visible_rows(); i++, row++) {
        const int bottom = H - 40 - ROW_HEIGHT * row;
        if (cur_prefix && list[(size_t)i] == cur_prefix) {
            color(HIGHLIGHT);
            rectfi(0, bottom, W - 1, bottom + ROW_HEIGHT - 1);
        }
        // A long name is cut at the name column.
        color(INK);
        scrmask(0, NAME_WIDTH - 4, 0, (Screencoord)(H - 1));
        text_at(2, H - 34 - ROW_HEIGHT * row, NAME_FONT, list[(size_t)i].c_str());
        scrmask(0, (Screencoord)(W - 1), 0, (Screencoord)(H - 1));
        const auto found = keys.find(list[(size_t)i]);
        const std::vector<std::pair<int, int>> none;
        const auto &path_keys = found != keys.end() ? found->second : none;
        for (const auto &k : path_keys) {
            const int c = (k.first - fw_first_frame) / r.step;
            if (k.first >= fw_first_frame && (k.first - fw_first_frame) % r.step == 0 &&
                c < columns) {
                pushmatrix();
                translate((Coord)(NAME_WIDTH + COLUMN_WIDTH * c), (Coord)bottom, 0);
                callobj(key_marker);
                popmatrix();
            }
        }
        const std::vector<int> code = frame_codes(r, path_keys);
        color(HATCH);
        setpattern(HATCH_PATTERN);
        for (int c = 0; c < columns; c++)
            if (code[(size_t)(first_index + c)] == SPREAD_INVALID)
                rectfi(118 + COLUMN_WIDTH * c, bottom, 147 + COLUMN_WIDTH * c,
                       bottom + ROW_HEIGHT - 1);
        setpattern(0);
    }

    if (r.frames() > columns) {
        draw_scroll_bar(r, columns);
        color(INK);
        const Int32 line[3][2] = {{118, ROW_HEIGHT}, {118, H - ROW_HEIGHT}, {W, H - ROW_HEIGHT}};
        bgnline();
        for (const auto &v : line)
            v2i(v);
        endline();
    }
    swapbuffers();
    if (saved > 0 && saved != frame_win)
        winset(saved);
}

// ---- 4. events

namespace
{

// The scroll bar follows the pointer until the left button is released, starting at the press.
void drag_scroll_bar(Pointer p)
{
    const Range r = range();
    const int columns = full_columns();
    if (r.frames() <= columns)
        return; // all frames fit: there is no bar
    auto to = [&](Pointer q, bool redraw) {
        float at = (float)(q.x - geo.x - 12) / (float)(geo.w - 24);
        at = std::max(0.0f, std::min(1.0f, at));
        set_first_frame(r.first + r.step * (int)(at * (float)(r.frames() - columns) + 0.5f));
        if (redraw)
            frame_window_display();
    };
    to(p, true);
    follow_pointer(LEFTMOUSE, p, true, false, [&](Pointer q, Device) { to(q, qtest() != MOUSEX); });
    frame_window_display();
}

// Makes row `row` of the list the selected and current path, as a pick in the list does.
void pick_row(int row)
{
    if (row < 0 || row >= (int)paths().size())
        return;
    HUI_set_int(hui, "Path names", row);
    path_names_callback(nullptr, nullptr);
    frame_window_display();
}

// A press at window pixel (x, y) above the scroll bar.
void press(int x, int y)
{
    const Range r = range();
    const int H = geo.h;
    if (y >= H - ROW_HEIGHT) {
        // The header: a frame number goes to its frame.
        if (x > NAME_WIDTH) {
            const int f = fw_first_frame + r.step * ((x - NAME_WIDTH) / COLUMN_WIDTH);
            if (r.holds(f))
                setframe(f);
        }
        return;
    }
    // Path row r spans y from H - 40 - 20r to H - 21 - 20r.
    const int row = (H - 21 - y) / ROW_HEIGHT + fw_first_row;
    if (x < NAME_WIDTH) {
        pick_row(row);
        return;
    }
    const int f = fw_first_frame + r.step * ((x - NAME_WIDTH) / COLUMN_WIDTH);
    if (!r.holds(f) || row >= (int)paths().size())
        return;
    mp_toggle_valid(row, f, x);
    HUI_set_string(hui, "Path name", cur_prefix ? cur_prefix : "");
    hui_set_path();
    rotate_center_valid = 0;
    frame_window_display();
    if (view)
        view_redraw(view);
}

} // namespace

int frame_window_event(void *, Int16 device, Int16 value)
{
    if (frame_win < 1)
        return 0;
    if (device == REDRAW) {
        if (value != frame_win)
            return 0;
        read_geometry();
        frame_window_display();
        return 1;
    }
    if (device != LEFTMOUSE || value != 1)
        return 0;
    const Pointer p = read_tied_pointer();
    winset(frame_win);
    getorigin(&geo.x, &geo.y);
    const int x = p.x - geo.x, y = p.y - geo.y;
    if (y < ROW_HEIGHT)
        drag_scroll_bar(p);
    else
        press(x, y);
    return 1;
}

// ---- 5. init and scrolling

void frame_window_init(void)
{
    if (frame_win >= 1) {
        frame_window_display();
        return;
    }
    define_frame_font();
    const int n = std::min((int)MAX_ROWS_PREFERRED, std::max(3, (int)paths().size()));
    const int w = MIN_W, h = ROW_HEIGHT * n + 40;
    int x0, y0, x1, y1;
    if (HUI_get_window_position("Validity", &x0, &y0, &x1, &y1)) {
        const int ww = std::max((int)MIN_W, std::min((int)MAX_W, x1 - x0 + 1));
        const int hh = std::max((int)MIN_H, std::min((int)MAX_H, y1 - y0 + 1));
        prefposition(x0, x0 + ww - 1, y0, y0 + hh - 1);
    } else {
        // First time: under the image window, its left edges aligned, clear of its title bar.
        const int left = view ? view->win_x : 40;
        const int top = (view ? view->win_y : getgdesc(GD_YPMAX)) - 31;
        const int bottom = std::max(0, top - h + 1);
        prefposition(left, left + w - 1, bottom, bottom + h - 1);
    }
    minsize(MIN_W, MIN_H);
    maxsize(MAX_W, MAX_H);
    stepunit(COLUMN_WIDTH, ROW_HEIGHT);
    frame_win = winopen("Frames");
    if (frame_win < 1) {
        frame_win = 0;
        return;
    }
    cmode();
    doublebuffer();
    gconfig();
    defpattern(HATCH_PATTERN, 16, invalid_pattern);
    make_key_marker();
    fw_first_row = 0;
    fw_first_frame = range().first;
    read_geometry();
    frame_window_display();
    QMGR_add(qmgr, frame_win, frame_window_event, nullptr, "Frame window");
    doc_hooks.frame_window = &frame_win;
    doc_hooks.frame_window_display = frame_window_display;
    doc_hooks.frame_window_set_frame_path = frame_window_set_frame_path;
}

void frame_window_set_frame_path(int frame, int row)
{
    if (frame_win < 1)
        return;
    const Range r = range();
    row = std::max(0, row);
    const int span = (full_columns() - 1) * r.step;
    if (frame < fw_first_frame)
        set_first_frame(frame);
    else if (frame > fw_first_frame + span)
        set_first_frame(frame - span);
    const int rows = geo.h / ROW_HEIGHT;
    if (row < fw_first_row)
        fw_first_row = row;
    else if (row > rows + fw_first_row - 3)
        fw_first_row = row - rows + 3;
    frame_window_display();
}

void frame_window_reset(void)
{
    frame_win = 0;
    fw_first_frame = fw_first_row = 0;
    key_marker = 0;
    geo = Geometry{};
}
