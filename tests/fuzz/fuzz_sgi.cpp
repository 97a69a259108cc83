// Fuzzes the whole-image reader on SGI input: RAS_read of the bytes written to a temporary file.
// Damaged input must give a message and none (or an unfilled raster), never a crash or a hang.
// The input goes to one temporary file per process and the raster library's messages are
// silenced. Inputs whose header asks for more than a few million samples are skipped: a legal SGI
// file may share rows, so a small file can describe a large image.
#include "ras.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

static void fuzz_quiet(const char *) {}

// Writes the bytes to the process's temporary file; none when the input is skipped.
static const char *fuzz_sgi_file(const uint8_t *data, size_t size)
{
    static std::string path;
    if (path.empty()) {
        const char *tmp = std::getenv("TMPDIR");
        std::string tmpl = std::string(tmp && *tmp ? tmp : "/tmp") + "/fuzz_sgi_XXXXXX";
        int fd = mkstemp(&tmpl[0]);
        if (fd < 0)
            return nullptr;
        close(fd);
        path = tmpl;
        std::atexit([] { unlink(path.c_str()); });
        RAS_set_message_sink(fuzz_quiet);
    }
    if (size >= 12) {
        unsigned long x = (data[6] << 8) | data[7], y = (data[8] << 8) | data[9],
                      z = (data[10] << 8) | data[11];
        if (x * y * (z < 6 ? z : 6) > (1ul << 22))
            return nullptr;
    }
    FILE *f = std::fopen(path.c_str(), "wb");
    if (!f)
        return nullptr;
    std::fwrite(data, 1, size, f);
    std::fclose(f);
    return path.c_str();
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const char *path = fuzz_sgi_file(data, size);
    if (!path)
        return 0;
    RAS_destroy(RAS_read(path));
    return 0;
}
