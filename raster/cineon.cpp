// The Cineon image-file layer: header filling, opening, creating and cloning files, line input and
// output, packing masks and the header dump.
//
// Contents: header access; masks; opening (with the size checks that keep a damaged header from
// driving allocation or reads); creating and cloning; lines; variable section; dump.
#include "cineon.h"
#include "ras_int.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <sys/stat.h>
#include <vector>

// ---- Header access ----

uint32_t vuvu_get32(const VuvuImage *img, int at)
{
    // Reads the 32-bit header word that starts `at` bytes into the header, in the byte order
    // `ras_get32` uses; `vuvu_put32` writes with `ras_put32`, so a value put and then got comes
    // back unchanged.
    return ras_get32(img->header + at);
}

void vuvu_put32(VuvuImage *img, int at, uint32_t v)
{
    ras_put32(img->header + at, v);
}

static void put_float(VuvuImage *img, int at, float f)
{
    // The float's bit pattern is copied into an integer and stored as an ordinary header word, so
    // it lands in the same byte order as every other 32-bit field.
    uint32_t bits;
    std::memcpy(&bits, &f, 4);
    vuvu_put32(img, at, bits);
}

// Copies text into a field of `size` bytes, cut so that a terminating NUL always remains.
static void put_text(VuvuImage *img, int at, size_t size, const char *text)
{
    size_t n = std::min(std::strlen(text), size - 1);
    // The whole field is zeroed before the copy, so bytes after shorter text are NULs rather than
    // what the field held before.
    std::memset(img->header + at, 0, size);
    std::memcpy(img->header + at, text, n);
}

int vuvu_orientation(const VuvuImage *img)
{
    // Orientation, channel count and packing are single header bytes, read directly without
    // byte-order conversion.
    return img->header[CIN_ORIENTATION];
}
int vuvu_channels(const VuvuImage *img)
{
    return img->header[CIN_NUM_CHANNELS];
}
uint32_t vuvu_pixels_per_line(const VuvuImage *img)
{
    // The image size comes from the first channel descriptor only; the other descriptors are not
    // consulted.
    return vuvu_get32(img, CIN_CHANNEL0 + CIN_CH_PIXELS);
}
uint32_t vuvu_lines(const VuvuImage *img)
{
    return vuvu_get32(img, CIN_CHANNEL0 + CIN_CH_LINES);
}
int vuvu_packing(const VuvuImage *img)
{
    return img->header[CIN_PACKING];
}
int32_t vuvu_x_offset(const VuvuImage *img)
{
    return (int32_t)vuvu_get32(img, CIN_X_OFFSET);
}
int32_t vuvu_y_offset(const VuvuImage *img)
{
    return (int32_t)vuvu_get32(img, CIN_Y_OFFSET);
}

// ---- Masks ----

int VuvuImage_SetMasks(VuvuImage *img, int packing)
{
    int first;
    // Each packing places three 10-bit samples in a 32-bit word, each 10 bits below the last. For
    // packing 6, for example, k = 2 gives pos 0, rmask 0x3FF and omask ~0x3FF. Any other packing
    // is refused, which makes `VuvuImage_Open` fail.
    if (packing == 5)
        first = 22; // left-justified: bits 22-31, 12-21, 2-11
    else if (packing == 6)
        first = 20; // right-justified: bits 20-29, 10-19, 0-9
    else
        return ras_fail(0, "Don't understand packing value of %d.\n", packing);
    for (int k = 0; k < 3; k++) {
        int pos = first - 10 * k;
        img->wshift[k] = pos;
        img->rshift[k] = pos;
        img->rmask[k] = 0x3FFu << pos;
        img->omask[k] = ~img->rmask[k];
    }
    return 1;
}

// ---- Opening ----

static int fail_open(VuvuImage *img)
{
    VuvuImage_Close(img);
    return 0;
}

static int alloc_line(VuvuImage *img, size_t words)
{
    // At least one word is allocated, so a zero-word request still yields a non-null buffer, while
    // `line_len` keeps the requested count.
    img->line = (uint32_t *)std::calloc(words ? words : 1, 4);
    img->line_len = words;
    return img->line != nullptr;
}

