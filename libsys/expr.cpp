// The expression evaluator: a recursive-descent parser that computes while it reads.
//
//   sum     := product { ("+" | "-") product }
//   product := power { ("*" | "x" | "/" | "%") power }
//   power   := unary [ "^" power ]              (right to left)
//   unary   := ("+" | "-") unary | primary      (signs bind tighter than "^")
//   primary := number | "(" sum ")" | name | name "(" args ")"
#include "expr.h"

#include "sys_int.h"

#include <cmath>
#include <cstring>
#include <string>

int expr_error = 0;

namespace
{

// Nesting deeper than this (brackets, signs, powers) abandons the evaluation with a syntax
// error instead of running the stack out on a hostile parameter text.
const int expr_max_depth = 1000;

struct expr_state {
    const char *start = nullptr; // start of the expression, for the error line
    const char *pos = nullptr;   // current reading position
    int depth = 0;
    bool abandoned = false; // too deeply nested: unwind without further messages
};

expr_state st;

bool is_space(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
}
bool is_digit(char c)
{
    return c >= '0' && c <= '9';
}
bool is_letter(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

// The value of c as a digit of any base up to 36, or 99 when it is no digit at all.
int digit_value(char c)
{
    if (is_digit(c))
        return c - '0';
    if (c >= 'a' && c <= 'z')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'Z')
        return c - 'A' + 10;
    return 99;
}

void skip_space()
{
    while (is_space(*st.pos))
        st.pos++;
}

// Prints the text with the w characters at p in brackets and records the failure; gives 0, the
// value parsing goes on with for the faulty part.
double expr_report(const char *msg, const char *p, size_t w)
{
    if (st.abandoned)
        return 0;
    size_t left = std::strlen(p);
    if (w > left)
        w = left;
    if (expr_error != -2)
        expr_error = p == st.start ? -2 : -1;
    const std::string before(st.start, p), marked(p, w);
    return expr_fail(0.0, "expr: %s: %s[%s]%s\n", msg, before.c_str(), marked.c_str(), p + w);
}

// b to the power n by repeated squaring. The exponent is never negative: the number syntax takes
// its sign apart.
double expt(double b, unsigned long n)
{
    double r = 1.0;
    while (n > 0) {
        if (n & 1)
            r *= b;
        b *= b;
        n >>= 1;
    }
    return r;
}

double expr_sum();

double expr_number()
{
    const char *s = st.pos;
    double base = 10;
    if (s[0] == '0' && s[1] == 'x') {
        base = 16;
        s += 2;
    } else if (s[0] == '0' && s[1] == 't') {
        s += 2;
    } else if (s[0] == '0' && s[1] == 'b') {
        s += 2;
        long b = 0;
        while (is_digit(*s)) {
            if (b < 1000) // any base above 36 reads the same digits
                b = b * 10 + (*s - '0');
            s++;
        }
        base = (double)b;
        if (*s == ':')
            s++;
        else
            expr_report("expecting ':'", s, 1);
    } else if (s[0] == '0' && s[1] != '.') {
        base = 8;
    }

    double v = 0;
    while (digit_value(*s) < base && digit_value(*s) < 36)
        v = v * base + digit_value(*s++);
    if (*s == '.') {
        s++;
        double f = 1;
        while (digit_value(*s) < base && digit_value(*s) < 36) {
            f /= base;
            v += digit_value(*s++) * f;
        }
    }
    // The exponent scales by the number's own base; in bases where "e" is a digit it never
    // gets here. It needs at least one digit, so "2e" leaves the "e" unread.
    if (*s == 'e' || *s == 'E') {
        const char *q = s + 1;
        bool neg = false;
        if (*q == '+' || *q == '-')
            neg = *q++ == '-';
        if (is_digit(*q)) {
            unsigned long n = 0;
            while (is_digit(*q)) {
                if (n < 100000)
                    n = n * 10 + (*q - '0');
                q++;
            }
            double p = expt(base, n);
            v = neg ? v / p : v * p;
            s = q;
        }
    }
    st.pos = s;
    return v;
}

// Reads the expected punctuation; when something else stands there, reports it and skips it
// as if it were the expected character.
void expect(char c, const char *msg)
{
    skip_space();
    if (*st.pos == c) {
        st.pos++;
        return;
    }
    expr_report(msg, st.pos, 1);
    if (*st.pos)
        st.pos++;
}

const double deg = 0.017453292519943295;
const double rad = 57.29577951308232;

struct expr_name {
    const char *name;
    int nargs; // 0 constant, 1 or 2 function arguments
    double value;
    double (*f1)(double);
    double (*f2)(double, double);
};

const expr_name expr_names[] = {
    {"pi", 0, 3.141592653589793, nullptr, nullptr},
    {"e", 0, 2.718281828459045, nullptr, nullptr},
    {"sqrt", 1, 0, [](double a) { return std::sqrt(a); }, nullptr},
    {"exp", 1, 0, [](double a) { return std::exp(a); }, nullptr},
    {"log", 1, 0, [](double a) { return std::log(a); }, nullptr},
    {"pow", 2, 0, nullptr, [](double a, double b) { return std::pow(a, b); }},
    {"sin", 1, 0, [](double a) { return std::sin(a); }, nullptr},
    {"cos", 1, 0, [](double a) { return std::cos(a); }, nullptr},
    {"tan", 1, 0, [](double a) { return std::tan(a); }, nullptr},
    {"asin", 1, 0, [](double a) { return std::asin(a); }, nullptr},
    {"acos", 1, 0, [](double a) { return std::acos(a); }, nullptr},
    {"atan", 1, 0, [](double a) { return std::atan(a); }, nullptr},
    {"atan2", 2, 0, nullptr, [](double y, double x) { return std::atan2(y, x); }},
    {"sind", 1, 0, [](double a) { return std::sin(a * deg); }, nullptr},
    {"cosd", 1, 0, [](double a) { return std::cos(a * deg); }, nullptr},
    {"tand", 1, 0, [](double a) { return std::tan(a * deg); }, nullptr},
    {"dasin", 1, 0, [](double a) { return std::asin(a) * rad; }, nullptr},
    {"dacos", 1, 0, [](double a) { return std::acos(a) * rad; }, nullptr},
    {"datan", 1, 0, [](double a) { return std::atan(a) * rad; }, nullptr},
    {"datan2", 2, 0, nullptr, [](double y, double x) { return std::atan2(y, x) * rad; }},
    {"floor", 1, 0, [](double a) { return std::floor(a); }, nullptr},
    {"ceil", 1, 0, [](double a) { return std::ceil(a); }, nullptr},
};

double expr_name_value()
{
    const char *n = st.pos;
    while (is_letter(*st.pos) || is_digit(*st.pos))
        st.pos++;
    size_t len = (size_t)(st.pos - n);
    for (const expr_name &e : expr_names) {
        if (std::strlen(e.name) != len || std::strncmp(e.name, n, len) != 0)
            continue;
        if (e.nargs == 0)
            return e.value;
        expect('(', "expected '('");
        double a = expr_sum();
        if (e.nargs == 1) {
            expect(')', "expected ')'");
            return e.f1(a);
        }
        expect(',', "expected ','");
        double b = expr_sum();
        expect(')', "expected ')'");
        return e.f2(a, b);
    }
    return expr_report("bad numerical expression", n, len);
}

double expr_primary()
{
    skip_space();
    char c = *st.pos;
    if (is_digit(c) || c == '.')
        return expr_number();
    if (c == '(') {
        st.pos++;
        double v = expr_sum();
        expect(')', "expected ')'");
        return v;
    }
    if (is_letter(c))
        return expr_name_value();
    return expr_report("syntax error", st.pos, 1);
}

double expr_unary()
{
    if (st.abandoned)
        return 0;
    if (st.depth >= expr_max_depth) {
        skip_space();
        expr_report("syntax error", st.pos, 1);
        st.abandoned = true;
        st.pos += std::strlen(st.pos);
        return 0;
    }
    st.depth++;
    double v;
    skip_space();
    if (*st.pos == '-') {
        st.pos++;
        v = -expr_unary();
    } else if (*st.pos == '+') {
        st.pos++;
        v = expr_unary();
    } else {
        v = expr_primary();
    }
    st.depth--;
    return v;
}

double expr_power()
{
    double v = expr_unary();
    skip_space();
    if (*st.pos == '^') {
        st.pos++;
        st.depth++; // a chain of powers nests like brackets do
        double p = expr_power();
        st.depth--;
        v = std::pow(v, p);
    }
    return v;
}

double expr_product()
{
    double v = expr_power();
    for (;;) {
        skip_space();
        char op = *st.pos;
        if (op != '*' && op != 'x' && op != '/' && op != '%')
            return v;
        st.pos++;
        double w = expr_power();
        if (op == '/')
            v = v / w;
        else if (op == '%')
            v = v - std::floor(v / w) * w; // takes the sign of w
        else
            v = v * w;
    }
}

double expr_sum()
{
    double v = expr_product();
    for (;;) {
        skip_space();
        char op = *st.pos;
        if (op != '+' && op != '-')
            return v;
        st.pos++;
        double w = expr_product();
        v = op == '+' ? v + w : v - w;
    }
}

int saturate32(double v)
{
    if (std::isnan(v))
        return 0;
    if (v >= 2147483647.0)
        return 2147483647;
    if (v <= -2147483648.0)
        return -2147483647 - 1;
    return (int)v;
}

} // namespace

double expr_eval(const char *text)
{
    if (!text)
        text = "";
    st = expr_state();
    st.start = st.pos = text;
    expr_error = 0;
    double v = expr_sum();
    skip_space();
    if (*st.pos)
        expr_report("garbage in expression", st.pos, 1);
    return v;
}

int expr_eval_int(const char *text)
{
    return saturate32(expr_eval(text));
}

long expr_eval_long(const char *text)
{
    return saturate32(expr_eval(text));
}
