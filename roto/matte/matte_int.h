// Internals shared by the fill and the blur: the one spot that reports a failure.
#pragma once

#include "msg.h"

// Writes one line (fmt already ends with a newline) through the sink of MATTE_set_message_sink.
void matte_msg(const char *fmt, ...) MSG_PRINTF;
// Reports a failure and yields the neutral value, so a failure is one statement.
#define matte_fail(neutral, ...) (matte_msg(__VA_ARGS__), (neutral))