int VuvuImage_Open(VuvuImage *img, const char *path)
{
    // Zeroing first leaves `fp` and `line` null, so each failure path can call `VuvuImage_Close`
    // through `fail_open` and free only what was actually set up.
    std::memset(img, 0, sizeof *img);
    bool refused;
    img->fp = ras_fopen_read(path, "VuvuImage_Open", &refused);
    if (!img->fp)
        return refused ? 0 : ras_fail(0, "Can't open input file %s.\n", path);
    struct stat st;
    // A failed `fstat` gives -1, which the size check below treats as too short, so the open is
    // refused.
    long fsize = fstat(fileno(img->fp), &st) == 0 ? (long)st.st_size : -1;
    if (std::fread(img->header, 1, CINEON_HEADER_SIZE, img->fp) != CINEON_HEADER_SIZE ||
        vuvu_get32(img, CIN_MAGIC) != CINEON_MAGIC) {
        ras_msg("Input file %s not Vuvu image format.\n", path);
        return fail_open(img);
    }
    uint32_t offset = vuvu_get32(img, CIN_IMAGE_OFFSET);
    // Widened to 64 bits so the product of the two 32-bit header fields does not wrap.
    uint64_t pixels = vuvu_pixels_per_line(img), lines = vuvu_lines(img);
    if (pixels == 0 || lines == 0) {
        ras_msg("Bad image size %llux%llu in file %s.\n", (unsigned long long)pixels,
                (unsigned long long)lines, path);
        return fail_open(img);
    }
    // The header must not ask for more pixel data than the file holds: it sizes the raster and
    // every read. The four-channel variant packs four samples per pixel, three to a word.
    uint64_t n = pixels * lines;
    // Example: 100 pixels by 3 lines is n = 300. With three channels that is 300 words; with four
    // it is (1200 + 2) / 3 = 400 words. The file must then hold at least offset + 1600 bytes.
    uint64_t words = vuvu_channels(img) == 4 ? (4 * n + 2) / 3 : n;
    if (fsize < 0 || (uint64_t)offset + 4 * words > (uint64_t)fsize) {
        ras_msg("Input file %s is shorter than its header says.\n", path);
        return fail_open(img);
    }
    if (std::fseek(img->fp, (long)offset, SEEK_SET) != 0) {
        ras_msg("Can't fseek to image offset %u in file %s.\n", offset, path);
        return fail_open(img);
    }
    // The line buffer holds one 32-bit word per pixel of a line; every later read or write moves
    // exactly this many words.
    if (!alloc_line(img, (size_t)pixels)) {
        ras_msg("Can't allocate storage for line.\n");
        return fail_open(img);
    }
    // Masks come from the file's own packing byte; packings other than 5 and 6 close the file
    // again.
    if (!VuvuImage_SetMasks(img, vuvu_packing(img)))
        return fail_open(img);
    return 1;
}

// ---- Creating ----

