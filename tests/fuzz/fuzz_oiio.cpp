// Fuzzes the OpenEXR, DPX and PNG adapter (through OpenImageIO) on its own, past the dispatch that
// hands it such files: the bytes go to a temporary file, whose box is asked for and which is read
// whole and as a sub-rectangle (the box taken from the last 8 bytes of the input, four big-endian
// 16-bit values x0, y0, x1, y1). Damaged input must give a message and none, never a crash, a hang
// or unbounded memory: the fuzz build lowers the adapter's size limits (ROTO_RAS_FUZZ_LIMITS).
// The raster library's messages are silenced.
#include "ras_int.h"

#include "fuzz_file.h"

static void fuzz_quiet(const char *) {}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    RAS_set_message_sink(fuzz_quiet);
    const char *path = fuzz_file(".img", data, size);
    if (!path)
        return 0;
    BOX2L vp;
    if (ras_oiio_box(path, &vp) != 1)
        return 0; // the reader refuses what the header alone condemns
    static const int whole_box[4] = {0, 0, 15, 15};
    int box[4];
    fuzz_box(data, size, box, whole_box);
    RAS_destroy(ras_read_oiio(path, nullptr));
    RAS_destroy(ras_read_oiio(path, box));
    return 0;
}
