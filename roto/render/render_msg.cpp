// The one spot where the fill and the blur report a failure: a breakpoint here catches them all.
#include "render_int.h"

void render_vmsg(const char *fmt, va_list ap)
{
    std::vfprintf(stderr, fmt, ap);
}
