// Fuzzes the sub-rectangle reader on SGI input: the last 8 bytes of an input are the box (four
// big-endian 16-bit values x0, y0, x1, y1), the rest is the file handed to RAS_read_sub.
// The input goes to one temporary file per process and the raster library's messages are
// silenced. Inputs whose header asks for more than a few million samples are skipped: a legal SGI
// file may share rows, so a small file can describe a large image.
#include "ras.h"

#include "fuzz_file.h"

static void fuzz_quiet(const char *) {}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    RAS_set_message_sink(fuzz_quiet);
    if (size < 8)
        return 0;
    static const int unused[4] = {0, 0, 0, 0};
    int box[4];
    size_t n = fuzz_box(data, size, box, unused);
    if (fuzz_sgi_too_large(data, n))
        return 0;
    const char *path = fuzz_file("", data, n);
    if (!path)
        return 0;
    RAS_destroy(RAS_read_sub(path, box[0], box[1], box[2], box[3]));
    return 0;
}
