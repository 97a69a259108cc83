// arg: the table-driven command-line parser. A program describes its command line once, as a
// list of entries (format string, destinations, documentation text); the same table parses the
// arguments, converts numbers through the expression evaluator and prints the usage text.
//
//     char *file = nullptr, *path = nullptr;
//     int batch = 0;
//     if (arg_parse(argc, argv,
//                   ARG("%S", &file, "Input file"),
//                   ARG("[%S]", &path, "Path name"),
//                   ARG("-batch", ARG_FLAG, &batch, "render without a window")) < 0)
//         ...
//
// ARG() checks at compile time that the format is well formed and that every destination has
// the type its parameter code needs ("%d" int*, "%D" long*, "%f" float*, "%F" double*, "%S"
// char**, "%s" a char array or arg_buf, scanf codes "%i" int*, "%u" "%o" "%x" "%X" unsigned*,
// "%e" "%E" "%g" "%G" "%a" "%A" float*, "%c" a char array or arg_buf). The same entries may
// also be given as one plain list, {format, destinations..., doc, doc arguments..., format, ...},
// ended by its end or by a 0 where a format would be; that list is checked when it is built.
#ifndef ROTO_ARG_H
#define ROTO_ARG_H

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <initializer_list>
#include <type_traits>
#include <utility>
#include <vector>

// ---- globals ---------------------------------------------------------------------------------
extern int arg_debug;   // nonzero prints trace lines on standard error (default 0)
extern int arg_doccol;  // usage lines start the documentation text at this column (default 24)
extern int arg_warning; // nonzero warns about a flag given more than once (default 1)

// Every message, usage and trace line of the parser goes through one sink, standard error by
// default; none restores it.
typedef void (*arg_message_sink)(const char *line);
void arg_set_message_sink(arg_message_sink sink);

// ---- the form --------------------------------------------------------------------------------
struct arg_entry;
typedef int (*arg_routine)(int ac, char **av); // receives the kept tokens; result ignored

struct arg_target { // one destination of an entry
    void *ptr;
    size_t size; // room of a character buffer ("%s", "%c"); 0 otherwise
};

enum {
    ARG_KIND_REGULAR = 1, // positional
    ARG_KIND_FLAG = 2,
    ARG_KIND_PARAMFLAG = 3, // flag with parameters
    ARG_KIND_SUBR = 4,
    ARG_KIND_SUBLIST = 5,
    ARG_KIND_NOP = 6 // documentation only, never matched
};

struct arg_entry {
    arg_entry *next;
    char *format;   // for SUBR entries the format followed by " ..."
    char *flagname; // "-o" for formats that start with "-", otherwise ""
    char *codes;    // one type-code character per parameter
    char *doc;      // formatted once when the form is built
    int16_t kind;
    int16_t nparams;
    uint32_t parammask;  // bit k set when exactly k parameters may be given
    arg_target *targets; // one per parameter; for FLAG the one int
    arg_routine routine; // SUBR
    arg_entry *sublist;  // SUBLIST
    int16_t seen;        // occurrences of the flag in the current parse
};

// ---- items of a form list --------------------------------------------------------------------
template <uint32_t V> struct arg_marker_t {
    static constexpr uint32_t value = V;
};
inline constexpr arg_marker_t<0x80000001u> ARG_FLAG{};    // then an int* set to 1 when given
inline constexpr arg_marker_t<0x80000002u> ARG_SUBR{};    // then an arg_routine
inline constexpr arg_marker_t<0x80000003u> ARG_SUBLIST{}; // then a form from arg_to_form

struct arg_buf { // a caller's character buffer of known size, for "%s" and "%c"
    char *buf;
    size_t size;
};

struct arg_item {
    enum type_t : unsigned char {
        END,
        TEXT,
        MARKER,
        INT,
        LONG,
        DOUBLE,
        P_INT,
        P_LONG,
        P_FLOAT,
        P_DOUBLE,
        P_TEXT,
        P_UNSIGNED,
        BUF,
        ROUTINE,
        FORM
    };
    type_t type;
    const char *text = nullptr;
    long num = 0;
    double dbl = 0;
    void *ptr = nullptr;
    size_t size = 0;
    arg_routine routine = nullptr;
    arg_entry *form = nullptr;

