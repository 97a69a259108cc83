// The .mp file: reading (regular files only, with every count and length checked against what
// the file still holds, and nothing taken past the last record) and writing (through a temporary
// file renamed over the target, so a failed save keeps the old document).
#include "mp_int.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

mp_write_fault_fn mp_write_fault = nullptr;

static const size_t MP_PATH_RECORD_SIZE = 44;
static const size_t MP_POINT_RECORD_SIZE = 8;

// ---- Reading

namespace
{

uint32_t be_u32(const unsigned char *b)
{
    return (uint32_t)b[0] << 24 | (uint32_t)b[1] << 16 | (uint32_t)b[2] << 8 | b[3];
}

float be_f32(const unsigned char *b)
{
    uint32_t w = be_u32(b);
    float v;
    std::memcpy(&v, &w, 4);
    return v;
}

// A cursor over an open document, reading through a buffer of its own. `left` is what the file
// holds after the cursor, by its size when it was opened: every count and length is checked
// against it before anything of its size is allocated. Bytes are taken only as the records ask
// for them; what is read ahead past the last record is at most one buffer, whatever follows.
struct Reader {
    int fd;
    uint64_t left;
    bool io_error = false;
    std::vector<unsigned char> buf = std::vector<unsigned char>(1 << 16);
    size_t at = 0, end = 0;            // the part of buf not taken yet
    std::vector<unsigned char> points; // the point blocks of one path, reused

    Reader(int fd_, uint64_t size) : fd(fd_), left(size) {}

