// Fuzzes the Alias reader through RAS_read, which picks it by the suffix ".als": the bytes go to
// a temporary file and are read whole (Alias files have no sub-rectangle reader). Damaged input
// must give a message and none, never a crash, a hang or a read outside a buffer. The reader bounds
// its allocation by the size of the file, so no input is skipped. The raster library's messages
// are silenced.
#include "ras.h"

#include "fuzz_file.h"

static void fuzz_quiet(const char *) {}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    RAS_set_message_sink(fuzz_quiet);
    const char *path = fuzz_file(".als", data, size);
    if (!path)
        return 0;
    RAS_destroy(RAS_read(path));
    return 0;
}
