// The live panel's state that the document, the renderer and the frame files read: the current
// frame, the display mode and the path list are held by widgets of the panel in `hui` ("frame",
// "show" and "Path names" of the main panel; the batch panel has only "frame"). Every read of
// them goes through here. The lookups are silent, since the batch panel lacks most widgets.
#include "doc_int.h"

#include <algorithm>
#include <cstring>

int mp_current_frame(void)
{
    if (HUI_widget *w = HUI_find_widget(hui, "frame"))
        return HUI_get_widget_int(w);
    return ani ? ani->minframe : 0;
}

int doc_show_mode(void)
{
    HUI_widget *w = HUI_find_widget(hui, "show");
    return w ? HUI_get_widget_int(w) : DOC_SHOW_ROTO;
}

int doc_path_row(void)
{
    HUI_widget *w = HUI_find_widget(hui, "Path names");
    return w ? HUI_get_widget_int(w) : 0;
}

std::vector<std::string> doc_path_list(void)
{
    if (HUI_widget *w = HUI_find_widget(hui, "Path names"))
        return HUI_scrolling_list_lines(w);
    std::vector<std::string> names;
    for (MP_path *p = MP_path_next(head, nullptr); p; p = MP_path_next(head, p)) {
        const char *rec = MP_path_name(p);
        const char *dot = rec ? std::strchr(rec, '.') : nullptr;
        if (!dot)
            continue;
        names.emplace_back(rec, (size_t)(dot - rec));
    }
    std::sort(names.begin(), names.end());
    names.erase(std::unique(names.begin(), names.end()), names.end());
    return names;
}
