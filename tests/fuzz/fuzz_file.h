// Helpers shared by the fuzz targets of file readers: the readers take a file name, so each input
// is written to one temporary file per process (removed at exit), named with the suffix a reader
// may need; and a sub-rectangle box can be taken from the input's last 8 bytes.
#ifndef ROTO_TESTS_FUZZ_FILE_H
#define ROTO_TESTS_FUZZ_FILE_H

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

// Writes the bytes to this process's temporary file ending in `suffix` ("" for none) and gives
// its name; none when the file cannot be made. One suffix per target.
inline const char *fuzz_file(const char *suffix, const uint8_t *data, size_t size)
{
    static std::string path;
    if (path.empty()) {
        const char *tmp = std::getenv("TMPDIR");
        std::string tmpl = std::string(tmp && *tmp ? tmp : "/tmp") + "/fuzz_XXXXXX" + suffix;
        int fd = mkstemps(&tmpl[0], (int)std::string(suffix).size());
        if (fd < 0)
            return nullptr;
        close(fd);
        path = tmpl;
        std::atexit([] { unlink(path.c_str()); });
    }
    FILE *f = std::fopen(path.c_str(), "wb");
    if (!f)
        return nullptr;
    if (size)
        std::fwrite(data, 1, size, f);
    std::fclose(f);
    return path.c_str();
}

// The box x0, y0, x1, y1 as four big-endian signed 16-bit values in the input's last 8 bytes;
// `fallback` when the input is shorter. Gives the number of bytes left before the box.
inline size_t fuzz_box(const uint8_t *data, size_t size, int box[4], const int fallback[4])
{
    if (size < 8) {
        for (int i = 0; i < 4; i++)
            box[i] = fallback[i];
        return size;
    }
    const uint8_t *b = data + size - 8;
    for (int i = 0; i < 4; i++)
        box[i] = (int16_t)((b[2 * i] << 8) | b[2 * i + 1]);
    return size - 8;
}

// True when the bytes start an SGI image header asking for more than about four million samples:
// a legal SGI file may share rows, so a small file can describe a large image, which is no fault
// but only slows the fuzzer down.
inline bool fuzz_sgi_too_large(const uint8_t *data, size_t size)
{
    if (size < 12)
        return false;
    unsigned long x = (data[6] << 8) | data[7], y = (data[8] << 8) | data[9],
                  z = (data[10] << 8) | data[11];
    return x * y * (z < 6 ? z : 6) > (1ul << 22);
}

#endif
