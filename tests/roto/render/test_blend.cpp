// The composite's band workers (baseline and, where the processor has it, AVX2) against the
// blend written out pixel by pixel, over every kind of run the workers set apart.
#include "blend_int.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

namespace
{

// A matte of n values in runs of 64: all 0 (three in a row), all 255, all 254, mixed values
// (with 0 and 255 among them), a lone 0 run between full ones, and a short run at the end.
std::vector<uint8_t> run_matte(size_t n, std::mt19937 &rng)
{
    std::vector<uint8_t> m(n);
    for (size_t i = 0; i < n; i++) {
        switch ((i / 64) % 9) {
        case 0:
        case 1:
        case 2:
        case 5:
            m[i] = 0;
            break;
        case 3:
        case 6:
            m[i] = 255;
            break;
        case 4:
            m[i] = 254;
            break;
        default:
            m[i] = (uint8_t)(rng() % 3 == 0 ? (rng() % 2) * 255 : rng() % 256);
        }
    }
    return m;
}

template <typename T> struct Worker {
    const char *name;
    void (*fn)(const blend_job<T> &);
};

template <typename T> std::vector<Worker<T>> workers()
{
    std::vector<Worker<T>> w = {{"generic", blend_band_generic}};
#if defined(ROTO_BLEND_AVX2)
    if (__builtin_cpu_supports("avx2"))
        w.push_back({"avx2", blend_band_avx2});
#endif
    return w;
}

template <typename T> void check_depth(int shift)
{
    const int top = sizeof(T) == 1 ? 255 : 65535;
    static const struct {
        const char *id;
        bool image_bg; // a background image, else the flat value
        int flat;      // the flat background
        bool alpha;    // the alpha plane is written
        int colour;    // planes present: 3, or 1 (red only)
    } cases[] = {
        {"image", true, 0, true, 3},
        {"black", false, 0, true, 3},
        {"grey-no-alpha", false, 1, false, 3},
        {"white-red-only", false, 2, true, 1},
    };
    const size_t n = 64 * 27 + 37;
    std::mt19937 rng(7);
    const std::vector<uint8_t> M = run_matte(n, rng);
    for (const auto &w : workers<T>())
        for (const auto &c : cases) {
            SCOPED_TRACE(std::string(w.name) + " " + c.id + " " + std::to_string(8 << (shift / 8)));
            std::vector<T> rgb[3], bg[3], alpha(n, (T)top);
            for (int k = 0; k < 3; k++) {
                rgb[k].resize(n);
                bg[k].resize(n);
                for (size_t i = 0; i < n; i++) {
                    rgb[k][i] = (T)(rng() % (top + 1));
                    bg[k][i] = (T)(rng() % (top + 1));
                }
            }
            const T flat = (T)(c.flat == 0 ? 0 : c.flat == 1 ? top / 2 : top);
            blend_job<T> job;
            std::vector<T> out[3];
            for (int k = 0; k < 3; k++) {
                out[k] = rgb[k];
                job.rgb[k] = k < c.colour ? out[k].data() : nullptr;
                job.bg[k] = c.image_bg ? bg[k].data() : nullptr;
            }
            job.alpha = c.alpha ? alpha.data() : nullptr;
            job.bg_value = flat;
            job.M = M.data();
            job.n = n;
            job.shift = shift;
            w.fn(job);
            for (size_t i = 0; i < n; i++) {
                for (int k = 0; k < 3; k++) {
                    int x = rgb[k][i], b = c.image_bg ? bg[k][i] : flat;
                    int want = k >= c.colour ? x
                               : M[i] == 255 ? x
                                             : (int)(b + M[i] * (x - b) * 0.003922);
                    ASSERT_EQ(out[k][i], want)
                        << "pixel " << i << " plane " << k << " m " << (int)M[i];
                }
                ASSERT_EQ(alpha[i], c.alpha ? (T)(M[i] << shift) : (T)top) << "pixel " << i;
            }
        }
}

TEST(Blend, EveryWorkerGivesTheBlendOfEachPixel)
{
    check_depth<uint8_t>(0);
    check_depth<uint16_t>(8);
}

// At 8 bits every triple of matte, image and background value, with the background as an image
// and as each flat value: the workers blend 8-bit pixels in integers, which must give the bytes
// of the double-precision blend everywhere. The matte value changes fastest, so that every run of
// 64 pixels is a mixed one, blended pixel by pixel (0 and 255 among the blended values).
TEST(Blend, Every8BitTripleGivesTheDoublePrecisionBlend)
{
    const size_t n = 256 * 256 * 256;
    std::vector<uint8_t> M(n), image(n), bg(n);
    for (size_t i = 0; i < n; i++) {
        M[i] = (uint8_t)i;
        image[i] = (uint8_t)(i >> 8);
        bg[i] = (uint8_t)(i >> 16);
    }
    for (const auto &w : workers<uint8_t>()) {
        SCOPED_TRACE(w.name);
        std::vector<uint8_t> out = image;
        blend_job<uint8_t> job{};
        job.rgb[0] = out.data();
        job.bg[0] = bg.data();
        job.M = M.data();
        job.n = n;
        w.fn(job);
        size_t wrong = 0, first = n;
        for (size_t i = 0; i < n; i++) {
            const int m = M[i], x = image[i], b = bg[i];
            const int want = m == 255 ? x : (int)(b + m * (x - b) * 0.003922);
            if (out[i] != want && wrong++ == 0)
                first = i;
        }
        EXPECT_EQ(wrong, 0u) << "first at m " << (first & 255) << " x " << ((first >> 8) & 255)
                             << " bg " << (first >> 16);
        // A flat background of every value, over every matte and image value.
        for (int b = 0; b < 256; b++) {
            const size_t len = 256 * 256;
            std::vector<uint8_t> flat_out(image.begin(), image.begin() + (ptrdiff_t)len);
            std::vector<uint8_t> flat_m(len);
            for (size_t i = 0; i < len; i++) {
                flat_m[i] = (uint8_t)i;
                flat_out[i] = (uint8_t)(i >> 8);
            }
            blend_job<uint8_t> fj{};
            fj.rgb[0] = flat_out.data();
            fj.bg_value = (uint8_t)b;
            fj.M = flat_m.data();
            fj.n = len;
            w.fn(fj);
            for (size_t i = 0; i < len; i++) {
                const int m = flat_m[i], x = (int)(i >> 8);
                const int want = m == 255 ? x : (int)(b + m * (x - b) * 0.003922);
                ASSERT_EQ(flat_out[i], want) << "flat " << b << " m " << m << " x " << x;
            }
        }
    }
}

} // namespace
