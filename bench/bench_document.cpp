// Key interpolation cost per frame: every path of a document asks for its shape at the frame,
// as the matte of each frame does. 50 paths of 20 keys (every 10 frames) with 100 points each;
// and the shape of one path of a document keyed on every frame.
#include "document.h"

#include <benchmark/benchmark.h>

#include <cstring>
#include <string>

static void build_document(int n_paths, int n_keys, int n_points)
{
    if (head)
        MP_destroy(head);
    head = MP_new();
    preferences = nullptr;
    for (int p = 0; p < n_paths; p++) {
        std::string path = "path_" + std::to_string(p + 1);
        for (int k = 0; k < n_keys; k++) {
            std::string name = path + "." + std::to_string(k * 10);
            MP_path *key =
                MP_path_new(name.c_str(), DOC_N_CONSTANTS, constants, DOC_N_TRACKS, tracks);
            MP_constant_write(key, "valid", 1.0f);
            MP_constant_write(key, "blur_flag", 1.0f);
            MP_append_points(key, n_points);
            MP_type_write(key, 0, MP_BEZIER);
            for (int i = 0; i < n_points; i++)
                for (int t = 0; t < DOC_N_TRACKS; t++)
                    MP_value_write(key, i, tracks[t], (float)(p + k * 3 + i * 7 + t));
            MP_path_add(head, key);
        }
    }
}

// One whole frame: the shape of all 50 paths at a frame between keys (four-key blend), and
// at a motion-blur sub-frame.
static void BM_interp_frame(benchmark::State &state)
{
    const int n_paths = 50;
    build_document(n_paths, 20, 100);
    std::string names[n_paths];
    for (int p = 0; p < n_paths; p++)
        names[p] = "path_" + std::to_string(p + 1);
    float t = (float)state.range(0) / 100.0f;
    for (auto _ : state) {
        for (int p = 0; p < n_paths; p++) {
            MP_path *shape = mp_interp_path(names[p].c_str(), t);
            benchmark::DoNotOptimize(shape);
            if (shape && std::strcmp(MP_path_name(shape), "tmp") == 0) // the caller's
                MP_path_destroy(shape);
        }
    }
    state.SetLabel("50 paths x 20 keys x 100 points, per frame");
    MP_destroy(head);
    head = nullptr;
}
BENCHMARK(BM_interp_frame)->Arg(9500)->Arg(9525)->Arg(500)->Unit(benchmark::kMicrosecond);

// A tracked shot: 50 paths with a key on every frame of 1,000 (40 points each), and the shape of
// one path at one frame: at a key (arg 0: the key itself) and between two keys (arg 1: a
// motion-blur instant, a blend of four keys). The index finds the keys without a walk over the
// 50,000 records.
static void BM_shape_every_frame_keyed(benchmark::State &state)
{
    static bool built = false;
    if (!built) {
        if (head)
            MP_destroy(head);
        head = MP_new();
        for (int p = 0; p < 50; p++)
            for (int f = 0; f < 1000; f++) {
                const std::string name = "path_" + std::to_string(p + 1) + "." + std::to_string(f);
                MP_path *key =
                    MP_path_new(name.c_str(), DOC_N_CONSTANTS, constants, DOC_N_TRACKS, tracks);
                MP_constant_write(key, "valid", 1.0f);
                MP_append_points(key, 40);
                MP_type_write(key, 0, MP_BEZIER);
                for (int i = 0; i < 40; i++)
                    for (int t = 0; t < DOC_N_TRACKS; t++)
                        MP_value_write(key, i, tracks[t], (float)(p + f + i * 7 + t));
                // The document's own add keeps its index as it goes; a walk would make this
                // quadratic.
                doc_add_record(&roto_doc, key);
            }
        built = true;
    }
    const bool between = state.range(0) != 0;
    int f = 0;
    for (auto _ : state) {
        f = (f + 37) % 998 + 1;
        MP_path *shape =
            doc_shape_at(&roto_doc, "path_25", f, between ? (float)f + 0.25f : (float)f);
        benchmark::DoNotOptimize(shape);
        if (shape && std::strcmp(MP_path_name(shape), "tmp") == 0)
            MP_path_destroy(shape);
    }
}
BENCHMARK(BM_shape_every_frame_keyed)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

BENCHMARK_MAIN();