    bool bytes(void *to, size_t n)
    {
        if (n > left)
            return false;
        for (unsigned char *d = (unsigned char *)to; n > 0;) {
            if (at == end && !fill())
                return false; // the file is shorter than it was when opened
            size_t k = std::min(n, end - at);
            std::memcpy(d, &buf[at], k);
            at += k;
            d += k;
            n -= k;
            left -= k;
        }
        return true;
    }
    bool fill()
    {
        ssize_t got;
        do
            got = ::read(fd, buf.data(), (size_t)std::min<uint64_t>(buf.size(), left));
        while (got < 0 && errno == EINTR);
        io_error = got < 0;
        at = 0;
        end = got > 0 ? (size_t)got : 0;
        return end > 0;
    }
    bool u32(uint32_t *v)
    {
        unsigned char b[4];
        if (!bytes(b, 4))
            return false;
        *v = be_u32(b);
        return true;
    }
    // A length-prefixed text, copied and terminated into *out (which owns it even on failure).
    bool text(char **out)
    {
        uint32_t len;
        if (!u32(&len) || len > left)
            return false;
        char *s = (char *)std::malloc((size_t)len + 1);
        if (!s)
            return false;
        s[len] = '\0';
        *out = s;
        return bytes(s, len);
    }
    // True when n items of at least `each` bytes could still follow.
    bool room(int32_t n, uint64_t each) const { return (uint64_t)n * each <= left; }
};

// Reads one path block after its 44-byte record into a path already linked in the multipath
// (so that a failure half-way is cleaned up with the multipath). False when the block does not
// fit in the file.
bool read_path_body(Reader &r, const unsigned char *rec, MP_path *path)
{
    path->closed = rec[4];
    path->spare = rec[5];
    path->pad[0] = rec[6];
    path->pad[1] = rec[7];
    int32_t nc = (int32_t)be_u32(rec + 12), nt = (int32_t)be_u32(rec + 16),
            np = (int32_t)be_u32(rec + 20);
    if (nc < 0 || nt < 0 || np < 0)
        return false;
    if (!r.text(&path->name))
        return false;

    // Every name takes at least its 4-byte length, every constant 4 bytes, every point its
    // record and values: check before allocating so a forged count cannot claim memory the
    // file does not back.
    if (!r.room(nc, 4 + 4) || !r.room(nt, 4))
        return false;
    if (nc) {
        path->constant_names = (char **)std::calloc((size_t)nc, sizeof(char *));
        path->constant_values = (float *)std::calloc((size_t)nc, sizeof(float));
        if (!path->constant_names || !path->constant_values)
            return false;
        path->n_constants = nc;
        for (int i = 0; i < nc; i++)
            if (!r.text(&path->constant_names[i]))
                return false;
    }
    if (nt) {
        if (!r.room(nt, 4))
            return false;
        path->track_names = (char **)std::calloc((size_t)nt, sizeof(char *));
        if (!path->track_names)
            return false;
        path->n_tracks = nt;
        for (int i = 0; i < nt; i++)
            if (!r.text(&path->track_names[i]))
                return false;
    }
    unsigned char word[4];
    for (int i = 0; i < nc; i++) {
        if (!r.bytes(word, 4))
            return false;
        path->constant_values[i] = be_f32(word);
    }

    if (np) {
        const uint64_t block = MP_POINT_RECORD_SIZE + 4 * (uint64_t)nt;
        if (!r.room(np, block))
            return false;
        path->points = (MP_point *)std::calloc((size_t)np, sizeof(MP_point));
        if (!path->points)
            return false;
        path->capacity = np;
        path->n_points = np;
        // All point blocks in one read: room() above bounds them by the file's size.
        r.points.resize((size_t)(np * block));
        if (!r.bytes(r.points.data(), r.points.size()))
            return false;
        for (int i = 0; i < np; i++) {
            const unsigned char *b = &r.points[(size_t)i * block];
            MP_point *pt = &path->points[i];
            pt->brk = b[0];
            pt->type = b[1];
            pt->pad[0] = b[2];
            pt->pad[1] = b[3];
            if (nt) {
                pt->values = (float *)std::malloc((size_t)nt * sizeof(float));
                if (!pt->values)
                    return false;
                for (int k = 0; k < nt; k++)
                    pt->values[k] = be_f32(b + MP_POINT_RECORD_SIZE + 4 * (size_t)k);
            }
        }
    }
    return true;
}

// Opens a document for reading, with its size; -1 unless it is a regular file. The name is
// looked at before opening, so a FIFO or a device is never opened at all (opening a FIFO waits
// for a writer, a device may stream for ever); the opened descriptor is looked at again, since
// the name may have been replaced in between, and O_NONBLOCK keeps that open from waiting (it
// changes nothing for reading a regular file).
int open_document(const char *filename, uint64_t *size)
{
    struct stat st;
    if (stat(filename, &st) != 0 || !S_ISREG(st.st_mode))
        return -1;
    int fd = ::open(filename, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return -1;
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return -1;
    }
    *size = (uint64_t)st.st_size;
    return fd;
}

// True for a record that holds nothing at all: no name, constants, tracks or points.
bool carries_nothing(const MP_path *path)
{
    return !path->name[0] && path->n_constants == 0 && path->n_tracks == 0 && path->n_points == 0;
}

// Reads the paths after the header into mp, as long as bytes are left. A nonzero link word says
// another path follows, so a file cut at a block boundary after it is damaged. A zero link word
// ends the document for our writer, but writers may store 0 in every link word, so the paths
// after one are read too. A path may have an empty name and still hold constants, tracks or
// points: that is content. After a zero link word, a record that carries nothing at all (zeros
// padding a file after a crash or a careless copy), or a block that does not fit in the file,
// makes the file damaged. It is then refused whole rather than taken without its tail: the next
// save would lose whatever the tail held for good.
bool read_paths(Reader &r, MP_head *mp)
{
    MP_path **tail = &mp->first;
    bool linked = false; // the record before said another path follows
    while (linked || r.left > 0) {
        const bool after_zero_link = mp->first && !linked;
        unsigned char rec[MP_PATH_RECORD_SIZE];
        if (!r.bytes(rec, sizeof rec))
            return false;
        MP_path *path = (MP_path *)std::calloc(1, sizeof(MP_path));
        if (!path)
            return false;
        *tail = path;
        tail = &path->next;
        path->owner = mp;
        bool good = read_path_body(r, rec, path);
        if (!path->name) // a name is never missing in a listed path
            path->name = mp_strdup("");
        if (!good || (after_zero_link && carries_nothing(path)))
            return false;
        linked = be_u32(rec + 8) != 0;
    }
    return true;
}

} // namespace

MP_head *MP_new_from_file(const char *filename)
{
    const char *shown = filename ? filename : "NULL";
    uint64_t size = 0;
    int fd = filename ? open_document(filename, &size) : -1;
    if (fd < 0)
        return mp_fail(nullptr, "mp ERROR: cannot open path file %s\n", shown);

    Reader r(fd, size);
    unsigned char header[8];
    MP_head *mp = nullptr;
    if (!r.bytes(header, 4) || be_u32(header) != MP_MAGIC) {
        mp_msg("mp ERROR: %s is not a Corvelight mp file\n", shown);
    } else {
        mp = MP_new();
        if (!mp || !r.bytes(header + 4, 4) || !read_paths(r, mp)) {
            if (mp)
                MP_destroy(mp);
            mp = nullptr;
            if (r.io_error)
                mp_msg("mp ERROR: cannot open path file %s\n", shown);
            else
                mp_msg("mp ERROR: %s is damaged\n", shown);
        }
    }
    ::close(fd);
    return mp;
}

// ---- Writing

namespace
{

struct Writer {
    std::string out;

