// The OpenImageIO module's table: a roto_oiio.so of another build (a table of another version or
// size, or the first table, which had no version at its head) is never called through. OpenEXR,
// DPX and PNG then fail with one line naming the module and what is wrong, as when the module is
// missing, while the other formats work. Each case runs the probe program in a process of its
// own, with ROTO_OIIO_MODULE naming the module before the library first looks for it.
#include "raster_test_util.h"

#include <string>
#include <sys/wait.h>

namespace
{

#if defined(ROTO_OIIO_PROBE) && defined(ROTO_FAKE_OIIO_DIR)

TEST(OiioModule, AnotherBuildsTableFailsItsFormatsWithOneLine)
{
    ScratchDir dir;
    RAS *r = pattern_raster(2, 0, 0, 6, 5, 3, 1);
    ASSERT_EQ(RAS_write_exr(r, dir.file("a.exr").c_str()), 0);
    ASSERT_EQ(RAS_write_dpx(r, dir.file("a.dpx").c_str()), 0);
    ASSERT_EQ(RAS_write_png(r, dir.file("a.png").c_str()), 0);
    ASSERT_EQ(RAS_write(r, dir.file("a.rgb").c_str()), 0);
    RAS_destroy(r);
    const std::string fakes = ROTO_FAKE_OIIO_DIR;
    const std::string needs = "; this program needs version " +
                              std::to_string(RAS_OIIO_TABLE_VERSION) + ", size " +
                              std::to_string(sizeof(RasOiioTable)) + ")\n";
    const struct {
        const char *id;
        std::string module; // "" leaves ROTO_OIIO_MODULE unset: this build's module
        std::string table;  // what the line says of the module's table
    } cases[] = {
        {"this-build", "", ""},
        {"newer-version", fakes + "/fake_oiio_1.so",
         "table version " + std::to_string(RAS_OIIO_TABLE_VERSION + 1) + ", size " +
             std::to_string(sizeof(RasOiioTable))},
        {"other-size", fakes + "/fake_oiio_2.so",
         "table version " + std::to_string(RAS_OIIO_TABLE_VERSION) + ", size " +
             std::to_string(sizeof(RasOiioTable) + 8)},
        {"first-table-without-a-version", fakes + "/fake_oiio_3.so", "table version 1"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.id);
        for (const char *out : {"o.exr", "o.dpx", "o.png"})
            std::remove(dir.file(out).c_str());
        std::string cmd = std::string(c.module.empty() ? "unset ROTO_OIIO_MODULE; "
                                                       : "ROTO_OIIO_MODULE=" + c.module + " ") +
                          ROTO_OIIO_PROBE;
        for (const char *step :
             {"read:a.exr", "read:a.dpx", "read:a.png", "vp:a.exr", "write-exr:o.exr",
              "write-dpx:o.dpx", "write-png:o.png", "read:a.rgb"})
            cmd += std::string(" ") + step;
        int status = std::system(("cd '" + dir.path() + "' && " + cmd + " >out 2>err").c_str());
        ASSERT_TRUE(WIFEXITED(status)) << status;
        std::vector<uint8_t> out = read_bytes(dir.file("out")), err = read_bytes(dir.file("err"));
        std::string said(out.begin(), out.end()), errors(err.begin(), err.end());
        EXPECT_EQ(WEXITSTATUS(status), 0) << errors; // 70: the stale table was called
        bool works = c.module.empty();
        EXPECT_EQ(said, works ? "read a.exr: 6x5\nread a.dpx: 6x5\nread a.png: 6x5\nvp a.exr: 1\n"
                                "write-exr: 0\nwrite-dpx: 0\nwrite-png: 0\nread a.rgb: 6x5\n"
                              : "read a.exr: none\nread a.dpx: none\nread a.png: none\n"
                                "vp a.exr: -1\nwrite-exr: -1\nwrite-dpx: -1\nwrite-png: -1\n"
                                "read a.rgb: 6x5\n");
        EXPECT_EQ(errors,
                  works ? ""
                        : "ras ERROR: " + c.module + " is of another build (" + c.table + needs);
        for (const char *written : {"o.exr", "o.dpx", "o.png"})
            EXPECT_EQ(access(dir.file(written).c_str(), F_OK) == 0, works) << written;
    }
}

#endif

} // namespace
