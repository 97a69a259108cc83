// A module that looks like roto_oiio.so from another build: it exports roto_oiio_table, but its
// table is not this build's. FAKE_TABLE picks how: 1 a newer version, 2 this version of another
// size, 3 the first table, which had no version and size at its head. Nothing in it may ever be
// called through the table: each function ends the program with status 70, which the test sees.
#include "ras_int.h"

#include <cstdio>
#include <unistd.h>

namespace
{

void called(const char *what)
{
    std::fprintf(stderr, "the stale table's %s was called\n", what);
    _exit(70);
}

RAS *fake_read(const char *, const int *)
{
    called("read");
    return nullptr;
}
int fake_box(const char *, BOX2L *)
{
    called("box");
    return -1;
}
int fake_write(const RAS *, const char *)
{
    called("writer");
    return -1;
}

#if FAKE_TABLE == 3
struct FirstTable {
    RAS *(*read)(const char *path, const int *box);
    int (*box)(const char *path, BOX2L *box);
    int (*write_exr)(const RAS *ras, const char *path);
    int (*write_dpx)(const RAS *ras, const char *path);
    int (*write_png)(const RAS *ras, const char *path);
};
const FirstTable table = {fake_read, fake_box, fake_write, fake_write, fake_write};
#else
const RasOiioTable table = {
    FAKE_TABLE == 1 ? RAS_OIIO_TABLE_VERSION + 1u : (uint32_t)RAS_OIIO_TABLE_VERSION,
    FAKE_TABLE == 1 ? (uint32_t)sizeof(RasOiioTable) : (uint32_t)sizeof(RasOiioTable) + 8u,
    fake_read,
    fake_box,
    fake_write,
    fake_write,
    fake_write};
#endif

} // namespace

extern "C" __attribute__((visibility("default"))) const void *roto_oiio_table(void)
{
    return &table;
}
