// One batch frame at film resolution: 2048 x 1556, ten closed Bezier paths of 40 points (half of
// them, or all ten, with an 8-pixel edge blur), composited over black as a batch run does, with
// and without motion blur of 10 samples, on 1 and 2 matte threads. Reported as time per frame
// (ms) and frames per second, and as the speed-up of 2 threads over 1 from pairs of frames.
#include "batch.h"
#include "document.h"
#include "frames.h"
#include "pool.h"
#include "render.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace
{

const int W = 2048, H = 1556;

MP_path *bezier_key(int index, int frame, bool all_blurred)
{
    std::string name = "path_" + std::to_string(index + 1) + "." + std::to_string(frame);
    MP_path *k = MP_path_new(name.c_str(), DOC_N_CONSTANTS, constants, DOC_N_TRACKS, tracks);
    const int n = 40;
    MP_append_points(k, n);
    // A wobbly ring of 40 points, moving 12 pixels a frame.
    double cx = 250 + 380 * (index % 5) + 12 * frame, cy = 400 + 700 * (index / 5);
    double r = 150 + 10 * index;
    for (int i = 0; i < n; i++) {
        double a = 2 * M_PI * i / n, rr = r * (1 + 0.12 * std::sin(5 * a + index));
        double x = cx + rr * std::cos(a), y = cy + rr * std::sin(a);
        double tx = -std::sin(a) * rr * 2 * M_PI / n / 3, ty = std::cos(a) * rr * 2 * M_PI / n / 3;
        MP_value_write(k, i, "x", (float)x);
        MP_value_write(k, i, "y", (float)y);
        MP_value_write(k, i, "x-", (float)(x - tx));
        MP_value_write(k, i, "y-", (float)(y - ty));
        MP_value_write(k, i, "x+", (float)(x + tx));
        MP_value_write(k, i, "y+", (float)(y + ty));
    }
    MP_type_write(k, 0, MP_BEZIER);
    MP_closed_write(k, 1);
    MP_constant_write(k, "blur",
                      all_blurred || index % 2 ? (float)std::exp(std::log(0.25) / 8.0) : 0.0f);
    MP_constant_write(k, "blur_flag", 1);
    MP_constant_write(k, "valid", 1);
    return k;
}

// The document and frame options of the run: keys at frames 1 and 3, rendering frame 2.
void setup_document(int motion, bool all_blurred)
{
    if (!ani) {
        char a0[] = "bench", a1[] = "-a", a2[] = "2", a3[] = "-z", a4[] = "3";
        char *argv[] = {a0, a1, a2, a3, a4, nullptr};
        int argc = 5;
        ani = ANI_parse(&argc, argv);
    }
    if (head)
        MP_destroy(head);
    head = MP_new();
    for (int i = 0; i < 10; i++)
        for (int f : {1, 3})
            MP_path_add(head, bezier_key(i, f, all_blurred));
    preferences = MP_path_new("preferences", DOC_N_PREFERENCES, preference_constants, 0, nullptr);
    MP_constant_write(preferences, "generate_type", 2);
    MP_constant_write(preferences, "bg_type", 4);
    MP_constant_write(preferences, "Motion blur", (float)motion);
    MP_constant_write(preferences, "Exposure time", 0.5f);
    MP_constant_write(preferences, "Number of samples", 10);
    MP_path_add(head, preferences);
}

// A 3-channel 2K plate of varied pixels and the raster the batch run makes of it (kept from
// frame to frame, as the run keeps it), the batch flags set; undone by the destructor.
struct BatchFrame {
    RAS *plate = nullptr;
    RAS *made = nullptr;
    std::vector<std::string> paths;
    BatchFrame()
    {
        generating = 1;
        batch_flag = 1;
        plate = RAS_new4L(0, 0, W - 1, H - 1, 3, 0);
        for (int c = 0; c < 3; c++)
            for (int i = 0; i < plate->npixels; i++)
                plate->plane8[c][i] = (uint8_t)(i * (c + 3));
        paths = doc_path_names(&roto_doc);
    }
    ~BatchFrame()
    {
        RAS_destroy(plate);
        RAS_destroy(made);
        generating = batch_flag = 0;
    }
    // A frame as the batch run makes it: the composite over black, the matte as its alpha.
    void render() { view_roto_into(1, DOC_SHOW_ROTO, paths, plate, &made); }
    // The share of the frame inside the mattes, as a check that the paths were drawn.
    double matte_share() const
    {
        long covered = 0;
        for (int i = 0; i < made->npixels; i++)
            covered += made->plane8[3][i] != 0;
        return (double)covered / made->npixels;
    }
};

void BM_batch_frame(benchmark::State &state)
{
    setup_document((int)state.range(0), state.range(2) != 0);
    roto_set_threads((int)state.range(1));
    BatchFrame bf;
    for (auto _ : state) {
        bf.render();
        benchmark::DoNotOptimize(bf.made->plane8[3]);
    }
    state.counters["matte_share"] = bf.matte_share();
    state.counters["frames_per_s"] =
        benchmark::Counter((double)state.iterations(), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_batch_frame)
    ->ArgNames({"motion_blur", "threads", "all_blurred"})
    ->ArgsProduct({{0, 1}, {1, 2}, {0, 1}})
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

// The speed-up of 2 threads over 1, from runs of frames on 1 and on 2 threads taken in turn
// (each run a few frames after one untimed frame that settles the threads and their buffers), so
// that both figures of a pair of runs meet the same load of the machine. The reported time is
// that of the pair; the counters give each frame's mean and the ratio of the sums.
void BM_batch_speedup(benchmark::State &state)
{
    const int run = state.range(0) ? 2 : 8; // timed frames per run
    setup_document((int)state.range(0), state.range(1) != 0);
    BatchFrame bf;
    double spent[2] = {0.0, 0.0}; // seconds on 1 and on 2 threads
    long pairs = 0;
    for (auto _ : state) {
        double pair = 0.0;
        for (int k = 0; k < 2; k++) {
            const int t = (int)((pairs + k) % 2); // 0: one thread, 1: two
            roto_set_threads(t + 1);
            for (int f = 0; f <= run; f++) {
                const auto t0 = std::chrono::steady_clock::now();
                bf.render();
                benchmark::DoNotOptimize(bf.made->plane8[3]);
                const double dt =
                    std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
                if (f > 0) {
                    spent[t] += dt;
                    pair += dt;
                }
            }
        }
        state.SetIterationTime(pair);
        pairs++;
    }
    const double frames = (double)pairs * run;
    state.counters["one_thread_ms"] = 1e3 * spent[0] / frames;
    state.counters["two_threads_ms"] = 1e3 * spent[1] / frames;
    state.counters["speedup"] = spent[0] / spent[1];
    state.counters["matte_share"] = bf.matte_share();
}
BENCHMARK(BM_batch_speedup)
    ->ArgNames({"motion_blur", "all_blurred"})
    ->ArgsProduct({{0, 1}, {0, 1}})
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
