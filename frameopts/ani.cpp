// The frame-range and viewport options: environment first, then the command line, which
// overrides it; the recognized options leave the argument vector.
#include "ani.h"

#include "msg.h"

#include <cerrno>
#include <climits>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

// ---- Messages

// Writes one message line through the sink (standard error by default).
static void ani_msg(const char *fmt, ...) __attribute__((format(printf, 1, 2)));
MSG_DEFINE(ani_msg, ANI_set_message_sink)

// Reports and yields the neutral value in one statement: `return ani_fail(0, "...", ...);`
#define ani_fail(neutral, ...) (ani_msg(__VA_ARGS__), (neutral))

namespace
{

bool is_digit(char c)
{
    return c >= '0' && c <= '9';
}

// A digit or "-" followed only by digits; a lone "-" holds no number and is refused.
bool valid_int(const char *s)
{
    if (!s || !(is_digit(s[0]) || s[0] == '-'))
        return false;
    bool digits = is_digit(s[0]);
    for (const char *p = s + 1; *p; p++) {
        if (!is_digit(*p))
            return false;
        digits = true;
    }
    return digits;
}

// A digit, "." or "-" followed only by digits and "."; it must hold at least one digit.
bool valid_decimal(const char *s)
{
    if (!s || !(is_digit(s[0]) || s[0] == '.' || s[0] == '-'))
        return false;
    bool digits = is_digit(s[0]);
    for (const char *p = s + 1; *p; p++) {
        if (!is_digit(*p) && *p != '.')
            return false;
        digits = digits || is_digit(*p);
    }
    return digits;
}

// The leading integer of a text, held to the int range.
int to_int(const char *s)
{
    errno = 0;
    long v = std::strtol(s, nullptr, 10);
    if (v > INT_MAX)
        return INT_MAX;
    if (v < INT_MIN)
        return INT_MIN;
    return (int)v;
}

enum opt_kind { OPT_INT, OPT_CUR, OPT_INT4, OPT_FLOAT4 };

struct ani_opt {
    const char *env;  // environment variable
    const char *flag; // command-line flag
    opt_kind kind;
};

// In the order the command line is tested.
const ani_opt ani_opts[] = {
    {"minframe", "-a", OPT_INT},  {"maxframe", "-z", OPT_INT},
    {"curframe", "-c", OPT_CUR},  {"firstframe", "-A", OPT_INT},
    {"lastframe", "-Z", OPT_INT}, {"step", "-s", OPT_INT},
    {"viewport", "-V", OPT_INT4}, {"active_viewport", "-aV", OPT_INT4},
    {"window", "-W", OPT_FLOAT4},
};

struct slot {
    int *value;
    int *set;
};

slot slot_of(ANI *a, const ani_opt &o)
{
    const char *f = o.flag;
    if (!std::strcmp(f, "-a"))
        return {&a->minframe, &a->minframe_set};
    if (!std::strcmp(f, "-z"))
        return {&a->maxframe, &a->maxframe_set};
    if (!std::strcmp(f, "-c"))
        return {&a->curframe, &a->curframe_set};
    if (!std::strcmp(f, "-A"))
        return {&a->firstframe, &a->firstframe_set};
    if (!std::strcmp(f, "-Z"))
        return {&a->lastframe, &a->lastframe_set};
    if (!std::strcmp(f, "-s"))
        return {&a->step, &a->step_set};
    if (!std::strcmp(f, "-V"))
        return {a->viewport, &a->viewport_set};
    if (!std::strcmp(f, "-aV"))
        return {a->active_viewport, &a->active_viewport_set};
    return {nullptr, &a->window_set};
}

// Reads four values from one text; true when all four were there.
bool scan4(ANI *a, const ani_opt &o, const char *s)
{
    if (o.kind == OPT_FLOAT4) {
        float w[4];
        if (std::sscanf(s, "%f %f %f %f", &w[0], &w[1], &w[2], &w[3]) != 4)
            return false;
        std::memcpy(a->window, w, sizeof w);
        return true;
    }
    int v[4];
    if (std::sscanf(s, "%d %d %d %d", &v[0], &v[1], &v[2], &v[3]) != 4)
        return false;
    std::memcpy(slot_of(a, o).value, v, sizeof v);
    return true;
}

void read_env(ANI *a, const ani_opt &o)
{
    const char *s = std::getenv(o.env);
    if (!s)
        return;
    slot sl = slot_of(a, o);
    if (o.kind == OPT_INT || o.kind == OPT_CUR) {
        if (!valid_int(s))
            return;
        *sl.value = to_int(s);
        if (o.kind == OPT_CUR)
            a->curframe_exact = (float)*sl.value;
    } else if (!scan4(a, o, s)) {
        return;
    }
    *sl.set = ANI_FROM_ENV;
}

// Stores the values after the option at argv[i]; the number of elements the option uses, 0 when
// its values are missing or invalid.
int option_values(ANI *a, const ani_opt &o, int argc, char **argv, int i)
{
    slot sl = slot_of(a, o);
    if (o.kind == OPT_INT || o.kind == OPT_CUR) {
        if (i + 1 >= argc)
            return 0;
        const char *s = argv[i + 1];
        if (o.kind == OPT_CUR) { // any text, read both as integer and as float
            *sl.value = to_int(s);
            a->curframe_exact = std::strtof(s, nullptr);
        } else {
            if (!valid_int(s))
                return 0;
            *sl.value = to_int(s);
        }
        return 2;
    }
    if (i + 1 < argc && scan4(a, o, argv[i + 1]))
        return 2;
    if (i + 4 >= argc)
        return 0;
    for (int k = 1; k <= 4; k++)
        if (!(o.kind == OPT_FLOAT4 ? valid_decimal(argv[i + k]) : valid_int(argv[i + k])))
            return 0;
    for (int k = 0; k < 4; k++) {
        if (o.kind == OPT_FLOAT4)
            a->window[k] = std::strtof(argv[i + 1 + k], nullptr);
        else
            sl.value[k] = to_int(argv[i + 1 + k]);
    }
    return 5;
}

// Takes the option at argv[i] with its values: the number of elements it used, or 0 after the
// message when its values are missing or invalid.
int take_option(ANI *a, const ani_opt &o, int argc, char **argv, int i)
{
    int n = option_values(a, o, argc, argv, i);
    if (n == 0)
        return ani_fail(0, "ANI ERROR: <<<bad %s flag>>>\n", o.flag);
    *slot_of(a, o).set = ANI_FROM_ARGS;
    return n;
}

} // namespace

