// Files by name: every frame writer writes whole or not at all (through a temporary renamed onto
// the name), and every reader refuses what is not a regular file without blocking on it.
#include "raster_test_util.h"
#include "sgi_image.h"

#include <algorithm>
#include <csignal>
#include <dirent.h>
#include <set>
#include <string>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace
{

// The names in a folder.
std::set<std::string> listing(const std::string &dir)
{
    std::set<std::string> names;
    if (DIR *d = opendir(dir.c_str())) {
        while (dirent *e = readdir(d))
            if (std::string(e->d_name) != "." && std::string(e->d_name) != "..")
                names.insert(e->d_name);
        closedir(d);
    }
    return names;
}

// Every frame writer, with a result.
const struct {
    const char *id;
    const char *name;
    int (*write)(const RAS *, const char *);
} kWriters[] = {
    {"sgi-runcoded", "f.rgb", RAS_write_runcoded},
    {"sgi-plain", "f.sgi", RAS_write},
    {"tiff", "f.tif", RAS_write_tiff},
    {"cineon", "f.cin", RAS_write_cineon},
    {"jpeg", "f.jpg", // failed when it said so (the tests collect the messages)
     [](const RAS *r, const char *p) {
         size_t before = collected_messages().size();
         RAS_write_jpeg(r, p, 0.98f);
         return collected_messages().size() == before ? 0 : -1;
     }},
    {"exr", "f.exr", RAS_write_exr},
    {"dpx", "f.dpx", RAS_write_dpx},
    {"png", "f.png", RAS_write_png},
};

// A frame of noise that no codec makes small: every writer's file is well over 64 KiB.
RAS *noise_frame()
{
    RAS *r = RAS_new4Ls(0, 0, 299, 199, 3, 1);
    unsigned seed = 7;
    for (int c = 0; c < 4; c++)
        for (int i = 0; i < r->npixels; i++) {
            seed = seed * 1103515245u + 12345u;
            r->plane16[c][i] = (uint16_t)(seed >> 8);
        }
    return r;
}

// While it lives, no file of this process may grow past `bytes`: a write beyond fails (EFBIG)
// as it would on a full disk, in the middle of the file.
class FileSizeLimit
{
  public:
    explicit FileSizeLimit(rlim_t bytes)
    {
        old_handler_ = std::signal(SIGXFSZ, SIG_IGN);
        getrlimit(RLIMIT_FSIZE, &old_);
        rlimit l = old_;
        l.rlim_cur = bytes;
        setrlimit(RLIMIT_FSIZE, &l);
    }
    ~FileSizeLimit()
    {
        setrlimit(RLIMIT_FSIZE, &old_);
        std::signal(SIGXFSZ, old_handler_);
    }

  private:
    rlimit old_;
    void (*old_handler_)(int);
};

TEST(AtomicWrite, FailedWriteLeavesTheOldFileAndNoTemporary)
{
    RAS *frame = noise_frame();
    for (const auto &w : kWriters) {
        SCOPED_TRACE(w.id);
        ScratchDir dir;
        std::string path = dir.file(w.name);
        const std::vector<uint8_t> old = {'o', 'l', 'd'};
        write_bytes(path, old);
        {
            Messages m;
            FileSizeLimit limit(64 * 1024);
            EXPECT_NE(w.write(frame, path.c_str()), 0);
        }
        EXPECT_EQ(read_bytes(path), old);
        EXPECT_EQ(listing(dir.path()), std::set<std::string>{w.name});
        // Without the old file, nothing at all is left.
        unlink(path.c_str());
        {
            Messages m;
            FileSizeLimit limit(64 * 1024);
            EXPECT_NE(w.write(frame, path.c_str()), 0);
        }
        EXPECT_EQ(listing(dir.path()), std::set<std::string>{});
    }
    RAS_destroy(frame);
}

TEST(AtomicWrite, CompleteWriteReplacesTheFileWithTheUsualPermissions)
{
    RAS *frame = pattern_raster(2, 0, 0, 40, 30, 3, 1);
    mode_t mask = umask(022);
    for (const auto &w : kWriters) {
        SCOPED_TRACE(w.id);
        ScratchDir dir;
        std::string path = dir.file(w.name);
        Messages m;
        ASSERT_EQ(w.write(frame, path.c_str()), 0) << m.text();
        EXPECT_EQ(listing(dir.path()), std::set<std::string>{w.name});
        struct stat st;
        ASSERT_EQ(stat(path.c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 0777, 0644u);
        RAS *back = RAS_read(path.c_str());
        ASSERT_NE(back, nullptr) << m.text();
        EXPECT_EQ(back->width, 40);
        RAS_destroy(back);
        // Written again over a file of other permissions, which it keeps.
        ASSERT_EQ(chmod(path.c_str(), 0600), 0);
        ASSERT_EQ(w.write(frame, path.c_str()), 0) << m.text();
        ASSERT_EQ(stat(path.c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 0777, 0600u);
        EXPECT_EQ(listing(dir.path()), std::set<std::string>{w.name});
    }
    umask(mask);
    RAS_destroy(frame);
}

// A link to a frame is followed: the frame it names is replaced, the link stays a link.
TEST(AtomicWrite, LinkIsFollowed)
{
    ScratchDir dir;
    RAS *frame = pattern_raster(1, 0, 0, 8, 8, 3, 0);
    std::string target = dir.file("real.rgb"), link = dir.file("link.rgb");
    write_bytes(target, {'o', 'l', 'd'});
    ASSERT_EQ(symlink(target.c_str(), link.c_str()), 0);
    ASSERT_EQ(RAS_write_runcoded(frame, link.c_str()), 0);
    struct stat st;
    ASSERT_EQ(lstat(link.c_str(), &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode));
    RAS *back = RAS_read(target.c_str());
    ASSERT_NE(back, nullptr);
    EXPECT_TRUE(same_raster(back, frame));
    EXPECT_EQ(listing(dir.path()), (std::set<std::string>{"link.rgb", "real.rgb"}));
    RAS_destroy(back);
    RAS_destroy(frame);
}

// ---- Non-regular files ----

// Ends the test program if a read blocks: a FIFO opened for a blocking read with no writer
// would wait for ever.
struct Watchdog {
    Watchdog() { alarm(20); }
    ~Watchdog() { alarm(0); }
};

TEST(RegularFiles, EveryReaderRefusesWhatIsNotARegularFile)
{
    ScratchDir dir;
    std::string fifo = dir.file("frame.rgb"), fifo_als = dir.file("frame.als"),
                folder = dir.file("folder.tif");
    ASSERT_EQ(mkfifo(fifo.c_str(), 0644), 0);
    ASSERT_EQ(mkfifo(fifo_als.c_str(), 0644), 0);
    ASSERT_EQ(mkdir(folder.c_str(), 0755), 0);
    BOX2L box;
    static const struct {
        const char *id;
        bool (*read)(const char *path, BOX2L *box); // true when refused
    } readers[] = {
        {"RAS_read", [](const char *p, BOX2L *) { return RAS_read(p) == nullptr; }},
        {"RAS_read_sub",
         [](const char *p, BOX2L *) { return RAS_read_sub(p, 0, 0, 9, 9) == nullptr; }},
        {"RAS_get_vp", [](const char *p, BOX2L *b) { return RAS_get_vp(p, b) == 0; }},
        {"RAS_read_tiff", [](const char *p, BOX2L *) { return RAS_read_tiff(p) == nullptr; }},
        {"RAS_read_jpeg", [](const char *p, BOX2L *) { return RAS_read_jpeg(p) == nullptr; }},
        {"RAS_read_cineon", [](const char *p, BOX2L *) { return RAS_read_cineon(p) == nullptr; }},
        {"RAS_read_sgi_sub",
         [](const char *p, BOX2L *) { return RAS_read_sgi_sub(p, 0, 0, 9, 9) == nullptr; }},
        {"iopen", [](const char *p, BOX2L *) { return iopen(p, "r") == nullptr; }},
    };
    for (const std::string &path : {fifo, folder, std::string("/dev/zero")})
        for (const auto &r : readers) {
            SCOPED_TRACE(path + " " + r.id);
            Watchdog guard;
            Messages m;
            EXPECT_TRUE(r.read(path.c_str(), &box));
            // One line naming the file (the Cineon layer adds its reader's own line).
            EXPECT_NE(m.text().find(path + " is not a regular file\n"), std::string::npos)
                << m.text();
            EXPECT_TRUE(m.one_line_each());
            EXPECT_EQ(std::count(m.text().begin(), m.text().end(), '\n'),
                      std::string(r.id) == "RAS_read_cineon" ? 2 : 1)
                << m.text();
        }
    // The Alias reader, chosen by the suffix.
    Watchdog guard;
    Messages m;
    EXPECT_EQ(RAS_read(fifo_als.c_str()), nullptr);
    EXPECT_EQ(m.text(), "ras_read_alias ERROR: " + fifo_als + " is not a regular file\n");
}

} // namespace
