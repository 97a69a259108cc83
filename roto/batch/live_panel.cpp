// The live panel: the widgets of the program's panel in `hui` (the main panel, or the batch
// panel) that hold the program document's current frame ("frame"), display mode ("show") and
// path list ("Path names"), read and filled for the document through its hooks. The lookups are
// silent and read `hui` at each call, since the batch panel lacks most widgets and a panel may be
// made after the hooks are set. A background that cannot be read is told on that panel.
#include "batch.h"

#include "document.h"
#include "frames.h"
#include "hui.h"

namespace
{

bool live_panel(void)
{
    return hui != nullptr;
}

int live_frame(void)
{
    if (HUI_widget *w = HUI_find_widget(hui, "frame"))
        return HUI_get_widget_int(w);
    return ani ? ani->minframe : 0;
}

int live_show(void)
{
    HUI_widget *w = HUI_find_widget(hui, "show");
    return w ? HUI_get_widget_int(w) : DOC_SHOW_ROTO;
}

int live_row(void)
{
    HUI_widget *w = HUI_find_widget(hui, "Path names");
    return w ? HUI_get_widget_int(w) : 0;
}

std::vector<std::string> live_paths(void)
{
    if (HUI_widget *w = HUI_find_widget(hui, "Path names"))
        return HUI_scrolling_list_lines(w);
    return doc_path_names(&roto_doc);
}

bool list_has_line(HUI_widget *list, const char *line)
{
    for (const std::string &l : HUI_scrolling_list_lines(list))
        if (l == line)
            return true;
    return false;
}

void list_add(const char *path)
{
    HUI_widget *list = HUI_find_widget(hui, "Path names");
    if (!list || list_has_line(list, path))
        return;
    HUI_scrolling_list_sorted_add(hui, "Path names", path);
}

void list_clear(void)
{
    HUI_widget *list = HUI_find_widget(hui, "Path names");
    if (list && !list->text.empty())
        HUI_set_widget_string(list, "");
}

void frame_set(int frame)
{
    if (HUI_widget *w = HUI_find_widget(hui, "frame"))
        HUI_set_widget_int(w, frame);
}

void new_path_fields(void)
{
    for (const char *n : {"closed", "interior"})
        if (HUI_widget *w = HUI_find_widget(hui, n))
            HUI_set_widget_int(w, 0);
    if (HUI_widget *w = HUI_find_widget(hui, "Blur flag"))
        HUI_set_widget_int(w, 1);
}

// Line `row` of the list selected, as a pick in the list does; without the list, the current
// path stays the one acted on.
std::string pick_row(int row)
{
    HUI_widget *list = HUI_find_widget(hui, "Path names");
    if (!list)
        return cur_prefix ? cur_prefix : "";
    int n = HUI_scrolling_list_length(hui, "Path names");
    if (row < 0 || row >= n)
        return "";
    HUI_set_widget_int(list, row);
    char line[HUI_ONE_STRING];
    HUI_get_one_string(hui, "Path names", line);
    return line;
}

// A background that cannot be read: the warning on the panel, and the bell.
void background_failed(const char *message)
{
    if (hui)
        HUI_warning_dialog(hui, message);
    ringbell();
}

} // namespace

void gen_use_live_panel(void)
{
    doc_hooks.live_panel = live_panel;
    doc_hooks.live_frame = live_frame;
    doc_hooks.live_show = live_show;
    doc_hooks.live_row = live_row;
    doc_hooks.live_paths = live_paths;
    doc_hooks.list_add = list_add;
    doc_hooks.list_clear = list_clear;
    doc_hooks.frame_set = frame_set;
    doc_hooks.new_path_fields = new_path_fields;
    doc_hooks.pick_row = pick_row;
    frames_background_failed = background_failed;
}
