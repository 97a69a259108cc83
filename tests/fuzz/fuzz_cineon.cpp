// Fuzzes the Cineon readers: the bytes go to a temporary file and are read whole and as a
// sub-rectangle (the box taken from the last 8 bytes of the input, four big-endian 16-bit values
// x0, y0, x1, y1). Damaged input must give a message and none, never a crash, a hang or a read
// outside a buffer. The readers bound every allocation by the size of the file, so no input is
// skipped. The raster library's messages (and libtiff's and libjpeg's, which come through it) are
// silenced.
#include "ras.h"

#include "fuzz_file.h"

static void fuzz_quiet(const char *) {}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    RAS_set_message_sink(fuzz_quiet);
    const char *path = fuzz_file(".cin", data, size);
    if (!path)
        return 0;
    static const int whole_box[4] = {0, 0, 15, 15};
    int box[4];
    fuzz_box(data, size, box, whole_box);
    RAS_destroy(RAS_read_cineon(path));
    RAS_destroy(RAS_read_cineon_sub(path, box[0], box[1], box[2], box[3]));
    return 0;
}
