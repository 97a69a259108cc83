// The argument parser: building a form from a list of items, the argument loop, the stream
// reader and the usage text.
//
//   1. memory and messages       4. the argument loop (arg_parse_form1, arg_do)
//   2. format strings            5. parses of a vector and of a stream
//   3. building a form           6. usage text
#include "arg.h"

#include "expr.h"
#include "sys_int.h"

#include <cstdlib>
#include <cstring>
#include <set>
#include <string>

// When nonzero, the argument loop, arg_do, the stream parse and arg_form_print also write trace
// lines through arg_msg.
int arg_debug = 0;
// The column where arg_form_print starts each documentation text; a format at least this wide gets
// a line of its own.
int arg_doccol = 24;
// When nonzero, a FLAG or PARAMFLAG given more than once draws a warning, though the later
// occurrence is still processed.
int arg_warning = 1;

namespace
{

// ---- 1. memory and messages ------------------------------------------------------------------

// Running out of memory is the one failure the parser does not survive.
#define ARG_CHECK(cond)                                                                            \
    do {                                                                                           \
        if (!(cond)) {                                                                             \
            arg_msg("Assertion failed: %s line %d\n", "arg", __LINE__);                            \
            std::exit(1);                                                                          \
        }                                                                                          \
    } while (0)

// A null text gives an empty copy, so the result can always be released with free; a failed
// allocation ends the program.
char *arg_strdup(const char *s)
{
    char *r = strdup(s ? s : "");
    ARG_CHECK(r);
    return r;
}

// The regular-argument cursor: the entry after the last positional entry filled.
arg_entry *arg_cursor = nullptr;

// Texts "%S" parameters received during the current outermost parse: a later occurrence of the
// same flag releases the copy it replaces, since the caller cannot have taken it yet.
std::set<void *> arg_fresh_copies;
// Counts the live parse_scope objects, so that only the outermost parse starts and ends with an
// empty set of fresh copies and a nested sublist parse keeps the outer ones tracked.
int arg_parse_depth = 0;

// Only these three values name a marker kind; arg_to_form1 refuses any other value after printing
// the name given here.
const char *marker_name(long v)
{
    switch (v) {
    case 0x80000001L:
        return "FLAG";
    case 0x80000002L:
        return "SUBR";
    case 0x80000003L:
        return "SUBLIST";
    default:
        return "marker";
    }
}

// ---- 2. format strings -----------------------------------------------------------------------

bool arg_format(arg_entry *e, const char *format)
{
    // Splits a format into its flag name and its parameter codes. Example: "-size %d[%d]" gives
    // flag "-size", codes "dd", and mask bits 1 and 2 (value 6), so the flag takes one or two
    // parameters but not none.
    std::string flag, codes;
    const char *p = format;
    if (*p == '-')
        while (*p && *p != ' ' && *p != '%' && *p != '[')
            flag += *p++;
    // Bit k of the mask means exactly k parameters are accepted; each '[' allows the count reached
    // before it.
    uint32_t mask = 0;
    for (; *p && *p != ']'; p++) {
        if (*p == ' ')
            continue;
        if (*p == '[') {
            mask |= 1u << codes.size();
            continue;
        }
        // Anything but a blank, '[' or a '%' with a code character after it rejects the format.
        if (*p != '%' || !p[1])
            return arg_fail(false, "arg: bad format string (%s)\n", format);
        // Keeps every shift of the mask below 32, including the final one after the loop.
        if (codes.size() >= 31)
            return arg_fail(false, "out of bits in parammask! too many params to %s\n", format);
        codes += *++p;
    }
    for (; *p; p++)
        if (*p != ']' && *p != ' ')
            return arg_fail(false, "bad format (%s), nothing allowed after ']'s\n", format);
    // The full count of codes is always accepted.
    mask |= 1u << codes.size();
    e->flagname = arg_strdup(flag.c_str());
    e->codes = arg_strdup(codes.c_str());
    e->nparams = (int16_t)codes.size();
    e->parammask = mask;
    return true;
}

// ---- 3. building a form ----------------------------------------------------------------------

bool is_text(const arg_item &it)
{
    // A BUF item carries a text as well, so it can stand where a format or documentation text is
    // expected.
    return it.type == arg_item::TEXT || it.type == arg_item::BUF;
}

// A zero INT or LONG item ends a list just like END or a null text.
bool ends_list(const arg_item &it)
{
    return it.type == arg_item::END || (it.type == arg_item::TEXT && !it.text) ||
           ((it.type == arg_item::INT || it.type == arg_item::LONG) && it.num == 0);
}

// Whether an item can receive a parameter of the given code.
bool dest_matches(char code, const arg_item &it)
{
    using arg_detail::cls;
    // Each code's destination class must match the item's pointer type exactly; a BUF needs a
    // positive size because the 's' conversion writes at most size - 1 characters plus the
    // terminator.
    switch (arg_detail::dest_for_code(code)) {
    case cls::C_INT_P:
        return it.type == arg_item::P_INT;
    case cls::C_LONG_P:
        return it.type == arg_item::P_LONG;
    case cls::C_FLOAT_P:
        return it.type == arg_item::P_FLOAT;
    case cls::C_DOUBLE_P:
        return it.type == arg_item::P_DOUBLE;
    case cls::C_TEXT_P:
        return it.type == arg_item::P_TEXT;
    case cls::C_UNSIGNED_P:
        return it.type == arg_item::P_UNSIGNED;
    case cls::C_BUF:
        return it.type == arg_item::BUF && it.size > 0;
    default:
        return false;
    }
}

// Formats one printf conversion of a documentation text with its item.
bool doc_convert(std::string &out, std::string fmtconv, char letter, const arg_item &it)
{
    // Conversions longer than the buffer are cut by snprintf. Integer items, markers included, can
    // feed %e, %f and %g as doubles, and a double feeds integer conversions truncated to long; a
    // text conversion with a numeric item, or the reverse, gives false and adds nothing.
    char buf[512];
    bool integer =
        it.type == arg_item::INT || it.type == arg_item::LONG || it.type == arg_item::MARKER;
    bool number = integer || it.type == arg_item::DOUBLE;
    if (letter == 's') {
        if (!is_text(it))
            return false;
        fmtconv += 's';
        std::snprintf(buf, sizeof buf, fmtconv.c_str(), it.text ? it.text : "(null)");
    } else if (letter == 'e' || letter == 'f' || letter == 'g') {
        if (!number)
            return false;
        fmtconv += letter;
        std::snprintf(buf, sizeof buf, fmtconv.c_str(), integer ? (double)it.num : it.dbl);
    } else {
        if (!number)
            return false;
        long v = integer ? it.num : (long)it.dbl;
        if (letter == 'c') {
            fmtconv += 'c';
            std::snprintf(buf, sizeof buf, fmtconv.c_str(), (int)v);
        } else {
            // "D", "O" and "X" are the long forms of the older printf.
            char l = letter == 'D' ? 'd' : letter == 'O' ? 'o' : letter;
            // Always adds the long modifier, because the value is passed as a long: "%5D" becomes
            // "%5ld", "%x" becomes "%lx".
            fmtconv += 'l';
            fmtconv += l;
            std::snprintf(buf, sizeof buf, fmtconv.c_str(), v);
        }
    }
    out += buf;
    return true;
}

// Scans a documentation text for conversions, taking their items from the list; formats the
// text once when any conversion was met. Gives the formatted text, or false when the list ran
// out.
bool arg_doc_parse(const char *doc, const arg_item *items, size_t n, size_t &i, std::string &out)
{
    // Only '-', the digits 1 to 9 and '.' are kept as width and precision; an 'h' or 'l' is
    // dropped since doc_convert adds its own modifier.
    std::string text;
    bool converted = false;
    const char *p = doc;
    while (*p) {
        if (*p != '%') {
            text += *p++;
            continue;
        }
        if (p[1] == '%') {
            text += '%';
            p += 2;
            continue;
        }
        const char *conv = p++;
        std::string fmtconv = "%";
        while (*p && std::strchr("-123456789.", *p))
            fmtconv += *p++;
        if (*p == 'h' || *p == 'l')
            p++;
        // A conversion cut off by the end of the text is kept as written and the scan stops there.
        if (!*p) {
            arg_msg("arg: premature end of string in (%s)\n", doc);
            text.append(conv, (size_t)(p - conv));
            break;
        }
        char letter = *p++;
        converted = true;
        // Every conversion uses up one item, even one with an unknown letter, so the items stay in
        // step with the conversions.
        if (i >= n || items[i].type == arg_item::END)
            return arg_fail(false, "bad arg call: missing %s after %s%s%s\n", "doc string argument",
                            "\"", doc, "\"");
        const arg_item &it = items[i++];
        if (!std::strchr("cdoxsDOXefg", letter)) {
            arg_msg("arg: unknown format code %%%c in %s\n", letter, doc);
            text.append(conv, (size_t)(p - conv));
            continue;
        }
        if (!doc_convert(text, fmtconv, letter, it))
            arg_msg("arg: wrong argument for %%%c in %s\n", letter, doc);
    }
    // A formatted text is cut to 256 characters; a text with no conversion is kept exactly, so a
    // "%%" in it stays doubled.
    out = converted ? text.substr(0, 256) : std::string(doc);
    return true;
}

arg_entry *new_entry()
{
    // Zeroed so that kind 0 means "not set yet" and every pointer free_entry releases starts null.
    arg_entry *e = (arg_entry *)std::calloc(1, sizeof(arg_entry));
    ARG_CHECK(e);
    return e;
}

// Releases the texts and targets the entry owns; its sublist form and routine are not released
// here.
void free_entry(arg_entry *e)
{
    std::free(e->format);
    std::free(e->flagname);
    std::free(e->codes);
    std::free(e->doc);
    std::free(e->targets);
    std::free(e);
}

// Builds the entries of one list; none (after its message) when the list is malformed.
arg_entry *arg_to_form1(const arg_item *items, size_t n)
{
    // Entries are appended through the tail pointer, so the form keeps the order of the list.
    arg_entry *first = nullptr, **tail = &first;
    const char *prevdoc = nullptr;
    size_t i = 0;
    // On any failure the entry being built, not yet linked, is released along with every entry
    // already linked.
    auto fail = [&first](arg_entry *partial) -> arg_entry * {
        if (partial)
            free_entry(partial);
        arg_form_destroy(first);
        return nullptr;
    };
    while (i < n && !ends_list(items[i])) {
        // Each entry must begin with its format text; the message names the previous documentation
        // text to locate the fault.
        if (!is_text(items[i])) {
            arg_msg("bad arg call: missing %s after %s%s%s\n", "format string", prevdoc ? "\"" : "",
                    prevdoc ? prevdoc : "", prevdoc ? "\"" : "");
            return fail(nullptr);
        }
        arg_entry *e = new_entry();
        const char *format = items[i++].text;
        e->format = arg_strdup(format);
        if (!arg_format(e, format))
            return fail(e);
        if (e->nparams > 0) {
            e->targets = (arg_target *)std::calloc((size_t)e->nparams, sizeof(arg_target));
            ARG_CHECK(e->targets);
        }
        int ndest = 0;
        while (i < n) {
            const arg_item &it = items[i];
            if (it.type == arg_item::MARKER) {
                const char *name = marker_name(it.num);
                // A marker is accepted only for an entry with no parameters and no kind yet, so an
                // entry has at most one marker; its operand is the next item, hence the step of
                // two.
                if (e->nparams > 0 || e->kind != 0 || it.num < 0x80000001L || it.num > 0x80000003L)
                    return fail(
                        arg_fail(e, "arg: %s doesn't belong in %s paramlist\n", name, format));
                const arg_item *op = i + 1 < n ? &items[i + 1] : nullptr;
                const char *want = nullptr;
                if (it.num == 0x80000001L) {
                    e->kind = ARG_KIND_FLAG;
                    if (op && op->type == arg_item::P_INT) {
                        // A FLAG owns one target, the int that arg_init clears and arg_do sets to
                        // 1.
                        e->targets = (arg_target *)std::calloc(1, sizeof(arg_target));
                        ARG_CHECK(e->targets);
                        e->targets[0].ptr = op->ptr;
                    } else {
                        want = "FLAG target (int reference)";
                    }
                } else if (it.num == 0x80000002L) {
                    e->kind = ARG_KIND_SUBR;
                    if (op && op->type == arg_item::ROUTINE && op->routine)
                        e->routine = op->routine;
                    else
                        want = "SUBR routine";
                } else {
                    e->kind = ARG_KIND_SUBLIST;
                    if (op && op->type == arg_item::FORM && op->form)
                        e->sublist = op->form;
                    else
                        want = "SUBLIST form";
                }
                if (want)
                    return fail(arg_fail(e, "bad arg call: missing %s after %s%s%s\n", want, "\"",
                                         format, "\""));
                i += 2;
                continue;
            }
            // Destinations are taken in code order until every parameter has one or an ending item
            // comes; any other item ends the collection and must be the documentation text.
            if (ndest < e->nparams && !ends_list(it)) {
                char code = e->codes[ndest];
                if (!dest_matches(code, it))
                    return fail(
                        arg_fail(e, "arg: wrong destination type for %%%c in %s\n", code, format));
                e->targets[ndest].ptr = it.ptr;
                e->targets[ndest].size = it.type == arg_item::BUF ? it.size : 0;
                ndest++;
                i++;
                continue;
            }
            break;
        }
        // An entry with parameters is a PARAMFLAG when its format starts with '-', otherwise a
        // positional REGULAR entry.
        if (e->nparams > 0)
            e->kind = format[0] == '-' ? ARG_KIND_PARAMFLAG : ARG_KIND_REGULAR;
        // A sublist is reached only by its flag name, so it must have one.
        if (e->kind == ARG_KIND_SUBLIST && !e->flagname[0])
            return fail(arg_fail(e, "arg: sublist must be given a flag name\n"));
        // An entry with neither parameters nor a marker only prints its format and text in the
        // usage list.
        if (e->kind == 0)
            e->kind = ARG_KIND_NOP;
        // The " ..." shows in the usage text that the routine takes any number of tokens.
        if (e->kind == ARG_KIND_SUBR) {
            std::string f = std::string(format) + " ...";
            std::free(e->format);
            e->format = arg_strdup(f.c_str());
        }
        // Fails when a parameter still lacks its destination or when no non-null text follows to
        // serve as the documentation.
        if (ndest < e->nparams || i >= n || !is_text(items[i]) || !items[i].text)
            return fail(arg_fail(e, "bad arg call: missing %s after %s%s%s\n", "doc string", "\"",
                                 format, "\""));
        const char *doc = items[i++].text;
        std::string text;
        // The documentation's conversions take their values from the items that follow it,
        // advancing i past them.
        if (!arg_doc_parse(doc, items, n, i, text))
            return fail(e);
        e->doc = arg_strdup(text.c_str());
        prevdoc = e->doc;
        *tail = e;
        tail = &e->next;
    }
    return first;
}

// ---- 4. the argument loop --------------------------------------------------------------------

bool flag_like(const char *t)
{
    // A '-' followed by a digit or one of "(+-." begins a value such as "-5", "-.5" or "-(2)", not
    // a flag; a lone "-" counts as a flag.
    return t[0] == '-' && !(t[1] >= '0' && t[1] <= '9') && !std::strchr("(+-.", t[1] ? t[1] : 'x');
}

// One line: the name, ": ", then each token followed by a space.
void av_print(const std::string &name, int ac, char **av)
{
    std::string line = name + ": ";
    for (int k = 0; k < ac; k++)
        line.append(av[k]).push_back(' ');
    arg_msg("%s\n", line.c_str());
}

// Run at the start of each parse, so every FLAG reads 0 unless given and repeat counts start over,
// sublists included.
void arg_init(arg_entry *form)
{
    for (arg_entry *e = form; e; e = e->next) {
        e->seen = 0;
        if (e->kind == ARG_KIND_FLAG && e->targets && e->targets[0].ptr)
            *(int *)e->targets[0].ptr = 0;
        if (e->kind == ARG_KIND_SUBLIST)
            arg_init(e->sublist);
    }
}

// Only positional entries not yet filled are checked; one whose mask lacks bit 0 cannot be left
// out, and the first such fails the parse with -3.
int arg_done()
{
    for (arg_entry *e = arg_cursor; e; e = e->next)
        if (e->kind == ARG_KIND_REGULAR && !(e->parammask & 1u))
            return arg_fail(-3, "regular arg %s (%s) not set\n", e->format, e->doc);
    return 0;
}

// Searches depth first, so a flag inside a sublist is found from the top level too, ahead of later
// entries of the outer form.
arg_entry *arg_find_flag(arg_entry *form, const char *t)
{
    for (arg_entry *e = form; e; e = e->next) {
        if (e->kind >= ARG_KIND_FLAG && e->kind <= ARG_KIND_SUBLIST &&
            std::strcmp(e->flagname, t) == 0)
            return e;
        if (e->kind == ARG_KIND_SUBLIST)
            if (arg_entry *s = arg_find_flag(e->sublist, t))
                return s;
    }
    return nullptr;
}

// Positional entries are filled in form order; moving the cursor past the one returned makes each
// serve once per parse.
arg_entry *arg_find_reg()
{
    for (arg_entry *e = arg_cursor; e; e = e->next)
        if (e->kind == ARG_KIND_REGULAR) {
            arg_cursor = e->next;
            return e;
        }
    return nullptr;
}

// Converts one parameter text into its destination; false after the message.
bool arg_convert(const arg_entry *e, int k, const char *tok)
{
    // The numeric codes go through the expr_eval functions, and an expr_error of -2 after the call
    // means the text was refused.
    const arg_target &t = e->targets[k];
    char code = e->codes[k];
    switch (code) {
    case 'd': {
        int v = expr_eval_int(tok);
        if (expr_error == -2)
            return arg_fail(false, "bad %s param\n", e->flagname);
        *(int *)t.ptr = v;
        return true;
    }
    case 'D': {
        long v = expr_eval_long(tok);
        if (expr_error == -2)
            return arg_fail(false, "bad %s param\n", e->flagname);
        *(long *)t.ptr = v;
        return true;
    }
    case 'f':
    case 'F': {
        double v = expr_eval(tok);
        if (expr_error == -2)
            return arg_fail(false, "bad %s param\n", e->flagname);
        if (code == 'f')
            *(float *)t.ptr = (float)v;
        else
            *(double *)t.ptr = v;
        return true;
    }
    case 'S': {
        char **dest = (char **)t.ptr;
        // Only a copy made earlier in this same parse is released; a pointer the caller put there
        // is left alone.
        if (arg_fresh_copies.erase(*dest))
            std::free(*dest);
        *dest = arg_strdup(tok);
        arg_fresh_copies.insert(*dest);
        return true;
    }
    case 's': { // copied into the caller's buffer, cut to fit
        size_t len = std::strlen(tok);
        // With a 8-byte buffer, "filename" keeps its first 7 characters plus the terminator.
        if (len >= t.size)
            len = t.size - 1;
        std::memcpy(t.ptr, tok, len);
        ((char *)t.ptr)[len] = '\0';
        return true;
    }
    default: {
        // Any other code scans with the one-conversion format it names, so 'x' scans with "%x".
        char fmt[3] = {'%', code, '\0'};
        if (std::sscanf(tok, fmt, t.ptr) != 1)
            return arg_fail(false, "bad %s param: \"%s\" doesn't match %s\n", e->flagname, tok,
                            fmt);
        return true;
    }
    }
}

// Processes one entry with the ac tokens at av (av[-1] is the token before them). Gives the
// number of tokens consumed, or a negative status.
int arg_do(arg_entry *e, int ac, char **av)
{
    if (arg_debug)
        av_print("  arg_do", ac, av);
    if (e->kind == ARG_KIND_FLAG || e->kind == ARG_KIND_PARAMFLAG) {
        e->seen++;
        if (e->seen > 1 && arg_warning)
            arg_msg("warning: more than one %s flag in arglist\n", e->flagname);
    }
    // Routines and sublists take up to 999 tokens, in practice all tokens up to the next flag.
    int limit = e->kind == ARG_KIND_SUBR || e->kind == ARG_KIND_SUBLIST ? 999 : e->nparams;

    // Collect the parameter tokens, moving the kept ones together at the front of av.
    int kept = 0, i = 0, depth = 0;
    while (i < ac) {
        char *tok = av[i];
        if (depth == 0) {
            if (kept >= limit)
                break;
            // Inside a "-{" group every token is kept, flags too, until the matching "-}"; only
            // the outer pair is removed. For a sublist, "-{ -x 1 -} -y" keeps "-x" and "1" and
            // consumes four tokens.
            if (std::strcmp(tok, "-{") == 0) {
                depth = 1;
                i++;
                continue;
            }
            if (std::strcmp(tok, "-}") == 0) {
                arg_msg("ignoring spurious -}\n");
                i++;
                continue;
            }
            if (flag_like(tok))
                break;
        } else if (std::strcmp(tok, "-{") == 0) {
            depth++;
        } else if (std::strcmp(tok, "-}") == 0 && --depth == 0) {
            i++;
            continue;
        }
        // kept never exceeds i, so moving a token forward never overwrites one not yet read.
        av[kept++] = tok;
        i++;
    }
    if (arg_debug)
        av_print("    " + std::string(e->kind == ARG_KIND_REGULAR ? e->format : e->flagname) +
                     ": requested " + std::to_string(limit) + ", got " + std::to_string(kept) +
                     " args",
                 kept, av);

    switch (e->kind) {
    case ARG_KIND_FLAG:
        *(int *)e->targets[0].ptr = 1;
        return i;
    case ARG_KIND_SUBR:
        e->routine(kept, av);
        return i;
    // av[-1], the flag token itself, stands in the argv[0] slot that the nested parse skips; its
    // own scope saves and restores the cursor.
    case ARG_KIND_SUBLIST:
        // The nested parse reports its own faults; they do not fail the outer parse.
        arg_parse_argv(kept + 1, av - 1, e->sublist);
        return i;
    default:
        break;
    }
    // The count actually given must be allowed by the mask: with mask 6, no tokens fails and one
    // token converts one parameter.
    int p = kept < e->nparams ? kept : e->nparams;
    if (!(e->parammask & (1u << p)))
        return arg_fail(-3, "you can't give %s just %d params\n", e->format, p);
    for (int k = 0; k < p; k++)
        if (!arg_convert(e, k, av[k]))
            return -2;
    // More tokens than parameters can only come from a brace group, since outside one the
    // collection stops at the parameter count.
    if (kept > e->nparams) {
        int extra = kept - e->nparams;
        av_print("warning: " + std::to_string(extra) + " unused arg" + (extra >= 2 ? "s" : "") +
                     " to " + av[-1],
                 extra, av + e->nparams);
    }
    return i;
}

int arg_parse_form1(int ac, char **av, arg_entry *form)
{
    // Position 0 holds the program name and is skipped.
    int i = 1;
    while (i < ac) {
        char *t = av[i];
        if (arg_debug)
            arg_msg("arg %d: (%s)\n", i, t);
        if (flag_like(t)) {
            arg_entry *e = arg_find_flag(form, t);
            if (!e) {
                // A lone "-" prints the usage list and ends the parse with -4.
                if (std::strcmp(t, "-") == 0) {
                    arg_form_print(form);
                    return -4;
                }
                return arg_fail(-4, "unrecognized arg: %s\n", t);
            }
            int r = arg_do(e, ac - i - 1, av + i + 1);
            if (r < 0)
                return r;
            i += 1 + r;
            continue;
        }
        arg_entry *e = arg_find_reg();
        // Once the positional entries are used up, the first flag-kind entry with an empty name
        // takes the token instead.
        for (arg_entry *f = form; !e && f; f = f->next)
            if (f->kind >= ARG_KIND_FLAG && f->kind <= ARG_KIND_SUBLIST && !f->flagname[0])
                e = f;
        if (!e)
            return arg_fail(-4, "extra arg: %s\n", t);
        int r = arg_do(e, ac - i, av + i);
        if (r < 0)
            return r;
        // A nameless FLAG, for example, consumes nothing yet must not stall the loop on the same
        // token.
        i += r > 0 ? r : 1; // an entry that takes nothing still uses up the argument
    }
    return 0;
}

// ---- 5. parses of a vector and of a stream ---------------------------------------------------

struct parse_scope { // saves the cursor and tracks the outermost parse
    arg_entry *saved;
    // Tied to a scope, so the cursor is restored on every return, which lets a sublist parse run
    // inside an outer one.
    explicit parse_scope(arg_entry *form) : saved(arg_cursor)
    {
        // Clearing at the outermost start means copies left by an earlier parse belong to the
        // caller and are never released by a later one.
        if (arg_parse_depth++ == 0)
            arg_fresh_copies.clear();
        arg_cursor = form;
        arg_init(form);
    }
    ~parse_scope()
    {
        arg_cursor = saved;
        if (--arg_parse_depth == 0)
            arg_fresh_copies.clear();
    }
};

// What reading one line of argument tokens gave.
enum line_read { LINE_READ, LINE_LAST, LINE_TOO_LONG };

// Reads one line of argument tokens. The texts with their terminators must fit in 256 bytes
// and a line holds at most 127 tokens: a line that needs more is refused as soon as it passes
// the limit, after one line saying so, without reading or holding the rest of it. LINE_LAST at
// the end of the input (the tokens of a last line without its newline are kept).
line_read read_line(FILE *in, std::vector<std::string> &tokens)
{
    // A quote character toggles quoting and is not stored, but it starts a token, so "" gives an
    // empty token; outside quotes a blank, tab or newline, escaped or not, ends a token, and only
    // an unescaped newline ends the line.
    tokens.clear();
    std::string cur;
    bool in_token = false, dq = false, sq = false;
    size_t bytes = 0;
    // The bytes the line takes with the token being read, terminator included.
    auto too_long = [&]() {
        // Counts every finished token with its terminator plus the token under way; tokens "ab"
        // and "cde" take 7 bytes, and a 128th token fails.
        return bytes + (in_token ? cur.size() + 1 : 0) > 256 || tokens.size() > 127;
    };
    auto finish = [&]() {
        if (!in_token)
            return;
        bytes += cur.size() + 1;
        tokens.push_back(cur);
        cur.clear();
        in_token = false;
    };
    for (;;) {
        int c = std::getc(in);
        // The end of input in mid line still returns the tokens read so far as the last line.
        if (c == EOF)
            break;
        bool escaped = false;
        if (c == '"' && !sq) {
            dq = !dq;
            in_token = true;
        } else if (c == '\'' && !dq) {
            sq = !sq;
            in_token = true;
        } else {
            if (c == '\\') {
                c = std::getc(in);
                if (c == EOF)
                    break;
                static const char from[] = "0bfnrtv",
                                  to[] = {'\0', '\b', '\f', '\n', '\r', '\t', '\v'};
                // A NUL byte is not looked up, since strchr would match the table's terminator.
                if (const char *m = c ? std::strchr(from, c) : nullptr)
                    c = to[m - from];
                escaped = true;
            }
            if (!dq && !sq && (c == ' ' || c == '\t' || c == '\n')) {
                finish();
                if (too_long())
                    return arg_msg("input line too long\n"), LINE_TOO_LONG;
                if (c == '\n' && !escaped)
                    return LINE_READ;
                continue;
            }
            cur += (char)c;
            in_token = true;
        }
        if (in_token && too_long())
            return arg_msg("input line too long\n"), LINE_TOO_LONG;
    }
    // An unclosed quote at the end of input still yields its token.
    finish();
    if (too_long())
        return arg_msg("input line too long\n"), LINE_TOO_LONG;
    return LINE_LAST;
}

} // namespace

