// JPEG files through libjpeg: reader (whole and sub-rectangle) and writer. Dispatched to by content
// (0xFFD8 then an APP0 marker 0xFFE0) and by the suffix ".jpg"; this build has no JPEG support yet,
// so each entry point reports that and gives its neutral result.
#include "ras_int.h"

RAS *RAS_read_jpeg(const char *path)
{
    return ras_fail(nullptr, "RAS_read_jpeg ERROR: JPEG files are not supported, %s\n", path);
}

RAS *RAS_read_jpeg_sub(const char *path, int, int, int, int)
{
    return ras_fail(nullptr, "RAS_read_jpeg_sub ERROR: JPEG files are not supported, %s\n", path);
}

void RAS_write_jpeg(const RAS *, const char *path, float)
{
    ras_msg("RAS_write_jpeg ERROR: JPEG files are not supported, %s\n", path);
}
