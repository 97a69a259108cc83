// The raster library: the in-memory raster record `RAS`, its constructors and plane operations,
// and reading and writing of every supported image format (SGI image, Cineon, TIFF, JPEG, Alias,
// RLA, and OpenEXR, DPX and PNG through OpenImageIO). Every frame writer writes its file whole or
// not at all: through a temporary in the same folder, renamed onto the name when complete.
//
// Threads: every reader and writer may run on several threads at once, each call on rasters of
// its own (a raster itself is not to be shared between threads while one of them changes it).
#ifndef ROTO_RASTER_RAS_H
#define ROTO_RASTER_RAS_H

#include <cstdint>
#include <cstdio>

// The inclusive integer box x0, y0, x1, y1, shared with the multipath library's vector helpers.
// Both faces define it under one guard, so a file may include either or both.
#ifndef ROTO_BOX2L_DEFINED
#define ROTO_BOX2L_DEFINED
struct BOX2L {
    int32_t x0, y0, x1, y1;
};
#endif

// A box in the order of the RLA header: left, right, bottom, top.
struct RAS_window {
    int16_t left, right, bottom, top;
};

// The raster. It begins with exactly the 740-byte layout of an RLA file header (the RLA reader
// reads a file's header straight into it); the planes and sizes follow. Planes are flat arrays of
// `npixels` samples, bottom row first; only the planes of the raster's depth (`bpp`) exist.
// Channels 0..2 are red, green, blue; 3 is alpha plane 0 (the matte); 4 and 5 are alpha planes
// 1 and 2. A one-channel image is held as alpha plane 0.
struct RAS {
    // ---- RLA header part (byte offsets as in the file) ----
    RAS_window window;        // 0: the raster's box
    RAS_window active_window; // 8: kept equal to window by every constructor and reader
    int16_t frame;            // 16
    int16_t storage_type;     // 18
    int16_t num_chan;         // 20: colour planes, 0 or 3 (1 only on request)
    int16_t num_matte;        // 22: alpha planes, 0, 1 or 3
    int16_t num_aux;          // 24
    int16_t revision;         // 26
    char gamma[16];           // 28
    char red_pri[24];         // 44
    char green_pri[24];       // 68
    char blue_pri[24];        // 92
    char white_pt[24];        // 116
    int32_t job_num;          // 140
    char name[128];           // 144: path the raster was read from, at most 127 characters
    char desc[128];           // 272
    char program[64];         // 400
    char machine[32];         // 464
    char user[32];            // 496
    char date[20];            // 528
    char aspect[24];          // 548
    char aspect_ratio[8];     // 572
    char chan[32];            // 580
    int16_t field;            // 612
    char time[12];            // 614
    char filter[32];          // 626
    int16_t chan_bits;        // 658
    int16_t matte_type;       // 660
    int16_t matte_bits;       // 662
    int16_t aux_type;         // 664
    int16_t aux_bits;         // 666
    char aux[32];             // 668
    char space[36];           // 700
    int32_t next;             // 736
    // ---- end of the RLA header part (740 bytes) ----
    uint16_t *plane16[6]; // channels 0..5 at depth 16
    int32_t bpp;          // bytes per sample: 1 or 2
    int32_t spare;        // zero
    uint8_t *plane8[6];   // channels 0..5 at depth 8
    int16_t width;        // right - left + 1
    int16_t height;       // top - bottom + 1
    int32_t npixels;      // width * height: the length of every plane
    // Set by a reader that kept an image it could not read whole (a file cut short, data that
    // would not decode): what it could not read is 0. Callers that must not take such an image
    // for the file's picture (a frame to render) check it.
    int32_t incomplete;
};

// Size in bytes of the RLA header part at the start of `RAS`.
enum { RAS_RLA_HEADER_SIZE = 740 };

// ---- Construction and destruction (the receiver frees every raster with RAS_destroy) ----
RAS *RAS_new4L(int x0, int y0, int x1, int y1, int ncolour, int nalpha);
RAS *RAS_new4Ls(int x0, int y0, int x1, int y1, int ncolour, int nalpha); // 16-bit twin
RAS *RAS_newBOX2S(const int16_t box[4], int ncolour, int nalpha);         // box: x0, y0, x1, y1
RAS *RAS_newBOX2Ss(const int16_t box[4], int ncolour, int nalpha);
RAS *RAS_newBOX2L(const BOX2L *box, int ncolour, int nalpha);
RAS *RAS_newBOX2Ls(const BOX2L *box, int ncolour, int nalpha);
void RAS_destroy(RAS *ras); // none does nothing
RAS *RAS_dup(const RAS *ras);