// ---- public operations -----------------------------------------------------------------------

int arg_parse_argv(int argc, char **argv, arg_entry *form)
{
    // The scope resets the flags and points the cursor at the form; unfilled positional entries
    // are checked only after a clean parse.
    parse_scope scope(form);
    int status = arg_parse_form1(argc, argv, form);
    if (status == 0)
        status = arg_done();
    return status;
}

int arg_parse_stream(FILE *in, arg_entry *form)
{
    // One scope serves every line, so positional entries carry on from line to line and the
    // required ones are checked once, at the end.
    parse_scope scope(form);
    int status = 0;
    std::vector<std::string> tokens;
    bool more = true;
    while (more) {
        const line_read got = read_line(in, tokens);
        if (got == LINE_TOO_LONG)
            return -5;
        // The first failing status is kept while the remaining lines are still parsed; an overlong
        // line stops everything with -5.
        more = got == LINE_READ;
        // A last line without its newline is parsed as well.
        if (!more && tokens.empty())
            break;
        std::vector<char *> av;
        // A placeholder fills the argv[0] slot the argument loop skips; token texts handed to a
        // routine live only until the next line is read.
        av.push_back(const_cast<char *>("hi"));
        for (std::string &t : tokens)
            av.push_back(&t[0]);
        if (arg_debug) {
            std::string line = "ac=" + std::to_string(av.size()) + ": ";
            for (const std::string &t : tokens)
                line += "(" + t + ") ";
            arg_msg("%s\n", line.c_str());
        }
        int r = arg_parse_form1((int)av.size(), av.data(), form);
        if (status == 0)
            status = r;
    }
    if (status == 0)
        status = arg_done();
    return status;
}