void VuvuImage_FillHeader(VuvuImage *img, const char *path, uint32_t pixels, uint32_t lines,
                          uint32_t variable_len)
{
    // The header is cleared first, so any field not set below is zero.
    std::memset(img->header, 0, sizeof img->header);
    vuvu_put32(img, CIN_MAGIC, CINEON_MAGIC);
    // The image data starts right after the fixed header plus the variable section.
    vuvu_put32(img, CIN_IMAGE_OFFSET, CINEON_HEADER_SIZE + variable_len);
    vuvu_put32(img, CIN_GENERIC_LEN, 1024);
    vuvu_put32(img, CIN_INDUSTRY_LEN, 1024);
    vuvu_put32(img, CIN_VARIABLE_LEN, variable_len);
    // The size assumes four bytes per pixel and is cut to 32 bits. Example: 2048 by 1556 pixels
    // adds 12,746,752 bytes to the header and variable lengths.
    vuvu_put32(img, CIN_FILE_SIZE,
               (uint32_t)(CINEON_HEADER_SIZE + variable_len + (uint64_t)pixels * lines * 4));
    put_text(img, CIN_VERSION, 8, "V4.5");
    put_text(img, CIN_FILE_NAME, 100, path);
    std::time_t now = std::time(nullptr);
    std::tm local;
    // If local time cannot be had, the date and time fields stay zero from the clear above.
    // "YYYY:MM:DD" needs 11 bytes with its NUL, which fits the 12 given.
    if (localtime_r(&now, &local)) {
        std::strftime((char *)img->header + CIN_CREATE_DATE, 12, "%Y:%m:%d", &local);
        std::strftime((char *)img->header + CIN_CREATE_TIME, 12, "%H:%M:%S+10", &local);
    }
    img->header[CIN_ORIENTATION] = 0;
    img->header[CIN_NUM_CHANNELS] = 3;
    img->header[194] = 255;
    img->header[195] = 255;
    // Three channels get designators 1, 2 and 3, each with 10 bits and a data range of 0 to 1023.
    for (int k = 0; k < 3; k++) {
        int ch = CIN_CHANNEL0 + CIN_CHANNEL_SIZE * k;
        img->header[ch + CIN_CH_DESIGNATOR] = 0;
        img->header[ch + CIN_CH_DESIGNATOR + 1] = (uint8_t)(k + 1);
        img->header[ch + CIN_CH_BITS] = 10;
        vuvu_put32(img, ch + CIN_CH_PIXELS, pixels);
        vuvu_put32(img, ch + CIN_CH_LINES, lines);
        put_float(img, ch + CIN_CH_MIN_DATA, 0.0f);
        put_float(img, ch + CIN_CH_MIN_QUANTITY, 0.0f);
        put_float(img, ch + CIN_CH_MAX_DATA, 1023.0f);
        put_float(img, ch + CIN_CH_MAX_QUANTITY, 2.0f);
    }
    for (int i = 0; i < 8; i++)
        vuvu_put32(img, CIN_WHITE_POINT + 4 * i, 0x4EFF0000u); // 2139095040.0: undefined
    img->header[CIN_INTERLEAVE] = 0;
    img->header[CIN_PACKING] = 5;
    put_text(img, CIN_IMAGE_NAME, 100, path);
    put_text(img, CIN_INPUT_DEVICE, 64, "Processed image");
    put_text(img, CIN_DEVICE_MODEL, 32, "Ondrel's code");
    put_text(img, CIN_DEVICE_SERIAL, 32, "unique");
    vuvu_put32(img, CIN_X_PITCH, 0x4326AB85u); // 166.67
    vuvu_put32(img, CIN_Y_PITCH, 0x4326AB85u);
    put_float(img, CIN_GAMMA, 1.0f);
    std::memset(img->header + CIN_FILM, 255, 4);
    vuvu_put32(img, CIN_PREFIX, 0xFFFFFFFFu);
    vuvu_put32(img, CIN_COUNT, 0xFFFFFFFFu);
    vuvu_put32(img, CIN_FRAME_POSITION, 1);
    vuvu_put32(img, CIN_FRAME_RATE, 0x4EFF0000u);
    put_text(img, CIN_FRAME_ID, 32, "none");
    put_text(img, CIN_SLATE, 200, "I'm sick of all these fields");
    // Masks are set for packing 5, the same packing written into the header just above.
    VuvuImage_SetMasks(img, 5);
}

// Opens the output (`temp` when given, else `path`), writes the header and prepares a line buffer
// of `pixels` words.
static int create_file(VuvuImage *img, const char *path, uint32_t pixels,
                       const char *temp = nullptr)
{
    // When `temp` is given, the data goes there, but the header and any error message still name
    // `path`.
    img->fp = std::fopen(temp ? temp : path, "wb");
    if (!img->fp)
        return ras_fail(0, "Can't open input file %s.\n", path);
    if (std::fwrite(img->header, 1, CINEON_HEADER_SIZE, img->fp) != CINEON_HEADER_SIZE) {
        ras_msg("Missing data in image file.\n");
        // `fail_open` closes the half-written file and releases any buffer.
        return fail_open(img);
    }
    if (!alloc_line(img, pixels)) {
        ras_msg("Can't allocate storage for line.\n");
        return fail_open(img);
    }
    return 1;
}

int VuvuImage_Create(VuvuImage *img, const char *path, uint32_t pixels, uint32_t lines)
{
    std::memset(img, 0, sizeof *img);
    VuvuImage_FillHeader(img, path, pixels, lines, 0);
    return create_file(img, path, pixels);
}

