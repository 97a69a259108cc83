// The expression evaluator: values, number syntax, names, precedence and the error lines.
#include "expr.h"

#include <algorithm>
#include <cmath>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace
{

struct eval_result {
    double value;
    int error;
    std::string out; // what the evaluator printed on standard output
};

eval_result eval(const char *text)
{
    // Capture has to start before the call so that any error line the evaluator prints lands in
    // `out`. `expr_error` is read straight after the call, before any other evaluation can
    // overwrite it.
    testing::internal::CaptureStdout();
    double v = expr_eval(text);
    int err = expr_error;
    return {v, err, testing::internal::GetCapturedStdout()};
}

// Each case must give its value, error 0 and no output. The cases pin these semantics: `%` takes
// the divisor's sign (-7 - 3*floor(-7/3) = 2). Unary minus binds before `^` (-2^2 = 4), and `^`
// groups rightward (2^9 = 512). `e` inside hex is a digit. An exponent scales by the number's own
// base (01e2 = 8^2 = 64; 0b2:1e3 = 2^3 = 8).
TEST(Expr, CleanValues)
{
    static const struct {
        const char *id, *text;
        double value;
    } cases[] = {
        {"mod-pos", "7 % 3", 1},
        {"mod-neg-a", "-7 % 3", 2},
        {"mod-neg-b", "7 % -3", -2},
        {"mod-frac", "5.5 % 2", 1.5},
        {"x-times", "3x4", 12},
        {"x-spaced", "3 x 4", 12},
        {"hex", "0x10", 16},
        {"hex-e-is-digit", "0x1e", 30},
        {"hex-upper", "0xFF", 255},
        {"octal", "017", 15},
        {"zero", "0", 0},
        {"zero-point", "0.5", 0.5},
        {"decimal-0t", "0t17", 17},
        {"base-2", "0b2:101", 5},
        {"base-36", "0b36:z", 35},
        {"base-3-frac", "0b3:1.1", 1 + 1.0 / 3},
        {"exp", "1e3", 1000},
        {"exp-neg", "1.5e-1", 0.15},
        {"exp-plus", "2E+2", 200},
        {"exp-base2", "0b2:1e3", 8},
        {"exp-octal", "01e2", 64},
        {"lead-dot", ".25", 0.25},
        {"neg-square", "-2^2", 4},
        {"power-right", "2^3^2", 512},
        {"power-neg", "2^-2", 0.25},
        {"times-neg", "2*-3", -6},
        {"precedence", "1+2*3", 7},
        {"left-assoc-sub", "10-4-3", 3},
        {"left-assoc-div", "64/4/2", 8},
        {"parens", "(1920-4)/2", 958},
        {"space-everywhere", " \t( 1 +\n2 ) * 3 ", 9},
        {"double-sign", "--3", 3},
        {"plus-sign", "+3", 3},
        {"pi", "2*pi", 2 * 3.141592653589793},
        {"e", "e", std::exp(1.0)},
        {"sqrt", "sqrt(16)", 4},
        {"exp-fn", "exp(0)", 1},
        {"log", "log(e)", 1},
        {"pow", "pow(2, 10)", 1024},
        {"cosd", "cosd(60)", std::cos(60 * 0.017453292519943295)},
        {"datan2", "datan2(1, 1)", 45},
        {"atan2-order", "atan2(1, 0)", std::atan2(1.0, 0.0)},
        {"dasin", "dasin(1)", 90},
        {"floor-neg", "floor(-1.5)", -2},
        {"ceil", "ceil(1.2)", 2},
        {"nested-args", "pow(1+1, sqrt(9))", 8},
    };
    for (const auto &c : cases) {
        // Labels any failure with the case id, since one loop checks every row.
        SCOPED_TRACE(c.id);
        eval_result r = eval(c.text);
        EXPECT_DOUBLE_EQ(r.value, c.value);
        EXPECT_EQ(r.error, 0);
        EXPECT_EQ(r.out, "");
    }
}

TEST(Expr, SindIsExactHalf)
{
    // The exact match ties `sind` to `sin` of the argument times the same degree factor. The
    // second check only bounds the distance from 0.5.
    EXPECT_EQ(eval("sind(30)").value, std::sin(30 * 0.017453292519943295));
    EXPECT_NEAR(eval("sind(30)").value, 0.5, 1e-15);
}

// Division by zero and a logarithm of a negative number yield infinity and NaN without setting an
// error code.
TEST(Expr, FloatingFaultsAreNotErrors)
{
    eval_result r = eval("1/0");
    EXPECT_TRUE(std::isinf(r.value));
    EXPECT_EQ(r.error, 0);
    r = eval("log(-1)");
    EXPECT_TRUE(std::isnan(r.value));
    EXPECT_EQ(r.error, 0);
}

// Each case fixes the value, the error code and the printed lines. Brackets mark the spot where
// each fault was found. A fault at the very first character gives -2 and a later one gives -1, so
// " *2" is -1 because of its leading space. The value is what was evaluated despite the fault,
// e.g. "pow(2;3)" still gives 2^3 = 8.
TEST(Expr, ErrorLines)
{
    static const struct {
        const char *id, *text;
        double value;
        int error;
        const char *out;
    } cases[] = {
        {"garbage-mid", "3 foo", 3, -1, "expr: garbage in expression: 3 [f]oo\n"},
        {"octal-9", "09", 0, -1, "expr: garbage in expression: 0[9]\n"},
        {"unknown-name", "foo", 0, -2, "expr: bad numerical expression: [foo]\n"},
        {"empty", "", 0, -2, "expr: syntax error: []\n"},
        {"bad-first-char", "*2", 0, -2, "expr: syntax error: [*]2\n"},
        {"bad-after-space", " *2", 0, -1, "expr: syntax error:  [*]2\n"},
        {"missing-operand", "3+", 3, -1, "expr: syntax error: 3+[]\n"},
        {"missing-open", "sqrt 4", 0, -1,
         "expr: expected '(': sqrt [4]\nexpr: syntax error: sqrt 4[]\n"
         "expr: expected ')': sqrt 4[]\n"},
        {"missing-close", "(1+2", 3, -1, "expr: expected ')': (1+2[]\n"},
        {"missing-comma", "pow(2;3)", 8, -1, "expr: expected ',': pow(2[;]3)\n"},
        {"close-skipped", "sqrt(4]+1", 3, -1, "expr: expected ')': sqrt(4[]]+1\n"},
        {"base-colon", "0b2 1", 0, -1,
         "expr: expecting ':': 0b2[ ]1\nexpr: garbage in expression: 0b2 [1]\n"},
        {"name-in-middle", "1+bar*2", 1, -1, "expr: bad numerical expression: 1+[bar]*2\n"},
        {"trailing-exp-letter", "2e", 2, -1, "expr: garbage in expression: 2[e]\n"},
        {"upper-X", "0X10", 0, -1, "expr: garbage in expression: 0[X]10\n"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.id);
        eval_result r = eval(c.text);
        EXPECT_DOUBLE_EQ(r.value, c.value);
        EXPECT_EQ(r.error, c.error);
        EXPECT_EQ(r.out, c.out);
    }
}

// An installed sink receives each error line whole, in place of standard output.
TEST(Expr, ErrorLinesGoThroughTheSink)
{
    // Static so the captureless lambda can reach it without capturing anything. It is cleared
    // first because it outlives each run.
    static std::vector<std::string> lines;
    lines.clear();
    expr_set_message_sink([](const char *line) { lines.push_back(line); });
    eval_result r = eval("sqrt 4");
    // The sink is removed before checking, so the final `foo` evaluation proves that lines go back
    // to standard output.
    expr_set_message_sink(nullptr);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(lines, (std::vector<std::string>{"expr: expected '(': sqrt [4]\n",
                                               "expr: syntax error: sqrt 4[]\n",
                                               "expr: expected ')': sqrt 4[]\n"}));
    EXPECT_EQ(eval("foo").out, "expr: bad numerical expression: [foo]\n");
}

TEST(Expr, FirstErrorAtStartStaysMinusTwo)
{
    // The first fault decides -2; later faults after a valid part must not soften it.
    eval_result r = eval("foo+bar");
    // "foo" fails at the start, so the code stays -2 even though "bar" fails later at -1's
    // position.
    EXPECT_EQ(r.error, -2);
    EXPECT_EQ(r.out, "expr: bad numerical expression: [foo]+bar\n"
                     "expr: bad numerical expression: foo+[bar]\n");
}

TEST(Expr, ErrorClearedByNextEvaluation)
{
    // Leaves the error code at -2; the next evaluation must reset it.
    eval("foo");
    eval_result r = eval("1");
    EXPECT_EQ(r.error, 0);
}

TEST(Expr, NullTextIsEmpty)
{
    // A null text behaves like the empty one: value 0, code -2.
    eval_result r = eval(nullptr);
    EXPECT_EQ(r.value, 0);
    EXPECT_EQ(r.error, -2);
}

// Both integer forms truncate toward zero and clamp to the 32-bit range. "-2^40" is (-2)^40, so it
// clamps to the maximum; NaN becomes 0.
TEST(Expr, IntegerForms)
{
    static const struct {
        const char *id, *text;
        int value;
    } cases[] = {
        {"trunc-pos", "7/2", 3},
        {"trunc-neg", "-7/2", -3},
        {"max", "2^31-1", 2147483647},
        {"above-max", "2^40", 2147483647},
        {"below-min", "-(2^40)", -2147483647 - 1},
        {"sign-binds-first", "-2^40", 2147483647},
        {"nan", "sqrt(-1)", 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.id);
        testing::internal::CaptureStdout();
        int i = expr_eval_int(c.text);
        long l = expr_eval_long(c.text);
        // Ends the capture and drops the text, keeping error lines off the test output; only the
        // numbers are checked.
        testing::internal::GetCapturedStdout();
        EXPECT_EQ(i, c.value);
        EXPECT_EQ(l, (long)c.value);
    }
}

// 100000 nested parentheses must hit a depth limit and return -1 with value 0, not exhaust the
// stack.
TEST(Expr, DeepNestingIsRefusedNotACrash)
{
    std::string text(100000, '(');
    text += "1";
    eval_result r = eval(text.c_str());
    EXPECT_EQ(r.value, 0);
    EXPECT_EQ(r.error, -1);
    // One line only: the evaluation is abandoned at the limit.
    EXPECT_EQ(std::count(r.out.begin(), r.out.end(), '\n'), 1);
    // Checks only the 20-character prefix, because the bracketed position inside such a long text
    // is not spelled out.
    EXPECT_EQ(r.out.compare(0, 20, "expr: syntax error: "), 0);

    // A long run of unary signs recurses too, and must be refused the same way.
    std::string signs(100000, '-');
    signs += "1";
    EXPECT_EQ(eval(signs.c_str()).error, -1);
}

} // namespace
