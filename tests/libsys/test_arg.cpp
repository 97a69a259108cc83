// The argument parser: forms, the argument loop, groups, sublists, the stream reader, the usage
// text and every message with its status.
#include "arg.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace
{

// A mutable argument vector; element 0 is the program name.
struct argv_t {
    // Owns the words of the argument vector. ptrs points into words' buffers, so a copy of an
    // argv_t would still point into the original, and words must not change size after
    // construction.
    std::vector<std::string> words;
    std::vector<char *> ptrs;
    // Puts "prog" at element 0 and ends ptrs with a null pointer. The parser may rearrange ptrs in
    // place, so argv() returns that live array.
    explicit argv_t(std::vector<std::string> w) : words(std::move(w))
    {
        words.insert(words.begin(), "prog");
        for (std::string &s : words)
            ptrs.push_back(&s[0]);
        ptrs.push_back(nullptr);
    }
    int argc() const { return (int)words.size(); }
    char **argv() { return ptrs.data(); }
};

// The status a call returned and all it wrote to standard error.
struct outcome {
    int status;
    std::string err;
};

// Runs f with both streams captured. Standard output is read and thrown away, so only the parser's
// standard-error text is compared.
template <class F> outcome capture(F f)
{
    testing::internal::CaptureStderr();
    testing::internal::CaptureStdout(); // the evaluator's own lines
    int st = f();
    testing::internal::GetCapturedStdout();
    return {st, testing::internal::GetCapturedStderr()};
}

// Frees a string the parser allocated for %S and nulls the pointer, so a later parse or release in
// the same test does not touch freed memory. free accepts null, so unset destinations can go
// through here too.
void release(char *&s)
{
    std::free(s);
    s = nullptr;
}

// The listing tool's command line: "%S" and "[%S [%S [%S]]]".
TEST(ArgParse, ListingToolForm)
{
    // Status 0 is success, −3 means the required %S was not given, and −4 covers an extra word, an
    // unknown flag and a lone "-". A lone "-" prints the usage text, with documentation starting
    // at column 24. filled counts how many destinations, taken in order, receive a word.
    static const struct {
        const char *id;
        std::vector<std::string> args;
        int status;
        const char *err;
        int filled; // destinations set, in order
    } cases[] = {
        {"all-four", {"a.mp", "p1", "x", "y"}, 0, "", 4},
        {"file-only", {"a.mp"}, 0, "", 1},
        {"path-and-one-track", {"a.mp", "p1", "x"}, 0, "", 3},
        {"nothing", {}, -3, "regular arg %S (Input file) not set\n", 0},
        {"fifth-word", {"a.mp", "p1", "x", "y", "z"}, -4, "extra arg: z\n", 4},
        {"lone-dash",
         {"-"},
         -4,
         "%S                      Input file\n"
         "[%S [%S [%S]]]          Path name and track names\n",
         0},
        {"unknown-flag", {"a.mp", "-q"}, -4, "unrecognized arg: -q\n", 1},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.id);
        char *d[4] = {nullptr, nullptr, nullptr, nullptr};
        argv_t a(c.args);
        outcome o = capture([&] {
            return arg_parse(
                a.argc(), a.argv(), ARG("%S", &d[0], "Input file"),
                ARG("[%S [%S [%S]]]", &d[1], &d[2], &d[3], "Path name and track names"));
        });
        EXPECT_EQ(o.status, c.status);
        EXPECT_EQ(o.err, c.err);
        for (int k = 0; k < 4; k++) {
            // Positional words fill the destinations in order, so d[k] is set exactly when k <
            // filled, and it then equals args[k].
            EXPECT_EQ(d[k] != nullptr, k < c.filled) << k;
            if (d[k]) {
                EXPECT_STREQ(d[k], c.args[k].c_str());
            }
            release(d[k]);
        }
    }
}

TEST(ArgParse, RepeatedFlagWarnsOnceAndKeepsLastValue)
{
    char *out = nullptr;
    argv_t a({"-o", "first", "-o", "second"});
    outcome o =
        capture([&] { return arg_parse(a.argc(), a.argv(), ARG("-o %S", &out, "output")); });
    EXPECT_EQ(o.status, 0);
    EXPECT_EQ(o.err, "warning: more than one -o flag in arglist\n");
    EXPECT_STREQ(out, "second"); // the first copy was released (the leak checker sees it)
    release(out);

    // arg_warning is global. Turning it off silences the repeated-flag warning, and it is set back
    // to 1 at once so later tests still see warnings.
    arg_warning = 0;
    argv_t b({"-o", "first", "-o", "second"});
    o = capture([&] { return arg_parse(b.argc(), b.argv(), ARG("-o %S", &out, "output")); });
    arg_warning = 1;
    EXPECT_EQ(o.err, "");
    release(out);
}

