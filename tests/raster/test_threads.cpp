// Plates read and frames written on several threads at once, as read-ahead, a tracker and a
// rendering module will: every call gives exactly what the same call gives on one thread, pixels
// and messages alike, damaged files included. tools/test.sh runs this program under
// ThreadSanitizer too, which reports two threads touching the same memory without order even when
// the results happen to come out right.
#include "raster_test_util.h"

#include <algorithm>
#include <cstring>
#include <dirent.h>
#include <functional>
#include <iterator>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace
{

const int kThreads = 4;

// Each thread's own messages: the sink is the program's, the text the calling thread's.
thread_local std::string thread_messages;

void thread_sink(const char *line)
{
    thread_messages += line;
}

// What a read gives, as one comparable line: none, or the raster's box, depth, completeness and a
// hash of every plane present; then the messages it wrote.
std::string outcome(RAS *r)
{
    std::string s = "none";
    if (r) {
        uint64_t h = 1469598103934665603ull;
        auto mix = [&h](unsigned v) { h = (h ^ v) * 1099511628211ull; };
        for (int c = 0; c < 6; c++) {
            bool present = r->bpp == 1 ? r->plane8[c] != nullptr : r->plane16[c] != nullptr;
            mix(present ? 100 + c : 200 + c);
            for (int i = 0; present && i < r->npixels; i++)
                mix(r->bpp == 1 ? r->plane8[c][i] : r->plane16[c][i]);
        }
        char buf[160];
        std::snprintf(buf, sizeof buf, "%dx%d at %d,%d bpp %d incomplete %d hash %016llx", r->width,
                      r->height, r->window.left, r->window.bottom, r->bpp, r->incomplete,
                      (unsigned long long)h);
        s = buf;
    }
    RAS_destroy(r);
    s += " | " + thread_messages;
    thread_messages.clear();
    return s;
}

// The reads made of every file: whole, and a box across its edges.
std::string read_whole(const std::string &path)
{
    return outcome(RAS_read(path.c_str()));
}
std::string read_box(const std::string &path)
{
    return outcome(RAS_read_sub(path.c_str(), 5, 3, 70, 40));
}

// The damaged twin of a file: `mutate` applied to its bytes.
std::string damaged(const ScratchDir &dir, const std::string &from, const char *name,
                    const std::function<void(std::vector<uint8_t> &)> &mutate)
{
    std::vector<uint8_t> f = read_bytes(dir.file(from));
    mutate(f);
    write_bytes(dir.file(name), f);
    return dir.file(name);
}

// Runs `work(thread)` on kThreads threads at once.
void on_threads(const std::function<void(int)> &work)
{
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; t++)
        threads.emplace_back(work, t);
    for (std::thread &th : threads)
        th.join();
}

struct SinkPerThread {
    SinkPerThread() { RAS_set_message_sink(thread_sink); }
    ~SinkPerThread() { RAS_set_message_sink(nullptr); }
};

