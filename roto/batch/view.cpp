// view_roto: what the display or the generation asks of the renderer for the current frame, and
// the background it needs, read here from the frame files.
#include "batch.h"

#include "document.h"
#include "frames.h"
#include "render.h"

void view_roto(void)
{
    if (!ras || !head || ras->npixels <= 0)
        return;
    const int gtype = (int)doc_const_or(preferences, "generate_type", 0.0f);
    ROTO_apply_args args;
    if (generating && batch_flag && gtype == GEN_ALPHA_ONLY) {
        args.mode = ROTO_APPLY_ALPHA;
    } else {
        const int show = generating ? DOC_SHOW_ROTO : doc_show_mode();
        args.mode = show == DOC_SHOW_ROTO    ? ROTO_APPLY_COMPOSITE
                    : show == DOC_SHOW_MATTE ? ROTO_APPLY_MATTE
                                             : ROTO_APPLY_NONE;
    }
    if (args.mode == ROTO_APPLY_COMPOSITE) {
        // Generation composites over black unless asked for the background.
        args.background = generating && gtype != GEN_OVER_BACKGROUND
                              ? ROTO_BG_BLACK
                              : (int)doc_const_or(preferences, "bg_type", 0.0f);
        if (args.background == ROTO_BG_STILL || args.background == ROTO_BG_SEQUENCE)
            args.image = ras_read_bg();
    }
    roto_apply_matte(args);
}
