// Alias pix files (read only): dispatched to by the suffix ".als". This build has no Alias support
// yet, so the reader reports that and gives none.
#include "ras_int.h"

RAS *RAS_read_alias(const char *path)
{
    return ras_fail(nullptr, "ras_read_alias ERROR: Alias files are not supported, %s\n", path);
}