int VuvuImage_Create_Corvelight(VuvuImage *img, const char *path, const RAS *ras, const char *temp)
{
    std::memset(img, 0, sizeof *img);
    // A negative raster width or height becomes 0 rather than wrapping to a huge unsigned size.
    uint32_t w = (uint32_t)std::max<int>(ras->width, 0),
             h = (uint32_t)std::max<int>(ras->height, 0);
    VuvuImage_FillHeader(img, path, w, h, 0);
    // The file gets a fourth channel only when the raster has both plane 0 and plane 3, in either
    // 8- or 16-bit form; otherwise it keeps three.
    bool colour = ras->plane8[0] || ras->plane16[0];
    bool alpha = ras->plane8[3] || ras->plane16[3];
    img->header[CIN_NUM_CHANNELS] = colour && alpha ? 4 : 3;
    // Window coordinates are stored as signed values reinterpreted as 32-bit words;
    // `vuvu_x_offset` and `vuvu_y_offset` turn them back into signed numbers.
    vuvu_put32(img, CIN_X_OFFSET, (uint32_t)(int32_t)ras->window.left);
    vuvu_put32(img, CIN_Y_OFFSET, (uint32_t)(int32_t)ras->window.bottom);
    return create_file(img, path, w, temp);
}

int VuvuImage_CreateOffs(VuvuImage *img, const char *path, uint32_t pixels, uint32_t lines,
                         uint32_t offset)
{
    std::memset(img, 0, sizeof *img);
    // The offset must be at least the header size, since the variable section length is the offset
    // minus the header size.
    if (offset < CINEON_HEADER_SIZE)
        return ras_fail(0, "Can't extend file %s for variable data space.\n", path);
    VuvuImage_FillHeader(img, path, pixels, lines, offset - CINEON_HEADER_SIZE);
    if (!create_file(img, path, pixels))
        return 0;
    // The variable section is left as zeros: write them so that the file really reaches the data.
    std::vector<uint8_t> zeros(offset - CINEON_HEADER_SIZE);
    if ((!zeros.empty() && std::fwrite(zeros.data(), 1, zeros.size(), img->fp) != zeros.size()) ||
        std::fseek(img->fp, (long)offset, SEEK_SET) != 0) {
        ras_msg("Can't extend file %s for variable data space.\n", path);
        return fail_open(img);
    }
    return 1;
}

int VuvuImage_Clone(VuvuImage *img, const char *path, VuvuImage *src)
{
    std::memset(img, 0, sizeof *img);
    // Header and masks are copied from the source; its file handle and line buffer are not, so the
    // clone gets its own through `create_file`.
    std::memcpy(img->header, src->header, CINEON_HEADER_SIZE);
    std::memcpy(img->wshift, src->wshift, sizeof img->wshift);
    std::memcpy(img->rmask, src->rmask, sizeof img->rmask);
    std::memcpy(img->omask, src->omask, sizeof img->omask);
    std::memcpy(img->rshift, src->rshift, sizeof img->rshift);
    put_text(img, CIN_FILE_NAME, 100, path);
    std::time_t now = std::time(nullptr);
    std::tm local;
    // The date and time fields are cleared so a failed `localtime_r` leaves them empty rather than
    // showing the source's time.
    std::memset(img->header + CIN_CREATE_DATE, 0, 24);
    if (localtime_r(&now, &local)) {
        std::strftime((char *)img->header + CIN_CREATE_DATE, 12, "%Y:%m:%d", &local);
        std::strftime((char *)img->header + CIN_CREATE_TIME, 12, "%H:%M:%S+10", &local);
    }
    uint32_t offset = vuvu_get32(src, CIN_IMAGE_OFFSET);
    uint32_t var_len = vuvu_get32(src, CIN_VARIABLE_LEN);
    // The variable section is read from the source: never more than the source file holds.
    struct stat st;
    // Three checks: the variable section must fit between the header and the image offset, the
    // source must be statable, and the source file must really hold that many bytes.
    if (offset < CINEON_HEADER_SIZE || var_len > offset - CINEON_HEADER_SIZE ||
        fstat(fileno(src->fp), &st) != 0 ||
        (uint64_t)CINEON_HEADER_SIZE + var_len > (uint64_t)st.st_size)
        return ras_fail(0, "Can't create buffer in %s for variable data copy.\n", path);
    std::vector<uint8_t> var(var_len);
    bool got = std::fseek(src->fp, CINEON_HEADER_SIZE, SEEK_SET) == 0 &&
               (var_len == 0 || std::fread(var.data(), 1, var_len, src->fp) == var_len);
    // The source is put back at its image data whether or not the read worked, so line reads from
    // `src` can go on after the clone.
    std::fseek(src->fp, (long)offset, SEEK_SET);
    if (!got)
        return ras_fail(0, "Can't create buffer in %s for variable data copy.\n", path);
    // The clone's line buffer is the same length as the source's.
    if (!create_file(img, path, (uint32_t)src->line_len))
        return 0;
    // Whatever lies between the variable section and the image data is written as zeros.
    std::vector<uint8_t> pad(offset - CINEON_HEADER_SIZE - var_len);
    if ((!var.empty() && std::fwrite(var.data(), 1, var.size(), img->fp) != var.size()) ||
        (!pad.empty() && std::fwrite(pad.data(), 1, pad.size(), img->fp) != pad.size())) {
        ras_msg("Can't extend file %s for variable data space.\n", path);
        return fail_open(img);
    }
    return 1;
}

