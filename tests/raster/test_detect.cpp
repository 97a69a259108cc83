// Format detection and dispatch: recognition by content in its order, the Alias suffix, the
// viewport of a file, names, and the writability test.
#include "raster_test_util.h"

#include <cstring>
#include <sys/stat.h>

namespace
{

// A 740-byte RLA header with the given window, active window and counts (big-endian).
std::vector<uint8_t> rla_header(int l, int r, int b, int t, int nchan, int nmatte)
{
    // Offsets 0 to 14 hold eight big-endian 16-bit words, the window and then the active window.
    // Offset 20 holds the channel count and offset 22 the matte count, and every other byte stays
    // zero.
    std::vector<uint8_t> h(740, 0);
    // The active window repeats the window. For example, rla_header(2, 9, 3, 9, 0, 1) spans bottom
    // 3 to top 9, that is 9 - 3 + 1 = 7 scanlines, which is the count its "file too short" message
    // names.
    const int w[8] = {l, r, b, t, l, r, b, t};
    for (int i = 0; i < 8; i++)
        put_be16(h, 2 * i, (uint16_t)w[i]);
    put_be16(h, 20, (uint16_t)nchan);
    put_be16(h, 22, (uint16_t)nmatte);
    return h;
}

// A real run-coded SGI file, written into the scratch directory and read back as bytes, so the
// cases test detection on genuine content.
std::vector<uint8_t> sgi_file(const ScratchDir &dir)
{
    RAS *r = pattern_raster(1, 30, 40, 6, 5, 3, 0);
    std::string p = dir.file("seed.rgb");
    RAS_write_runcoded(r, p.c_str());
    RAS_destroy(r);
    return read_bytes(p);
}

std::string first_line(const std::string &s)
{
    // With no newline, find gives npos and npos + 1 wraps to 0, so the result is empty. That is
    // how a silent stderr compares equal to "".
    return s.substr(0, s.find('\n') + 1);
}

} // namespace