// Every reader, on good and damaged files, four threads at once and many times each.
TEST(RasterThreads, ReadsOnManyThreadsGiveWhatOneThreadGives)
{
    ScratchDir dir;
    SinkPerThread sink;
    RAS *rgba8 = pattern_raster(1, 3, 2, 96, 64, 3, 1);
    RAS *rgb8 = pattern_raster(1, 0, 0, 96, 64, 3, 0);
    RAS *rgba16 = pattern_raster(2, -4, 7, 96, 64, 3, 1);
    RAS *matte16 = pattern_raster(2, 0, 0, 96, 64, 0, 1);
    ASSERT_EQ(RAS_write(rgba8, dir.file("sgi8.rgb").c_str()), 0);
    ASSERT_EQ(RAS_write_runcoded(rgb8, dir.file("sgi8rle.rgb").c_str()), 0);
    ASSERT_EQ(RAS_write(rgba16, dir.file("sgi16.rgb").c_str()), 0);
    ASSERT_EQ(RAS_write_runcoded(matte16, dir.file("sgi16rle.rgb").c_str()), 0);
    ASSERT_EQ(RAS_write_tiff(rgba8, dir.file("a8.tif").c_str()), 0);
    ASSERT_EQ(RAS_write_tiff(rgba16, dir.file("a16.tif").c_str()), 0);
    RAS_write_jpeg(rgb8, dir.file("a.jpg").c_str(), 0.9f);
    // OpenEXR, DPX and PNG are written by a child process: this one then loads the OpenImageIO
    // module for the first time while its threads read (when this test runs first in its
    // process, as it does in this program).
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        bool ok = RAS_write_exr(rgba16, dir.file("a.exr").c_str()) == 0 &&
                  RAS_write_dpx(rgba16, dir.file("a.dpx").c_str()) == 0 &&
                  RAS_write_png(rgba8, dir.file("a8.png").c_str()) == 0 &&
                  RAS_write_png(rgba16, dir.file("a16.png").c_str()) == 0;
        _exit(ok ? 0 : 1);
    }
    int status = -1;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    ASSERT_EQ(thread_messages, "");

    std::vector<std::string> good = {
        dir.file("sgi8.rgb"),     dir.file("sgi8rle.rgb"), dir.file("sgi16.rgb"),
        dir.file("sgi16rle.rgb"), dir.file("a8.tif"),      dir.file("a16.tif"),
        dir.file("a.jpg"),        dir.file("a.exr"),       dir.file("a.dpx"),
        dir.file("a8.png"),       dir.file("a16.png"),
    };
    // Each damaged file takes an error path that reports.
    const size_t rle_rows = 512 + 8 * 64 * 3; // the first row of the run-length file
    std::vector<std::string> bad = {
        damaged(dir, "sgi8rle.rgb", "sgi-rle-bad-run.rgb",
                [&](std::vector<uint8_t> &f) { f[rle_rows] = 0x7F; }),
        damaged(dir, "sgi8rle.rgb", "sgi-rle-cut.rgb",
                [](std::vector<uint8_t> &f) { f.resize(f.size() * 2 / 3); }),
        damaged(dir, "sgi16.rgb", "sgi-cut.rgb",
                [](std::vector<uint8_t> &f) { f.resize(f.size() - 100); }),
        damaged(dir, "a8.tif", "tiff-no-directory.tif",
                [](std::vector<uint8_t> &f) { f.resize(f.size() / 2); }),
        damaged(dir, "a16.tif", "tiff-bad-strips.tif",
                [](std::vector<uint8_t> &f) {
                    for (size_t i = 400; i < f.size() / 2; i += 7)
                        f[i] ^= 0x5A;
                }),
        damaged(dir, "a.jpg", "jpeg-cut.jpg",
                [](std::vector<uint8_t> &f) { f.resize(f.size() / 2); }),
        damaged(dir, "a.exr", "exr-cut.exr",
                [](std::vector<uint8_t> &f) { f.resize(f.size() - 50); }),
        damaged(dir, "a.dpx", "dpx-cut.dpx", [](std::vector<uint8_t> &f) { f.resize(3000); }),
        damaged(dir, "a8.png", "png-bad-data.png",
                [](std::vector<uint8_t> &f) {
                    const char idat[] = "IDAT";
                    auto at = std::search(f.begin(), f.end(), idat, idat + 4);
                    at[20] ^= 0x10;
                }),
        damaged(dir, "a16.png", "png-cut.png",
                [](std::vector<uint8_t> &f) { f.resize(f.size() / 2); }),
        dir.file("absent.rgb"),
    };
    std::vector<std::string> files = good;
    files.insert(files.end(), bad.begin(), bad.end());

    // Each thread starts at another file, so that every format meets every other.
    struct Read {
        size_t file;
        std::string whole, box;
    };
    const int rounds = 6;
    std::vector<Read> got[kThreads];
    on_threads([&](int t) {
        for (int round = 0; round < rounds; round++)
            for (size_t k = 0; k < files.size(); k++) {
                size_t i = (k + (size_t)t * 5) % files.size();
                got[t].push_back({i, read_whole(files[i]), read_box(files[i])});
            }
    });

    std::vector<Read> want;
    for (size_t i = 0; i < files.size(); i++) {
        want.push_back({i, read_whole(files[i]), read_box(files[i])});
        // Good files read silently; each damaged one reports.
        bool silent = want[i].whole.compare(want[i].whole.size() - 3, 3, " | ") == 0;
        EXPECT_EQ(silent, i < good.size()) << want[i].whole;
    }
    for (int t = 0; t < kThreads; t++) {
        ASSERT_EQ(got[t].size(), rounds * files.size());
        for (const Read &r : got[t]) {
            SCOPED_TRACE(files[r.file] + " on thread " + std::to_string(t));
            ASSERT_EQ(r.whole, want[r.file].whole);
            ASSERT_EQ(r.box, want[r.file].box);
        }
    }
    for (RAS *r : {rgba8, rgb8, rgba16, matte16})
        RAS_destroy(r);
}

