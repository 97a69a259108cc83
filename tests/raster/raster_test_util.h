// Helpers shared by the raster tests: a scratch directory, whole-file bytes, rasters with known
// sample patterns and plane comparison.
#ifndef ROTO_TESTS_RASTER_UTIL_H
#define ROTO_TESTS_RASTER_UTIL_H

#include "ras.h"
#include "ras_int.h"

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <gtest/gtest.h>
#include <iterator>
#include <string>
#include <unistd.h>
#include <vector>

// A fresh directory per test, removed afterwards.
class ScratchDir
{
  public:
    ScratchDir()
    {
        std::string tmpl = testing::TempDir() + "rasXXXXXX";
        std::vector<char> buf(tmpl.begin(), tmpl.end());
        buf.push_back('\0');
        path_ = mkdtemp(buf.data()) ? buf.data() : "";
    }
    ~ScratchDir()
    {
        if (!path_.empty())
            std::system(("rm -rf '" + path_ + "'").c_str());
    }
    std::string file(const std::string &name) const { return path_ + "/" + name; }
    const std::string &path() const { return path_; }

  private:
    std::string path_;
};

inline std::vector<uint8_t> read_bytes(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)),
                                std::istreambuf_iterator<char>());
}

inline void write_bytes(const std::string &path, const std::vector<uint8_t> &bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write((const char *)bytes.data(), (std::streamsize)bytes.size());
}

inline uint32_t be32(const std::vector<uint8_t> &b, size_t at)
{
    return ((uint32_t)b[at] << 24) | ((uint32_t)b[at + 1] << 16) | ((uint32_t)b[at + 2] << 8) |
           b[at + 3];
}
inline uint16_t be16(const std::vector<uint8_t> &b, size_t at)
{
    return (uint16_t)((b[at] << 8) | b[at + 1]);
}
inline void put_be32(std::vector<uint8_t> &b, size_t at, uint32_t v)
{
    b[at] = (uint8_t)(v >> 24), b[at + 1] = (uint8_t)(v >> 16), b[at + 2] = (uint8_t)(v >> 8),
    b[at + 3] = (uint8_t)v;
}
inline void put_be16(std::vector<uint8_t> &b, size_t at, uint16_t v)
{
    b[at] = (uint8_t)(v >> 8), b[at + 1] = (uint8_t)v;
}

// A sample that differs by channel and position, with runs and literal stretches mixed, so that
// run-length rows get both kinds of packet. Depth 16 uses the full range.
inline unsigned pattern_sample(int chan, int x, int y, bool sixteen)
{
    unsigned v =
        (x / 5) % 3 == 0 ? (unsigned)(chan * 40 + y * 7) : (unsigned)(x * 13 + y * 3 + chan);
    return sixteen ? (v * 2654435761u) >> 16 & 0xFFFF : v & 0xFF;
}

// A raster of the given depth and planes at (left, bottom), filled with pattern_sample.
inline RAS *pattern_raster(int bpp, int left, int bottom, int w, int h, int ncolour, int nalpha)
{
    RAS *r = bpp == 1 ? RAS_new4L(left, bottom, left + w - 1, bottom + h - 1, ncolour, nalpha)
                      : RAS_new4Ls(left, bottom, left + w - 1, bottom + h - 1, ncolour, nalpha);
    for (int c = 0; c < 6; c++)
        for (int y = 0; y < h; y++)
            for (int x = 0; x < w; x++) {
                if (bpp == 1 && r->plane8[c])
                    r->plane8[c][y * w + x] = (uint8_t)pattern_sample(c, x, y, false);
                if (bpp == 2 && r->plane16[c])
                    r->plane16[c][y * w + x] = (uint16_t)pattern_sample(c, x, y, true);
            }
    return r;
}

// Sample (x, y) of a channel, counted from the raster's lower-left corner, at its depth.
inline unsigned sample(const RAS *r, int chan, int x, int y)
{
    size_t i = (size_t)y * r->width + x;
    return r->bpp == 1 ? r->plane8[chan][i] : r->plane16[chan][i];
}

// Equal boxes, depth, plane presence and samples.
inline ::testing::AssertionResult same_raster(const RAS *a, const RAS *b)
{
    if (a->window.left != b->window.left || a->window.bottom != b->window.bottom ||
        a->width != b->width || a->height != b->height || a->bpp != b->bpp)
        return ::testing::AssertionFailure()
               << "box/depth differ: " << a->window.left << "," << a->window.bottom << " "
               << a->width << "x" << a->height << " bpp " << a->bpp << " vs " << b->window.left
               << "," << b->window.bottom << " " << b->width << "x" << b->height << " bpp "
               << b->bpp;
    for (int c = 0; c < 6; c++) {
        bool pa = a->bpp == 1 ? a->plane8[c] != nullptr : a->plane16[c] != nullptr;
        bool pb = b->bpp == 1 ? b->plane8[c] != nullptr : b->plane16[c] != nullptr;
        if (pa != pb)
            return ::testing::AssertionFailure() << "plane " << c << " present in one only";
        if (!pa)
            continue;
        for (int y = 0; y < a->height; y++)
            for (int x = 0; x < a->width; x++)
                if (sample(a, c, x, y) != sample(b, c, x, y))
                    return ::testing::AssertionFailure()
                           << "channel " << c << " differs at " << x << "," << y << ": "
                           << sample(a, c, x, y) << " vs " << sample(b, c, x, y);
    }
    return ::testing::AssertionSuccess();
}

// ImageMagick, for cross-checks; tests using it skip with a message where it is missing.
const char *const kConvert = "/usr/bin/convert";

inline bool have_convert()
{
    return access(kConvert, X_OK) == 0;
}

// Runs a shell command with its error output dropped; the command's status.
inline int run(const std::string &cmd)
{
    return std::system((cmd + " 2>/dev/null").c_str());
}

// Collects the library's message lines while it lives.
inline std::string &collected_messages()
{
    static std::string text;
    return text;
}
inline void collect_message(const char *line)
{
    collected_messages() += line;
}
struct Messages {
    Messages()
    {
        collected_messages().clear();
        RAS_set_message_sink(collect_message);
    }
    ~Messages() { RAS_set_message_sink(nullptr); }
    const std::string &text() const { return collected_messages(); }
    // Every message is one whole line.
    bool one_line_each() const
    {
        const std::string &t = collected_messages();
        return !t.empty() && t.back() == '\n' && t.find("\n\n") == std::string::npos;
    }
};

#endif