ANI *ANI_parse(int *argc, char **argv)
{
    ANI *a = (ANI *)std::calloc(1, sizeof(ANI));
    if (!a)
        return nullptr;
    a->step = 1;
    for (const ani_opt &o : ani_opts)
        read_env(a, o);

    // Every element from position 1 is tested against each option once; after a removal the
    // element that moved into the position is tested afresh.
    int i = 1;
    while (argc && argv && i < *argc) {
        bool removed = false;
        for (const ani_opt &o : ani_opts) {
            if (!argv[i] || std::strcmp(argv[i], o.flag) != 0)
                continue;
            int n = take_option(a, o, *argc, argv, i);
            if (n == 0)
                continue;
            std::memmove(&argv[i], &argv[i + n], (size_t)(*argc - i - n) * sizeof(char *));
            *argc -= n;
            argv[*argc] = nullptr;
            removed = true;
            break;
        }
        if (!removed)
            i++;
    }

    if (a->viewport_set && !a->active_viewport_set)
        std::memcpy(a->active_viewport, a->viewport, sizeof a->viewport);
    if (!a->firstframe_set || a->firstframe < a->minframe)
        a->firstframe = a->minframe;
    if (!a->lastframe_set || a->lastframe > a->maxframe)
        a->lastframe = a->maxframe;
    if (!a->curframe_set) {
        a->curframe = a->firstframe;
        a->curframe_exact = (float)a->firstframe;
    }
    return a;
}

void ANI_destroy(ANI *ani)
{
    std::free(ani);
}

int ANI_n_frames(const ANI *ani)
{
    if (ani->step == 0)
        return 1;
    return (int)(((long long)ani->maxframe - ani->minframe) / ani->step + 1);
}

float ANI_frame_to_localtime(const ANI *ani, float frame)
{
    if (ani->maxframe == ani->minframe)
        return frame <= (float)ani->minframe ? 0.0f : 1.0f;
    return (frame - (float)ani->minframe) / (float)(ani->maxframe - ani->minframe);
}

float ANI_localtime_to_frame(const ANI *ani, float t)
{
    return (float)ani->minframe + t * (float)(ani->maxframe - ani->minframe);
}

float ANI_localtime(const ANI *ani)
{
    return ANI_frame_to_localtime(ani, (float)ani->curframe);
}

static float map_range(float v, float a0, float a1, float b0, float b1)
{
    if (a1 == a0)
        return b0;
    return b0 + (v - a0) * (b1 - b0) / (a1 - a0);
}

void ANI_vp_to_win(const ANI *ani, float vx, float vy, float *wx, float *wy)
{
    const int *v = ani->viewport;
    const float *w = ani->window;
    *wx = map_range(vx, (float)v[0], (float)v[2], w[0], w[2]);
    *wy = map_range(vy, (float)v[1], (float)v[3], w[1], w[3]);
}

void ANI_win_to_vp(const ANI *ani, float wx, float wy, float *vx, float *vy)
{
    const int *v = ani->viewport;
    const float *w = ani->window;
    *vx = map_range(wx, w[0], w[2], (float)v[0], (float)v[2]);
    *vy = map_range(wy, w[1], w[3], (float)v[1], (float)v[3]);
}
