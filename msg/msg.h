// Messages of the libraries: every module writes its one-line failure messages through a sink of
// its own, standard error by default, which tests replace to read the exact line. A module
// declares its pair in its internal header and defines it once with MSG_DEFINE:
//
//     void frames_msg(const char *fmt, ...) MSG_PRINTF;                      // frames_int.h
//     #define frames_fail(neutral, ...) (frames_msg(__VA_ARGS__), (neutral))
//     MSG_DEFINE(frames_msg, FRAMES_set_message_sink)                         // one .cpp
//
// so that a failure is one statement: `return frames_fail(-1, "ERROR: ...\n", ...);`.
#ifndef ROTO_MSG_H
#define ROTO_MSG_H

#include <atomic>
#include <cstdarg>
#include <cstdio>

// Receives one whole message (the text as formatted, its newline included).
typedef void (*MSG_sink)(const char *line);

// Formats the message and hands it to `sink`, or writes it on `stream` when sink is null (then
// without allocating, so that running out of memory can be reported this way too).
void msg_vsend(MSG_sink sink, FILE *stream, const char *fmt, va_list ap);

#if defined(__GNUC__)
#define MSG_PRINTF __attribute__((format(printf, 1, 2)))
#else
#define MSG_PRINTF
#endif

// Defines `void name(const char *fmt, ...)` sending through the module's sink, and
// `void set_sink(MSG_sink)` replacing it (null restores `stream`: standard error, or standard
// output for a module whose messages have always gone there). The sink is read atomically: a
// module may report from several threads while a program sets its sink.
#define MSG_DEFINE_TO(name, set_sink, stream)                                                      \
    static std::atomic<MSG_sink> name##_sink{nullptr};                                             \
    void set_sink(MSG_sink sink)                                                                   \
    {                                                                                              \
        name##_sink.store(sink, std::memory_order_release);                                        \
    }                                                                                              \
    void name(const char *fmt, ...)                                                                \
    {                                                                                              \
        va_list ap;                                                                                \
        va_start(ap, fmt);                                                                         \
        msg_vsend(name##_sink.load(std::memory_order_acquire), stream, fmt, ap);                   \
        va_end(ap);                                                                                \
    }
#define MSG_DEFINE(name, set_sink) MSG_DEFINE_TO(name, set_sink, stderr)

#endif
