// The frame matte of a document made from the Cairo peer's shapes (bench/cairo_peer.py makes
// it with tools/shapes2mp), timed in the process on one thread: the in-process half of the
// comparison with the peer, whose own figure is its in-process median per frame.
//
//     bench_cairo_peer [--benchmark_...] DOC.mp WIDTH HEIGHT FIRST LAST
//
// Each iteration renders the next frame of FIRST .. LAST (round and round) with the document's
// motion-blur preferences; the time per iteration is the time per frame. The counter
// `matte_mean` is the mean matte value of the frames rendered, a check that the shapes were
// drawn; `frame_ms_median` and `frame_ms_min` the median and the least of the frames' wall
// times. Without a document it says so and does nothing.
#include "document.h"
#include "frames.h"
#include "pool.h"
#include "render.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace
{

struct PeerDoc {
    std::string file;
    int width = 0, height = 0, first = 0, last = 0;
};
PeerDoc doc;

void BM_peer_frame_matte(benchmark::State &state)
{
    roto_set_threads(1);
    RAS_destroy(ras);
    ras = RAS_new4L(0, 0, doc.width - 1, doc.height - 1, 0, 1);
    int frame = doc.first;
    // One frame untimed first, as the peer warms up: the renderer's buffers (a frame's matte and,
    // with motion blur, its accumulator) are made and faulted in by the first frame only.
    ani->minframe = frame;
    roto_frame_matte();
    double sum = 0.0, values = 0.0;
    std::vector<double> ms; // each frame's wall time
    for (auto _ : state) {
        ani->minframe = frame; // the current frame without a panel
        const auto t0 = std::chrono::steady_clock::now();
        const std::vector<uint8_t> &M = roto_frame_matte();
        benchmark::DoNotOptimize(M.data());
        ms.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0)
                         .count());
        state.PauseTiming();
        for (uint8_t v : M)
            sum += v;
        values += (double)M.size();
        frame = frame == doc.last ? doc.first : frame + 1;
        state.ResumeTiming();
    }
    state.counters["matte_mean"] = values > 0 ? sum / values : 0.0;
    // The median frame, the figure the peer reports of itself (the mean above counts every pause
    // the shared machine puts into a frame).
    if (!ms.empty()) {
        std::nth_element(ms.begin(), ms.begin() + (long)(ms.size() / 2), ms.end());
        state.counters["frame_ms_median"] = ms[ms.size() / 2];
        state.counters["frame_ms_min"] = *std::min_element(ms.begin(), ms.end());
    }
    state.counters["samples"] = (double)roto_sample_instants(doc.first).size();
    RAS_destroy(ras);
    ras = nullptr;
}

} // namespace

int main(int argc, char **argv)
{
    benchmark::Initialize(&argc, argv);
    if (argc != 6) {
        std::printf("bench_cairo_peer: no document given (usage: bench_cairo_peer DOC.mp WIDTH "
                    "HEIGHT FIRST LAST; bench/cairo_peer.py makes one): nothing to do\n");
        return 0;
    }
    doc.file = argv[1];
    doc.width = std::atoi(argv[2]);
    doc.height = std::atoi(argv[3]);
    doc.first = std::atoi(argv[4]);
    doc.last = std::atoi(argv[5]);
    if (doc.width <= 0 || doc.height <= 0 || doc.last < doc.first ||
        init_mp(doc.file.c_str()) < 0) {
        std::fprintf(stderr, "bench_cairo_peer: cannot use %s\n", doc.file.c_str());
        return 1;
    }
    benchmark::RegisterBenchmark("BM_peer_frame_matte", BM_peer_frame_matte)
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime();
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