// "-size %d[%d]" with an optional second number, flags, groups and the flag-like rule.
TEST(ArgParse, OptionalParametersAndGroups)
{
    // "-size %d[%d]" needs one number and accepts a second. Words that evaluate as numbers or
    // expressions are taken even when they start with "-": −(2×3) = −6 and −.5×4 = −2. A known
    // flag such as "-x" ends the collection. A group "-{ … -}" hands over every word inside it,
    // "-x" included, and the unused ones are reported and dropped. A missing number gives −3 and a
    // bad one −2. "4q" is read as 4, and "--" has no special meaning.
    static const struct {
        const char *id;
        std::vector<std::string> args;
        int status;
        int w, h, x;
        const char *err;
    } cases[] = {
        {"two-numbers-neg", {"-size", "3", "-5"}, 0, 3, -5, 0, ""},
        {"one-then-flag", {"-size", "3", "-x"}, 0, 3, 99, 1, ""},
        {"expressions", {"-size", "-(2*3)", "-.5*4"}, 0, -6, -2, 0, ""},
        {"group-surplus",
         {"-size", "-{", "1", "2", "3", "-}"},
         0,
         1,
         2,
         0,
         "warning: 1 unused arg to -size: 3 \n"},
        {"group-surplus-two",
         {"-size", "-{", "1", "2", "3", "-x", "-}", "-x"},
         0,
         1,
         2,
         1,
         "warning: 2 unused args to -size: 3 -x \n"},
        // The inner braces are kept as parameters: "-{" reads as minus and a fault after it.
        {"group-keeps-inner-braces",
         {"-size", "-{", "1", "-{", "-}", "-}"},
         0,
         1,
         0,
         0,
         "warning: 1 unused arg to -size: -} \n"},
        {"none-given", {"-size"}, -3, 99, 99, 0, "you can't give -size %d[%d] just 0 params\n"},
        {"spurious-close", {"-size", "-}", "4"}, 0, 4, 99, 0, "ignoring spurious -}\n"},
        {"bad-number", {"-size", "foo"}, -2, 99, 99, 0, "bad -size param\n"},
        {"trailing-garbage-accepted", {"-size", "4q"}, 0, 4, 99, 0, ""},
        {"double-dash-is-positional", {"--"}, -4, 99, 99, 0, "extra arg: --\n"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.id);
        // 99 marks a destination the parse did not write. x starts at 7 to show that an absent
        // flag is reset.
        int w = 99, h = 99, x = 7;
        argv_t a(c.args);
        outcome o = capture([&] {
            return arg_parse(a.argc(), a.argv(), ARG("-size %d[%d]", &w, &h, "size"),
                             ARG("-x", ARG_FLAG, &x, "a flag"));
        });
        EXPECT_EQ(o.status, c.status);
        EXPECT_EQ(o.err, c.err);
        // Widths are checked only when the parse succeeded.
        if (c.status == 0) {
            EXPECT_EQ(w, c.w);
            EXPECT_EQ(h, c.h);
        }
        EXPECT_EQ(x, c.x); // a flag not given reads 0 even though it held 7
    }
}

// The group's words move down one slot over "-{" in the caller's own array, so a caller reading
// argv afterwards sees "1" and "2" at indexes 2 and 3.
TEST(ArgParse, GroupRearrangesCallersVector)
{
    int w = 0, h = 0;
    argv_t a({"-size", "-{", "1", "2", "-}"});
    capture([&] { return arg_parse(a.argc(), a.argv(), ARG("-size %d[%d]", &w, &h, "size")); });
    EXPECT_STREQ(a.argv()[2], "1");
    EXPECT_STREQ(a.argv()[3], "2");
}

// %d, %D, %f and %F take expressions, and %D reads hex. For example, 2^10 gives 1024 and 1/4 gives
// 0.25. %x is read as a scanf conversion, so "ff" gives 255. %s copies into a 6-byte buffer,
// keeping 5 characters and the terminator.
TEST(ArgParse, NumberFormsAndScanfCodes)
{
    int d = 0;
    long D = 0;
    float f = 0;
    double F = 0;
    unsigned x = 0;
    char s[6] = "";
    argv_t a({"-n", "2^10", "-l", "0x10", "-f", "1/4", "-F", "pi", "-x", "ff", "-s", "abcdefgh"});
    outcome o = capture([&] {
        return arg_parse(a.argc(), a.argv(), ARG("-n %d", &d, "int"), ARG("-l %D", &D, "long"),
                         ARG("-f %f", &f, "float"), ARG("-F %F", &F, "double"),
                         ARG("-x %x", &x, "hex by scanf"), ARG("-s %s", s, "buffer"));
    });
    EXPECT_EQ(o.status, 0);
    EXPECT_EQ(o.err, "");
    EXPECT_EQ(d, 1024);
    EXPECT_EQ(D, 16);
    EXPECT_FLOAT_EQ(f, 0.25f);
    EXPECT_DOUBLE_EQ(F, 3.141592653589793);
    EXPECT_EQ(x, 0xffu);
    EXPECT_STREQ(s, "abcde"); // cut to the buffer, never past it

    // A word that does not match its scanf code gives status −2 and names the word and the code.
    argv_t b({"-x", "zz"});
    o = capture([&] { return arg_parse(b.argc(), b.argv(), ARG("-x %x", &x, "hex")); });
    EXPECT_EQ(o.status, -2);
    EXPECT_EQ(o.err, "bad -x param: \"zz\" doesn't match %x\n");
}

