// Format detection and dispatch: reading by content (the first bytes of the file, read as an RLA
// header), writing by the suffix of the path, the viewport of a file, and the writability test.
#include "ras_int.h"

#include <cstdlib>
#include <cstring>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

// ---- Small helpers ----

long ras_file_size(const char *path)
{
    struct stat st;
    if (stat(path, &st) != 0)
        return -1;
    return (long)st.st_size;
}

const char *ras_suffix(const char *path)
{
    const char *dot = std::strrchr(path, '.');
    return dot ? dot : "";
}

static bool suffix_is(const char *path, const char *suffix)
{
    return std::strcmp(ras_suffix(path), suffix) == 0;
}

int ras_check_create_filename(const char *path)
{
    if (access(path, W_OK) == 0)
        return 0;
    std::string dir(path);
    size_t slash = dir.rfind('/');
    if (slash == std::string::npos)
        dir = ".";
    else if (slash == 0)
        dir = "/";
    else
        dir.resize(slash);
    return access(dir.c_str(), W_OK) == 0 ? 0 : 1;
}

// ---- Recognition ----

// The RLA plausibility test on a header in host order.
static bool rla_plausible(const RAS *h)
{
    const RAS_window &w = h->window, &a = h->active_window;
    return w.right >= w.left && w.top >= w.bottom && w.left >= 0 && w.bottom >= 0 &&
           w.right < 4096 && w.top < 4096 && a.left >= w.left && a.bottom >= w.bottom &&
           a.right <= w.right && a.top <= w.top && a.right >= a.left && a.top >= a.bottom &&
           (h->num_chan == 0 || h->num_chan == 3) && (h->num_matte == 0 || h->num_matte == 1) &&
           h->num_chan + h->num_matte > 0;
}

// The first bytes of a file and the record they were read into (header in host order).
struct Probe {
    uint8_t bytes[RAS_RLA_HEADER_SIZE];
    uint16_t w0, w1;
};

// Reads up to 740 bytes into a fresh record; a shorter file leaves the rest zero.
static RAS *probe_file(FILE *fp, Probe *probe)
{
    std::memset(probe->bytes, 0, sizeof probe->bytes);
    std::fread(probe->bytes, 1, sizeof probe->bytes, fp);
    probe->w0 = ras_get16(probe->bytes);
    probe->w1 = ras_get16(probe->bytes + 2);
    RAS *ras = ras_alloc_record();
    if (!ras)
        return ras_fail(nullptr, "RAS_read ERROR: out of memory\n");
    std::memcpy(ras, probe->bytes, RAS_RLA_HEADER_SIZE);
    ras_rla_header_swap(ras);
    return ras;
}

// Whole-image reading through the record the probe filled: the SGI reader fills it in place, the
// others release it and return a raster of their own.
static RAS *read_sgi_whole(const char *path, RAS *rec)
{
    if (ras_read_sgi(rec, path) != 0) {
        RAS_destroy(rec);
        return nullptr;
    }
    return rec;
}

template <RAS *(*Reader)(const char *)> static RAS *read_own(const char *path, RAS *rec)
{
    RAS_destroy(rec);
    return Reader(path);
}

static bool is_sgi(const Probe &p)
{
    return p.w0 == 474;
}
static bool is_cineon(const Probe &p)
{
    return p.w0 == 0x802A && p.w1 == 0x5FD7;
}
static bool is_tiff(const Probe &p)
{
    return p.w1 == 42 || p.w1 == 0x2A00;
}
static bool is_jpeg(const Probe &p)
{
    return p.w0 == 0xFFD8 && p.w1 == 0xFFE0;
}
static bool is_oiio(const Probe &p)
{
    return ras_oiio_format(p.bytes, sizeof p.bytes) != nullptr;
}

