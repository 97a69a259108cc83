// Internals of the raster library: the message helper, byte order, plane helpers and the entry
// points of the format readers that only the dispatch calls. Not to be included from other folders.
#ifndef ROTO_RASTER_RAS_INT_H
#define ROTO_RASTER_RAS_INT_H

#include "ras.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <functional>

// Writes one message line through the library's sink (standard error by default).
void ras_msg(const char *fmt, ...) __attribute__((format(printf, 1, 2)));

// Reports and yields the neutral value in one statement: `return ras_fail(nullptr, "...", ...);`
#define ras_fail(neutral, ...) (ras_msg(__VA_ARGS__), (neutral))

// ---- Byte order (every file format of the system is big-endian) ----
inline uint16_t ras_get16(const uint8_t *p)
{
    return (uint16_t)((p[0] << 8) | p[1]);
}
inline uint32_t ras_get32(const uint8_t *p)
{
    return ((uint32_t)p[0] << 24) | ((uint32_t)p[1] << 16) | ((uint32_t)p[2] << 8) | p[3];
}
inline void ras_put16(uint8_t *p, uint16_t v)
{
    p[0] = (uint8_t)(v >> 8);
    p[1] = (uint8_t)v;
}
inline void ras_put32(uint8_t *p, uint32_t v)
{
    p[0] = (uint8_t)(v >> 24);
    p[1] = (uint8_t)(v >> 16);
    p[2] = (uint8_t)(v >> 8);
    p[3] = (uint8_t)v;
}

// ---- Records and planes ----
// A zeroed record with no planes (the RLA header defaults are not filled in).
RAS *ras_alloc_record();
// Allocates the planes of `ncolour` (0, 1 or 3) colour and `nalpha` (0, 1 or 3) alpha channels at
// the record's depth and size, cleared, and sets the counts. 0 on success, -1 when out of memory
// (planes allocated so far stay in the record for RAS_destroy).
int ras_alloc_planes(RAS *ras, int ncolour, int nalpha);
// Sets window, active_window, width, height, npixels for the box; -1 (with nothing changed) when
// the box does not fit the record's 16-bit fields.
int ras_set_box(RAS *ras, long x0, long y0, long x1, long y1);
// Fills the RLA header defaults of a constructed raster at depth `bpp`.
void ras_header_defaults(RAS *ras, int bpp);
// Converts the numeric fields of an RLA header, as read from a file into the record, to host
// order (and back: the conversion is its own inverse).
void ras_rla_header_swap(RAS *ras);
// Copies the path into `name`: at most 127 characters and a terminating NUL.
void ras_set_name(RAS *ras, const char *path);
// The size of the file in bytes, or -1.
long ras_file_size(const char *path);
// The text from the last "." of the path, or "" when there is none.
const char *ras_suffix(const char *path);

// ---- Opening files by name ----
// Opens an existing file for reading without ever blocking on it: a path that is not a regular
// file (a FIFO, a directory, a device) is refused with the one line "<who>: <path> is not a
// regular file" (stat first, then an open that cannot block, then fstat of what was opened, so
// that a file swapped in between is caught too). Any other failure is silent, for the caller's
// own message; `refused`, when given, tells the two apart. A descriptor, a stream, or -1 / none.
int ras_open_read(const char *path, const char *who, bool *refused = nullptr);
FILE *ras_fopen_read(const char *path, const char *who, bool *refused = nullptr);

// Writes a frame file whole or not at all. `write` gets the name of a new, empty temporary file
// in the folder of `path` (".<name>.XXXXXX", with the permissions the file itself would get) and
// returns 0 only after a complete write whose flush and close it has checked; the temporary is
// then renamed onto `path`. On any failure the temporary is removed, and a file already under
// `path` stays as it was. When the folder refuses new files but `path` itself is writable, the
// file is written in place (and removed on failure). Returns write's result, or -1 after the one
// line "<who> ERROR: ..." when the temporary cannot be made or renamed.
int ras_write_atomic(const char *path, const char *who,
                     const std::function<int(const char *temp)> &write);

// ---- Readers called only by the dispatch ----
// Whole-image SGI reader: fills `ras` (allocated by RAS_read) in place. 0 when `ras` is to be
// returned, -1 when RAS_read returns none (the caller frees `ras`).
int ras_read_sgi(RAS *ras, const char *path);
// Whole-image RLA reader: `ras` holds the header in host order; reads the rest of `fp` into it and
// closes `fp`. Returns `ras`, or none after freeing `ras`.
RAS *ras_read_rla(RAS *ras, FILE *fp);
// Files read through OpenImageIO (OpenEXR, DPX, PNG), recognised by their first bytes: the plugin
// that reads them, or none.
const char *ras_oiio_format(const uint8_t *bytes, size_t n);
// Whole image (`box` none) or the part inside box x0, y0, x1, y1; none after one line
// "RAS_read ERROR: ..." naming the file.
RAS *ras_read_oiio(const char *path, const int *box);
// The box RAS_read gives the image, from the header alone: 1, 0 when the file cannot be opened,
// -1 when it cannot be interpreted (after one line each).
int ras_oiio_box(const char *path, BOX2L *box);

// OpenImageIO brings some 250 shared libraries with it, whose loading costs a program a
// third of a second and 120 MB at start; so ras_oiio.cpp is built as a module of its own,
// loaded (ras_oiio_load.cpp) the first time a file needs it. These are its functions.
//
// A module left from another build may have another table: the table opens with its version and
// its size, which the loader checks before it calls anything through it. Any change to the
// table's layout or to what its functions mean takes the next version. (Version 1 was the table
// without this head.)
enum { RAS_OIIO_TABLE_VERSION = 2 };

struct RasOiioTable {
    uint32_t version; // RAS_OIIO_TABLE_VERSION of the build that made the module
    uint32_t size;    // sizeof(RasOiioTable) in that build
    RAS *(*read)(const char *path, const int *box);
    int (*box)(const char *path, BOX2L *box);
    int (*write_exr)(const RAS *ras, const char *path);
    int (*write_dpx)(const RAS *ras, const char *path);
    int (*write_png)(const RAS *ras, const char *path);
};

#endif