TEST(ArgParse, SublistWithAndWithoutBraces)
{
    int w = 0, h = 0, top = 0;
    // One sublist form, reused by three parses and destroyed at the end. arg_to_form gives null
    // for a malformed list, hence the ASSERT.
    arg_entry *view = arg_to_form(ARG("-w %d", &w, "width"), ARG("-h %d", &h, "height"));
    ASSERT_NE(view, nullptr);

    // The words between the braces go to the sublist's entries, and "-t" after the group is
    // handled by the outer form.
    argv_t a({"-view", "-{", "-w", "3", "-h", "4", "-}", "-t"});
    outcome o = capture([&] {
        return arg_parse(a.argc(), a.argv(), ARG("-view", ARG_SUBLIST, view, "view options"),
                         ARG("-t", ARG_FLAG, &top, "top"));
    });
    EXPECT_EQ(o.status, 0);
    EXPECT_EQ(o.err, "");
    EXPECT_EQ(w, 3);
    EXPECT_EQ(h, 4);
    EXPECT_EQ(top, 1);

    // -w ends the collection of -view; it is then found in the sublist from the top level.
    w = h = 0;
    argv_t b({"-view", "-w", "5"});
    o = capture([&] {
        return arg_parse(b.argc(), b.argv(), ARG("-view", ARG_SUBLIST, view, "view options"));
    });
    EXPECT_EQ(o.status, 0);
    EXPECT_EQ(w, 5);

    // A faulty sublist reports but does not fail the outer parse.
    argv_t c({"-view", "-{", "-q", "-}"});
    o = capture([&] {
        return arg_parse(c.argc(), c.argv(), ARG("-view", ARG_SUBLIST, view, "view options"));
    });
    EXPECT_EQ(o.status, 0);
    EXPECT_EQ(o.err, "unrecognized arg: -q\n");
    arg_form_destroy(view);
}

// A positional entry inside a sublist uses the sublist's own cursor; the outer one resumes.
TEST(ArgParse, NestedParseKeepsOuterCursor)
{
    // "one" fills the outer first %S and "in" the sublist's %S. "-x" ends the sublist, and "two"
    // then goes to the outer second %S, so the outer form resumes at its next positional entry.
    char *inner = nullptr, *first = nullptr, *second = nullptr;
    arg_entry *sub = arg_to_form(ARG("%S", &inner, "inner"));
    int x = 0;
    argv_t a({"one", "-sub", "in", "-x", "two"});
    outcome o = capture([&] {
        return arg_parse(a.argc(), a.argv(), ARG("%S", &first, "first"),
                         ARG("-sub", ARG_SUBLIST, sub, "sub"), ARG("-x", ARG_FLAG, &x, "x"),
                         ARG("%S", &second, "second"));
    });
    EXPECT_EQ(o.status, 0);
    EXPECT_STREQ(first, "one");
    EXPECT_STREQ(inner, "in");
    EXPECT_STREQ(second, "two");
    release(inner);
    release(first);
    release(second);
    arg_form_destroy(sub);
}

// Words received by collect, across all its calls. Each test clears it before use.
std::vector<std::string> routine_seen;
int collect(int ac, char **av)
{
    for (int k = 0; k < ac; k++)
        routine_seen.push_back(av[k]);
    return 0;
}

