// view_roto: what the display or the generation asks of the renderer for a frame, and the
// background it needs, read here from the frame files.
#include "batch.h"

#include "document.h"
#include "frames.h"
#include "render.h"

namespace
{

// The renderer's arguments for the show mode, or the generation type while generating, with
// the background read for frame `frame` over `window` when a composite needs it.
ROTO_apply_args apply_args(int frame, int show, const RAS_window &window)
{
    const int gtype = (int)doc_pref(&roto_doc, "generate_type", 0.0f);
    ROTO_apply_args args;
    if (generating && batch_flag && gtype == GEN_ALPHA_ONLY) {
        args.mode = ROTO_APPLY_ALPHA;
    } else {
        if (generating)
            show = DOC_SHOW_ROTO;
        args.mode = show == DOC_SHOW_ROTO    ? ROTO_APPLY_COMPOSITE
                    : show == DOC_SHOW_MATTE ? ROTO_APPLY_MATTE
                                             : ROTO_APPLY_NONE;
    }
    if (args.mode == ROTO_APPLY_COMPOSITE) {
        // Generation composites over black unless asked for the background.
        args.background = generating && gtype != GEN_OVER_BACKGROUND
                              ? ROTO_BG_BLACK
                              : (int)doc_pref(&roto_doc, "bg_type", 0.0f);
        if (args.background == ROTO_BG_STILL || args.background == ROTO_BG_SEQUENCE)
            args.image = frames_read_background(&roto_doc, frame, window);
    }
    return args;
}

} // namespace

void view_roto(void)
{
    if (!ras || !head || ras->npixels <= 0)
        return;
    roto_apply_matte(apply_args(mp_current_frame(), doc_show_mode(), ras->window));
}

int view_roto_into(int frame, int show, const std::vector<std::string> &paths, const RAS *plate,
                   RAS **out)
{
    if (!plate || !head || plate->npixels <= 0)
        return -1;
    const ROTO_apply_args args = apply_args(frame, show, plate->window);
    if (args.mode == ROTO_APPLY_NONE)
        return -1;
    ROTO_frame f;
    f.frame = frame;
    f.window = plate->window;
    f.paths = &paths;
    return roto_render_frame(roto_program_renderer(), &roto_doc, f, plate, args, out);
}
