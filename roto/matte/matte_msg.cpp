// The one spot where the fill and the blur report a failure.
#include "fill.h"
#include "matte_int.h"

MSG_DEFINE(matte_msg, MATTE_set_message_sink)
