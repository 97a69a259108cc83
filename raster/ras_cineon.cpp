// Cineon files: reader (whole and sub-rectangle) and writer. Dispatched to by content
// ("0x802A5FD7") and by the suffixes ".cineon" and ".cin"; this build has no Cineon support yet, so
// each entry point reports that and gives its neutral result.
#include "ras_int.h"

RAS *RAS_read_cineon(const char *path)
{
    return ras_fail(nullptr, "RAS_read_cineon ERROR: Cineon files are not supported, %s\n", path);
}

RAS *RAS_read_cineon_sub(const char *path, int, int, int, int)
{
    return ras_fail(nullptr, "RAS_read_cineon_sub ERROR: Cineon files are not supported, %s\n",
                    path);
}

int RAS_write_cineon(const RAS *, const char *path)
{
    return ras_fail(-1, "RAS_write_cineon ERROR: Cineon files are not supported, %s\n", path);
}
