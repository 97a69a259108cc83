// Fuzzes the whole-image reader on SGI input: RAS_read of the bytes written to a temporary file.
// Damaged input must give a message and none (or an unfilled raster), never a crash or a hang.
// The input goes to one temporary file per process and the raster library's messages are
// silenced. Inputs whose header asks for more than a few million samples are skipped: a legal SGI
// file may share rows, so a small file can describe a large image.
#include "ras.h"

#include "fuzz_file.h"

static void fuzz_quiet(const char *) {}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    RAS_set_message_sink(fuzz_quiet);
    if (fuzz_sgi_too_large(data, size))
        return 0;
    const char *path = fuzz_file("", data, size);
    if (!path)
        return 0;
    RAS_destroy(RAS_read(path));
    return 0;
}