// With a column of 24, a format "-o %S" is padded to 24 characters before its text, and a NOP with
// an empty format prints its text from the first column.
void arg_form_print(const arg_entry *form)
{
    const std::string bar(50, '=');
    for (const arg_entry *e = form; e; e = e->next) {
        std::string line;
        if (!(e->kind == ARG_KIND_NOP && !e->format[0])) {
            line = e->format;
            if ((int)line.size() >= arg_doccol) { // the text starts on a line of its own
                arg_msg("%s\n", line.c_str());
                line.clear();
            }
            if ((int)line.size() < arg_doccol)
                line.resize((size_t)arg_doccol, ' ');
        }
        arg_msg("%s%s\n", line.c_str(), e->doc);
        if (arg_debug)
            arg_msg("   %d (%s) [%s][%s]%x (%s)\n", e->kind, e->format, e->flagname, e->codes,
                    e->parammask, e->doc);
        // A sublist's entries are listed between bars of 50 '=' characters, recursively.
        if (e->kind == ARG_KIND_SUBLIST) {
            arg_msg("%s\n", bar.c_str());
            arg_form_print(e->sublist);
            arg_msg("%s\n", bar.c_str());
        }
    }
}

// Releases each entry of the chain; sublist forms reached from it are not released.
void arg_form_destroy(arg_entry *form)
{
    while (form) {
        arg_entry *next = form->next;
        free_entry(form);
        form = next;
    }
}

