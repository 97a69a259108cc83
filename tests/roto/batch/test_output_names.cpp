// Output file names: the source's naming pattern with the extension rules of interactive and
// batch generation, and the fixed names of batch alpha only.
#include "batch.h"
#include "frames.h"

#include <gtest/gtest.h>

TEST(OutputNames, PatternAndExtensionRules)
{
    static const struct {
        const char *id;
        const char *pattern; // raster_filename_format
        int type, interactive, cineon, tiff;
        const char *expected; // for prefix "out/x." and frame 3
    } cases[] = {
        {"batch-padded", "%s%04d.rgb", 2, 0, 0, 0, "out/x.0003.rgb"},
        {"batch-tiff-names-tif", "%s%04d.rgb", 2, 0, 0, 1, "out/x.0003.tif"},
        {"batch-cin-to-rgb", "%s%d.cin", 1, 0, 0, 0, "out/x.3.rgb"},
        {"batch-cineon-keeps-cin", "%s%d.cin", 1, 0, 1, 0, "out/x.3.cin"},
        {"batch-sgi-not-tif", "%s%d.tif", 2, 0, 0, 0, "out/x.3.rgb"},
        {"batch-sgi-not-jpg", "%s%04d.jpg", 1, 0, 0, 0, "out/x.0003.rgb"},
        {"batch-sgi-not-rla", "%s%d.rla", 1, 0, 0, 0, "out/x.3.rgb"},
        {"batch-sgi-keeps-sgi", "%s%04d.sgi", 2, 0, 0, 0, "out/x.0003.sgi"},
        {"batch-tiff-keeps-tif", "%s%d.tif", 2, 0, 0, 1, "out/x.3.tif"},
        {"batch-alpha-tiff", "%s%04d.rgb", 0, 0, 0, 1, "out/x.3.tif"},
        {"interactive-sgi-not-jpg", "%s%d.jpg", 2, 1, 0, 0, "out/x.3.rgb"},
        {"batch-alpha-rgb", "%s%04d.tif", 0, 0, 0, 0, "out/x.3.rgb"},
        {"batch-alpha-cineon", "%s%04d.rgb", 0, 0, 1, 0, "out/x.3.cin"},
        {"interactive-tiff", "%s%04d.rgb", 2, 1, 0, 1, "out/x.0003.tif"},
        {"interactive-tiff-rgb16", "%s%d.rgb16", 1, 1, 0, 1, "out/x.3.tif"},
        {"interactive-cineon", "%s%d.rgb8", 0, 1, 1, 0, "out/x.3.cin"},
        {"interactive-plain-cin", "%s%04d.cin", 2, 1, 0, 0, "out/x.0003.rgb"},
        {"interactive-plain-tif", "%s%d.tif", 0, 1, 0, 0, "out/x.3.rgb"},
        {"interactive-plain-rgb16", "%s%d.rgb16", 2, 1, 0, 0, "out/x.3.rgb16"},
        {"no-extension", "%s%d", 2, 1, 1, 0, "out/x.3"},
        {"prefix-alone", "%s", 2, 0, 0, 0, "out/x."},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.id);
        raster_filename_format = c.pattern;
        cineon_flag = c.cineon;
        tiff_flag = c.tiff;
        EXPECT_EQ(gen_output_name("out/x.", 3, c.type, c.interactive), c.expected);
    }
    cineon_flag = tiff_flag = 0;
    raster_filename_format = nullptr;
}

// The extension is that of the file name: a full stop in a directory name is not one.
TEST(OutputNames, FullStopInDirectoryIsNotAnExtension)
{
    raster_filename_format = "%s%d";
    cineon_flag = 1;
    EXPECT_EQ(gen_output_name("v1.2/x", 5, 2, 1), "v1.2/x5");
    cineon_flag = 0;
    raster_filename_format = nullptr;
}

// The newer formats: the written format's extension replaces any image extension, in batch and
// interactively; a plate read as EXR, DPX or PNG written by an older writer gets that writer's.
TEST(OutputNames, NewerFormatsNameTheirFiles)
{
    static const struct {
        const char *id;
        const char *pattern;
        int type, interactive;
        int *flag; // the switch given, or none for SGI
        const char *expected;
    } cases[] = {
        {"exr-from-rgb", "%s%04d.rgb", 2, 0, &exr_flag, "out/x.0003.exr"},
        {"exr-alpha-only", "%s%04d.rgb", 0, 0, &exr_flag, "out/x.3.exr"},
        {"dpx-from-exr", "%s.%04d.exr", 1, 1, &dpx_flag, "out/x..0003.dpx"},
        {"png-from-cin", "%s%d.cin", 2, 0, &png_flag, "out/x.3.png"},
        {"sgi-from-exr", "%s%04d.exr", 2, 0, nullptr, "out/x.0003.rgb"},
        {"tiff-from-dpx", "%s%d.dpx", 2, 1, &tiff_flag, "out/x.3.tif"},
        {"cineon-from-png", "%s%04d.png", 1, 0, &cineon_flag, "out/x.0003.cin"},
        {"exr-keeps-exr", "%s%04d.exr", 2, 0, &exr_flag, "out/x.0003.exr"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.id);
        raster_filename_format = c.pattern;
        if (c.flag)
            *c.flag = 1;
        EXPECT_EQ(gen_output_name("out/x.", 3, c.type, c.interactive), c.expected);
        gen_reset();
    }
    raster_filename_format = nullptr;
}