static RAS *read_oiio_whole(const char *path, RAS *rec)
{
    RAS_destroy(rec);
    return ras_read_oiio(path, nullptr);
}
static RAS *read_oiio_sub(const char *path, int x0, int y0, int x1, int y1)
{
    const int box[4] = {x0, y0, x1, y1};
    return ras_read_oiio(path, box);
}

// The formats recognised by content, in the order they are tested (RLA is tested before them).
// OpenEXR, DPX and PNG come last: nothing the older formats recognise goes to OpenImageIO.
struct RasFormat {
    const char *name;
    bool (*is_mine)(const Probe &);
    RAS *(*read)(const char *path, RAS *rec); // takes over rec
    RAS *(*read_sub)(const char *path, int x0, int y0, int x1, int y1);
};

static const RasFormat formats[] = {
    {"sgi", is_sgi, read_sgi_whole, RAS_read_sgi_sub},
    {"cineon", is_cineon, read_own<RAS_read_cineon>, RAS_read_cineon_sub},
    {"tiff", is_tiff, read_own<RAS_read_tiff>, RAS_read_tiff_sub},
    {"jpeg", is_jpeg, read_own<RAS_read_jpeg>, RAS_read_jpeg_sub},
    {"oiio", is_oiio, read_oiio_whole, read_oiio_sub},
};

static const RasFormat *find_format(const Probe &p)
{
    for (const RasFormat &f : formats)
        if (f.is_mine(p))
            return &f;
    return nullptr;
}

// ---- Reading ----

// Opens the file and reads what recognition needs: the header record (the file stays open at
// its end, for the RLA readers) or none, with the file closed, after one message.
static RAS *open_and_probe(const char *path, FILE **fp, Probe *probe)
{
    bool refused;
    *fp = ras_fopen_read(path, "RAS_read ERROR", &refused);
    if (!*fp)
        return refused ? nullptr : ras_fail(nullptr, "RAS_read ERROR: cannot open %s\n", path);
    RAS *rec = probe_file(*fp, probe);
    if (!rec)
        std::fclose(*fp);
    return rec;
}

// The one dispatch of RAS_read (no box) and RAS_read_sub (box x0, y0, x1, y1).
static RAS *read_dispatch(const char *path, const int *box)
{
    if (access(path, R_OK) != 0)
        return ras_fail(nullptr, "RAS_read ERROR: cannot open %s\n", path);
    // Only the whole-image read knows Alias files, by their suffix.
    if (!box && suffix_is(path, ".als"))
        return RAS_read_alias(path);
    FILE *fp;
    Probe probe;
    RAS *rec = open_and_probe(path, &fp, &probe);
    if (!rec)
        return nullptr;
    RAS *ras;
    if (rla_plausible(rec)) {
        ras =
            box ? RAS_read_rla_sub(rec, fp, box[0], box[1], box[2], box[3]) : ras_read_rla(rec, fp);
    } else {
        std::fclose(fp);
        const RasFormat *f = find_format(probe);
        if (!f) {
            RAS_destroy(rec);
            return box ? ras_fail(nullptr,
                                  "RAS_read ERROR: %s is not a rgb, tiff, jpg, or Cineon file\n",
                                  path)
                       : ras_fail(
                             nullptr,
                             "RAS_read ERROR: %s is not a .rla, .rgb, .tiff, jpg, or Cineon file\n",
                             path);
        }
        if (box) {
            RAS_destroy(rec);
            ras = f->read_sub(path, box[0], box[1], box[2], box[3]);
        } else {
            ras = f->read(path, rec);
        }
    }
    if (ras)
        ras_set_name(ras, path);
    return ras;
}

RAS *RAS_read(const char *path)
{
    return read_dispatch(path, nullptr);
}

RAS *RAS_read_sub(const char *path, int x0, int y0, int x1, int y1)
{
    const int box[4] = {x0, y0, x1, y1};
    return read_dispatch(path, box);
}