// The caller owns the form and releases it with arg_form_destroy.
arg_entry *arg_to_form(std::initializer_list<arg_item> list)
{
    return arg_to_form1(list.begin(), list.size());
}

int arg_parse(int argc, char **argv, std::initializer_list<arg_item> list)
{
    return arg_detail::parse_items(argc, argv, list.begin(), list.size());
}

namespace arg_detail
{

arg_entry *form_from_items(const arg_item *items, size_t n)
{
    return arg_to_form1(items, n);
}

int parse_items(int argc, char **argv, const arg_item *items, size_t n)
{
    // A count outside 1 to 10000 is taken as a misplaced argument rather than an argc.
    if (argc < 1 || argc > 10000)
        return arg_fail(-1, "arg_parse: first arg to arg_parse (%d) doesn't look like argc\n",
                        argc);
    arg_entry *form = arg_to_form1(items, n);
    // A null form is fine for a list that ends at once; otherwise the build failed after its
    // message.
    if (!form && n > 0 && !ends_list(items[0]))
        return -1;
    int status;
    // A single "-stdin" argument makes the parse read its tokens line by line from standard input
    // instead.
    if (argc == 2 && std::strcmp(argv[1], "-stdin") == 0)
        status = arg_parse_stream(stdin, form);
    else
        status = arg_parse_argv(argc, argv, form);
    // The form was built for this one parse; the caller never sees it.
    arg_form_destroy(form);
    return status;
}

} // namespace arg_detail