TEST(ArgParse, SubrRoutines)
{
    routine_seen.clear();
    // The SUBR routine receives the words after "-r" but not the flag itself, with a group
    // contributing its contents: "1", "two", "-z". The known flag "-x" ends the collection.
    argv_t a({"-r", "1", "two", "-{", "-z", "-}", "-x"});
    int x = 0;
    outcome o = capture([&] {
        return arg_parse(a.argc(), a.argv(), ARG("-r", ARG_SUBR, collect, "routine"),
                         ARG("-x", ARG_FLAG, &x, "flag"));
    });
    EXPECT_EQ(o.status, 0);
    EXPECT_EQ(routine_seen, (std::vector<std::string>{"1", "two", "-z"}));
    EXPECT_EQ(x, 1);

    // A SUBR entry with the empty format collects stray arguments.
    routine_seen.clear();
    // Stray words before and after the flag all reach the empty-format routine, in order.
    argv_t b({"s1", "s2", "-x", "s3"});
    o = capture([&] {
        return arg_parse(b.argc(), b.argv(), ARG("", ARG_SUBR, collect, "strays"),
                         ARG("-x", ARG_FLAG, &x, "flag"));
    });
    EXPECT_EQ(o.status, 0);
    EXPECT_EQ(routine_seen, (std::vector<std::string>{"s1", "s2", "s3"}));
}

// A stray argument given to an entry that takes nothing is used up, not read for ever.
TEST(ArgParse, StrayArgumentToEmptyFlagIsUsedUp)
{
    // An empty-format flag entry takes each stray word, sets x to 1 and consumes the word. If a
    // word were not consumed, the parse would never end.
    int x = 0;
    argv_t a({"w1", "w2"});
    outcome o =
        capture([&] { return arg_parse(a.argc(), a.argv(), ARG("", ARG_FLAG, &x, "any")); });
    EXPECT_EQ(o.status, 0);
    EXPECT_EQ(x, 1);
}

// argv is null here, so each of these counts must be rejected with −1 before the vector is read.
TEST(ArgParse, BadArgc)
{
    int x = 0;
    for (int argc : {0, -1, 10001}) {
        SCOPED_TRACE(argc);
        outcome o = capture([&] { return arg_parse(argc, nullptr, ARG("-x", ARG_FLAG, &x, "x")); });
        EXPECT_EQ(o.status, -1);
        EXPECT_EQ(o.err, "arg_parse: first arg to arg_parse (" + std::to_string(argc) +
                             ") doesn't look like argc\n");
    }
}

// A SUBR target that ignores its words and returns 0.
int dummy_routine(int, char **)
{
    return 0;
}

// Malformed lists given as plain item lists: every build message and status -1.
TEST(ArgForm, MalformedLists)
{
    // many holds 32 %d codes. In the masks shown in EntryFields, bit n is set when n parameters
    // are acceptable, so 32 parameters would need bit 32, beyond what the mask holds.
    int i = 0, j = 0;
    char *s = nullptr;
    arg_entry *sub = arg_to_form({"-q", ARG_FLAG, &j, "q"});
    ASSERT_NE(sub, nullptr);
    std::string many = "-m";
    for (int k = 0; k < 32; k++)
        many += " %d";
    // A typed null pointer standing where the doc string of doc-null belongs.
    static const char *const none = nullptr;
    // Not static, because the lists hold addresses of the locals above and the buffer of many.
    const struct {
        const char *id;
        std::initializer_list<arg_item> list;
        const char *err;
    } cases[] = {
        {"marker-as-first-format",
         {ARG_FLAG, &i, "doc"},
         "bad arg call: missing format string after \n"},
        {"marker-as-later-format",
         {"-a", ARG_FLAG, &i, "first doc", ARG_FLAG, &j, "x"},
         "bad arg call: missing format string after \"first doc\"\n"},
        {"stray-char", {"-a %d x", &i, "doc"}, "arg: bad format string (-a %d x)\n"},
        {"percent-at-end", {"-a %", &i, "doc"}, "arg: bad format string (-a %)\n"},
        {"after-bracket",
         {"-a [%d] %d", &i, &j, "doc"},
         "bad format (-a [%d] %d), nothing allowed after ']'s\n"},
        {"too-many-params",
         {many.c_str(), "doc"},
         "out of bits in parammask! too many params to -m %d %d %d %d %d %d %d %d %d %d %d %d %d "
         "%d %d %d %d %d %d %d %d %d %d %d %d %d %d %d %d %d %d %d\n"},
        {"flag-with-params",
         {"-a %d", ARG_FLAG, &i, "doc"},
         "arg: FLAG doesn't belong in -a %d paramlist\n"},
        {"two-markers",
         {"-a", ARG_FLAG, &i, ARG_SUBR, dummy_routine, "doc"},
         "arg: SUBR doesn't belong in -a paramlist\n"},
        {"sublist-after-param",
         {"-a %d", &i, ARG_SUBLIST, sub, "doc"},
         "arg: SUBLIST doesn't belong in -a %d paramlist\n"},
        {"sublist-no-flag",
         {"", ARG_SUBLIST, sub, "doc"},
         "arg: sublist must be given a flag name\n"},
        {"doc-missing", {"-a", ARG_FLAG, &i}, "bad arg call: missing doc string after \"-a\"\n"},
        {"doc-is-marker",
         {"-a %d", &i, ARG_FLAG, "doc"},
         "arg: FLAG doesn't belong in -a %d paramlist\n"},
        {"doc-null", {"-a %d", &i, none}, "bad arg call: missing doc string after \"-a %d\"\n"},
        {"wrong-destination",
         {"-a %d", &s, "doc"},
         "arg: wrong destination type for %d in -a %d\n"},
        {"flag-operand",
         {"-a", ARG_FLAG, &s, "doc"},
         "bad arg call: missing FLAG target (int reference) after \"-a\"\n"},
        {"doc-argument-missing",
         {"-a", ARG_FLAG, &i, "level %d"},
         "bad arg call: missing doc string argument after \"level %d\"\n"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.id);
        arg_entry *form = nullptr;
        outcome o = capture([&] {
            form = arg_to_form(c.list);
            return 0;
        });
        // Each malformed list yields no form and exactly one message, which names the fault.
        EXPECT_EQ(form, nullptr);
        EXPECT_EQ(o.err, c.err);
        argv_t a({});
        // The same list handed straight to arg_parse fails with −1, even though there are no words
        // beyond the program name.
        o = capture([&] { return arg_parse(a.argc(), a.argv(), c.list); });
        EXPECT_EQ(o.status, -1);
    }
    arg_form_destroy(sub);
}