TEST(Detect, ContentDecidesInTheDocumentedOrder)
{
    ScratchDir dir;
    std::vector<uint8_t> sgi = sgi_file(dir);
    std::vector<uint8_t> rla_sgi_words = rla_header(0, 9, 0, 9, 3, 0);
    const struct {
        const char *id;
        std::vector<uint8_t> bytes;
        const char *name;
        const char *whole; // first line on stderr from RAS_read, "" when the read succeeds
        const char *sub;   // the same from RAS_read_sub
    } cases[] = {
        {"sgi", sgi, "a.rgb", "", ""},
        {"sgi-named-als", sgi, "a.als",
         "ras_read_alias ERROR: size of file indicates bad alias file\n", ""},
        {"rla-3-0", rla_header(0, 9, 0, 9, 3, 0), "a.rla",
         "ras_read_rla ERROR: file too short for 10 scanlines\n",
         "RAS_read_rla_sub ERROR: file too short for 10 scanlines\n"},
        {"rla-0-1", rla_header(2, 9, 3, 9, 0, 1), "b",
         "ras_read_rla ERROR: file too short for 7 scanlines\n",
         "RAS_read_rla_sub ERROR: file too short for 7 scanlines\n"},
        {"rla-1-0-falls-through", rla_header(0, 9, 0, 9, 1, 0), "c",
         "RAS_read ERROR: @ is not a .rla, .rgb, .tiff, jpg, or Cineon file\n",
         "RAS_read ERROR: @ is not a rgb, tiff, jpg, or Cineon file\n"},
        {"rla-0-0-falls-through", rla_header(0, 9, 0, 9, 0, 0), "d",
         "RAS_read ERROR: @ is not a .rla, .rgb, .tiff, jpg, or Cineon file\n",
         "RAS_read ERROR: @ is not a rgb, tiff, jpg, or Cineon file\n"},
        {"cineon",
         {0x80, 0x2A, 0x5F, 0xD7, 0, 0, 8, 0},
         "e.cin",
         "Input file @ not Vuvu image format.\n",
         "Input file @ not Vuvu image format.\n"},
        {"tiff-little",
         {'I', 'I', 42, 0, 8, 0, 0, 0},
         "f.tif",
         "RAS_read_tiff ERROR: TIFFFetchDirectory: Can not read TIFF directory count in @\n",
         "RAS_read_tiff_sub ERROR: TIFFFetchDirectory: Can not read TIFF directory count in @\n"},
        {"tiff-big-any-w0",
         {0x12, 0x34, 0, 42},
         "g",
         "RAS_read_tiff ERROR: @: Cannot read TIFF header\n",
         "RAS_read_tiff_sub ERROR: @: Cannot read TIFF header\n"},
        {"jpeg-app0",
         {0xFF, 0xD8, 0xFF, 0xE0, 0, 16},
         "h.jpg",
         "RAS_read_jpeg WARNING: Premature end of JPEG file in @\n",
         "RAS_read_jpeg_sub WARNING: Premature end of JPEG file in @\n"},
        {"jpeg-app1-unknown",
         {0xFF, 0xD8, 0xFF, 0xE1, 0, 16},
         "i.jpg",
         "RAS_read ERROR: @ is not a .rla, .rgb, .tiff, jpg, or Cineon file\n",
         "RAS_read ERROR: @ is not a rgb, tiff, jpg, or Cineon file\n"},
        {"empty",
         {},
         "j",
         "RAS_read ERROR: @ is not a .rla, .rgb, .tiff, jpg, or Cineon file\n",
         "RAS_read ERROR: @ is not a rgb, tiff, jpg, or Cineon file\n"},
    };
    // Each case gets its own file name, so a suffix can steer the read. The .als name sends SGI
    // bytes to the Alias reader for RAS_read, yet RAS_read_sub still reads them, as the empty sub
    // message shows.
    for (const auto &c : cases) {
        SCOPED_TRACE(c.id);
        std::string path = dir.file(c.name);
        write_bytes(path, c.bytes);
        // Only the first '@' is replaced by the path; every template holds at most one.
        auto expect = [&](const char *tmpl) {
            std::string s = tmpl;
            size_t at = s.find('@');
            if (at != std::string::npos)
                s.replace(at, 1, path);
            return s;
        };
        // Stderr is captured separately around each read, so each expectation sees only the first
        // line that one call printed.
        testing::internal::CaptureStderr();
        RAS *whole = RAS_read(path.c_str());
        EXPECT_EQ(first_line(testing::internal::GetCapturedStderr()), expect(c.whole));
        // A read must return a raster exactly when its expected message is empty, and null
        // otherwise.
        EXPECT_EQ(whole != nullptr, c.whole[0] == '\0');
        RAS_destroy(whole);
        testing::internal::CaptureStderr();
        // The box 0..100 in both axes contains every image built here, so a sub-read that succeeds
        // covers the whole of the window.
        RAS *part = RAS_read_sub(path.c_str(), 0, 0, 100, 100);
        EXPECT_EQ(first_line(testing::internal::GetCapturedStderr()), expect(c.sub));
        EXPECT_EQ(part != nullptr, c.sub[0] == '\0');
        RAS_destroy(part);
        std::remove(path.c_str());
    }
}

TEST(Detect, UnreadableFileAndLongNames)
{
    ScratchDir dir;
    std::string missing = dir.file("missing.rgb");
    // The unary plus turns each captureless lambda into a function pointer, so the braced list has
    // a single element type for the range-for.
    for (auto read : {+[](const char *p) { return RAS_read(p); },
                      +[](const char *p) { return RAS_read_sub(p, 0, 0, 1, 1); }}) {
        testing::internal::CaptureStderr();
        EXPECT_EQ(read(missing.c_str()), nullptr);
        // Both the whole and the sub-rectangle reader report a missing file with the same RAS_read
        // message.
        EXPECT_EQ(testing::internal::GetCapturedStderr(),
                  "RAS_read ERROR: cannot open " + missing + "\n");
    }

    // The name keeps the first 127 characters of a 200-character path.
    std::string path = dir.path() + "/";
    // The n's pad the path to exactly 200 characters. For example, a 20-character directory plus
    // slash takes 176 n's and then ".rgb".
    path += std::string(200 - path.size() - 4, 'n') + ".rgb";
    ASSERT_EQ(path.size(), 200u);
    write_bytes(path, sgi_file(dir));
    RAS *r = RAS_read(path.c_str());
    ASSERT_NE(r, nullptr);
    // The stored name is cut to 127 characters and loses the suffix, yet the read succeeds because
    // the content decides the format.
    EXPECT_EQ(std::string(r->name), path.substr(0, 127));
    RAS_destroy(r);
    r = RAS_read_sub(path.c_str(), 31, 41, 32, 42);
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(std::string(r->name), path.substr(0, 127));
    // The sub box bounds are inclusive, so x from 31 to 32 is 2 pixels wide.
    EXPECT_EQ(r->width, 2);
    RAS_destroy(r);
}

