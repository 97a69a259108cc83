// Alias pix files (read only), dispatched to by the suffix ".als": a 10-byte header (width,
// height, x offset, y offset of the top row, bits per pixel) and rows from the top down, each a
// run of 4-byte packets (count, blue, green, red) covering exactly the width.
#include "ras_int.h"

#include <cstring>
#include <vector>

RAS *RAS_read_alias(const char *path)
{
    long fsize = ras_file_size(path);
    bool refused = false;
    FILE *fp = fsize < 0 ? nullptr : ras_fopen_read(path, "ras_read_alias ERROR", &refused);
    if (!fp)
        return refused
                   ? nullptr
                   : ras_fail(nullptr, "ras_read_alias ERROR: cannot open alias file %s\n", path);
    uint8_t h[10] = {};
    size_t got = std::fread(h, 1, sizeof h, fp);
    int width = (int16_t)ras_get16(h), height = (int16_t)ras_get16(h + 2);
    int xoff = (int16_t)ras_get16(h + 4), yoff = (int16_t)ras_get16(h + 6);
    if (width < 1 || width > 6144 || height < 1 || height > 6144) {
        std::fclose(fp);
        return ras_fail(nullptr, "ras_read_alias ERROR: illegal size %dx%d\n", width, height);
    }
    long n = (long)width * height;
    if (got < sizeof h || fsize < n / 128 + 10 || fsize > 5 * n + 10) {
        std::fclose(fp);
        return ras_fail(nullptr, "ras_read_alias ERROR: size of file indicates bad alias file\n");
    }
    RAS *ras = ras_alloc_record();
    if (!ras) {
        std::fclose(fp);
        return ras_fail(nullptr, "ras_read_alias ERROR: out of memory for %s\n", path);
    }
    ras->bpp = 1;
    ras_header_defaults(ras, 1);
    if (ras_set_box(ras, xoff, (long)yoff - height + 1, (long)xoff + width - 1, yoff) != 0 ||
        ras_alloc_planes(ras, 3, 0) != 0) {
        std::fclose(fp);
        RAS_destroy(ras);
        return ras_fail(nullptr, "ras_read_alias ERROR: image of %dx%d at %d, %d is too large\n",
                        width, height, xoff, yoff);
    }
    // The whole file at once: its size is bounded by the check above.
    std::vector<uint8_t> data((size_t)(fsize - 10));
    size_t len = std::fread(data.data(), 1, data.size(), fp);
    std::fclose(fp);
    size_t pos = 0;
    for (int k = 0; k < height; k++) {
        size_t at = (size_t)(height - 1 - k) * width;
        int total = 0;
        while (total < width) {
            if (pos + 4 > len) {
                RAS_destroy(ras);
                return ras_fail(nullptr, "ras_read_alias ERROR: %s ends at row %d\n", path, k);
            }
            int count = data[pos];
            if (total + count > width) {
                RAS_destroy(ras);
                return ras_fail(nullptr, "ras_read_alias ERROR: scanline overflow\n");
            }
            std::memset(ras->plane8[0] + at + total, data[pos + 3], (size_t)count);
            std::memset(ras->plane8[1] + at + total, data[pos + 2], (size_t)count);
            std::memset(ras->plane8[2] + at + total, data[pos + 1], (size_t)count);
            total += count;
            pos += 4;
        }
    }
    ras_set_name(ras, path);
    return ras;
}