    arg_item(std::nullptr_t) : type(END) {}
    arg_item(const char *s) : type(TEXT), text(s) {}
    arg_item(int v) : type(INT), num(v) {}
    arg_item(unsigned v) : type(v & 0x80000000u ? MARKER : LONG), num((long)v) {}
    arg_item(long v) : type(v >= 0x80000000L && v <= 0xffffffffL ? MARKER : LONG), num(v) {}
    arg_item(unsigned long v)
        : type(v >= 0x80000000UL && v <= 0xffffffffUL ? MARKER : LONG), num((long)v)
    {
    }
    arg_item(double v) : type(DOUBLE), dbl(v) {}
    arg_item(int *p) : type(P_INT), ptr(p) {}
    arg_item(long *p) : type(P_LONG), ptr(p) {}
    arg_item(float *p) : type(P_FLOAT), ptr(p) {}
    arg_item(double *p) : type(P_DOUBLE), ptr(p) {}
    arg_item(char **p) : type(P_TEXT), ptr(p) {}
    arg_item(unsigned *p) : type(P_UNSIGNED), ptr(p) {}
    template <size_t N> arg_item(char (&b)[N]) : type(BUF), text(b), ptr(b), size(N) {}
    arg_item(arg_buf b) : type(BUF), text(b.buf), ptr(b.buf), size(b.size) {}
    arg_item(arg_routine r) : type(ROUTINE), routine(r) {}
    arg_item(arg_entry *f) : type(FORM), form(f) {}
    template <uint32_t V> arg_item(arg_marker_t<V>) : type(MARKER), num((long)V) {}
};

struct arg_items { // the items of one entry made by ARG()
    std::vector<arg_item> items;
};

// ---- operations ------------------------------------------------------------------------------
// Status: 0 success; -1 bad call (argc out of range, malformed form list); -2 a parameter
// cannot be converted; -3 wrong number of parameters or a mandatory positional entry unfilled;
// -4 unrecognized flag, positional argument with nowhere to go, or "-" alone (prints usage);
// -5 a line of the stream longer than a line may be (the parse stops there).
int arg_parse(int argc, char **argv, std::initializer_list<arg_item> list);
arg_entry *arg_to_form(std::initializer_list<arg_item> list); // none when malformed
int arg_parse_argv(int argc, char **argv, arg_entry *form);   // argv[0] is not an argument
int arg_parse_stream(FILE *in, arg_entry *form);              // argument lines from a stream
void arg_form_print(const arg_entry *form);                   // usage text on standard error
void arg_form_destroy(arg_entry *form); // releases the entries; sublists belong to their maker

// "%S" destinations receive a malloc'd copy that the caller releases with free().

namespace arg_detail
{
int parse_items(int argc, char **argv, const arg_item *items, size_t n);
arg_entry *form_from_items(const arg_item *items, size_t n);
} // namespace arg_detail