// Every writer on four threads at once, each thread under names of its own in one folder (the
// temporaries beside them too): each file reads back as the one written on one thread.
TEST(RasterThreads, WritesOnManyThreadsGiveWhatOneThreadGives)
{
    ScratchDir dir;
    SinkPerThread sink;
    RAS *rgba8 = pattern_raster(1, 3, 2, 80, 50, 3, 1);
    RAS *rgba16 = pattern_raster(2, 0, 0, 80, 50, 3, 1);
    RAS *rgb16 = pattern_raster(2, 0, 0, 80, 50, 3, 0); // Cineon says so of alpha: colour only
    const struct {
        const char *suffix;
        std::function<int(const std::string &)> write;
    } writers[] = {
        {".rgb", [&](const std::string &p) { return RAS_write(rgba16, p.c_str()); }},
        {"-rle.rgb", [&](const std::string &p) { return RAS_write_runcoded(rgba8, p.c_str()); }},
        {".tif", [&](const std::string &p) { return RAS_write_tiff(rgba16, p.c_str()); }},
        {".cin", [&](const std::string &p) { return RAS_write_cineon(rgb16, p.c_str()); }},
        {".jpg",
         [&](const std::string &p) {
             RAS_write_jpeg(rgba8, p.c_str(), 0.9f);
             return 0;
         }},
        {".exr", [&](const std::string &p) { return RAS_write_exr(rgba16, p.c_str()); }},
        {".dpx", [&](const std::string &p) { return RAS_write_dpx(rgba16, p.c_str()); }},
        {".png", [&](const std::string &p) { return RAS_write_png(rgba8, p.c_str()); }},
    };
    for (const auto &w : writers)
        ASSERT_EQ(w.write(dir.file(std::string("one") + w.suffix)), 0) << w.suffix;
    ASSERT_EQ(thread_messages, "");

    std::vector<std::string> failures[kThreads];
    on_threads([&](int t) {
        for (int round = 0; round < 4; round++)
            for (const auto &w : writers) {
                std::string path = dir.file("t" + std::to_string(t) + w.suffix);
                if (w.write(path) != 0 || !thread_messages.empty())
                    failures[t].push_back(path + ": " + thread_messages);
                thread_messages.clear();
            }
    });
    for (int t = 0; t < kThreads; t++)
        EXPECT_TRUE(failures[t].empty()) << failures[t].front();
    // Only the files themselves are left: every temporary was renamed onto its file.
    size_t entries = 0;
    if (DIR *d = opendir(dir.path().c_str())) {
        while (dirent *e = readdir(d))
            entries += std::strcmp(e->d_name, ".") != 0 && std::strcmp(e->d_name, "..") != 0;
        closedir(d);
    }
    EXPECT_EQ(entries, std::size(writers) * (1 + kThreads));
    for (const auto &w : writers)
        for (int t = 0; t < kThreads; t++) {
            SCOPED_TRACE(std::string(w.suffix) + " thread " + std::to_string(t));
            std::string one = read_whole(dir.file(std::string("one") + w.suffix));
            EXPECT_EQ(one.find("none"), std::string::npos) << one;
            EXPECT_EQ(read_whole(dir.file("t" + std::to_string(t) + w.suffix)), one);
        }
    for (RAS *r : {rgba8, rgba16, rgb16})
        RAS_destroy(r);
}

} // namespace
