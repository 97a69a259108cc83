// Our SGI image library: headers, row tables and rows of files in the published SGI image format
// (iopen, getrow, putrow, iclose). Used only inside the raster library.
//
// Unlike the classic image library it never ends the program: every failure prints one line that
// begins with the operation's name and returns none or -1, so that a damaged frame file cannot take
// an editor with unsaved work down with it.
#ifndef ROTO_RASTER_SGI_IMAGE_H
#define ROTO_RASTER_SGI_IMAGE_H

#include <cstdint>
#include <cstdio>

enum {
    SGI_MAGIC = 474,
    SGI_HEADER_SIZE = 512,
};

// type = storage * 256 + bytes per channel
inline bool SGI_ISRLE(unsigned type)
{
    return (type & 0xFF00) == 0x0100;
}
inline unsigned SGI_BPC(unsigned type)
{
    return type & 0xFF;
}

struct IMAGE {
    // Header fields, in host order.
    uint16_t imagic;
    uint16_t type; // storage * 256 + bytes per channel
    uint16_t dim;
    uint16_t xsize, ysize, zsize;
    uint32_t min, max;
    uint32_t wastebytes; // the system keeps the raster's position word here
    char name[80];
    uint32_t colormap;
    // Library state.
    char *path;         // the file's name, for messages
    FILE *fp;           // open file, positioned at byte 512 after iopen
    bool writing;       // opened with "w"
    bool failed;        // a write failed: iclose reports it
    long file_size;     // size of the file when opened for reading
    uint32_t *rowstart; // run-length files: [channel * ysize + row], host order
    uint32_t *rowsize;
    uint32_t rleend; // where the next encoded row goes (writing)
    uint8_t *buf;    // row buffer for encoding and decoding
    size_t buf_size;
    uint16_t *words; // 16-bit packets of a row being encoded
    size_t words_size;
    long pos; // where the file stands, so that rows in file order need no seek
    // Run-length rows read so far that gave fewer samples than a row holds (their rest is 0):
    // what a file that was never written whole (zeros where its rows should be) decodes to.
    unsigned short_rows;
};

// Why an open gave none: the file could not be opened, or it is not a usable SGI file.
enum { SGI_OPEN_FAILED = 1, SGI_BAD_FILE = 2 };

// Mode "r": reads the header (and row tables of a run-length file) and checks every size against
// the file's size; the unopenable file is the one failure reported silently (a path that is not a
// regular file is refused, with a message, without being opened for a blocking read). Mode "w":
// creates the file; type is bpc (1 or 2), plus 256 for run-length; dim is recomputed from the
// sizes. Every message names the file.
IMAGE *iopen(const char *path, const char *mode, unsigned type = 0, unsigned dim = 0,
             unsigned xsize = 0, unsigned ysize = 0, unsigned zsize = 0);
// Mode "r" telling why it gave none: SGI_OPEN_FAILED or SGI_BAD_FILE in *why (0 on success), so
// that a caller on any thread can tell the silent failure from the reported ones.
IMAGE *iopen_read(const char *path, int *why);
// Decodes row y (0 = bottom) of channel z into xsize samples. 0 on success, -1 after a message.
int getrow(IMAGE *image, uint16_t *buffer, unsigned y, unsigned z);
// Encodes and writes row y of channel z from xsize samples, keeping min and max. 0 or -1.
int putrow(IMAGE *image, const uint16_t *buffer, unsigned y, unsigned z);
// Writes the header (and the row tables of a run-length file) when writing, closes the file and
// frees the handle. 0 on success, -1 when writing failed. None does nothing.
int iclose(IMAGE *image);

// Encodes n 8-bit samples with the format's run-length scheme into out (room for 2 * n + 2 bytes
// suffices); returns the encoded length including the closing 0.
size_t sgi_encode_row8(const uint8_t *in, int n, uint8_t *out);
// Decodes one 8-bit run-length row of len bytes into at most n samples. Returns the number of
// samples decoded (fewer than n when the row's packets end early), or -1 when the row is damaged:
// a packet runs past its bytes or past n samples.
long sgi_decode_row8(const uint8_t *in, size_t len, uint8_t *out, int n);

#endif
