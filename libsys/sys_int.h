// Internals of libsys, shared by the argument parser and the expression evaluator and their
// tests only: the message helpers of each.
#ifndef ROTO_SYS_INT_H
#define ROTO_SYS_INT_H

// The parser's messages, usage text and trace lines: one line through its sink (standard
// error by default).
void arg_msg(const char *fmt, ...) __attribute__((format(printf, 1, 2)));

// Reports and yields the neutral value in one statement: `return arg_fail(-4, "...", ...);`
#define arg_fail(neutral, ...) (arg_msg(__VA_ARGS__), (neutral))

// The evaluator's messages: one line through its sink (standard output by default).
void expr_msg(const char *fmt, ...) __attribute__((format(printf, 1, 2)));

// Reports and yields the neutral value in one statement: `return expr_fail(0.0, "...", ...);`
#define expr_fail(neutral, ...) (expr_msg(__VA_ARGS__), (neutral))

#endif
