// SGI image read and write of a 2048 x 1556 RGBA film frame, 8-bit and 16-bit, run-length coded,
// in MB/s of raw pixel data, with a plain memcpy of the same data as the yardstick.
#include "ras.h"

#include <benchmark/benchmark.h>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>
#include <vector>

namespace
{

const int kWidth = 2048, kHeight = 1556;

// A frame with the texture of a real one: smooth gradients (runs are short), flat areas (long runs)
// and a noisy band, so both packet kinds occur.
RAS *make_frame(int bpp)
{
    // The bpp argument picks the sample size: 1 gives 8-bit planes, and any other value gives
    // 16-bit planes. The loop below fills four planes, so the frame is RGBA.
    RAS *r = bpp == 1 ? RAS_new4L(0, 0, kWidth - 1, kHeight - 1, 3, 1)
                      : RAS_new4Ls(0, 0, kWidth - 1, kHeight - 1, 3, 1);
    // A fixed seed makes every run build the same frame, so timings from different runs compare.
    unsigned seed = 12345;
    for (int c = 0; c < 4; c++)
        for (int y = 0; y < kHeight; y++)
            for (int x = 0; x < kWidth; x++) {
                unsigned v;
                // Plane 3 holds a disc of radius 500 around the centre (1024, 778): 65535 inside
                // and 0 outside. Both values make long runs.
                if (c == 3)
                    v = (x - 1024) * (x - 1024) + (y - 778) * (y - 778) < 500 * 500 ? 65535 : 0;
                else if (y < kHeight / 3)
                    v = (unsigned)(x * 32 + y * 8 + c * 4000);
                else if (y < 2 * kHeight / 3)
                    v = (unsigned)(c * 20000 + (x / 64) * 256);
                else {
                    // The bottom third is filled with a linear congruential sequence, so
                    // neighbouring samples rarely repeat.
                    seed = seed * 1103515245u + 12345u;
                    v = seed >> 8;
                }
                size_t i = (size_t)y * kWidth + x;
                // 8-bit frames keep the high byte of v, so 65535 becomes 255. In the top band,
                // x*32 then changes the stored byte only every 8 pixels.
                if (bpp == 1)
                    r->plane8[c][i] = (uint8_t)(v >> 8);
                else
                    r->plane16[c][i] = (uint16_t)v;
            }
    return r;
}

int64_t frame_bytes(int bpp)
{
    // This is the raw pixel size, not the file size. For 8-bit it is 2048 * 1556 * 4 = 12,746,752
    // bytes, and 16-bit doubles it.
    return (int64_t)kWidth * kHeight * 4 * bpp;
}

std::string scratch_path(const char *name)
{
    // TMPDIR is used only when it is set and non-empty. The pid in the name keeps concurrent runs
    // from sharing a file.
    const char *tmp = std::getenv("TMPDIR");
    return std::string(tmp && *tmp ? tmp : "/tmp") + "/bench_raster_" + std::to_string(getpid()) +
           "_" + name;
}

void BM_write_runcoded(benchmark::State &state)
{
    int bpp = (int)state.range(0);
    RAS *r = make_frame(bpp);
    std::string path = scratch_path("write.rgb");
    for (auto _ : state)
        benchmark::DoNotOptimize(RAS_write_runcoded(r, path.c_str()));
    state.SetBytesProcessed(state.iterations() * frame_bytes(bpp));
    unlink(path.c_str());
    RAS_destroy(r);
}

void BM_read_runcoded(benchmark::State &state)
{
    int bpp = (int)state.range(0);
    RAS *r = make_frame(bpp);
    std::string path = scratch_path("read.rgb");
    // The file is written once, before the timed loop, so only decoding and allocation are timed.
    RAS_write_runcoded(r, path.c_str());
    RAS_destroy(r);
    for (auto _ : state) {
        RAS *in = RAS_read(path.c_str());
        if (!in) {
            state.SkipWithError("RAS_read failed");
            break;
        }
        RAS_destroy(in);
    }
    state.SetBytesProcessed(state.iterations() * frame_bytes(bpp));
    unlink(path.c_str());
}

void BM_read_sub_runcoded(benchmark::State &state)
{
    int bpp = (int)state.range(0);
    RAS *r = make_frame(bpp);
    std::string path = scratch_path("sub.rgb");
    RAS_write_runcoded(r, path.c_str());
    RAS_destroy(r);
    // A centred viewport of a quarter of the frame.
    for (auto _ : state)
        RAS_destroy(RAS_read_sub(path.c_str(), 512, 389, 1535, 1166));
    state.SetBytesProcessed(state.iterations() * frame_bytes(bpp) / 4);
    unlink(path.c_str());
}

void BM_memcpy_frame(benchmark::State &state)
{
    int bpp = (int)state.range(0);
    std::vector<uint8_t> a((size_t)frame_bytes(bpp), 1), b(a.size());
    for (auto _ : state) {
        std::memcpy(b.data(), a.data(), a.size());
        // ClobberMemory keeps the compiler from dropping the copy, since b is never read.
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * frame_bytes(bpp));
}

} // namespace

// Wall-clock time is used so that waits on file I/O count.
BENCHMARK(BM_write_runcoded)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_read_runcoded)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_read_sub_runcoded)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_memcpy_frame)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond)->UseRealTime();

BENCHMARK_MAIN();