TEST(Detect, ViewportOfAFile)
{
    ScratchDir dir;
    // The header words give width 10, height 4 and origin (-2, 7), with 0xFFFE read as -2. The box
    // ends at x1 = -2 + 10 - 1 = 7 and y1 = 7 + 4 - 1 = 10.
    std::vector<uint8_t> als = {0, 10, 0, 4, 0xFF, 0xFE, 0, 7, 0, 24};
    const struct {
        const char *id;
        std::vector<uint8_t> bytes;
        const char *name;
        // 1 means the viewport was read, -1 means the content could not be interpreted, and 0
        // (checked below) means the file could not be opened.
        int result;
        BOX2L box;
    } cases[] = {
        // The SGI origin stored in the position word is not consulted.
        {"sgi", {}, "a.rgb", 1, {0, 0, 5, 4}},
        {"alias", als, "b.als", 1, {-2, 7, 7, 10}},
        {"rla", rla_header(3, 12, 4, 20, 2, 0), "c.rla", 1, {3, 4, 12, 20}},
        {"rla-negative-window", rla_header(-5, 5, -6, 6, 3, 1), "d", 1, {-5, -6, 5, 6}},
        {"rla-too-wide", rla_header(0, 4097, 0, 9, 3, 0), "e", -1, {}},
        {"rla-matte-2", rla_header(0, 9, 0, 9, 3, 2), "f", -1, {}},
        {"garbage", {1, 2, 3}, "g", -1, {}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.id);
        std::string path = dir.file(c.name);
        // Empty bytes stand for the SGI file from sgi_file.
        write_bytes(path, c.bytes.empty() ? sgi_file(dir) : c.bytes);
        // The 99s make a success that leaves a field unset fail the field checks.
        BOX2L box = {99, 99, 99, 99};
        testing::internal::CaptureStderr();
        EXPECT_EQ(RAS_get_vp(path.c_str(), &box), c.result);
        std::string err = testing::internal::GetCapturedStderr();
        if (c.result == 1) {
            EXPECT_EQ(err, "");
            EXPECT_EQ(box.x0, c.box.x0);
            EXPECT_EQ(box.y0, c.box.y0);
            EXPECT_EQ(box.x1, c.box.x1);
            EXPECT_EQ(box.y1, c.box.y1);
        } else {
            EXPECT_EQ(err, "Cannot interpret " + path + "\n");
        }
    }
    std::string missing = dir.file("none.rgb");
    BOX2L box;
    testing::internal::CaptureStderr();
    EXPECT_EQ(RAS_get_vp(missing.c_str(), &box), 0);
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "RAS_read ERROR: cannot open " + missing + "\n");
}

TEST(Detect, CheckCreateFilename)
{
    ScratchDir dir;
    std::string locked = dir.file("locked");
    // The directory is made without write permission. It is opened to 0755 just long enough to
    // create keep.rgb inside, then locked again.
    ASSERT_EQ(mkdir(locked.c_str(), 0555), 0);
    std::string existing = dir.file("locked/keep.rgb");
    chmod(locked.c_str(), 0755);
    write_bytes(existing, {1});
    chmod(locked.c_str(), 0555);
    // Root ignores permission bits, so a new file in the locked directory is expected to succeed
    // only for root.
    bool root = geteuid() == 0; // root may write anywhere
    const struct {
        const char *id;
        std::string path;
        bool ok;
    } cases[] = {
        {"new file in a writable directory", dir.file("new.rgb"), true},
        {"writable file in a locked directory", existing, true},
        {"new file in a locked directory", dir.file("locked/new.rgb"), root},
        {"missing directory", dir.file("nope/new.rgb"), false},
        {"bare name in the working directory", "roto_check_create_probe.rgb",
         access(".", W_OK) == 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.id);
        // A result of 0 means the name can be created or written.
        EXPECT_EQ(ras_check_create_filename(c.path.c_str()) == 0, c.ok);
    }
    // This gives the locked directory its write permission back, which is needed before keep.rgb
    // can be deleted from it.
    chmod(locked.c_str(), 0755);
}