TEST(ArgForm, EntryFields)
{
    int a = 0, b = 0, f = 0;
    arg_entry *sub = arg_to_form({"-q", ARG_FLAG, &f, "q"});
    arg_entry *form = arg_to_form({"-size %d[%d]",
                                   &a,
                                   &b,
                                   "size", //
                                   "[%d [%d]]",
                                   &a,
                                   &b,
                                   "positional", //
                                   "-r",
                                   ARG_SUBR,
                                   dummy_routine,
                                   "routine", //
                                   "-v",
                                   ARG_SUBLIST,
                                   sub,
                                   "sublist", //
                                   "-f",
                                   ARG_FLAG,
                                   &f,
                                   "flag", //
                                   "",
                                   "Heading",
                                   0,
                                   "never read"});
    ASSERT_NE(form, nullptr);
    // Expected entries in list order. kind is 3 for the flag with parameters, 1 for the positional
    // entry, 4 for SUBR (shown as "-r ..."), 5 for the sublist, 2 for the plain flag and 6 for the
    // heading with an empty format. The masks follow bit n = n parameters accepted: 1 or 2 gives
    // 0x6, 0 to 2 gives 0x7, and none gives 0x1.
    static const struct {
        const char *format, *flagname, *codes;
        int kind, nparams;
        unsigned mask;
    } want[] = {
        {"-size %d[%d]", "-size", "dd", 3, 2, 0x6},
        {"[%d [%d]]", "", "dd", 1, 2, 0x7},
        {"-r ...", "-r", "", 4, 0, 0x1},
        {"-v", "-v", "", 5, 0, 0x1},
        {"-f", "-f", "", 2, 0, 0x1},
        {"", "", "", 6, 0, 0x1},
    };
    arg_entry *e = form;
    for (const auto &w : want) {
        SCOPED_TRACE(w.format);
        ASSERT_NE(e, nullptr);
        EXPECT_STREQ(e->format, w.format);
        EXPECT_STREQ(e->flagname, w.flagname);
        EXPECT_STREQ(e->codes, w.codes);
        EXPECT_EQ(e->kind, w.kind);
        EXPECT_EQ(e->nparams, w.nparams);
        EXPECT_EQ(e->parammask, w.mask);
        e = e->next;
    }
    // "never read" after the 0 is not taken as an entry.
    EXPECT_EQ(e, nullptr); // the 0 where a format would be ends the list
    arg_form_destroy(form);
    arg_form_destroy(sub);
}

