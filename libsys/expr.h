// expr: the numeric expression evaluator behind every numeric command-line parameter.
// Texts such as 2*pi, 0x1f, sind(30) or (1920-4)/2 are computed in double precision.
#ifndef ROTO_EXPR_H
#define ROTO_EXPR_H

// Status of the last evaluation: 0 clean; -1 an error after a valid beginning (the value of
// the valid part is returned); -2 nothing usable at the very first character.
extern int expr_error;

// Errors print one line on standard output, "expr: <message>: " followed by the text with the
// faulty part in brackets, and parsing goes on with 0 for the faulty part.
double expr_eval(const char *text);
int expr_eval_int(const char *text);   // truncated toward zero, saturated to 32 bits (NaN gives 0)
long expr_eval_long(const char *text); // the same range as expr_eval_int on every platform

// The error lines go through one sink, standard output by default; none restores it.
typedef void (*expr_message_sink)(const char *line);
void expr_set_message_sink(expr_message_sink sink);

#endif
