// Our SGI image library, written from the published format.
//
// Contents: header I/O and checks (iopen), row access (getrow, putrow), closing (iclose), and the
// run-length codecs of 8-bit and 16-bit rows.
#include "sgi_image.h"

#include "ras_int.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#include <sys/stat.h>
#include <vector>

// The library reports like the raster library: one line through the same sink.
#define sgi_fail(neutral, ...) ras_fail(neutral, __VA_ARGS__)

// Frees a handle at any stage of construction: every pointer starts as none from calloc, and fp is
// none once iclose has closed the file itself.
static void free_image(IMAGE *image)
{
    // fclose must not be given a null stream, so a handle whose file is already closed skips it.
    if (image->fp)
        std::fclose(image->fp);
    std::free(image->path);
    std::free(image->rowstart);
    std::free(image->rowsize);
    std::free(image->buf);
    std::free(image->words);
    std::free(image);
}

// Moves the file to `at` unless it stands there already: a seek would drop stdio's buffer, and rows
// are mostly read and written in file order.
static bool seek_to(IMAGE *image, long at)
{
    // pos mirrors the stream position; a failed seek sets it to -1, which matches no offset and so
    // forces a real seek next time.
    if (image->pos == at)
        return true;
    if (std::fseek(image->fp, at, SEEK_SET) != 0) {
        image->pos = -1;
        return false;
    }
    image->pos = at;
    return true;
}

// Grows only. When realloc fails, the old buffer and its size stay valid and the caller reports
// out of memory.
static bool ensure_buf(IMAGE *image, size_t n)
{
    if (image->buf_size >= n)
        return true;
    uint8_t *b = (uint8_t *)std::realloc(image->buf, n);
    if (!b)
        return false;
    image->buf = b;
    image->buf_size = n;
    return true;
}

// A large stdio buffer: a frame is written in a few big system calls.
static void big_buffer(FILE *fp)
{
    // setvbuf has to come before any I/O on the stream, which is why it is called while the file
    // is still untouched after fopen.
    std::setvbuf(fp, nullptr, _IOFBF, 1 << 20);
}

// A handle for the open file, named for messages; none (the file closed) when out of memory.
static IMAGE *new_image(FILE *fp, const char *path)
{
    // calloc leaves every field zero: tables and buffers none, pos 0, not writing, no failures
    // counted.
    IMAGE *image = (IMAGE *)std::calloc(1, sizeof(IMAGE));
    char *name = strdup(path);
    // The handle takes over fp, so on failure fp is closed here and the caller must not close it
    // again.
    if (!image || !name) {
        std::fclose(fp);
        std::free(image);
        std::free(name);
        return sgi_fail(nullptr, "iopen: out of memory for %s\n", path);
    }
    image->fp = fp;
    image->path = name;
    return image;
}

