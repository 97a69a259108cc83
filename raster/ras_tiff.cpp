// TIFF files through libtiff: reader (whole and sub-rectangle) and writer. Dispatched to by content
// (the second 16-bit word is 42 in either byte order) and by the suffixes ".tif" and ".tiff"; this
// build has no TIFF support yet, so each entry point reports that and gives its neutral result.
#include "ras_int.h"

RAS *RAS_read_tiff(const char *path)
{
    return ras_fail(nullptr, "RAS_read_tiff ERROR: TIFF files are not supported, %s\n", path);
}

RAS *RAS_read_tiff_sub(const char *path, int, int, int, int)
{
    return ras_fail(nullptr, "RAS_read_tiff_sub ERROR: TIFF files are not supported, %s\n", path);
}

int RAS_write_tiff(const RAS *, const char *path)
{
    return ras_fail(-1, "RAS_write_tiff ERROR: TIFF files are not supported, %s\n", path);
}