// ---- Planes ----
void RAS_add_color(RAS *ras, int n); // n 1 or 3; nothing if colour plane 0 exists
void RAS_add_alpha(RAS *ras, int n); // n 1 or 3; nothing if alpha plane 0 exists
void RAS_destroy_color(RAS *ras);
void RAS_destroy_alpha(RAS *ras);
uint8_t *RAS_get_chan(RAS *ras, int chan);   // lent, not owned by the caller; none if absent
uint16_t *RAS_get_schan(RAS *ras, int chan); // 16-bit twin
// The setters give the plane (from malloc: RAS_destroy frees it) to the record; the plane replaced
// is neither freed nor counted.
void RAS_set_chan(RAS *ras, int chan, uint8_t *plane);
void RAS_set_schan(RAS *ras, int chan, uint16_t *plane);
void RAS_fillchan(RAS *ras, int chan, int value, int x0, int y0, int x1, int y1);

// ---- Depth, flips, transposition, copy ----
void RAS_8to16(RAS *ras); // sample * 256
void RAS_16to8(RAS *ras); // high byte with a 16x16 ordered dither on the low byte
void RAS_flipx(RAS *ras);
void RAS_flipy(RAS *ras);
void RAS_flipx_center(RAS *ras, float center);
void RAS_flipy_center(RAS *ras, float center);
void RAS_transpose(RAS *ras);        // the leading square block only
void RAS_transpose_resize(RAS *ras); // the whole raster; sizes and box axes exchanged
void RAS_subimg(RAS *dst, const RAS *src, int x0, int y0, int x1, int y1);

// ---- Reading and writing by content and by suffix ----
RAS *RAS_read(const char *path);                                     // none on failure
RAS *RAS_read_sub(const char *path, int x0, int y0, int x1, int y1); // at true coordinates
int RAS_get_vp(const char *path, BOX2L *box);          // 1 ok, 0 cannot open, -1 cannot interpret
void RAS_write_auto(const RAS *ras, const char *path); // the raster is never changed
int ras_check_create_filename(const char *path);       // 0 when the file can be written

// ---- SGI image files ----
RAS *RAS_read_sgi_sub(const char *path, int x0, int y0, int x1, int y1);
int RAS_write(const RAS *ras, const char *path);          // uncompressed; 0 on success
int RAS_write_runcoded(const RAS *ras, const char *path); // run-length; 0 on success

// ---- Other formats ----
RAS *RAS_read_cineon(const char *path);
RAS *RAS_read_cineon_sub(const char *path, int x0, int y0, int x1, int y1);
int RAS_write_cineon(const RAS *ras, const char *path); // 0 on success
RAS *RAS_read_alias(const char *path);
// Fills `ras`, which holds the RLA header read from `fp` (already in host order; `fp` positioned
// anywhere), with the part of the image inside the box; closes `fp`. Returns `ras`, or none on
// failure (then `ras` is freed).
RAS *RAS_read_rla_sub(RAS *ras, FILE *fp, int x0, int y0, int x1, int y1);
RAS *RAS_read_tiff(const char *path);
RAS *RAS_read_tiff_sub(const char *path, int x0, int y0, int x1, int y1);
int RAS_write_tiff(const RAS *ras, const char *path);
RAS *RAS_read_jpeg(const char *path);
RAS *RAS_read_jpeg_sub(const char *path, int x0, int y0, int x1, int y1);
void RAS_write_jpeg(const RAS *ras, const char *path, float quality); // quality 0..1

// ---- OpenEXR, DPX and PNG (read by content through RAS_read and RAS_read_sub) ----
// All three write red, green, blue when colour plane 0 exists and alpha plane 0 when it exists
// (alone: one channel); 0 on success. Only OpenEXR keeps the raster's position exactly: DPX keeps
// a position of x, y >= 0 (read back inside a box from (0, 0)), PNG none.
// OpenEXR: half samples (8-bit v as v/255, 16-bit v as v/65535), channels "R","G","B","A" or "A";
// lossless ZIP, or PIZ when the environment has ROTO_EXR_COMPRESSION=piz.
int RAS_write_exr(const RAS *ras, const char *path);
// DPX: 10-bit RGB without alpha; 16-bit RGBA, or 16-bit single channel for alpha only.
int RAS_write_dpx(const RAS *ras, const char *path);
// PNG: 8 or 16 bits as the raster's depth; grey (alpha only), RGB or RGBA.
int RAS_write_png(const RAS *ras, const char *path);

// ---- Messages ----
// Every message of the library goes through one sink, standard error by default; none restores it.
// The sink may be set while other threads read: each message goes, whole, to the sink set when it
// is sent, called on the thread that sends it.
typedef void (*RAS_message_sink)(const char *line);
void RAS_set_message_sink(RAS_message_sink sink);

#endif