// Reads the header into a new handle; `why` (never none) says why it gave none.
static IMAGE *open_read(const char *path, int *why)
{
    // refused separates a path that ras_fopen_read declined, which counts as a bad file, from one
    // that could not be opened at all.
    bool refused;
    FILE *fp = ras_fopen_read(path, "iopen", &refused);
    if (!fp) {
        *why = refused ? SGI_BAD_FILE : SGI_OPEN_FAILED;
        return nullptr;
    }
    *why = SGI_BAD_FILE;
    // Every failure from here on, out of memory included, leaves *why at SGI_BAD_FILE.
    IMAGE *image = new_image(fp, path);
    if (!image)
        return nullptr;
    struct stat st;
    if (fstat(fileno(fp), &st) != 0) {
        free_image(image);
        return sgi_fail(nullptr, "iopen: can't find the size of %s\n", path);
    }
    // The file size bounds every later offset and length, both here and in getrow.
    image->file_size = (long)st.st_size;

    uint8_t h[SGI_HEADER_SIZE];
    if (std::fread(h, 1, sizeof h, fp) != sizeof h) {
        free_image(image);
        return sgi_fail(nullptr, "iopen: error on read of image header in %s\n", path);
    }
    image->imagic = ras_get16(h);
    image->type = ras_get16(h + 2);
    image->dim = ras_get16(h + 4);
    image->xsize = ras_get16(h + 6);
    image->ysize = ras_get16(h + 8);
    image->zsize = ras_get16(h + 10);
    image->min = ras_get32(h + 12);
    image->max = ras_get32(h + 16);
    image->wastebytes = ras_get32(h + 20);
    // The name field is cut to 79 characters so that it always ends in a terminator, even when the
    // file's 80 bytes have none.
    std::memcpy(image->name, h + 24, sizeof image->name);
    image->name[sizeof image->name - 1] = '\0';
    image->colormap = ras_get32(h + 104);

    if (image->imagic != SGI_MAGIC) {
        unsigned magic = image->imagic;
        free_image(image);
        return sgi_fail(nullptr, "iopen: bad magic %x in image file %s\n", magic, path);
    }
    // The high byte of type gives storage (0 verbatim, 1 run-length) and the low byte gives bytes
    // per channel. For example, 0x0102 is a run-length file with 16-bit samples.
    unsigned storage = image->type >> 8, bpc = SGI_BPC(image->type);
    if (storage > 1 || (bpc != 1 && bpc != 2)) {
        unsigned type = image->type;
        free_image(image);
        return sgi_fail(nullptr, "iopen: bad type %x in image file %s\n", type, path);
    }
    // A one- or two-dimensional image has a single row or channel, whatever the other fields say.
    if (image->dim == 1)
        image->ysize = image->zsize = 1;
    else if (image->dim == 2)
        image->zsize = 1;
    // This runs after dim has forced the unused sizes to 1, so a 1-D file with ysize 0 in its
    // header still passes.
    if (image->xsize == 0 || image->ysize == 0 || image->zsize == 0) {
        free_image(image);
        return sgi_fail(nullptr, "iopen: bad image size in file %s\n", path);
    }

    // Every size is checked against the file before anything is allocated from it.
    unsigned long rows = (unsigned long)image->ysize * image->zsize;
    // A run-length file holds two tables after the header, starts then sizes, each with a 4-byte
    // entry per row of every channel. For example, ysize 100 and zsize 3 give 300 rows and 1200
    // bytes per table, so the file needs at least 512 + 2400 bytes.
    if (SGI_ISRLE(image->type)) {
        unsigned long tables = rows * 4;
        if (SGI_HEADER_SIZE + 2 * tables > (unsigned long)image->file_size) {
            free_image(image);
            return sgi_fail(nullptr, "iopen: row tables run past the end of %s\n", path);
        }
        // Allocation happens only after the check above, so a header cannot ask for tables larger
        // than the file.
        image->rowstart = (uint32_t *)std::malloc(tables);
        image->rowsize = (uint32_t *)std::malloc(tables);
        std::vector<uint8_t> raw(2 * tables);
        if (!image->rowstart || !image->rowsize) {
            free_image(image);
            return sgi_fail(nullptr, "iopen: out of memory for %s\n", path);
        }
        // The two tables are contiguous, so a single read fills raw with the starts at bytes 0 to
        // tables - 1 and the sizes after them.
        if (std::fread(raw.data(), 1, raw.size(), fp) != raw.size()) {
            free_image(image);
            return sgi_fail(nullptr, "iopen: error on read of row tables in %s\n", path);
        }
        for (unsigned long i = 0; i < rows; i++) {
            image->rowstart[i] = ras_get32(&raw[4 * i]);
            image->rowsize[i] = ras_get32(&raw[tables + 4 * i]);
        }
        // Seeks back to the end of the header so that the stream agrees with pos = SGI_HEADER_SIZE
        // below.
        std::fseek(fp, SGI_HEADER_SIZE, SEEK_SET);
    } else {
        // The product is taken in 64 bits: 65535 × 65535 × 65535 × 2 would overflow 32.
        unsigned long long data = (unsigned long long)rows * image->xsize * bpc;
        if (SGI_HEADER_SIZE + data > (unsigned long long)image->file_size) {
            free_image(image);
            return sgi_fail(nullptr, "iopen: image data runs past the end of %s\n", path);
        }
    }
    // Rows are read with one call each (and whole chunks by the raster readers), so stdio's
    // default buffer serves: large reads bypass it.
    image->pos = SGI_HEADER_SIZE;
    *why = 0;
    return image;
}

