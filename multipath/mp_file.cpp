// The .mp file: reading (with every count and length checked against what the file still holds)
// and writing (through a temporary file renamed over the target, so a failed save keeps the old
// document).
#include "mp_int.h"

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

// A cursor over the file's bytes; every read checks what is left first.
struct Reader {
    const unsigned char *p;
    size_t left;

    bool u32(uint32_t *v)
    {
        if (left < 4)
            return false;
        *v = (uint32_t)p[0] << 24 | (uint32_t)p[1] << 16 | (uint32_t)p[2] << 8 | p[3];
        p += 4;
        left -= 4;
        return true;
    }
    bool f32(float *v)
    {
        uint32_t w;
        if (!u32(&w))
            return false;
        std::memcpy(v, &w, 4);
        return true;
    }
    // A length-prefixed text, copied and terminated.
    bool text(char **out)
    {
        uint32_t len;
        if (!u32(&len) || len > left)
            return false;
        char *s = (char *)std::malloc((size_t)len + 1);
        if (!s)
            return false;
        std::memcpy(s, p, len);
        s[len] = '\0';
        p += len;
        left -= len;
        *out = s;
        return true;
    }
    // True when n items of at least `each` bytes could still follow.
    bool room(int32_t n, uint64_t each) const { return (uint64_t)n * each <= left; }
};

int32_t be_s32(const unsigned char *b)
{
    return (int32_t)((uint32_t)b[0] << 24 | (uint32_t)b[1] << 16 | (uint32_t)b[2] << 8 | b[3]);
}

// Reads one path block after its 44-byte record into a path already linked in the multipath
// (so that a failure half-way is cleaned up with the multipath). False when the block does not
// fit in the file.
bool read_path_body(Reader &r, const unsigned char *rec, MP_path *path)
{
    path->closed = rec[4];
    path->spare = rec[5];
    path->pad[0] = rec[6];
    path->pad[1] = rec[7];
    int32_t nc = be_s32(rec + 12), nt = be_s32(rec + 16), np = be_s32(rec + 20);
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
    for (int i = 0; i < nc; i++)
        if (!r.f32(&path->constant_values[i]))
            return false;

    if (np) {
        if (!r.room(np, MP_POINT_RECORD_SIZE + 4 * (uint64_t)nt))
            return false;
        path->points = (MP_point *)std::calloc((size_t)np, sizeof(MP_point));
        if (!path->points)
            return false;
        path->capacity = np;
        path->n_points = np;
        for (int i = 0; i < np; i++) {
            MP_point *pt = &path->points[i];
            pt->brk = r.p[0];
            pt->type = r.p[1];
            pt->pad[0] = r.p[2];
            pt->pad[1] = r.p[3];
            r.p += MP_POINT_RECORD_SIZE;
            r.left -= MP_POINT_RECORD_SIZE;
            if (nt) {
                pt->values = (float *)std::malloc((size_t)nt * sizeof(float));
                if (!pt->values)
                    return false;
                for (int k = 0; k < nt; k++)
                    r.f32(&pt->values[k]); // room() above guarantees the bytes
            }
        }
    }
    return true;
}

// Reads the whole file; stops after the first 4 bytes when they are not the magic number, so
// that a stream of foreign bytes (a device, a huge unrelated file) is not swallowed whole.
bool slurp(FILE *f, std::vector<unsigned char> &out)
{
    unsigned char buf[65536];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) {
        out.insert(out.end(), buf, buf + n);
        if (out.size() >= 4 && (out[0] || out[1] || out[2] != 0xBA || out[3] != 0xFF))
            break;
    }
    return !std::ferror(f);
}

} // namespace

MP_head *MP_new_from_file(const char *filename)
{
    const char *shown = filename ? filename : "NULL";
    FILE *f = filename ? std::fopen(filename, "rb") : nullptr;
    if (!f) {
        mp_report("mp ERROR: cannot open path file %s\n", shown);
        return nullptr;
    }
    std::vector<unsigned char> bytes;
    bool ok = slurp(f, bytes);
    std::fclose(f);
    if (!ok) {
        mp_report("mp ERROR: cannot open path file %s\n", shown);
        return nullptr;
    }

    Reader r{bytes.data(), bytes.size()};
    uint32_t magic = 0;
    if (!r.u32(&magic) || magic != MP_MAGIC) {
        mp_report("mp ERROR: %s is not a Corvelight mp file\n", shown);
        return nullptr;
    }
    uint32_t ignored;
    if (!r.u32(&ignored)) {
        mp_report("mp ERROR: %s is damaged\n", shown);
        return nullptr;
    }

    MP_head *mp = MP_new();
    if (!mp) {
        mp_report("mp ERROR: %s is damaged\n", shown);
        return nullptr;
    }
    MP_path **tail = &mp->first;
    while (r.left > 0) {
        // A file that stops inside a path block (its record included) lost data: refuse it
        // rather than hand back a silently shortened document.
        bool good = r.left >= MP_PATH_RECORD_SIZE;
        if (good) {
            const unsigned char *rec = r.p;
            r.p += MP_PATH_RECORD_SIZE;
            r.left -= MP_PATH_RECORD_SIZE;
            MP_path *path = (MP_path *)std::calloc(1, sizeof(MP_path));
            good = path != nullptr;
            if (good) {
                *tail = path;
                tail = &path->next;
                good = read_path_body(r, rec, path);
                if (!path->name) // a name is never missing in a listed path
                    path->name = mp_strdup("");
            }
        }
        if (!good) {
            MP_destroy(mp);
            mp_report("mp ERROR: %s is damaged\n", shown);
            return nullptr;
        }
    }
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
    if (!mp) {
        mp_report("mp ERROR: MP_write called on NULL MP_head\n");
        return 1;
    }
    if (!filename || !*filename) {
        mp_report("mp ERROR: cannot open file %s for writing\n", shown);
        return 1;
    }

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
    if (exists && (!S_ISREG(st.st_mode) || access(target.c_str(), W_OK) != 0)) {
        mp_report("mp ERROR: cannot open file %s for writing\n", shown);
        return 1;
    }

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
    if (fd < 0) {
        mp_report("mp ERROR: cannot open file %s for writing\n", shown);
        return 1;
    }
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
        mp_report("mp ERROR: cannot write file %s\n", shown);
        return 1;
    }
    // Make the rename itself durable.
    int dfd = ::open(dir_of(target).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dfd >= 0) {
        fsync(dfd);
        ::close(dfd);
    }
    return 0;
}
