// Runs the raster library's OpenEXR, DPX and PNG operations (and an SGI read beside them) in a
// process of its own, so that a test can point ROTO_OIIO_MODULE at a module before the library
// first looks for it. One line a step on standard output; the library's messages go to standard
// error as in any program.
//
//     oiio_module_probe read:<path> vp:<path> write-exr:<path> write-dpx:<path> write-png:<path>
#include "ras.h"

#include <cstdio>
#include <cstring>
#include <string>

int main(int argc, char **argv)
{
    RAS *small = RAS_new4L(0, 0, 3, 2, 3, 1);
    for (int i = 1; i < argc; i++) {
        std::string arg = argv[i];
        size_t colon = arg.find(':');
        std::string op = arg.substr(0, colon), path = arg.substr(colon + 1);
        if (op == "read") {
            RAS *r = RAS_read(path.c_str());
            if (r)
                std::printf("read %s: %dx%d\n", path.c_str(), r->width, r->height);
            else
                std::printf("read %s: none\n", path.c_str());
            RAS_destroy(r);
        } else if (op == "vp") {
            BOX2L box;
            std::printf("vp %s: %d\n", path.c_str(), RAS_get_vp(path.c_str(), &box));
        } else if (op == "write-exr") {
            std::printf("write-exr: %d\n", RAS_write_exr(small, path.c_str()));
        } else if (op == "write-dpx") {
            std::printf("write-dpx: %d\n", RAS_write_dpx(small, path.c_str()));
        } else if (op == "write-png") {
            std::printf("write-png: %d\n", RAS_write_png(small, path.c_str()));
        } else {
            std::printf("unknown step %s\n", argv[i]);
            return 2;
        }
        std::fflush(stdout);
    }
    RAS_destroy(small);
    return 0;
}