int RAS_get_vp(const char *path, BOX2L *box)
{
    bool refused;
    FILE *fp = ras_fopen_read(path, "RAS_read ERROR", &refused);
    if (!fp)
        return refused ? 0 : ras_fail(0, "RAS_read ERROR: cannot open %s\n", path);
    uint8_t h[RAS_RLA_HEADER_SIZE] = {};
    size_t got = std::fread(h, 1, sizeof h, fp);
    std::fclose(fp);
    if (suffix_is(path, ".als")) {
        if (got < 8)
            return ras_fail(-1, "Cannot interpret %s\n", path);
        int w = (int16_t)ras_get16(h), ht = (int16_t)ras_get16(h + 2);
        int xo = (int16_t)ras_get16(h + 4), yo = (int16_t)ras_get16(h + 6);
        *box = {xo, yo, xo + w - 1, yo + ht - 1};
        return 1;
    }
    if (ras_get16(h) == 474) {
        *box = {0, 0, ras_get16(h + 6) - 1, ras_get16(h + 8) - 1};
        return 1;
    }
    if (ras_oiio_format(h, got))
        return ras_oiio_box(path, box);
    RAS hdr;
    std::memcpy(&hdr, h, RAS_RLA_HEADER_SIZE);
    ras_rla_header_swap(&hdr);
    const RAS_window &w = hdr.window, &a = hdr.active_window;
    bool ok = w.right >= w.left && w.right - w.left <= 4096 && w.top >= w.bottom &&
              w.top - w.bottom <= 4096 && a.left >= w.left && a.bottom >= w.bottom &&
              a.right <= w.right && a.top <= w.top && a.right >= a.left && a.top >= a.bottom &&
              hdr.num_chan >= 0 && hdr.num_chan <= 3 && (hdr.num_matte == 0 || hdr.num_matte == 1);
    if (!ok)
        return ras_fail(-1, "Cannot interpret %s\n", path);
    *box = {w.left, w.bottom, w.right, w.top};
    return 1;
}

// ---- Writing by suffix ----

// The writers by suffix give no result: a failure has been reported by the writer.
template <int (*Writer)(const RAS *, const char *)>
static void write_by(const RAS *ras, const char *path)
{
    Writer(ras, path);
}
static void write_jpeg(const RAS *ras, const char *path)
{
    RAS_write_jpeg(ras, path, 0.98f);
}

// Writes a converted copy, so that the caller's raster keeps its depth.
template <int Bpp> static void write_at_depth(const RAS *ras, const char *path)
{
    if (ras->bpp == Bpp) {
        RAS_write_runcoded(ras, path);
        return;
    }
    RAS *copy = RAS_dup(ras);
    if (!copy)
        return;
    if (Bpp == 2)
        RAS_8to16(copy);
    else
        RAS_16to8(copy);
    RAS_write_runcoded(copy, path);
    RAS_destroy(copy);
}

struct RasWriter {
    const char *suffix;
    void (*write)(const RAS *ras, const char *path);
};

// Any suffix not listed (".rgb", ".sgi", ".rla" ...) and a path without "." give run-coded SGI.
static const RasWriter writers[] = {
    {".tif", write_by<RAS_write_tiff>},
    {".tiff", write_by<RAS_write_tiff>},
    {".cineon", write_by<RAS_write_cineon>},
    {".cin", write_by<RAS_write_cineon>},
    {".jpg", write_jpeg},
    {".rgb16", write_at_depth<2>},
    {".rgb8", write_at_depth<1>},
    {".exr", write_by<RAS_write_exr>},
    {".dpx", write_by<RAS_write_dpx>},
    {".png", write_by<RAS_write_png>},
};

void RAS_write_auto(const RAS *ras, const char *path)
{
    const char *suffix = ras_suffix(path);
    for (const RasWriter &w : writers)
        if (std::strcmp(suffix, w.suffix) == 0) {
            w.write(ras, path);
            return;
        }
    RAS_write_runcoded(ras, path);
}