// The sizes are held in 16-bit header fields, so anything over 65535 is refused before the file is
// created.
static IMAGE *open_write(const char *path, unsigned type, unsigned xsize, unsigned ysize,
                         unsigned zsize)
{
    unsigned bpc = SGI_BPC(type);
    if ((type >> 8) > 1 || (bpc != 1 && bpc != 2))
        return sgi_fail(nullptr, "iopen: bad type %x for output file %s\n", type, path);
    if (xsize == 0 || ysize == 0 || zsize == 0 || xsize > 65535 || ysize > 65535 || zsize > 65535)
        return sgi_fail(nullptr, "iopen: bad image size %ux%ux%u for output file %s\n", xsize,
                        ysize, zsize, path);
    FILE *fp = std::fopen(path, "wb");
    if (!fp)
        return sgi_fail(nullptr, "iopen: can't open output file %s\n", path);
    IMAGE *image = new_image(fp, path);
    if (!image)
        return nullptr;
    image->pos = 0;
    image->writing = true;
    image->imagic = SGI_MAGIC;
    image->type = (uint16_t)type;
    image->xsize = (uint16_t)xsize;
    image->ysize = (uint16_t)ysize;
    image->zsize = (uint16_t)zsize;
    // dim follows the largest size above 1. For example, 640×480×1 gives 2 and 640×1×1 gives 1.
    image->dim = zsize > 1 ? 3 : ysize > 1 ? 2 : 1;
    image->min = 0xFFFFFFFF; // putrow narrows these to the samples written
    image->max = 0;
    std::strcpy(image->name, "no name");
    if (SGI_ISRLE(type)) {
        size_t rows = (size_t)ysize * zsize;
        image->rowstart = (uint32_t *)std::calloc(rows, 4);
        image->rowsize = (uint32_t *)std::calloc(rows, 4);
        if (!image->rowstart || !image->rowsize) {
            free_image(image);
            return sgi_fail(nullptr, "iopen: out of memory for %s\n", path);
        }
        // Encoded rows start right after both tables. For example, ysize 480 and zsize 4 give 1920
        // rows and a first row at 512 + 15360 = 15872. iclose writes the tables into that gap.
        image->rleend = (uint32_t)(SGI_HEADER_SIZE + 8 * rows);
    }
    big_buffer(fp);
    return image;
}

// Only the first character of mode counts, so "rb" reads and "wb" writes.
IMAGE *iopen(const char *path, const char *mode, unsigned type, unsigned dim, unsigned xsize,
             unsigned ysize, unsigned zsize)
{
    (void)dim; // recomputed from the sizes
    if (mode && mode[0] == 'r') {
        int why;
        // This entry point drops the reason; iopen_read gives it back to the caller.
        return open_read(path, &why);
    }
    if (mode && mode[0] == 'w')
        return open_write(path, type, xsize, ysize, zsize);
    return sgi_fail(nullptr, "iopen: illegal open mode %s\n", mode ? mode : "(none)");
}

IMAGE *iopen_read(const char *path, int *why)
{
    int ignored;
    return open_read(path, why ? why : &ignored);
}

// ---- Run-length codecs ----

