// Internals shared by the fill and the blur: the one spot that reports a failure.
#pragma once

#include <cstdarg>
#include <cstdio>

// Writes one line (fmt already ends with a newline) to standard error.
void render_vmsg(const char *fmt, va_list ap);

// Reports a failure and returns the neutral value, so a failure is one statement.
template <typename T>
#if defined(__GNUC__)
__attribute__((format(printf, 2, 3)))
#endif
T render_fail(T neutral, const char *fmt, ...)
{
    va_list ap;
    va_start(ap, fmt);
    render_vmsg(fmt, ap);
    va_end(ap);
    return neutral;
}
