// OpenEXR, DPX and PNG: recognition by the first bytes, and the way to the OpenImageIO module.
//
// The module (roto_oiio.so, built from ras_oiio.cpp) is loaded the first time a file needs it,
// so that a program handling SGI, TIFF or Cineon frames never pays for OpenImageIO's libraries.
// It is looked for at $ROTO_OIIO_MODULE when that is set (and only there), else beside the
// program, in ../lib beside it, and where the build put it; the first one there whose table is of
// this build is taken. It calls back the raster functions listed in oiio_host.dynlist, which
// every program linking the raster library exports.
#include "ras_int.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#ifndef ROTO_OIIO_STATIC
#include <dlfcn.h>
#include <unistd.h>
#endif

const char *ras_oiio_format(const uint8_t *b, size_t n)
{
    static const uint8_t exr[4] = {0x76, 0x2f, 0x31, 0x01};
    static const uint8_t png[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
    if (n >= 4 && std::memcmp(b, exr, 4) == 0)
        return "openexr";
    if (n >= 4 && (std::memcmp(b, "SDPX", 4) == 0 || std::memcmp(b, "XPDS", 4) == 0))
        return "dpx";
    if (n >= 8 && std::memcmp(b, png, 8) == 0)
        return "png";
    return nullptr;
}

#ifndef ROTO_OIIO_STATIC

namespace
{

// The raster functions the module calls, kept in every program that may load it (a static
// library's member would otherwise be left out where the program itself does not call it).
__attribute__((used)) void *const host_functions[] = {
    (void *)&RAS_new4L,
    (void *)&RAS_destroy,
    (void *)&ras_set_box,
    (void *)&ras_fopen_read,
    (void *)&ras_alloc_planes,
    (void *)&ras_alloc_record,
    (void *)&ras_header_defaults,
    (void *)&ras_check_create_filename,
    (void *)&ras_msg,
    (void *)&ras_oiio_format,
    (void *)&ras_write_atomic,
};

std::string program_dir()
{
    std::vector<char> buf(4096);
    ssize_t n = readlink("/proc/self/exe", buf.data(), buf.size() - 1);
    if (n <= 0)
        return "";
    std::string exe(buf.data(), (size_t)n);
    size_t slash = exe.rfind('/');
    return slash == std::string::npos ? "" : exe.substr(0, slash);
}

// Whether the module's table is the one this program was built with, read from its head alone
// (every table, of any version, is longer than the head). Otherwise the one line saying so.
bool table_fits(const RasOiioTable *table, const std::string &place, std::string *line)
{
    uint32_t version = table->version, size = table->size;
    if (version == RAS_OIIO_TABLE_VERSION && size == sizeof(RasOiioTable))
        return true;
    char text[256];
    // The table of version 1 had no head: it began with the address of a function of the module.
    Dl_info info;
    uintptr_t first;
    std::memcpy(&first, table, sizeof first);
    if (dladdr((const void *)first, &info) != 0)
        std::snprintf(text, sizeof text, "table version 1");
    else
        std::snprintf(text, sizeof text, "table version %u, size %u", version, size);
    *line = "ras ERROR: " + place + " is of another build (" + text +
            "; this program needs version " + std::to_string(RAS_OIIO_TABLE_VERSION) + ", size " +
            std::to_string(sizeof(RasOiioTable)) + ")\n";
    return false;
}

const RasOiioTable *load()
{
    std::vector<std::string> places;
    if (const char *env = std::getenv("ROTO_OIIO_MODULE")) {
        places.push_back(env);
    } else {
        const std::string dir = program_dir();
        if (!dir.empty()) {
            places.push_back(dir + "/roto_oiio.so");
            places.push_back(dir + "/../lib/roto_oiio.so");
        }
        places.push_back(ROTO_OIIO_MODULE_PATH);
    }
    // The first failure is the one reported: a module that cannot be loaded, or one of another
    // build (a whole line of its own).
    std::string why, line;
    for (const std::string &place : places) {
        if (access(place.c_str(), F_OK) != 0)
            continue;
        void *module = dlopen(place.c_str(), RTLD_NOW | RTLD_LOCAL);
        void *entry = module ? dlsym(module, "roto_oiio_table") : nullptr;
        if (entry) {
            // Nothing of the table is called before its head says it is this build's.
            const RasOiioTable *table = reinterpret_cast<const RasOiioTable *(*)(void)>(entry)();
            std::string mismatch;
            if (table && table_fits(table, place, &mismatch))
                return table;
            if (why.empty() && line.empty()) {
                if (table)
                    line = mismatch;
                else
                    why = place + " has no table";
            }
        } else if (why.empty() && line.empty()) {
            const char *e = dlerror();
            why = e ? e : place + " has no entry point"; // dlerror names the file
        }
        if (module)
            dlclose(module);
    }
    if (!line.empty()) {
        ras_msg("%s", line.c_str());
        return nullptr;
    }
    if (why.empty()) {
        why = "is not at " + places[0];
        for (size_t i = 1; i < places.size(); i++)
            why += (i + 1 < places.size() ? ", " : " nor ") + places[i];
    } else {
        why = "cannot be loaded: " + why;
    }
    ras_msg("ras ERROR: OpenEXR, DPX and PNG files need roto_oiio.so, which %s\n", why.c_str());
    return nullptr;
}

// Loaded once, on first use, from whichever thread comes first (the others wait for it: a
// function-local static is initialised exactly once); a failure is said once.
const RasOiioTable *module()
{
    static const RasOiioTable *table = load();
    return table;
}

} // namespace

RAS *ras_read_oiio(const char *path, const int *box)
{
    const RasOiioTable *t = module();
    return t ? t->read(path, box) : nullptr;
}

int ras_oiio_box(const char *path, BOX2L *box)
{
    const RasOiioTable *t = module();
    return t ? t->box(path, box) : -1;
}

int RAS_write_exr(const RAS *ras, const char *path)
{
    const RasOiioTable *t = module();
    return t ? t->write_exr(ras, path) : -1;
}

int RAS_write_dpx(const RAS *ras, const char *path)
{
    const RasOiioTable *t = module();
    return t ? t->write_dpx(ras, path) : -1;
}

int RAS_write_png(const RAS *ras, const char *path)
{
    const RasOiioTable *t = module();
    return t ? t->write_png(ras, path) : -1;
}

#endif
