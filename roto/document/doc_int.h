// Internals of the roto document shared by its source files; not part of the face.
#ifndef ROTO_DOC_INT_H
#define ROTO_DOC_INT_H

#include "document.h"
#include "msg.h"

#include <string>

// Writes one line through the sink of DOC_set_message_sink; doc_fail also yields `neutral`.
void doc_msg(const char *fmt, ...) MSG_PRINTF;
#define doc_fail(neutral, ...) (doc_msg(__VA_ARGS__), (neutral))

std::string doc_path_name(const char *rec); // mp_prefix without a length limit
// The frame number of a record name (after its last full stop), 0 when it has none; silent.
int doc_frame_of(const char *record_name);
void doc_index_destroy(DOC_index *ix); // none does nothing

bool doc_has_const(const MP_path *p, const char *name);

// Calls of the editor hooks, each guarded by the hook being set and its window or panel open.
void doc_hui_set_path(void);
void doc_frame_window_display(void);
void doc_tell_frame_window(void); // frame_window_set_frame_path(frame, "Path names" value)
void doc_set_line_color(void);

// Keys of a path around a frame.
struct DOC_around {
    MP_path *at;   // a key at the frame, or null
    MP_path *prev; // the key with the largest frame below, or null
    MP_path *next; // the key with the smallest frame above, or null
};
DOC_around doc_around(const ROTO_doc *doc, const char *path, int frame);

#endif