// The first q in p .. end - 1 where a run of 3 equal samples starts (which needs q + 2 < n), or
// end when there is none. Matte rows are mostly long runs (0 outside a shape, full inside) and
// short stretches at its edges, so 8-bit rows are scanned sixteen samples a step.
template <typename T> static int next_run3(const T *in, int p, int end, int n)
{
    // last is the first start that cannot have a run: one needs q + 2 < n, and starts past end - 1
    // belong to the next packet.
    const int last = std::min(end, n - 2);
    int q = p;
#if defined(__SSE2__)
    if constexpr (sizeof(T) == 1) {
        // Each step compares in[q+i], in[q+i+1] and in[q+i+2] for 16 values of i, and q + 18 <= n
        // keeps the third load inside the row.
        for (; q < last && q + 18 <= n; q += 16) {
            const __m128i a = _mm_loadu_si128((const __m128i *)(in + q));
            const __m128i b = _mm_loadu_si128((const __m128i *)(in + q + 1));
            const __m128i c = _mm_loadu_si128((const __m128i *)(in + q + 2));
            const int m =
                _mm_movemask_epi8(_mm_and_si128(_mm_cmpeq_epi8(a, b), _mm_cmpeq_epi8(b, c)));
            if (m) {
                // The lowest set bit is the earliest run start in the block. A start at or past
                // last is the same as no run, since every earlier start has already been checked.
                const int k = q + __builtin_ctz((unsigned)m);
                return k < last ? k : end;
            }
        }
    }
#endif
    for (; q < last; q++)
        if (in[q + 1] == in[q] && in[q + 2] == in[q])
            return q;
    return end;
}

// How many samples from q on equal in[q], at most lim.
template <typename T> static int run_length(const T *in, int q, int lim)
{
    // The caller passes lim no larger than n - q, so every load and comparison stays inside the
    // row.
    int run = 1;
#if defined(__SSE2__)
    if constexpr (sizeof(T) == 1) {
        const __m128i v = _mm_set1_epi8((char)in[q]);
        for (; run + 16 <= lim; run += 16) {
            const int m = _mm_movemask_epi8(
                _mm_cmpeq_epi8(_mm_loadu_si128((const __m128i *)(in + q + run)), v));
            if (m != 0xFFFF)
                return run + __builtin_ctz(~(unsigned)m);
        }
    }
#endif
    while (run < lim && in[q + run] == in[q])
        run++;
    return run;
}

// One encoder for both sample widths: packets of at most 127 samples, runs of 3 or more as run
// packets, everything else literal, a 0 to close the row.
template <typename T, typename Out> static size_t encode_row(const T *in, int n, Out *out)
{
    // Traced on {5,7,7,7,7,2}: a literal of 5 (0x81 5), a run of four 7s (4 7), a literal of 2
    // (0x81 2) and the closing 0, 7 words in all.
    Out *o = out;
    int p = 0;
    while (p < n) {
        // Limits the literal stretch to 127, the largest count a control word's low 7 bits can
        // hold.
        const int end = std::min(n, p + 127);
        const int q = next_run3(in, p, end, n);
        // The high bit marks a literal packet of q - p copied samples; a word without it is a run
        // of its count times the single sample that follows.
        if (q > p) {
            *o++ = (Out)(0x80 | (q - p));
            if constexpr (sizeof(T) == sizeof(Out)) {
                std::memcpy(o, in + p, (size_t)(q - p) * sizeof(Out));
                o += q - p;
            } else {
                for (int i = p; i < q; i++)
                    *o++ = (Out)in[i];
            }
        }
        // The run may reach past end, since only the literal stretch is limited by end; run_length
        // itself caps it at 127.
        if (q < end) {
            const int run = run_length(in, q, std::min(n - q, 127));
            *o++ = (Out)run;
            *o++ = (Out)in[q];
            p = q + run;
        } else {
            // No run before end: everything up to end was sent as a literal, and the next packet
            // starts at end.
            p = q;
        }
    }
    *o++ = 0;
    return (size_t)(o - out);
}

