// Cross-checks with ImageMagick: every SGI kind we write reads in ImageMagick with the same
// samples, and SGI files ImageMagick writes read in our reader with the same samples.
#include "raster_test_util.h"

#include <cstdio>

namespace
{

// The pixels of an image as 16-bit RGBA, top row first, as ImageMagick decodes them.
std::vector<uint16_t> magick_rgba16(const std::string &image, const std::string &raw)
{
    if (run(std::string(kConvert) + " '" + image + "' -depth 16 -endian MSB rgba:'" + raw + "'") !=
        0)
        return {};
    std::vector<uint8_t> b = read_bytes(raw);
    std::vector<uint16_t> out(b.size() / 2);
    for (size_t i = 0; i < out.size(); i++)
        out[i] = be16(b, 2 * i);
    return out;
}

struct Layout {
    const char *id;
    int ncolour, nalpha;
};

const Layout layouts[] = {{"grey", 0, 1}, {"rgb", 3, 0}, {"rgba", 3, 1}};

} // namespace

TEST(SgiMagick, ImageMagickReadsWhatWeWrite)
{
    if (!have_convert())
        GTEST_SKIP() << "/usr/bin/convert is not installed";
    ScratchDir dir;
    const int w = 37, h = 9;
    for (bool rle : {true, false})
        for (int bpp : {1, 2})
            for (const Layout &l : layouts) {
                std::string id =
                    std::string(rle ? "rle" : "verbatim") + (bpp == 1 ? "8-" : "16-") + l.id;
                SCOPED_TRACE(id);
                RAS *r = pattern_raster(bpp, -4, 11, w, h, l.ncolour, l.nalpha);
                std::string path = dir.file(id + ".sgi");
                ASSERT_EQ(rle ? RAS_write_runcoded(r, path.c_str()) : RAS_write(r, path.c_str()),
                          0);
                std::vector<uint16_t> px = magick_rgba16(path, dir.file(id + ".raw"));
                ASSERT_EQ(px.size(), (size_t)w * h * 4) << "convert failed on " << path;
                unsigned scale = bpp == 1 ? 257 : 1; // ImageMagick widens 8-bit samples by x257
                for (int t = 0; t < h; t++)
                    for (int x = 0; x < w; x++) {
                        int y = h - 1 - t; // SGI rows go bottom up, ImageMagick's top down
                        const uint16_t *p = &px[((size_t)t * w + x) * 4];
                        for (int c = 0; c < 3; c++) {
                            unsigned want = sample(r, l.ncolour ? c : 3, x, y) * scale;
                            ASSERT_EQ(p[c], want) << "x " << x << " y " << y << " channel " << c;
                        }
                        unsigned alpha = l.ncolour && l.nalpha ? sample(r, 3, x, y) * scale : 65535;
                        ASSERT_EQ(p[3], alpha) << "x " << x << " y " << y;
                    }
                RAS_destroy(r);
            }
}

TEST(SgiMagick, WeReadWhatImageMagickWrites)
{
    if (!have_convert())
        GTEST_SKIP() << "/usr/bin/convert is not installed";
    ScratchDir dir;
    const int w = 23, h = 7;
    // ImageMagick writes 16-bit SGI files uncompressed only, whatever -compress asks for.
    static const struct {
        const char *id;
        int depth;
        const char *compress;
        const char *map; // raw layout fed to convert
        int nsamples;
    } cases[] = {
        {"rle8-grey", 8, "RLE", "gray", 1},         {"rle8-rgb", 8, "RLE", "rgb", 3},
        {"rle8-rgba", 8, "RLE", "rgba", 4},         {"verbatim8-grey", 8, "None", "gray", 1},
        {"verbatim8-rgb", 8, "None", "rgb", 3},     {"verbatim8-rgba", 8, "None", "rgba", 4},
        {"verbatim16-grey", 16, "None", "gray", 1}, {"verbatim16-rgb", 16, "None", "rgb", 3},
        {"verbatim16-rgba", 16, "None", "rgba", 4},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.id);
        bool sixteen = c.depth == 16;
        // Raw input, top row first; sample k of pixel (x, t) from the pattern of channel k.
        std::vector<uint8_t> raw;
        for (int t = 0; t < h; t++)
            for (int x = 0; x < w; x++)
                for (int k = 0; k < c.nsamples; k++) {
                    unsigned v = pattern_sample(k, x, t, sixteen);
                    if (sixteen)
                        raw.push_back((uint8_t)(v >> 8));
                    raw.push_back((uint8_t)v);
                }
        std::string in = dir.file(std::string(c.id) + ".raw"),
                    out = dir.file(std::string(c.id) + ".sgi");
        write_bytes(in, raw);
        char size[32];
        std::snprintf(size, sizeof size, "%dx%d", w, h);
        ASSERT_EQ(run(std::string(kConvert) + " -size " + size + " -depth " +
                      std::to_string(c.depth) + " -endian MSB " + c.map + ":'" + in +
                      "' -compress " + c.compress + " '" + out + "'"),
                  0);
        std::vector<uint8_t> f = read_bytes(out);
        ASSERT_GE(f.size(), 12u);
        ASSERT_EQ(be16(f, 10), c.nsamples) << "ImageMagick chose another channel count";
        RAS *r = RAS_read(out.c_str());
        ASSERT_NE(r, nullptr);
        EXPECT_EQ(r->bpp, sixteen ? 2 : 1);
        EXPECT_EQ(r->window.left, 0); // no position word from other software
        EXPECT_EQ(r->window.bottom, 0);
        ASSERT_EQ(r->width, w);
        ASSERT_EQ(r->height, h);
        for (int t = 0; t < h; t++)
            for (int x = 0; x < w; x++)
                for (int k = 0; k < c.nsamples; k++) {
                    int chan = c.nsamples == 1 ? 3 : k; // a grey file is alpha plane 0
                    ASSERT_EQ(sample(r, chan, x, h - 1 - t), pattern_sample(k, x, t, sixteen))
                        << "x " << x << " row " << t << " sample " << k;
                }
        // The sub-rectangle reader agrees on an inner box.
        RAS *part = RAS_read_sub(out.c_str(), 3, 2, 9, 4);
        ASSERT_NE(part, nullptr);
        for (int ch = 0; ch < 6; ch++) {
            if (!part->plane8[ch] && !part->plane16[ch])
                continue;
            for (int y = 0; y < 3; y++)
                for (int x = 0; x < 7; x++)
                    ASSERT_EQ(sample(part, ch, x, y), sample(r, ch, x + 3, y + 2));
        }
        RAS_destroy(part);
        RAS_destroy(r);
    }
}