TEST(ArgForm, DocumentationTexts)
{
    int f = 0;
    char name[8] = "buf";
    // The doc string is a printf-like format that consumes the items after it: %O of 8 gives "10"
    // and %X of 255 gives "FF". A doc with no conversion is kept exactly as written, "%%"
    // included. A "%%" next to a conversion becomes "%". A doc ending in "%" or using the unknown
    // code %0 is kept verbatim and reported.
    static const struct {
        const char *id;
        const char *doc;
        std::vector<arg_item> args;
        const char *result, *err;
    } cases[] = {
        {"two-ints", "level %d of %d", {3, 7}, "level 3 of 7", ""},
        {"width-and-double", "[%5.2f] %-4s|", {2.5, "ab"}, "[ 2.50] ab  |", ""},
        {"long-forms", "%D %O %X %ld %c", {42L, 8, 255, 5L, 'z'}, "42 10 FF 5 z", ""},
        {"percent-only", "100%% sure", {}, "100%% sure", ""},
        {"percent-with-conv", "%d%%", {50}, "50%", ""},
        {"premature-end", "cut %", {}, "cut %", "arg: premature end of string in (cut %)\n"},
        {"zero-flag-unknown", "%05d", {9}, "%05d", "arg: unknown format code %0 in %05d\n"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.id);
        std::vector<arg_item> items{"-f", ARG_FLAG, &f, c.doc};
        items.insert(items.end(), c.args.begin(), c.args.end());
        arg_entry *form = nullptr;
        outcome o = capture([&] {
            // Built from a runtime vector, because the number of doc arguments differs per case.
            form = arg_detail::form_from_items(items.data(), items.size());
            return 0;
        });
        ASSERT_NE(form, nullptr);
        EXPECT_STREQ(form->doc, c.result);
        EXPECT_EQ(o.err, c.err);
        arg_form_destroy(form);
    }
    // A char array serves as a text argument; the formatted text is at most 256 characters.
    std::string long_text(300, 'a');
    arg_entry *form = arg_to_form({"-f", ARG_FLAG, &f, "%s %s", name, long_text.c_str()});
    ASSERT_NE(form, nullptr);
    // The 300-character argument is cut so that the whole doc is 256 characters: "buf " and 252
    // copies of 'a'.
    EXPECT_EQ(std::strlen(form->doc), 256u);
    EXPECT_EQ(std::string(form->doc, 4), "buf ");
    arg_form_destroy(form);
}

TEST(ArgForm, UsageText)
{
    int a = 0, f = 0;
    arg_entry *sub = arg_to_form({"-q", ARG_FLAG, &f, "quiet"});
    // The heading entry prints only its doc. "number %d" is formatted with 5 when the form is
    // built.
    arg_entry *form = arg_to_form({"", "Options:",                                          //
                                   "-a %d", &a, "number %d", 5,                             //
                                   "-a-very-long-flag-name-here", ARG_FLAG, &f, "long one", //
                                   "-r", ARG_SUBR, dummy_routine, "routine",                //
                                   "-v", ARG_SUBLIST, sub, "nested"});
    ASSERT_NE(form, nullptr);
    std::string bar(50, '=');
    outcome o = capture([&] {
        arg_form_print(form);
        return 0;
    });
    // Short formats are padded to column 24. A flag name too long for that column puts its doc on
    // the next line, indented to 24. The sublist's own entries follow its line between two bars of
    // 50 '='.
    EXPECT_EQ(o.err, "Options:\n"
                     "-a %d                   number 5\n"
                     "-a-very-long-flag-name-here\n"
                     "                        long one\n"
                     "-r ...                  routine\n"
                     "-v                      nested\n" +
                         bar + "\n-q                      quiet\n" + bar + "\n");

    // arg_doccol and arg_debug are globals that are restored right after printing. The debug
    // setting adds a second line per entry.
    arg_doccol = 8;
    arg_debug = 1;
    o = capture([&] {
        arg_form_print(sub);
        return 0;
    });
    arg_doccol = 24;
    arg_debug = 0;
    EXPECT_EQ(o.err, "-q      quiet\n   2 (-q) [-q][]1 (quiet)\n");
    arg_form_destroy(form);
    arg_form_destroy(sub);
}

// With arg_debug on, the parse traces each argument and how many parameters were requested and
// received.
TEST(ArgParse, DebugTrace)
{
    int w = 0;
    argv_t a({"-w", "3"});
    arg_debug = 1;
    outcome o = capture([&] { return arg_parse(a.argc(), a.argv(), ARG("-w %d", &w, "width")); });
    arg_debug = 0;
    EXPECT_EQ(o.status, 0);
    EXPECT_EQ(o.err, "arg 1: (-w)\n  arg_do: 3 \n    -w: requested 1, got 1 args: 3 \n");
}

