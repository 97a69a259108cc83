// Internals of the frame files; not part of the face.
#ifndef ROTO_FRAMES_INT_H
#define ROTO_FRAMES_INT_H

#include "frames.h"
#include "msg.h"

// Writes one line through the sink of FRAMES_set_message_sink; frames_fail also yields `neutral`.
void frames_msg(const char *fmt, ...) MSG_PRINTF;
#define frames_fail(neutral, ...) (frames_msg(__VA_ARGS__), (neutral))

#endif