// ---- Lines ----

int VuvuImage_ReadLine(VuvuImage *img)
{
    // Reads one line of `line_len` words from the current position, then turns each word from file
    // byte order into a host value in place.
    if (std::fread(img->line, 4, img->line_len, img->fp) != img->line_len)
        return ras_fail(0, "Missing data in image file.\n");
    for (size_t i = 0; i < img->line_len; i++)
        img->line[i] = ras_get32((const uint8_t *)&img->line[i]);
    return 1;
}

int VuvuImage_SkipLines(VuvuImage *img, long n)
{
    if (n == 0)
        return 1;
    // A negative `n` moves back. Example: with 2048-word lines, n = 3 moves 24,576 bytes.
    if (std::fseek(img->fp, n * (long)img->line_len * 4, SEEK_CUR) != 0)
        return ras_fail(0, "Error: invalid seek\n");
    return 1;
}

int VuvuImage_WriteLine(VuvuImage *img)
{
    // Written big-endian in place, then turned back so the caller's buffer is unchanged.
    for (size_t i = 0; i < img->line_len; i++) {
        uint32_t v = img->line[i];
        ras_put32((uint8_t *)&img->line[i], v);
    }
    size_t n = std::fwrite(img->line, 4, img->line_len, img->fp);
    // The buffer is turned back even when the write came up short, so the caller's values are
    // restored before the failure is returned.
    for (size_t i = 0; i < img->line_len; i++)
        img->line[i] = ras_get32((const uint8_t *)&img->line[i]);
    if (n != img->line_len)
        return ras_fail(0, "Missing data in image file.\n");
    return 1;
}

// ---- Variable section ----

int VuvuImage_ReadVariableFormatData(VuvuImage *img, void *buf, size_t size)
{
    uint32_t len = vuvu_get32(img, CIN_VARIABLE_LEN);
    uint32_t offset = vuvu_get32(img, CIN_IMAGE_OFFSET);
    // `buf` must hold the whole variable section; a larger section is refused before any seek.
    if (len > size)
        return ras_fail(0, "Variable data of %u bytes does not fit a buffer of %zu.\n", len, size);
    std::printf("+++Seeking to %d\n", CINEON_HEADER_SIZE);
    if (std::fseek(img->fp, CINEON_HEADER_SIZE, SEEK_SET) != 0)
        return ras_fail(0, "Error: invalid seek\n");
    std::printf("+++Reading %d bytes\n", (int)len);
    bool ok = std::fread(buf, 1, len, img->fp) == len;
    // The stream goes back to the image data even after a failed read, so following
    // `VuvuImage_ReadLine` calls still start at the pixels.
    if (std::fseek(img->fp, (long)offset, SEEK_SET) != 0)
        return ras_fail(0, "Can't fseek to image offset %u.\n", offset);
    if (!ok)
        return ras_fail(0, "Missing data in image file.\n");
    return 1;
}

void VuvuImage_Close(VuvuImage *img)
{
    if (img->fp)
        std::fclose(img->fp);
    std::free(img->line);
    // Resetting the fields means a second call, or one after a failed open, closes nothing again
    // and frees only a null pointer.
    img->fp = nullptr;
    img->line = nullptr;
    img->line_len = 0;
}

