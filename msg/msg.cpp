// The one place where a library's message is formatted and delivered: a breakpoint here catches
// every failure any module reports.
#include "msg.h"

#include <cstdio>
#include <string>

void msg_vsend(MSG_sink sink, FILE *stream, const char *fmt, va_list ap)
{
    if (!sink) {
        std::vfprintf(stream, fmt, ap);
        return;
    }
    va_list again;
    va_copy(again, ap);
    int len = std::vsnprintf(nullptr, 0, fmt, ap);
    std::string line(len > 0 ? (size_t)len : 0, '\0');
    if (len > 0)
        std::vsnprintf(&line[0], (size_t)len + 1, fmt, again);
    va_end(again);
    sink(line.c_str());
}