    void u8(uint8_t v) { out.push_back((char)v); }
    void u32(uint32_t v)
    {
        u8((uint8_t)(v >> 24));
        u8((uint8_t)(v >> 16));
        u8((uint8_t)(v >> 8));
        u8((uint8_t)v);
    }
    void f32(float v)
    {
        uint32_t w;
        std::memcpy(&w, &v, 4);
        u32(w);
    }
    void text(const char *s)
    {
        if (!s)
            s = "";
        size_t n = std::strlen(s);
        u32((uint32_t)n);
        out.append(s, n);
    }
};

void encode(const MP_head *mp, Writer &w)
{
    w.u32(MP_MAGIC);
    w.u32(0);
    for (const MP_path *p = mp->first; p; p = p->next) {
        w.u32(0);
        w.u8(p->closed);
        w.u8(p->spare);
        w.u8(p->pad[0]);
        w.u8(p->pad[1]);
        // The link word is 0 in the last record; others get a nonzero word, as the stored
        // files that held list addresses there did.
        w.u32(p->next ? 1 : 0);
        w.u32((uint32_t)p->n_constants);
        w.u32((uint32_t)p->n_tracks);
        w.u32((uint32_t)p->n_points);
        for (int i = 0; i < 5; i++)
            w.u32(0);
        w.text(p->name);
        for (int i = 0; i < p->n_constants; i++)
            w.text(p->constant_names[i]);
        for (int i = 0; i < p->n_tracks; i++)
            w.text(p->track_names[i]);
        for (int i = 0; i < p->n_constants; i++)
            w.f32(p->constant_values[i]);
        for (int i = 0; i < p->n_points; i++) {
            const MP_point *pt = &p->points[i];
            w.u8(pt->brk);
            w.u8(pt->type);
            w.u8(pt->pad[0]);
            w.u8(pt->pad[1]);
            w.u32(0);
            for (int k = 0; k < p->n_tracks; k++)
                w.f32(pt->values ? pt->values[k] : 0.0f);
        }
    }
}

bool fault(int step)
{
    return mp_write_fault && mp_write_fault(step);
}

bool write_all(int fd, const std::string &data)
{
    if (fault(0)) {
        errno = EIO;
        return false;
    }
    const char *p = data.data();
    size_t left = data.size();
    while (left > 0) {
        ssize_t n = ::write(fd, p, left);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        if (n == 0)
            return false;
        p += n;
        left -= (size_t)n;
    }
    return true;
}

std::string dir_of(const std::string &path)
{
    size_t slash = path.rfind('/');
    if (slash == std::string::npos)
        return ".";
    if (slash == 0)
        return "/";
    return path.substr(0, slash);
}

} // namespace

int MP_write(const MP_head *mp, const char *filename)
{
    const char *shown = filename ? filename : "NULL";
    if (!mp)
        return mp_fail(1, "mp ERROR: MP_write called on NULL MP_head\n");
    if (!filename || !*filename)
        return mp_fail(1, "mp ERROR: cannot open file %s for writing\n", shown);

    // Replace the file a symbolic link points to, not the link itself.
    std::string target = filename;
    struct stat st;
    if (lstat(filename, &st) == 0 && S_ISLNK(st.st_mode)) {
        char *real = realpath(filename, nullptr);
        if (real) {
            target = real;
            std::free(real);
        }
    }
    bool exists = stat(target.c_str(), &st) == 0;
    // What opening the target for writing would refuse, the replacement refuses too: a
    // directory, or a file the user may not write.
    if (exists && (!S_ISREG(st.st_mode) || access(target.c_str(), W_OK) != 0))
        return mp_fail(1, "mp ERROR: cannot open file %s for writing\n", shown);

    Writer w;
    encode(mp, w);

    // The temporary file sits beside the target so the final rename stays in one file system.
    std::string tmp;
    int fd = -1;
    static unsigned counter = 0;
    for (int attempt = 0; attempt < 100 && fd < 0; attempt++) {
        tmp = target + ".tmp" + std::to_string((long)getpid()) + "_" + std::to_string(counter++);
        fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd < 0 && errno != EEXIST)
            break;
    }
    if (fd < 0)
        return mp_fail(1, "mp ERROR: cannot open file %s for writing\n", shown);
    if (exists) {
        if (fchown(fd, st.st_uid, st.st_gid) != 0) {
            // Not ours to give away: the new file stays with the writer, as a new file would.
        }
        if (fchmod(fd, st.st_mode & 07777) != 0) {
            // The file keeps the default mode; the contents are what matters.
        }
    }

    bool ok = write_all(fd, w.out);
    if (ok)
        ok = !fault(1) && fsync(fd) == 0;
    if (fault(2))
        ok = false;
    if (::close(fd) != 0)
        ok = false;
    if (ok)
        ok = std::rename(tmp.c_str(), target.c_str()) == 0;
    if (!ok) {
        ::unlink(tmp.c_str());
        return mp_fail(1, "mp ERROR: cannot write file %s\n", shown);
    }
    // Make the rename itself durable.
    int dfd = ::open(dir_of(target).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dfd >= 0) {
        fsync(dfd);
        ::close(dfd);
    }
    return 0;
}