// Every line of the parser, each line of the usage text and a warning built from tokens
// included, reaches an installed sink as one call, and nothing reaches standard error
// meanwhile; without a sink the lines go to standard error again.
TEST(ArgParse, MessagesGoThroughTheSink)
{
    static std::vector<std::string> lines;
    lines.clear();
    int x = 0, y = 0, f = 0;
    // The group leaves one surplus word, and the lone "-" prints the usage text and makes the
    // status −4.
    argv_t a({"-size", "-{", "1", "2", "3", "-}", "-"});
    arg_set_message_sink([](const char *line) { lines.push_back(line); });
    outcome o = capture([&] {
        return arg_parse(a.argc(), a.argv(), ARG("-size %d[%d]", &x, &y, "size"),
                         ARG("-a-very-long-flag-name-here", ARG_FLAG, &f, "long one"));
    });
    arg_set_message_sink(nullptr);
    EXPECT_EQ(o.status, -4);
    EXPECT_EQ(o.err, "");
    // The usage text reaches the sink one line per call, and the surplus warning, though built
    // from several words, arrives as a single line.
    EXPECT_EQ(lines, (std::vector<std::string>{
                         "warning: 1 unused arg to -size: 3 \n", "-size %d[%d]            size\n",
                         "-a-very-long-flag-name-here\n", "                        long one\n"}));
    argv_t b({"-x"});
    o = capture([&] { return arg_parse(b.argc(), b.argv(), ARG("-size %d", &x, "size")); });
    EXPECT_EQ(o.err, "unrecognized arg: -x\n");
    // Once the sink is removed, messages go to standard error and no more lines reach it.
    EXPECT_EQ(lines.size(), 4u);
}

// Reads argument lines from a stream held in memory.
outcome parse_text(const std::string &text, arg_entry *form)
{
    // fmemopen takes a non-const buffer, but mode "r" does not write to it. text must outlive the
    // stream, which is closed before returning.
    FILE *in = fmemopen(const_cast<char *>(text.data()), text.size(), "r");
    outcome o = capture([&] { return arg_parse_stream(in, form); });
    std::fclose(in);
    return o;
}

TEST(ArgStream, QuotingAndEscapes)
{
    routine_seen.clear();
    arg_entry *form = arg_to_form({"", ARG_SUBR, collect, "words"});
    // Quotes join words that contain spaces, and "\t" inside double quotes becomes a tab.
    outcome o = parse_text("file.mp 'a b' \"c\\td\"\n", form);
    EXPECT_EQ(o.status, 0);
    EXPECT_EQ(routine_seen, (std::vector<std::string>{"file.mp", "a b", "c\td"}));

    // Words from every line reach collect in order. Inside quotes a newline is kept. Outside them
    // an escaped n becomes a newline that separates words. "\q" gives q, "\\" a backslash and "\v"
    // a vertical tab. Empty quotes give an empty word.
    static const struct {
        const char *id, *text;
        std::vector<std::string> words;
    } cases[] = {
        {"quote-inside-other", "\"it's\" 'say \"hi\"'\n", {"it's", "say \"hi\""}},
        {"newline-in-quotes", "'a\nb' c\n", {"a\nb", "c"}},
        {"escaped-newline-separates", "a\\nb\n", {"a", "b"}},
        {"escapes", "\\q\\\\ x\\v\n", {"q\\", "x\v"}},
        {"empty-quotes", "'' x\n", {"", "x"}},
        {"two-lines", "a b\nc\n", {"a", "b", "c"}},
        {"last-line-without-newline", "a\nb", {"a", "b"}},
        {"tabs", "\ta\t\tb \n", {"a", "b"}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.id);
        routine_seen.clear();
        o = parse_text(c.text, form);
        EXPECT_EQ(o.status, 0);
        EXPECT_EQ(routine_seen, c.words);
    }
    arg_form_destroy(form);
}

TEST(ArgStream, StatusOfFirstFailingLineAndFinalCheck)
{
    int n = 0;
    char *file = nullptr;
    arg_entry *form = arg_to_form({"%S", &file, "Input file", "-n %d", &n, "number"});
    // The bad flag of line 1 decides; line 2 is still parsed.
    outcome o = parse_text("-q\nf.mp -n 4\n", form);
    EXPECT_EQ(o.status, -4);
    EXPECT_EQ(o.err, "unrecognized arg: -q\n");
    EXPECT_EQ(n, 4);
    EXPECT_STREQ(file, "f.mp");
    release(file);

    // The required %S is checked once, after all lines: a stream that never gives it ends with −3.
    o = parse_text("-n 5\n", form);
    EXPECT_EQ(o.status, -3);
    EXPECT_EQ(o.err, "regular arg %S (Input file) not set\n");

    arg_debug = 1;
    o = parse_text("f.mp\n", form);
    arg_debug = 0;
    EXPECT_EQ(o.status, 0);
    // The debug trace of a stream line begins with its count and its words.
    EXPECT_EQ(o.err.substr(0, 17), "ac=2: (f.mp) \narg");
    release(file);
    arg_form_destroy(form);
}

