// Read and write of a 2048 x 1556 16-bit film frame in the formats OpenImageIO serves (OpenEXR half
// with ZIP and with PIZ, DPX 10-bit and 16-bit, PNG 16-bit) beside SGI run-coded, our native
// output, in MB/s of the raster's samples. DPX 10-bit holds colour only: its frame is the RGB part.
#include "ras.h"

#include <benchmark/benchmark.h>
#include <cstdlib>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace
{

const int kWidth = 2048, kHeight = 1556;

// Colour as a smooth ramp with grain (what a scan looks like to a codec), alpha as a soft-edged
// matte: mostly 0 and 65535 with a ramp between.
RAS *film_frame(bool alpha)
{
    RAS *r = RAS_new4Ls(0, 0, kWidth - 1, kHeight - 1, 3, alpha ? 1 : 0);
    unsigned seed = 2024;
    for (int y = 0; y < kHeight; y++)
        for (int x = 0; x < kWidth; x++) {
            size_t i = (size_t)y * kWidth + x;
            for (int c = 0; c < 3; c++) {
                seed = seed * 1664525u + 1013904223u;
                r->plane16[c][i] = (uint16_t)((x * 24 + y * 9 + c * 9000) % 60000 + (seed >> 27));
            }
            if (alpha) {
                int d = std::abs(x - kWidth / 2) + std::abs(y - kHeight / 2) - 600;
                r->plane16[3][i] = (uint16_t)(d < 0 ? 65535 : d > 255 ? 0 : (255 - d) * 257);
            }
        }
    return r;
}

struct Format {
    const char *name;
    const char *suffix;
    bool alpha;
    const char *exr_compression; // ROTO_EXR_COMPRESSION, or none
    int (*write)(const RAS *, const char *);
};

const Format kFormats[] = {
    {"sgi_runcoded", ".rgb", true, nullptr, RAS_write_runcoded},
    {"exr_half_zip", ".exr", true, "zip", RAS_write_exr},
    {"exr_half_piz", ".exr", true, "piz", RAS_write_exr},
    {"dpx_10bit_rgb", ".dpx", false, nullptr, RAS_write_dpx},
    {"dpx_16bit_rgba", ".dpx", true, nullptr, RAS_write_dpx},
    {"png_16bit_rgba", ".png", true, nullptr, RAS_write_png},
};

std::string scratch_path(const Format &f)
{
    const char *tmp = std::getenv("TMPDIR");
    return std::string(tmp && *tmp ? tmp : "/tmp") + "/bench_formats_" + std::to_string(getpid()) +
           "_" + f.name + f.suffix;
}

int64_t frame_bytes(const Format &f)
{
    return (int64_t)kWidth * kHeight * (f.alpha ? 4 : 3) * 2;
}

void use_compression(const Format &f)
{
    if (f.exr_compression)
        setenv("ROTO_EXR_COMPRESSION", f.exr_compression, 1);
    else
        unsetenv("ROTO_EXR_COMPRESSION");
}

// Writes the frame over and over, or writes it once and reads it over and over.
void BM_format(benchmark::State &state, const Format &f, bool reading)
{
    RAS *r = film_frame(f.alpha);
    std::string path = scratch_path(f);
    use_compression(f);
    if (reading && f.write(r, path.c_str()) != 0)
        state.SkipWithError("write failed");
    for (auto _ : state) {
        RAS *in = reading ? RAS_read(path.c_str()) : nullptr;
        RAS_destroy(in);
        if (reading ? !in : f.write(r, path.c_str()) != 0) {
            state.SkipWithError(reading ? "RAS_read failed" : "write failed");
            break;
        }
    }
    state.SetBytesProcessed(state.iterations() * frame_bytes(f));
    struct stat st;
    state.counters["file_MB"] = stat(path.c_str(), &st) == 0 ? (double)st.st_size / 1e6 : 0;
    unlink(path.c_str());
    RAS_destroy(r);
}

const int registered = [] {
    for (const Format &f : kFormats) {
        for (bool reading : {false, true})
            benchmark::RegisterBenchmark(
                (std::string(reading ? "BM_read/" : "BM_write/") + f.name).c_str(), BM_format, f,
                reading)
                ->Unit(benchmark::kMillisecond)
                ->UseRealTime();
    }
    return 0;
}();

} // namespace

BENCHMARK_MAIN();
