// Wavefront RLA files (read only): dispatched to when the first 740 bytes pass the RLA plausibility
// test. This build has no RLA support yet, so both readers report that, release the record and the
// file, and give none.
#include "ras_int.h"

RAS *ras_read_rla(RAS *ras, FILE *fp)
{
    std::fclose(fp);
    RAS_destroy(ras);
    return ras_fail(nullptr, "ras_read_rla ERROR: RLA files are not supported\n");
}

RAS *RAS_read_rla_sub(RAS *ras, FILE *fp, int, int, int, int)
{
    std::fclose(fp);
    RAS_destroy(ras);
    return ras_fail(nullptr, "RAS_read_rla_sub ERROR: RLA files are not supported\n");
}