size_t sgi_encode_row8(const uint8_t *in, int n, uint8_t *out)
{
    return encode_row(in, n, out);
}

// One decoder for both sample widths: the same packets, with every control word and sample one
// byte (8-bit rows) or one big-endian 16-bit word (16-bit rows). A row without its closing 0 is
// accepted when its words end.
template <typename T> static long decode_row(const uint8_t *in, size_t len, T *out, int n)
{
    // For 16-bit rows an odd trailing byte is ignored, since only whole words count.
    const size_t words = len / sizeof(T);
    auto word = [in](size_t i) -> T { return sizeof(T) == 1 ? in[i] : ras_get16(in + 2 * i); };
    size_t i = 0;
    T *o = out, *oend = out + (n > 0 ? n : 0);
    while (i < words) {
        unsigned c = word(i++);
        unsigned count = c & 0x7F;
        // A count of 0 closes the row, and anything after it is ignored.
        if (count == 0)
            return (long)(o - out);
        // Checking the output room before either packet kind keeps any packet from writing past n
        // samples.
        if ((size_t)(oend - o) < count)
            return -1;
        if (c & 0x80) {
            // A literal has to find all of its count samples among the words left, or the row
            // counts as damaged.
            if (words - i < count)
                return -1;
            if constexpr (sizeof(T) == 1)
                std::memcpy(o, in + i, count);
            else
                for (unsigned k = 0; k < count; k++)
                    o[k] = word(i + k);
            i += count;
        } else {
            // A run needs its one sample word after the control word.
            if (i >= words)
                return -1;
            std::fill_n(o, count, word(i++));
        }
        o += count;
    }
    return (long)(o - out);
}

long sgi_decode_row8(const uint8_t *in, size_t len, uint8_t *out, int n)
{
    return decode_row(in, len, out, n);
}

// ---- Rows ----

static const char *name_of(const IMAGE *image)
{
    return image ? image->path : "(no image)";
}

int getrow(IMAGE *image, uint16_t *buffer, unsigned y, unsigned z)
{
    // A handle opened for writing cannot be read, and a row or channel out of range fails before
    // any I/O.
    if (!image || image->writing || y >= image->ysize || z >= image->zsize)
        return sgi_fail(-1, "getrow: row %u of channel %u is not in %s\n", y, z, name_of(image));
    unsigned bpc = SGI_BPC(image->type);
    unsigned x = image->xsize;
    if (SGI_ISRLE(image->type)) {
        // Tables are channel-major: row y of channel z sits at z × ysize + y.
        size_t idx = (size_t)z * image->ysize + y;
        uint32_t start = image->rowstart[idx], len = image->rowsize[idx];
        // Compared in 64 bits so that start + len cannot wrap. This also bounds the buffer growth
        // below by the file's size.
        if ((unsigned long long)start + len > (unsigned long long)image->file_size)
            return sgi_fail(-1, "getrow: error on read of row of %s\n", image->path);
        // The encoded row, then (8-bit files) room for its decoded samples.
        if (!ensure_buf(image, (size_t)len + (bpc == 1 ? x : 0) + 1))
            return sgi_fail(-1, "getrow: out of memory for %s\n", image->path);
        // After a failed read the stream position is unknown, so pos is cleared and the next row
        // seeks.
        if (!seek_to(image, (long)start) || std::fread(image->buf, 1, len, image->fp) != len) {
            image->pos = -1;
            return sgi_fail(-1, "getrow: error on read of row of %s\n", image->path);
        }
        image->pos += (long)len;
        // Zeroed first, so samples a short row does not cover come out 0.
        std::fill_n(buffer, x, (uint16_t)0);
        long got;
        if (bpc == 1) {
            // The decoded 8-bit samples go into the same buffer just past the encoded bytes. The
            // pointer is taken after ensure_buf, which may have moved it.
            uint8_t *row = image->buf + len;
            std::fill_n(row, x, (uint8_t)0);
            got = sgi_decode_row8(image->buf, len, row, (int)x);
            for (unsigned i = 0; i < x; i++)
                buffer[i] = row[i];
        } else {
            got = decode_row(image->buf, len, buffer, (int)x);
        }
        // A short row still succeeds; it is only counted, along with the number of short rows read
        // so far.
        if (got >= 0 && got < (long)x)
            image->short_rows++;
        if (got < 0)
            return sgi_fail(-1, "getrow: damaged run-length data in row %u of channel %u of %s\n",
                            y, z, image->path);
        return 0;
    }
    size_t bytes = (size_t)x * bpc;
    // Verbatim rows are laid out channel-major, each xsize × bpc bytes. For example, xsize 640,
    // bpc 1, ysize 480, y 2 and z 1 give 512 + 482 × 640 = 308992.
    long at = SGI_HEADER_SIZE + (long)(((size_t)z * image->ysize + y) * bytes);
    if (!ensure_buf(image, bytes))
        return sgi_fail(-1, "getrow: out of memory for %s\n", image->path);
    if (!seek_to(image, at) || std::fread(image->buf, 1, bytes, image->fp) != bytes) {
        image->pos = -1;
        return sgi_fail(-1, "getrow: error on read of row of %s\n", image->path);
    }
    image->pos += (long)bytes;
    for (unsigned i = 0; i < x; i++)
        buffer[i] = bpc == 1 ? image->buf[i] : ras_get16(image->buf + 2 * i);
    return 0;
}

