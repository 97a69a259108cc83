// The one place where libsys formats and delivers a message: a breakpoint here catches every
// line the parser and the evaluator write.
#include "arg.h"
#include "expr.h"
#include "sys_int.h"

#include <cstdarg>
#include <cstdio>
#include <string>

// Hands one formatted message to `sink`, or writes it on `stream` when the sink is none (without
// allocating, since the parser reports running out of memory this way too).
static void sys_vmsg(void (*sink)(const char *line), FILE *stream, const char *fmt, va_list ap)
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

static arg_message_sink arg_sink = nullptr;
static expr_message_sink expr_sink = nullptr;

void arg_set_message_sink(arg_message_sink sink)
{
    arg_sink = sink;
}

void expr_set_message_sink(expr_message_sink sink)
{
    expr_sink = sink;
}

void arg_msg(const char *fmt, ...)
{
    va_list ap;
    va_start(ap, fmt);
    sys_vmsg(arg_sink, stderr, fmt, ap);
    va_end(ap);
}

void expr_msg(const char *fmt, ...)
{
    va_list ap;
    va_start(ap, fmt);
    sys_vmsg(expr_sink, stdout, fmt, ap);
    va_end(ap);
}
