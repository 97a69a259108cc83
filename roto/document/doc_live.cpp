// The live panel's state of the program's document: the current frame, the display mode, the
// selected path and the path list, which the program's panel holds. The document links no panel:
// it asks the panel's owner through the live hooks, and without them answers as a program
// without that panel would (a batch run, a test, a module).
#include "doc_int.h"

int mp_current_frame(void)
{
    if (doc_hooks.live_frame)
        return doc_hooks.live_frame();
    return ani ? ani->minframe : 0;
}

int doc_show_mode(void)
{
    return doc_hooks.live_show ? doc_hooks.live_show() : DOC_SHOW_ROTO;
}

int doc_path_row(void)
{
    return doc_hooks.live_row ? doc_hooks.live_row() : 0;
}

std::vector<std::string> doc_path_list(void)
{
    if (doc_hooks.live_paths)
        return doc_hooks.live_paths();
    return doc_path_names(&roto_doc);
}

float doc_pref(const ROTO_doc *doc, const char *name, float fallback)
{
    return doc && doc->prefs ? doc_const_or(doc->prefs, name, fallback) : fallback;
}
