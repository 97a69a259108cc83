// The .mp file: exact bytes, round trips, ignored words, damaged files, and saves that fail
// without losing the previous document.
#include "mp_int.h"
#include "mp_test_util.h"
#include "random_doc.h"

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace fs = std::filesystem;
using testing::internal::CaptureStderr;
using testing::internal::GetCapturedStderr;

typedef std::vector<unsigned char> Bytes;

static Bytes read_bytes(const std::string &name)
{
    std::ifstream in(name, std::ios::binary);
    return Bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

static void write_bytes(const std::string &name, const Bytes &b)
{
    std::ofstream out(name, std::ios::binary);
    out.write((const char *)b.data(), (std::streamsize)b.size());
}

static void put32(Bytes &b, uint32_t v)
{
    for (int s = 24; s >= 0; s -= 8)
        b.push_back((unsigned char)(v >> s));
}

static void put_text(Bytes &b, const char *s)
{
    put32(b, (uint32_t)std::strlen(s));
    b.insert(b.end(), s, s + std::strlen(s));
}

// A fresh directory per test, removed afterwards.
class MpFile : public testing::Test
{
  protected:
    void SetUp() override
    {
        std::string tmpl = (fs::temp_directory_path() / "mp_test_XXXXXX").string();
        ASSERT_NE(mkdtemp(&tmpl[0]), nullptr);
        dir = tmpl;
    }
    void TearDown() override
    {
        mp_write_fault = nullptr;
        fs::permissions(dir, fs::perms::owner_all, fs::perm_options::add);
        fs::remove_all(dir);
    }
    std::string file(const char *name) const { return (fs::path(dir) / name).string(); }
    size_t entries() const
    {
        return (size_t)std::distance(fs::directory_iterator(dir), fs::directory_iterator());
    }
    std::string dir;
};

// The hand-made document: path "a" (closed 1, spare 7) with constant k = 1.5, tracks x and y,
// a Bezier point and a break point of type 2; then path "b" with nothing.
static MP_head *sample_doc()
{
    MP_head *mp = MP_new();
    const char *cn[] = {"k"};
    const char *tn[] = {"x", "y"};
    MP_path *a = MP_path_new("a", 1, cn, 2, tn);
    a->closed = 1;
    a->spare = 7;
    MP_constant_write(a, "k", 1.5f);
    MP_append_points(a, 2);
    a->points[0].type = MP_BEZIER;
    MP_value_write(a, 0, "x", 1.0f);
    MP_value_write(a, 0, "y", 2.0f);
    a->points[1].brk = 1;
    a->points[1].type = MP_LINEAR;
    MP_value_write(a, 1, "x", -3.0f);
    MP_value_write(a, 1, "y", 0.5f);
    MP_path_add(mp, a);
    MP_path_add(mp, MP_path_new("b", 0, nullptr, 0, nullptr));
    return mp;
}

// The bytes of sample_doc(), written out by hand; `junk` fills every word readers ignore.
static Bytes sample_bytes(uint32_t junk = 0)
{
    Bytes b;
    put32(b, 0xBAFF);
    put32(b, junk);
    // path "a"
    put32(b, junk);
    b.insert(b.end(), {1, 7, 0, 0});
    put32(b, 1); // link word: another path follows
    put32(b, 1);
    put32(b, 2);
    put32(b, 2);
    for (int i = 0; i < 5; i++)
        put32(b, junk);
    put_text(b, "a");
    put_text(b, "k");
    put_text(b, "x");
    put_text(b, "y");
    put32(b, 0x3FC00000); // 1.5
    b.insert(b.end(), {0, 5, 0, 0});
    put32(b, junk);
    put32(b, 0x3F800000); // 1
    put32(b, 0x40000000); // 2
    b.insert(b.end(), {1, 2, 0, 0});
    put32(b, junk);
    put32(b, 0xC0400000); // -3
    put32(b, 0x3F000000); // 0.5
    // path "b"
    put32(b, junk);
    b.insert(b.end(), {0, 0, 0, 0});
    put32(b, 0); // last path
    put32(b, 0);
    put32(b, 0);
    put32(b, 0);
    for (int i = 0; i < 5; i++)
        put32(b, junk);
    put_text(b, "b");
    return b;
}

static void expect_sample(const MP_head *mp)
{
    ASSERT_NE(mp, nullptr);
    ASSERT_EQ(MP_num_paths(mp), 2);
    const MP_path *a = MP_path_find_by_index(mp, 0);
    EXPECT_STREQ(MP_path_name(a), "a");
    EXPECT_EQ(MP_closed_read(a), 1);
    EXPECT_EQ(a->spare, 7);
    EXPECT_EQ(MP_constant_read(a, "k"), 1.5f);
    EXPECT_EQ(MP_num_points(a), 2);
    EXPECT_EQ(a->capacity, 2);
    EXPECT_EQ(track_values(a, "x"), (std::vector<float>{1, -3}));
    EXPECT_EQ(track_values(a, "y"), (std::vector<float>{2, 0.5f}));
    EXPECT_EQ(type_codes(a), (std::vector<int>{MP_BEZIER, MP_LINEAR}));
    EXPECT_EQ(MP_brk_read(a, 0), 0);
    EXPECT_EQ(MP_brk_read(a, 1), 1);
    const MP_path *b = MP_path_find_by_index(mp, 1);
    EXPECT_STREQ(MP_path_name(b), "b");
    EXPECT_EQ(MP_num_constants(b) + MP_num_tracks(b) + MP_num_points(b), 0);
    EXPECT_EQ(b->points, nullptr);
}

TEST_F(MpFile, WritesExactBytes)
{
    MP_head *mp = sample_doc();
    ASSERT_EQ(MP_write(mp, file("doc.mp").c_str()), 0);
    EXPECT_EQ(read_bytes(file("doc.mp")), sample_bytes());
    MP_destroy(mp);
}

TEST_F(MpFile, CommittedFixtureReadsAndRewritesByteForByte)
{
    const std::string fixture = std::string(MP_TEST_DATA) + "/sample.mp";
    EXPECT_EQ(read_bytes(fixture), sample_bytes());
    MP_head *mp = MP_new_from_file(fixture.c_str());
    expect_sample(mp);
    ASSERT_EQ(MP_write(mp, file("again.mp").c_str()), 0);
    EXPECT_EQ(read_bytes(file("again.mp")), read_bytes(fixture));
    MP_destroy(mp);
}

// Stored files carry old memory addresses in the words without meaning.
TEST_F(MpFile, IgnoredWordsMayHoldAnything)
{
    write_bytes(file("junk.mp"), sample_bytes(0xDEADBEEF));
    MP_head *mp = MP_new_from_file(file("junk.mp").c_str());
    expect_sample(mp);
    ASSERT_EQ(MP_write(mp, file("clean.mp").c_str()), 0);
    EXPECT_EQ(read_bytes(file("clean.mp")), sample_bytes(0));
    MP_destroy(mp);
}

TEST_F(MpFile, PaddingBytesAndEmptyNamesSurviveARoundTrip)
{
    Bytes b;
    put32(b, 0xBAFF);
    put32(b, 0);
    put32(b, 0);
    b.insert(b.end(), {0, 3, 0xAB, 0xCD}); // open, spare 3, two content-free bytes
    put32(b, 0);
    put32(b, 1); // one constant
    put32(b, 1); // one track
    put32(b, 1); // one point
    for (int i = 0; i < 5; i++)
        put32(b, 0);
    put_text(b, "");  // empty path name
    put_text(b, "");  // empty constant name
    put_text(b, "t"); // track
    put32(b, 0x40490FDB);
    b.insert(b.end(), {0, 4, 0x12, 0x34});
    put32(b, 0);
    put32(b, 0x41200000); // 10
    write_bytes(file("pad.mp"), b);

    MP_head *mp = MP_new_from_file(file("pad.mp").c_str());
    ASSERT_NE(mp, nullptr);
    const MP_path *p = MP_path_next(mp, nullptr);
    EXPECT_STREQ(MP_path_name(p), "");
    EXPECT_STREQ(MP_get_constant_name(p, 0), "");
    EXPECT_EQ(p->spare, 3);
    ASSERT_EQ(MP_write(mp, file("pad2.mp").c_str()), 0);
    EXPECT_EQ(read_bytes(file("pad2.mp")), b);
    MP_destroy(mp);
}

TEST_F(MpFile, HeaderOnlyIsAnEmptyMultipath)
{
    Bytes b;
    put32(b, 0xBAFF);
    put32(b, 0x12345678);
    write_bytes(file("empty.mp"), b);
    CaptureStderr();
    MP_head *mp = MP_new_from_file(file("empty.mp").c_str());
    EXPECT_EQ(GetCapturedStderr(), "");
    ASSERT_NE(mp, nullptr);
    EXPECT_EQ(MP_num_paths(mp), 0);
    EXPECT_EQ(MP_path_next(mp, nullptr), nullptr);
    ASSERT_EQ(MP_write(mp, file("empty2.mp").c_str()), 0);
    EXPECT_EQ(read_bytes(file("empty2.mp")), Bytes({0, 0, 0xBA, 0xFF, 0, 0, 0, 0}));
    MP_destroy(mp);
}

TEST_F(MpFile, UnreadableOrForeignFiles)
{
    const std::string missing = file("missing.mp"), foreign = file("foreign.mp");
    write_bytes(foreign, Bytes({0, 0, 0xBA, 0xFE, 0, 0, 0, 0}));
    write_bytes(file("short.mp"), Bytes({0, 0}));
    const struct {
        const char *id;
        std::string name;
        std::string message;
    } cases[] = {
        {"missing", missing, "mp ERROR: cannot open path file " + missing + "\n"},
        {"wrong-magic", foreign, "mp ERROR: " + foreign + " is not a Corvelight mp file\n"},
        {"too-short", file("short.mp"),
         "mp ERROR: " + file("short.mp") + " is not a Corvelight mp file\n"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.id);
        CaptureStderr();
        EXPECT_EQ(MP_new_from_file(c.name.c_str()), nullptr);
        EXPECT_EQ(GetCapturedStderr(), c.message);
    }
}

// Reads the document in a child process that the alarm kills after 5 seconds, so that a reader
// waiting on a FIFO fails the test instead of hanging it. Gives the message lines the child
// wrote, or what went wrong instead.
static std::string read_in_child(const std::string &name)
{
    int fds[2];
    if (pipe(fds) != 0)
        return "(no pipe)";
    pid_t pid = fork();
    if (pid == 0) {
        close(fds[0]);
        alarm(5);
        static int out;
        out = fds[1];
        MP_set_message_sink([](const char *line) {
            if (write(out, line, std::strlen(line)) < 0)
                _exit(3);
        });
        _exit(MP_new_from_file(name.c_str()) ? 2 : 0);
    }
    close(fds[1]);
    std::string text;
    char buf[256];
    ssize_t n;
    while ((n = read(fds[0], buf, sizeof buf)) > 0)
        text.append(buf, (size_t)n);
    close(fds[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    if (WIFSIGNALED(status))
        return "(still reading after 5 s)";
    return WEXITSTATUS(status) == 0 ? text : "(exit " + std::to_string(WEXITSTATUS(status)) + ")";
}

// Only a regular file is a document: a FIFO would wait for a writer for ever, a device may
// stream for ever. Each is refused at once, without being opened for reading.
TEST_F(MpFile, NotARegularFileIsRefusedAtOnce)
{
    const std::string fifo = file("fifo.mp"), link = file("link.mp");
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    ASSERT_EQ(symlink("fifo.mp", link.c_str()), 0);
    for (const std::string &name : {fifo, link, dir, std::string("/dev/zero")}) {
        SCOPED_TRACE(name);
        EXPECT_EQ(read_in_child(name), "mp ERROR: cannot open path file " + name + "\n");
    }
}

// Every cut of a valid document is refused: at a block boundary the last record read says
// another one follows. Only the header alone, which is a valid empty document, and the whole
// file load.
TEST_F(MpFile, EveryCutOfADocumentIsRefused)
{
    const Bytes full = sample_bytes();
    const std::string name = file("cut.mp");
    for (size_t len = 0; len <= full.size(); len++) {
        SCOPED_TRACE(len);
        write_bytes(name, Bytes(full.begin(), full.begin() + (long)len));
        CaptureStderr();
        MP_head *mp = MP_new_from_file(name.c_str());
        std::string err = GetCapturedStderr();
        if (len == 8 || len == full.size()) {
            ASSERT_NE(mp, nullptr);
            EXPECT_EQ(MP_num_paths(mp), len == 8 ? 0 : 2);
            EXPECT_EQ(err, "");
            MP_destroy(mp);
            continue;
        }
        EXPECT_EQ(mp, nullptr);
        if (len < 4)
            EXPECT_EQ(err, "mp ERROR: " + name + " is not a Corvelight mp file\n");
        else
            EXPECT_EQ(err, "mp ERROR: " + name + " is damaged\n");
    }
}

// What follows a record whose link word is 0 must be paths: zeros or anything else there make
// the file damaged, refused whole (taken without them, the next save would lose them for good).
TEST_F(MpFile, AnythingButPathsAfterTheLastRecordIsRefused)
{
    const Bytes full = sample_bytes();
    auto followed_by = [&full](const Bytes &tail) {
        Bytes b = full;
        b.insert(b.end(), tail.begin(), tail.end());
        return b;
    };
    const struct {
        const char *id;
        Bytes bytes;
    } cases[] = {
        {"one-zero-byte", followed_by(Bytes(1))},
        {"a-zero-block", followed_by(Bytes(48))}, // would read as a path with an empty name
        {"zeros", followed_by(Bytes(65536))},
        {"the-document-twice", followed_by(full)},
    };
    const std::string name = file("tail.mp");
    for (const auto &c : cases) {
        SCOPED_TRACE(c.id);
        write_bytes(name, c.bytes);
        CaptureStderr();
        EXPECT_EQ(MP_new_from_file(name.c_str()), nullptr);
        EXPECT_EQ(GetCapturedStderr(), "mp ERROR: " + name + " is damaged\n");
    }
}

// Writers may store 0 in every link word: such a file reads as the same document.
TEST_F(MpFile, ZeroLinkWordsEverywhereAreRead)
{
    Bytes zero_links = sample_bytes();
    zero_links[16 + 3] = 0; // the first path record's link word (at 16) was 1
    const std::string name = file("zero_links.mp");
    write_bytes(name, zero_links);
    MP_head *mp = MP_new_from_file(name.c_str());
    ASSERT_NE(mp, nullptr);
    const std::string again = file("again.mp");
    ASSERT_EQ(MP_write(mp, again.c_str()), 0);
    EXPECT_EQ(read_bytes(again), sample_bytes());
    MP_destroy(mp);
}

// Forged counts and lengths are refused before anything of their size is allocated (a huge
// allocation would abort under the address sanitizer).
TEST_F(MpFile, ForgedCountsAndLengthsAreDamaged)
{
    // Offsets in sample_bytes(): path record at 8, its counts at 20, 24, 28; name length at 52.
    const struct {
        const char *id;
        size_t offset;
        uint32_t value;
    } cases[] = {
        {"negative-constants", 20, 0xFFFFFFFF},
        {"negative-tracks", 24, 0x80000000},
        {"negative-points", 28, 0xFFFFFFFE},
        {"huge-constants", 20, 0x7FFFFFFF},
        {"huge-tracks", 24, 0x7FFFFFFF},
        {"huge-points", 28, 0x7FFFFFFF},
        {"many-points", 28, 3},
        {"name-length-huge", 52, 0xFFFFFFFF},
        {"name-length-past-end", 52, 1000},
        {"track-name-huge", 62, 0x7FFFFFF0},
    };
    const std::string name = file("forged.mp");
    for (const auto &c : cases) {
        SCOPED_TRACE(c.id);
        Bytes b = sample_bytes();
        for (int i = 0; i < 4; i++)
            b[c.offset + (size_t)i] = (unsigned char)(c.value >> (24 - 8 * i));
        write_bytes(name, b);
        CaptureStderr();
        EXPECT_EQ(MP_new_from_file(name.c_str()), nullptr);
        EXPECT_EQ(GetCapturedStderr(), "mp ERROR: " + name + " is damaged\n");
    }
}

TEST_F(MpFile, OpenFailureLeavesNothing)
{
    MP_head *mp = sample_doc();
    const std::string nodir = file("no/such/dir.mp");
    CaptureStderr();
    EXPECT_EQ(MP_write(mp, nodir.c_str()), 1);
    EXPECT_EQ(GetCapturedStderr(), "mp ERROR: cannot open file " + nodir + " for writing\n");
    const std::string fifo = file("fifo.mp");
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    for (const std::string &name : {dir, fifo}) { // neither is a document to replace
        SCOPED_TRACE(name);
        CaptureStderr();
        EXPECT_EQ(MP_write(mp, name.c_str()), 1);
        EXPECT_EQ(GetCapturedStderr(), "mp ERROR: cannot open file " + name + " for writing\n");
    }
    struct stat st;
    ASSERT_EQ(stat(fifo.c_str(), &st), 0);
    EXPECT_TRUE(S_ISFIFO(st.st_mode));
    EXPECT_EQ(entries(), 1u);
    MP_destroy(mp);
}

// A save writes a temporary file beside the document and renames it into place: while the new
// bytes are written the old document is still whole under its name.
TEST_F(MpFile, SaveGoesThroughATemporaryFileBesideTheDocument)
{
    const std::string name = file("doc.mp");
    MP_head *old_doc = sample_doc();
    ASSERT_EQ(MP_write(old_doc, name.c_str()), 0);
    static Bytes during;
    static std::vector<std::string> names_during;
    static std::string where;
    where = dir;
    during.clear();
    names_during.clear();
    mp_write_fault = [](int step) {
        if (step == 2) { // written and flushed, not yet closed and renamed
            during = read_bytes(where + "/doc.mp");
            for (const auto &e : fs::directory_iterator(where))
                names_during.push_back(e.path().filename().string());
        }
        return 0;
    };
    MP_head *new_doc = MP_new();
    MP_path_add(new_doc, MP_path_new("other", 0, nullptr, 0, nullptr));
    ASSERT_EQ(MP_write(new_doc, name.c_str()), 0);
    EXPECT_EQ(during, sample_bytes());
    ASSERT_EQ(names_during.size(), 2u);
    std::sort(names_during.begin(), names_during.end());
    EXPECT_EQ(names_during[0], "doc.mp");
    EXPECT_EQ(names_during[1].rfind("doc.mp.tmp", 0), 0u) << names_during[1];
    EXPECT_EQ(entries(), 1u);
    MP_head *back = MP_new_from_file(name.c_str());
    ASSERT_NE(back, nullptr);
    EXPECT_NE(MP_path_find(back, "other"), nullptr);
    MP_destroy(back);
    MP_destroy(old_doc);
    MP_destroy(new_doc);
}

// A save that fails after the file was opened keeps the previous document and leaves no
// temporary file behind.
TEST_F(MpFile, FailedWriteKeepsThePreviousDocument)
{
    const std::string name = file("doc.mp");
    MP_head *old_doc = sample_doc();
    ASSERT_EQ(MP_write(old_doc, name.c_str()), 0);
    const Bytes before = read_bytes(name);
    MP_head *new_doc = MP_new();
    MP_path_add(new_doc, MP_path_new("other", 0, nullptr, 0, nullptr));

    static int failing_step;
    for (int step = 0; step < 3; step++) {
        SCOPED_TRACE(step);
        failing_step = step;
        mp_write_fault = [](int s) { return s == failing_step ? 1 : 0; };
        CaptureStderr();
        EXPECT_EQ(MP_write(new_doc, name.c_str()), 1);
        EXPECT_EQ(GetCapturedStderr(), "mp ERROR: cannot write file " + name + "\n");
        EXPECT_EQ(read_bytes(name), before);
        EXPECT_EQ(entries(), 1u);
    }
    mp_write_fault = nullptr;
    ASSERT_EQ(MP_write(new_doc, name.c_str()), 0);
    EXPECT_NE(read_bytes(name), before);
    MP_destroy(old_doc);
    MP_destroy(new_doc);
}

// The real thing: the file size limit makes write() fail with EFBIG part-way, as a full disk
// would.
TEST_F(MpFile, FileSizeLimitMidWriteKeepsThePreviousDocument)
{
    const std::string name = file("doc.mp");
    MP_head *old_doc = sample_doc();
    ASSERT_EQ(MP_write(old_doc, name.c_str()), 0);
    const Bytes before = read_bytes(name);

    MP_head *big = MP_new();
    MP_path *p = make_path("big", {"x", "y"}, {});
    MP_append_points(p, 2000); // about 32 KB
    MP_path_add(big, p);

    struct rlimit saved;
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
    void (*old_handler)(int) = std::signal(SIGXFSZ, SIG_IGN);
    struct rlimit small = saved;
    small.rlim_cur = 4096;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    CaptureStderr();
    int r = MP_write(big, name.c_str());
    std::string err = GetCapturedStderr();
    setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, old_handler);

    EXPECT_EQ(r, 1);
    EXPECT_EQ(err, "mp ERROR: cannot write file " + name + "\n");
    EXPECT_EQ(read_bytes(name), before);
    EXPECT_EQ(entries(), 1u);
    MP_destroy(old_doc);
    MP_destroy(big);
}

TEST_F(MpFile, ReplacingKeepsModeAndFollowsLinks)
{
    const std::string name = file("doc.mp"), link = file("link.mp");
    MP_head *mp = sample_doc();
    ASSERT_EQ(MP_write(mp, name.c_str()), 0);
    ASSERT_EQ(chmod(name.c_str(), 0640), 0);
    ASSERT_EQ(symlink("doc.mp", link.c_str()), 0);

    MP_path_rename(MP_path_find(mp, "b"), "c");
    ASSERT_EQ(MP_write(mp, link.c_str()), 0);
    struct stat st;
    ASSERT_EQ(lstat(link.c_str(), &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode));
    ASSERT_EQ(stat(name.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0640u);
    MP_head *back = MP_new_from_file(name.c_str());
    ASSERT_NE(back, nullptr);
    EXPECT_NE(MP_path_find(back, "c"), nullptr);
    EXPECT_EQ(entries(), 2u);
    MP_destroy(back);
    MP_destroy(mp);
}

// A document edited in memory (grown slots, deleted tracks) writes what it holds, and reads
// back the same.
TEST_F(MpFile, EditedDocumentRoundTrips)
{
    MP_head *mp = MP_new();
    MP_path *p = make_path("k.12", {"x", "gone", "y"}, {{1, 9, 2}, {3, 9, 4}, {5, 9, 6}}, MP_MONO);
    MP_track_delete(p, "gone");
    MP_delete_point(p, 1);
    MP_brk_write(p, 1, 3);
    MP_path_add(mp, p);
    ASSERT_GT(p->capacity, p->n_points);
    ASSERT_EQ(MP_write(mp, file("e.mp").c_str()), 0);
    MP_head *back = MP_new_from_file(file("e.mp").c_str());
    ASSERT_NE(back, nullptr);
    const MP_path *q = MP_path_find(back, "k.12");
    ASSERT_NE(q, nullptr);
    EXPECT_EQ(MP_num_tracks(q), 2);
    EXPECT_EQ(track_values(q, "x"), (std::vector<float>{1, 5}));
    EXPECT_EQ(track_values(q, "y"), (std::vector<float>{2, 6}));
    EXPECT_EQ(MP_brk_read(q, 1), 3);
    EXPECT_EQ(q->capacity, 2);
    MP_destroy(back);
    MP_destroy(mp);
}

// Property: every valid document loads exactly as written (any names, the empty one too, link
// words 0 or arbitrary but the last, arbitrary bytes where nothing is meant), and every cut of
// it that ends inside a record, or right after a record whose link word says another follows, is
// refused; a cut right after a record with a zero link word is the shorter document.
TEST_F(MpFile, RandomValidDocumentsLoadExactlyAndTheirCutsAreRefused)
{
    std::mt19937 rng(20261214);
    const std::string name = file("random.mp");
    auto same_bits = [](float f, uint32_t bits) { return std::memcmp(&f, &bits, 4) == 0; };
    // The document as loaded against the first `n` paths of the model.
    auto check = [&](const MP_head *mp, const random_doc::Doc &d, size_t n) {
        ASSERT_EQ(MP_num_paths(mp), (int)n);
        const MP_path *p = mp->first;
        for (size_t i = 0; i < n; i++, p = p->next) {
            const random_doc::Path &want = d.paths[i];
            SCOPED_TRACE(i);
            ASSERT_NE(p, nullptr);
            EXPECT_EQ(std::string(MP_path_name(p)), want.name);
            EXPECT_EQ(p->closed, want.closed);
            EXPECT_EQ(p->spare, want.spare);
            EXPECT_EQ(p->pad[0], want.pad[0]);
            EXPECT_EQ(p->pad[1], want.pad[1]);
            ASSERT_EQ(MP_num_constants(p), (int)want.constant_names.size());
            for (size_t k = 0; k < want.constant_names.size(); k++) {
                EXPECT_EQ(std::string(MP_get_constant_name(p, (int)k)), want.constant_names[k]);
                EXPECT_TRUE(same_bits(p->constant_values[k], want.constant_values[k]));
            }
            ASSERT_EQ(MP_num_tracks(p), (int)want.track_names.size());
            for (size_t k = 0; k < want.track_names.size(); k++)
                EXPECT_EQ(std::string(MP_get_track_name(p, (int)k)), want.track_names[k]);
            ASSERT_EQ(MP_num_points(p), (int)want.points.size());
            for (size_t j = 0; j < want.points.size(); j++) {
                const random_doc::Point &pt = want.points[j];
                EXPECT_EQ(p->points[j].brk, pt.brk);
                EXPECT_EQ(p->points[j].type, pt.type);
                EXPECT_EQ(p->points[j].pad[0], pt.pad[0]);
                EXPECT_EQ(p->points[j].pad[1], pt.pad[1]);
                for (size_t k = 0; k < pt.values.size(); k++)
                    EXPECT_TRUE(same_bits(p->points[j].values[k], pt.values[k]));
            }
        }
    };
    int empty_names = 0, zero_links = 0;
    for (int round = 0; round < 300; round++) {
        SCOPED_TRACE(round);
        const random_doc::Doc d = random_doc::random_doc(rng);
        random_doc::Layout at;
        const std::string bytes = random_doc::bytes_of(d, &at);
        for (size_t i = 0; i < d.paths.size(); i++) {
            empty_names += i > 0 && d.paths[i].name.empty();
            zero_links += i + 1 < d.paths.size() && d.paths[i].link == 0;
        }
        write_bytes(name, Bytes(bytes.begin(), bytes.end()));
        MP_head *mp = MP_new_from_file(name.c_str());
        ASSERT_NE(mp, nullptr);
        check(mp, d, d.paths.size());
        MP_destroy(mp);
        // Cuts: the first 8 bytes make the empty document; each record boundary after a zero
        // link word the shorter one; every other length is refused.
        for (size_t len = 8; len < bytes.size(); len++) {
            size_t whole = 0; // records wholly inside the cut
            while (whole < d.paths.size() &&
                   (whole + 1 < at.record_at.size() ? at.record_at[whole + 1] : at.size) <= len)
                whole++;
            const bool at_boundary =
                len == 8 || (whole < at.record_at.size() && at.record_at[whole] == len);
            const bool loads = at_boundary && (whole == 0 || d.paths[whole - 1].link == 0);
            write_bytes(name, Bytes(bytes.begin(), bytes.begin() + (long)len));
            CaptureStderr();
            mp = MP_new_from_file(name.c_str());
            const std::string err = GetCapturedStderr();
            if (loads) {
                ASSERT_NE(mp, nullptr) << len << " " << err;
                check(mp, d, whole);
                MP_destroy(mp);
            } else {
                ASSERT_EQ(mp, nullptr) << len;
                EXPECT_EQ(err, "mp ERROR: " + name + " is damaged\n");
            }
        }
    }
    // The cases the property is about came up.
    EXPECT_GT(empty_names, 20);
    EXPECT_GT(zero_links, 100);
}

// A record that carries nothing at all after a zero link word is padding, not a path: refused.
// The same record after a nonzero link word is an empty path, and loads.
TEST_F(MpFile, AnEmptyRecordIsAPathOnlyWhenLinked)
{
    random_doc::Doc d;
    d.header_word = 0;
    random_doc::Path a{}, empty{};
    a.name = "a";
    d.paths = {a, empty};
    const std::string name = file("empty_record.mp");
    for (uint32_t link : {0u, 7u}) {
        SCOPED_TRACE(link);
        d.paths[0].link = link;
        const std::string bytes = random_doc::bytes_of(d);
        write_bytes(name, Bytes(bytes.begin(), bytes.end()));
        CaptureStderr();
        MP_head *mp = MP_new_from_file(name.c_str());
        const std::string err = GetCapturedStderr();
        EXPECT_EQ(mp != nullptr, link != 0) << err;
        if (mp) {
            EXPECT_EQ(MP_num_paths(mp), 2);
            MP_destroy(mp);
        }
    }
}
