// The multipath hot paths: MP_eval over an outline, reading and writing a large document, and
// reading documents of many paths or with a long tail of zero bytes.
#include "mp.h"

#include <benchmark/benchmark.h>
#include <cmath>
#include <cstdio>
#include <string>
#include <unistd.h>
#include <vector>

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

// Reads the file on every iteration, then removes it; `loads` says whether it is a document
// that reads (otherwise it must be refused).
static void read_each_time(benchmark::State &state, const std::string &name, bool loads)
{
    for (auto _ : state) {
        MP_head *back = MP_new_from_file(name.c_str());
        if (back)
            MP_destroy(back);
        if (!back != !loads) {
            state.SkipWithError(loads ? "MP_new_from_file failed" : "a damaged document loaded");
            break;
        }
    }
    std::remove(name.c_str());
}

static void BM_read_500_keys(benchmark::State &state)
{
    MP_head *mp = big_document();
    const std::string name = bench_file();
    if (MP_write(mp, name.c_str()) != 0)
        state.SkipWithError("MP_write failed");
    MP_destroy(mp);
    read_each_time(state, name, true);
}
BENCHMARK(BM_read_500_keys)->Unit(benchmark::kMillisecond);

// A document of one small key followed by range(0) MB of zero bytes, as a crash or a careless
// copy may leave it. Such a document is refused without its tail being read, so the time stays
// that of the key alone.
static void BM_read_zero_tail(benchmark::State &state)
{
    MP_head *mp = MP_new();
    MP_path_add(mp, outline("mask.1", 100, 0));
    const std::string name = bench_file();
    if (MP_write(mp, name.c_str()) != 0)
        state.SkipWithError("MP_write failed");
    MP_destroy(mp);
    FILE *f = std::fopen(name.c_str(), "ab");
    const std::vector<char> mb(1 << 20, 0);
    for (int64_t k = 0; f && k < state.range(0); k++)
        std::fwrite(mb.data(), 1, mb.size(), f);
    if (!f || std::fclose(f) != 0)
        state.SkipWithError("cannot append the zeros");
    MP_set_message_sink([](const char *) {}); // "is damaged", once per iteration
    read_each_time(state, name, state.range(0) == 0);
    MP_set_message_sink(nullptr);
}
BENCHMARK(BM_read_zero_tail)->Arg(0)->Arg(4)->Arg(64)->Unit(benchmark::kMicrosecond);

// range(0) empty paths "p0", "p1", ...: reading and destroying stay linear in the number of
// paths. The file is written byte by byte here, since building it with MP_path_add compares
// every new name with the whole list.
static void BM_read_many_paths(benchmark::State &state)
{
    const std::string name = bench_file();
    FILE *f = std::fopen(name.c_str(), "wb");
    auto put32 = [f](uint32_t v) {
        const unsigned char b[4] = {(unsigned char)(v >> 24), (unsigned char)(v >> 16),
                                    (unsigned char)(v >> 8), (unsigned char)v};
        std::fwrite(b, 1, 4, f);
    };
    const int64_t n = state.range(0);
    if (f) {
        put32(MP_MAGIC);
        put32(0);
        for (int64_t i = 0; i < n; i++) {
            const std::string path = "p" + std::to_string(i);
            for (int w = 0; w < 11; w++)
                put32(w == 2 && i + 1 < n ? 1 : 0); // the link word: 0 in the last record
            put32((uint32_t)path.size());
            std::fwrite(path.data(), 1, path.size(), f);
        }
    }
    if (!f || std::fclose(f) != 0)
        state.SkipWithError("cannot write the document");
    read_each_time(state, name, true);
    state.SetItemsProcessed(state.iterations() * n);
}
BENCHMARK(BM_read_many_paths)->Arg(1 << 14)->Arg(1 << 17)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
