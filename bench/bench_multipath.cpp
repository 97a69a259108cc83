// The multipath hot paths: MP_eval over an outline, and reading and writing a large document.
#include "mp.h"

#include <benchmark/benchmark.h>
#include <cmath>
#include <cstdio>
#include <string>
#include <unistd.h>

static const char *const TRACKS[] = {"x", "y", "x-", "y-", "x+", "y+"};
static const char *const CONSTANTS[] = {"interior", "blur", "valid", "blur_flag"};

// A closed Bezier outline of n points around a circle, with default handles.
static MP_path *outline(const char *name, int n, float phase)
{
    MP_path *p = MP_path_new(name, 4, CONSTANTS, 6, TRACKS);
    MP_append_points(p, n);
    MP_closed_write(p, 1);
    for (int i = 0; i < n; i++) {
        float a = 6.2831853f * (float)i / (float)n + phase;
        MP_value_write(p, i, "x", 500 + 300 * std::cos(a));
        MP_value_write(p, i, "y", 400 + 200 * std::sin(3 * a));
    }
    MP_type_write(p, 0, MP_BEZIER);
    for (int i = 0; i < n; i++) {
        MP_default_bezier_handles(p, i, "x");
        MP_default_bezier_handles(p, i, "y");
    }
    MP_constant_write(p, "blur", 2.0f);
    return p;
}

static void BM_eval_closed_bezier_100(benchmark::State &state)
{
    MP_path *p = outline("mask.1", 100, 0);
    const int samples = 1000;
    for (auto _ : state) {
        float sum = 0;
        for (int i = 0; i < samples; i++) {
            float u = (float)i / samples;
            sum += MP_eval(p, u, "x") + MP_eval(p, u, "y");
        }
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * samples * 2);
    MP_path_destroy(p);
}
BENCHMARK(BM_eval_closed_bezier_100);

// 500 keys of 100 points each, as the editor stores them.
static MP_head *big_document()
{
    MP_head *mp = MP_new();
    // MP_constant_add announces every constant on stdout; build the keys by copying one.
    MP_path *proto = outline("mask.0", 100, 0);
    for (int k = 0; k < 500; k++) {
        MP_path *p = MP_path_copy(proto);
        MP_path_rename(p, ("mask." + std::to_string(k + 1)).c_str());
        MP_path_add(mp, p);
    }
    MP_path_destroy(proto);
    return mp;
}

static std::string bench_file()
{
    return "/tmp/bench_multipath_" + std::to_string((long)getpid()) + ".mp";
}

static void BM_write_500_keys(benchmark::State &state)
{
    MP_head *mp = big_document();
    const std::string name = bench_file();
    for (auto _ : state)
        if (MP_write(mp, name.c_str()) != 0)
            state.SkipWithError("MP_write failed");
    std::remove(name.c_str());
    MP_destroy(mp);
}
BENCHMARK(BM_write_500_keys)->Unit(benchmark::kMillisecond);

static void BM_read_500_keys(benchmark::State &state)
{
    MP_head *mp = big_document();
    const std::string name = bench_file();
    if (MP_write(mp, name.c_str()) != 0)
        state.SkipWithError("MP_write failed");
    MP_destroy(mp);
    for (auto _ : state) {
        MP_head *back = MP_new_from_file(name.c_str());
        if (!back) {
            state.SkipWithError("MP_new_from_file failed");
            break;
        }
        MP_destroy(back);
    }
    std::remove(name.c_str());
}
BENCHMARK(BM_read_500_keys)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
