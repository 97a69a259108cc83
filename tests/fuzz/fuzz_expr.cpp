// Fuzzes the expression evaluator and the argument parser's stream reader with arbitrary text:
// any input must give a value and a status, never a crash, a hang or a read past the text.
#include "arg.h"
#include "expr.h"

#include <cstdint>
#include <cstdio>
#include <string>

namespace
{
int fuzz_routine(int, char **)
{
    return 0;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    // The evaluator reports on standard output; the parser's messages on standard error stay
    // (libFuzzer's -close_fd_mask=2 silences them) so that crash reports are not lost.
    static bool quiet = std::freopen("/dev/null", "w", stdout) != nullptr;
    (void)quiet;

    std::string text(reinterpret_cast<const char *>(data), size);
    volatile double v = expr_eval(text.c_str());
    (void)v;
    if (expr_error < -2 || expr_error > 0)
        __builtin_trap();

    // The same bytes as argument lines; lines too long for the reader end the program, so
    // only inputs that fit are given to it.
    if (size > 200)
        return 0;
    int n = 0;
    float f = 0;
    char *s = nullptr;
    arg_entry *form = arg_to_form(ARG("[%S]", &s, "file"), ARG("-n %d[%f]", &n, &f, "numbers"),
                                  ARG("-r", ARG_SUBR, fuzz_routine, "routine"));
    if (FILE *in = fmemopen(const_cast<char *>(text.data()), text.size(), "r")) {
        arg_parse_stream(in, form);
        std::fclose(in);
    }
    std::free(s);
    arg_form_destroy(form);
    return 0;
}
