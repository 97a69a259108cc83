// Fuzzes the .mp reader: the input is written to a temporary file, read, and the result (if
// any) destroyed. Damaged input must give a message and none, never a crash, a hang or an
// allocation out of proportion to the file.
#include "mp.h"

#include "fuzz_file.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const char *name = fuzz_file(".mp", data, size);
    if (!name)
        return 0;
    MP_head *mp = MP_new_from_file(name);
    if (mp) {
        // Walk what was read so every field the reader built is touched.
        for (MP_path *p = MP_path_next(mp, nullptr); p; p = MP_path_next(mp, p))
            for (int i = 0; i < MP_num_points(p); i++)
                for (int k = 0; k < MP_num_tracks(p); k++)
                    (void)MP_value_read(p, i, MP_get_track_name(p, k));
        MP_destroy(mp);
    }
    return 0;
}
