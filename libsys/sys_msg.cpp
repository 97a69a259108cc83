// The one place where libsys formats and delivers a message: a breakpoint here catches every
// line the parser and the evaluator write.
#include "arg.h"
#include "expr.h"
#include "sys_int.h"

#include "msg.h"

#include <cstdarg>
#include <cstdio>
#include <string>

MSG_DEFINE_TO(arg_msg, arg_set_message_sink, stderr)
MSG_DEFINE_TO(expr_msg, expr_set_message_sink, stdout)