// ---- compile-time checking of ARG() entries --------------------------------------------------
namespace arg_detail
{

enum cls {
    C_OTHER,
    C_INT_P,
    C_LONG_P,
    C_FLOAT_P,
    C_DOUBLE_P,
    C_TEXT_P,
    C_UNSIGNED_P,
    C_BUF,
    C_FLAG,
    C_SUBR,
    C_SUBLIST,
    C_ROUTINE,
    C_FORM,
    C_TEXT,
    C_NUM
};

// The destination a parameter code needs, C_OTHER for codes that cannot be given one.
constexpr cls dest_for_code(char c)
{
    switch (c) {
    case 'd':
    case 'i':
        return C_INT_P;
    case 'D':
        return C_LONG_P;
    case 'f':
    case 'e':
    case 'E':
    case 'g':
    case 'G':
    case 'a':
    case 'A':
        return C_FLOAT_P;
    case 'F':
        return C_DOUBLE_P;
    case 'S':
        return C_TEXT_P;
    case 'u':
    case 'o':
    case 'x':
    case 'X':
        return C_UNSIGNED_P;
    case 's':
    case 'c':
        return C_BUF;
    default:
        return C_OTHER;
    }
}

template <class T> constexpr cls classify()
{
    using R = std::remove_reference_t<T>;
    using U = std::remove_cv_t<R>;
    if constexpr (std::is_array_v<R>) // a string literal is a text, a char array a buffer
        return std::is_same_v<std::remove_extent_t<R>, char>         ? C_BUF
               : std::is_same_v<std::remove_extent_t<R>, const char> ? C_TEXT
                                                                     : C_OTHER;
    else if constexpr (std::is_same_v<U, int *>)
        return C_INT_P;
    else if constexpr (std::is_same_v<U, long *>)
        return C_LONG_P;
    else if constexpr (std::is_same_v<U, float *>)
        return C_FLOAT_P;
    else if constexpr (std::is_same_v<U, double *>)
        return C_DOUBLE_P;
    else if constexpr (std::is_same_v<U, char **>)
        return C_TEXT_P;
    else if constexpr (std::is_same_v<U, unsigned *>)
        return C_UNSIGNED_P;
    else if constexpr (std::is_same_v<U, arg_buf>)
        return C_BUF;
    else if constexpr (std::is_same_v<U, arg_marker_t<0x80000001u>>)
        return C_FLAG;
    else if constexpr (std::is_same_v<U, arg_marker_t<0x80000002u>>)
        return C_SUBR;
    else if constexpr (std::is_same_v<U, arg_marker_t<0x80000003u>>)
        return C_SUBLIST;
    else if constexpr (std::is_same_v<U, arg_routine> || std::is_same_v<U, int(int, char **)>)
        return C_ROUTINE;
    else if constexpr (std::is_same_v<U, arg_entry *>)
        return C_FORM;
    else if constexpr (std::is_same_v<U, const char *> || std::is_same_v<U, char *>)
        return C_TEXT;
    else if constexpr (std::is_arithmetic_v<U>)
        return C_NUM;
    else
        return C_OTHER;
}

struct format_info {
    bool ok;
    int nparams;
    char codes[32];
};

// The format language as the parser reads it: optional flag name, then spaces, "[" and
// "%"-parameters, then only "]" and spaces.
constexpr format_info scan_format(const char *f)
{
    format_info r{true, 0, {}};
    const char *p = f;
    if (*p == '-')
        while (*p && *p != ' ' && *p != '%' && *p != '[')
            p++;
    for (; *p && *p != ']'; p++) {
        if (*p == ' ' || *p == '[')
            continue;
        if (*p != '%' || !p[1] || r.nparams >= 31) {
            r.ok = false;
            return r;
        }
        r.codes[r.nparams++] = *++p;
    }
    for (; *p; p++)
        if (*p != ']' && *p != ' ')
            r.ok = false;
    return r;
}

enum check_result {
    CHECK_OK,
    CHECK_FORMAT,
    CHECK_CODE,
    CHECK_DEST_COUNT,
    CHECK_DEST_TYPE,
    CHECK_MARKER,
    CHECK_OPERAND,
    CHECK_DOC,
    CHECK_DOC_ARG
};

template <class L, class... T> constexpr check_result check_entry()
{
    constexpr format_info fi = scan_format(L::str());
    if (!fi.ok)
        return CHECK_FORMAT;
    const cls c[] = {classify<T>()..., C_OTHER};
    const size_t n = sizeof...(T);
    size_t i = 0;
    if (n > 0 && (c[0] == C_FLAG || c[0] == C_SUBR || c[0] == C_SUBLIST)) {
        if (fi.nparams > 0)
            return CHECK_MARKER;
        cls want = c[0] == C_FLAG ? C_INT_P : c[0] == C_SUBR ? C_ROUTINE : C_FORM;
        if (n < 2 || c[1] != want)
            return CHECK_OPERAND;
        i = 2;
    } else {
        for (int k = 0; k < fi.nparams; k++, i++) {
            if (dest_for_code(fi.codes[k]) == C_OTHER)
                return CHECK_CODE;
            if (i >= n)
                return CHECK_DEST_COUNT;
            if (c[i] != dest_for_code(fi.codes[k]))
                return CHECK_DEST_TYPE;
        }
    }
    if (i >= n || c[i] != C_TEXT)
        return CHECK_DOC;
    for (i++; i < n; i++)
        if (c[i] != C_TEXT && c[i] != C_NUM && c[i] != C_BUF)
            return CHECK_DOC_ARG;
    return CHECK_OK;
}

template <class L, class... T> arg_items entry(L, T &&...items)
{
    constexpr check_result r = check_entry<L, T...>();
    static_assert(r != CHECK_FORMAT, "ARG: malformed format string");
    static_assert(r != CHECK_CODE, "ARG: a parameter code has no destination type");
    static_assert(r != CHECK_DEST_COUNT, "ARG: fewer destinations than parameters");
    static_assert(r != CHECK_DEST_TYPE, "ARG: a destination does not match its parameter code");
    static_assert(r != CHECK_MARKER, "ARG: a marker only belongs to a format without parameters");
    static_assert(r != CHECK_OPERAND,
                  "ARG: FLAG needs an int*, SUBR an arg_routine, SUBLIST an arg_entry*");
    static_assert(r != CHECK_DOC, "ARG: the documentation text is missing or misplaced");
    static_assert(r != CHECK_DOC_ARG, "ARG: documentation arguments are numbers or texts");
    return arg_items{{arg_item(L::str()), arg_item(std::forward<T>(items))...}};
}

template <class... E> std::vector<arg_item> flatten(const E &...entries)
{
    std::vector<arg_item> all;
    (all.insert(all.end(), entries.items.begin(), entries.items.end()), ...);
    return all;
}

} // namespace arg_detail

// One entry: format (a string literal), destinations or a marker and its operand, then the
// documentation text and its printf arguments.
#define ARG(fmt, ...)                                                                              \
    ::arg_detail::entry(                                                                           \
        [] {                                                                                       \
            struct arg_format_literal {                                                            \
                static constexpr const char *str() { return fmt; }                                 \
            };                                                                                     \
            return arg_format_literal{};                                                           \
        }(),                                                                                       \
        __VA_ARGS__)

template <class... E, class = std::enable_if_t<(std::is_same_v<E, arg_items> && ...)>>
int arg_parse(int argc, char **argv, const E &...entries)
{
    std::vector<arg_item> all = arg_detail::flatten(entries...);
    return arg_detail::parse_items(argc, argv, all.data(), all.size());
}

template <class... E, class = std::enable_if_t<(std::is_same_v<E, arg_items> && ...)>>
arg_entry *arg_to_form(const E &...entries)
{
    std::vector<arg_item> all = arg_detail::flatten(entries...);
    return arg_detail::form_from_items(all.data(), all.size());
}

#endif
