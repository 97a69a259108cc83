// The Cineon image-file layer (the `VuvuImage` functions): the 2048-byte header exactly as in the
// file, line reading and writing, and the packing masks. The raster readers and the writer in
// ras_cineon.cpp sit on it. Internal to the raster library.
#ifndef ROTO_RASTER_CINEON_H
#define ROTO_RASTER_CINEON_H

#include "ras.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>

enum {
    CINEON_HEADER_SIZE = 2048,
    CINEON_MAGIC = 0x802A5FD7,
};

// Byte offsets of the header fields the system reads or writes.
enum {
    CIN_MAGIC = 0,
    CIN_IMAGE_OFFSET = 4,
    CIN_GENERIC_LEN = 8,
    CIN_INDUSTRY_LEN = 12,
    CIN_VARIABLE_LEN = 16,
    CIN_FILE_SIZE = 20,
    CIN_VERSION = 24,
    CIN_FILE_NAME = 32,
    CIN_CREATE_DATE = 132,
    CIN_CREATE_TIME = 144,
    CIN_ORIENTATION = 192,
    CIN_NUM_CHANNELS = 193,
    CIN_CHANNEL0 = 196, // 28 bytes per channel descriptor
    CIN_CHANNEL_SIZE = 28,
    CIN_WHITE_POINT = 420,
    CIN_LABEL = 452,
    CIN_INTERLEAVE = 680,
    CIN_PACKING = 681,
    CIN_SIGNED = 682,
    CIN_SENSE = 683,
    CIN_LINE_PAD = 684,
    CIN_CHANNEL_PAD = 688,
    CIN_X_OFFSET = 712,
    CIN_Y_OFFSET = 716,
    CIN_IMAGE_NAME = 720,
    CIN_INPUT_DEVICE = 844,
    CIN_DEVICE_MODEL = 908,
    CIN_DEVICE_SERIAL = 940,
    CIN_X_PITCH = 972,
    CIN_Y_PITCH = 976,
    CIN_GAMMA = 980,
    CIN_FILM = 1024,
    CIN_PREFIX = 1028,
    CIN_COUNT = 1032,
    CIN_FORMAT = 1036,
    CIN_FRAME_POSITION = 1068,
    CIN_FRAME_RATE = 1072,
    CIN_FRAME_ID = 1076,
    CIN_SLATE = 1108,
};

// Within a channel descriptor.
enum {
    CIN_CH_DESIGNATOR = 0,
    CIN_CH_BITS = 2,
    CIN_CH_PIXELS = 4,
    CIN_CH_LINES = 8,
    CIN_CH_MIN_DATA = 12,
    CIN_CH_MIN_QUANTITY = 16,
    CIN_CH_MAX_DATA = 20,
    CIN_CH_MAX_QUANTITY = 24,
};

struct VuvuImage {
    FILE *fp;
    uint8_t header[CINEON_HEADER_SIZE];
    uint32_t *line;  // one word per pixel
    size_t line_len; // words
    // Per channel (red, green, blue): the bit position used when writing, the mask used when
    // reading, the mask of the bits outside the channel, and the shift used when reading.
    int wshift[3];
    uint32_t rmask[3];
    uint32_t omask[3];
    int rshift[3];
};

// Header access (big-endian).
uint32_t vuvu_get32(const VuvuImage *img, int at);
void vuvu_put32(VuvuImage *img, int at, uint32_t v);
int vuvu_orientation(const VuvuImage *img);
int vuvu_channels(const VuvuImage *img);
uint32_t vuvu_pixels_per_line(const VuvuImage *img);
uint32_t vuvu_lines(const VuvuImage *img);
int vuvu_packing(const VuvuImage *img);
int32_t vuvu_x_offset(const VuvuImage *img);
int32_t vuvu_y_offset(const VuvuImage *img);
// The 10-bit field of channel k (0..2) in a word, at the record's packing.
inline unsigned vuvu_field(const VuvuImage *img, uint32_t word, int k)
{
    return (unsigned)((word & img->rmask[k]) >> img->rshift[k]);
}

// The layer's operations; 1 on success, 0 on failure (after a one-line message).
int VuvuImage_Open(VuvuImage *img, const char *path);
// The header names `path`; the file created is `temp` when given (a temporary later renamed onto
// `path`).
int VuvuImage_Create_Corvelight(VuvuImage *img, const char *path, const RAS *ras,
                                const char *temp = nullptr);
int VuvuImage_Create(VuvuImage *img, const char *path, uint32_t pixels, uint32_t lines);
int VuvuImage_CreateOffs(VuvuImage *img, const char *path, uint32_t pixels, uint32_t lines,
                         uint32_t offset);
int VuvuImage_Clone(VuvuImage *img, const char *path, VuvuImage *src);
void VuvuImage_FillHeader(VuvuImage *img, const char *path, uint32_t pixels, uint32_t lines,
                          uint32_t variable_len);
int VuvuImage_SetMasks(VuvuImage *img, int packing);
int VuvuImage_ReadLine(VuvuImage *img);
int VuvuImage_SkipLines(VuvuImage *img, long n);
int VuvuImage_WriteLine(VuvuImage *img);
// Reads the variable section into `buf`, which holds `size` bytes; refused when it is too small.
int VuvuImage_ReadVariableFormatData(VuvuImage *img, void *buf, size_t size);
void VuvuImage_Close(VuvuImage *img);
void VuvuImage_Dump(const VuvuImage *img);

#endif