// A line longer than a line may be fails the parse as soon as it passes the limit: the rest of
// the line is not read (a line of 100 MB costs nothing), and the program decides how to end.
TEST(ArgStream, LineTooLongFailsAtTheLimit)
{
    arg_entry *form = arg_to_form({"", ARG_SUBR, dummy_routine, "words"});
    std::string tokens;
    for (int k = 0; k < 128; k++)
        tokens += "t ";
    static const struct {
        const char *id;
        std::string text;
        // The upper bound on ftell after the failure shows the reader stopped near the limit. The
        // 1 MiB line gives at most 257 bytes, one more for an opening quote. The 128 two-byte
        // tokens make 256 bytes, which is already too long together with the newline.
        long read_at_most;
    } cases[] = {
        {"one-long-token", std::string(1 << 20, 'w') + "\n", 257},
        {"long-quoted-token", "'" + std::string(1 << 20, 'w') + "'\n", 258},
        {"many-short-tokens", tokens + "\n", (long)tokens.size()},
        {"long-last-line-without-newline", std::string(300, 'w'), 300},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.id);
        FILE *in = fmemopen(const_cast<char *>(c.text.data()), c.text.size(), "r");
        outcome o = capture([&] { return arg_parse_stream(in, form); });
        EXPECT_EQ(o.status, -5);
        EXPECT_EQ(o.err, "input line too long\n");
        EXPECT_LE(std::ftell(in), c.read_at_most);
        std::fclose(in);
    }
    arg_form_destroy(form);
}

TEST(ArgStream, LongestLineThatFits)
{
    routine_seen.clear();
    arg_entry *form = arg_to_form({"", ARG_SUBR, collect, "words"});
    std::string text(255, 'w'); // 255 bytes and the terminator fill the 256 exactly
    outcome o = parse_text(text + "\n", form);
    EXPECT_EQ(o.status, 0);
    ASSERT_EQ(routine_seen.size(), 1u);
    EXPECT_EQ(routine_seen[0].size(), 255u);
    arg_form_destroy(form);
}

// ARG() entries are checked at compile time; these are the verdicts the static_asserts use.
struct fmt_size {
    // A string literal cannot be a template argument, so each format reaches check_entry through a
    // type with a constexpr str().
    static constexpr const char *str() { return "-size %d[%d]"; }
};
struct fmt_text {
    static constexpr const char *str() { return "%S"; }
};
struct fmt_bad {
    static constexpr const char *str() { return "-a [%d] %d"; }
};
struct fmt_flag {
    static constexpr const char *str() { return "-b"; }
};
struct fmt_scan {
    static constexpr const char *str() { return "-u %q"; }
};
using namespace arg_detail;
// Two ints and a doc string pass. A float* for %d fails.
static_assert(check_entry<fmt_size, int *, int *, const char *>() == CHECK_OK);
static_assert(check_entry<fmt_size, int *, float *, const char *>() == CHECK_DEST_TYPE);
// A missing second destination leaves the doc string where an int* belongs, and a missing doc
// string gives CHECK_DOC.
static_assert(check_entry<fmt_size, int *, const char *>() == CHECK_DEST_TYPE);
static_assert(check_entry<fmt_size, int *, int *>() == CHECK_DOC);
// Extra ints and doubles after the doc pass as doc arguments. %S needs a writable char**, and a
// pointer other than text is rejected as a doc argument.
static_assert(check_entry<fmt_text, char **, const char *, int, double>() == CHECK_OK);
static_assert(check_entry<fmt_text, const char **, const char *>() == CHECK_DEST_TYPE);
static_assert(check_entry<fmt_text, char **, const char *, int *>() == CHECK_DOC_ARG);
static_assert(check_entry<fmt_bad, int *, int *, const char *>() == CHECK_FORMAT);
// A flag takes an int* and nothing else. SUBR takes a function of (int, char **).
static_assert(check_entry<fmt_flag, decltype(ARG_FLAG), int *, const char *>() == CHECK_OK);
static_assert(check_entry<fmt_flag, decltype(ARG_FLAG), float *, const char *>() == CHECK_OPERAND);
static_assert(check_entry<fmt_flag, decltype(ARG_SUBR), int (&)(int, char **), const char *>() ==
              CHECK_OK);
// A marker after a format with parameters is rejected, as is an unknown code such as %q. A char
// array does not suit %S.
static_assert(check_entry<fmt_size, decltype(ARG_FLAG), int *, const char *>() == CHECK_MARKER);
static_assert(check_entry<fmt_scan, int *, const char *>() == CHECK_CODE);
static_assert(check_entry<fmt_text, char (&)[8], const char *>() == CHECK_DEST_TYPE);

TEST(ArgForm, CompileTimeFormatScan)
{
    // scan_format runs at compile time. The nested brackets give three optional parameters with
    // codes "SSS".
    constexpr format_info fi = scan_format("[%S [%S [%S]]]");
    static_assert(fi.ok && fi.nparams == 3);
    EXPECT_EQ(std::string(fi.codes), "SSS");
}

} // namespace