int putrow(IMAGE *image, const uint16_t *buffer, unsigned y, unsigned z)
{
    // Only a handle opened with "w" accepts rows.
    if (!image || !image->writing || y >= image->ysize || z >= image->zsize)
        return sgi_fail(-1, "putrow: row %u of channel %u is not in %s\n", y, z, name_of(image));
    unsigned bpc = SGI_BPC(image->type);
    unsigned x = image->xsize;
    // min and max are gathered before encoding, so a row whose write then fails has still widened
    // them.
    for (unsigned i = 0; i < x; i++) {
        image->min = std::min<uint32_t>(image->min, buffer[i]);
        image->max = std::max<uint32_t>(image->max, buffer[i]);
    }
    if (SGI_ISRLE(image->type)) {
        // Worst case: a literal packet word per 127 samples plus the samples and the closing 0.
        size_t room = ((size_t)x + x / 127 + 2) * 2 * bpc;
        if (!ensure_buf(image, room))
            return sgi_fail(-1, "putrow: out of memory for %s\n", image->path);
        size_t len;
        if (bpc == 1) {
            // The 16-bit samples are narrowed to bytes so that encode_row copies literal stretches
            // with memcpy.
            std::vector<uint8_t> row(buffer, buffer + x);
            len = encode_row(row.data(), (int)x, image->buf);
        } else {
            // words holds room / 2 16-bit words, which is room bytes, the same size as buf.
            if (image->words_size < room / 2) {
                uint16_t *w = (uint16_t *)std::realloc(image->words, room);
                if (!w)
                    return sgi_fail(-1, "putrow: out of memory for %s\n", image->path);
                image->words = w;
                image->words_size = room / 2;
            }
            // Packets are built in host order and then stored big-endian into buf, two bytes per
            // word.
            size_t n = encode_row(buffer, (int)x, image->words);
            for (size_t i = 0; i < n; i++)
                ras_put16(image->buf + 2 * i, image->words[i]);
            len = n * 2;
        }
        size_t idx = (size_t)z * image->ysize + y;
        // Table entries are 32-bit offsets, so a row that would end past 4 GiB is refused and the
        // file is marked failed.
        if ((unsigned long long)image->rleend + len > 0xFFFFFFFFull) {
            image->failed = true;
            return sgi_fail(-1, "putrow: image file %s too large\n", image->path);
        }
        // Rows are appended at rleend in the order they are put, whatever their y and z. A row put
        // twice is appended again, and its entries point at the later copy.
        if (!seek_to(image, (long)image->rleend) ||
            std::fwrite(image->buf, 1, len, image->fp) != len) {
            image->failed = true;
            image->pos = -1;
            return sgi_fail(-1, "putrow: error on write of row of %s\n", image->path);
        }
        image->pos += (long)len;
        image->rowstart[idx] = image->rleend;
        image->rowsize[idx] = (uint32_t)len;
        image->rleend += (uint32_t)len;
        return 0;
    }
    size_t bytes = (size_t)x * bpc;
    if (!ensure_buf(image, bytes))
        return sgi_fail(-1, "putrow: out of memory for %s\n", image->path);
    for (unsigned i = 0; i < x; i++) {
        if (bpc == 1)
            image->buf[i] = (uint8_t)buffer[i];
        else
            ras_put16(image->buf + 2 * i, buffer[i]);
    }
    // Written in place at the same offset getrow reads. Rows put in channel-then-row order need no
    // seek.
    long at = SGI_HEADER_SIZE + (long)(((size_t)z * image->ysize + y) * bytes);
    if (!seek_to(image, at) || std::fwrite(image->buf, 1, bytes, image->fp) != bytes) {
        image->failed = true;
        image->pos = -1;
        return sgi_fail(-1, "putrow: error on write of row of %s\n", image->path);
    }
    image->pos += (long)bytes;
    return 0;
}