// ---- Dump ----

// A value as printed by the dump: "UNDEF" for the undefined 32-bit value -1.
static std::string num32(uint32_t v)
{
    // Other values print as signed 32-bit numbers.
    return v == 0xFFFFFFFFu ? std::string("UNDEF") : std::to_string((int32_t)v);
}
static std::string num8(uint8_t v)
{
    return v == 255 ? std::string("UNDEF") : std::to_string(v);
}
static std::string text(const VuvuImage *img, int at, size_t size)
{
    const char *p = (const char *)img->header + at;
    // `strnlen` bounds the copy to the field size, so a field that fills all its bytes with no NUL
    // still prints correctly.
    return std::string(p, strnlen(p, size));
}

void VuvuImage_Dump(const VuvuImage *img)
{
    if (vuvu_get32(img, CIN_MAGIC) != CINEON_MAGIC) {
        std::printf("Not a Vuvu file.\n");
        return;
    }
    std::printf("File size: %s\n", num32(vuvu_get32(img, CIN_FILE_SIZE)).c_str());
    if (vuvu_get32(img, CIN_GENERIC_LEN) != 1024)
        std::printf("Strange generic size: %s\n", num32(vuvu_get32(img, CIN_GENERIC_LEN)).c_str());
    if (vuvu_get32(img, CIN_INDUSTRY_LEN) != 1024)
        std::printf("Strange specific size: %s\n",
                    num32(vuvu_get32(img, CIN_INDUSTRY_LEN)).c_str());
    std::printf("Variable data size: %s\n", num32(vuvu_get32(img, CIN_VARIABLE_LEN)).c_str());
    std::printf("Image offset: %s\n", num32(vuvu_get32(img, CIN_IMAGE_OFFSET)).c_str());
    std::printf("Version %s, name \"%s\", created %s, %s.\n", text(img, CIN_VERSION, 8).c_str(),
                text(img, CIN_FILE_NAME, 100).c_str(), text(img, CIN_CREATE_DATE, 12).c_str(),
                text(img, CIN_CREATE_TIME, 12).c_str());
    uint8_t nchan = img->header[CIN_NUM_CHANNELS];
    std::printf("Orientation %s, %s channels.\n", num8(img->header[CIN_ORIENTATION]).c_str(),
                num8(nchan).c_str());
    // The header has room for eight channel descriptors.
    for (int k = 0; k < std::min<int>(nchan, 8); k++) {
        int ch = CIN_CHANNEL0 + CIN_CHANNEL_SIZE * k;
        std::printf("Channel %d: %s pixels x %s lines x %s bits.\n", k,
                    num32(vuvu_get32(img, ch + CIN_CH_PIXELS)).c_str(),
                    num32(vuvu_get32(img, ch + CIN_CH_LINES)).c_str(),
                    num8(img->header[ch + CIN_CH_BITS]).c_str());
    }
    static const char *const interleaves[] = {"Pixel interleaved ", "Line interleaved ",
                                              "Channel interleaved "};
    uint8_t il = img->header[CIN_INTERLEAVE];
    // Interleave values 0 to 2 index the table; anything higher prints as strange.
    std::fputs(il < 3 ? interleaves[il] : "Strange interleave ", stdout);
    static const char *const packings[] = {
        "tight packed ",        "byte packed left ",   "byte packed right ",  "16 bit packed left ",
        "16 bit packed right ", "32 bit packed left ", "32 bit packed right "};
    uint8_t pk = img->header[CIN_PACKING];
    // The low seven bits select the packing word and the top bit selects the cells wording.
    // Example: 0x85 prints "32 bit packed left multi pixels per cell", while 5 ends with "one
    // pixel per cell".
    std::fputs((pk & 0x7F) < 7 ? packings[pk & 0x7F] : "strange packing ", stdout);
    std::fputs(pk & 0x80 ? "multi pixels per cell\n" : "one pixel per cell\n", stdout);
    std::printf("%s bytes line pad, %s bytes channel pad\n",
                num32(vuvu_get32(img, CIN_LINE_PAD)).c_str(),
                num32(vuvu_get32(img, CIN_CHANNEL_PAD)).c_str());
}