// For a reading handle this only frees; the file is closed in free_image.
int iclose(IMAGE *image)
{
    if (!image)
        return 0;
    int result = 0;
    if (image->writing) {
        // Zero-filled, so the rest of the name and the unused header bytes are 0.
        uint8_t h[SGI_HEADER_SIZE] = {};
        ras_put16(h, image->imagic);
        ras_put16(h + 2, image->type);
        ras_put16(h + 4, image->dim);
        ras_put16(h + 6, image->xsize);
        ras_put16(h + 8, image->ysize);
        ras_put16(h + 10, image->zsize);
        // No row written: the header still has to state a sensible range.
        ras_put32(h + 12, image->min > image->max ? 0 : image->min);
        ras_put32(h + 16, image->min > image->max ? 0 : image->max);
        ras_put32(h + 20, image->wastebytes);
        std::memcpy(h + 24, image->name, strnlen(image->name, 79));
        ras_put32(h + 104, image->colormap);
        // The header can be written only now, after every row, because min, max and the tables are
        // known only at this point.
        bool ok = std::fseek(image->fp, 0, SEEK_SET) == 0 &&
                  std::fwrite(h, 1, sizeof h, image->fp) == sizeof h;
        // The tables go straight after the 512-byte header, into the gap left by rleend's starting
        // offset.
        if (ok && SGI_ISRLE(image->type)) {
            size_t rows = (size_t)image->ysize * image->zsize;
            std::vector<uint8_t> tables(8 * rows);
            for (size_t i = 0; i < rows; i++) {
                ras_put32(&tables[4 * i], image->rowstart[i]);
                ras_put32(&tables[4 * (rows + i)], image->rowsize[i]);
            }
            ok = std::fwrite(tables.data(), 1, tables.size(), image->fp) == tables.size();
        }
        if (!ok) {
            ras_msg("iclose: error on write of image header of %s\n", image->path);
            result = -1;
        } else if (image->failed) {
            result = -1;
        }
        // A close error is reported only when nothing failed before it, so each failed close gives
        // a single message.
        if (std::fclose(image->fp) != 0 && result == 0) {
            ras_msg("iclose: error on close of image file %s\n", image->path);
            result = -1;
        }
        // Cleared so that free_image does not close the file a second time.
        image->fp = nullptr;
    }
    free_image(image);
    return result;
}
