// A plainly written whole-raster rendering of the fill and the blur, step by step as the matte
// renderer describes them (linked lists, every row and pixel swept, the whole raster converted
// and remapped). The tests hold the fast, bounded code to it byte for byte.
#pragma once

#include <cstdint>
#include <vector>

struct ref_point {
    float x, y;
};

// Fills the closed loops (each a list of vertices, closed back to its first) into a raster of
// width x height whose first column and row are (left, bottom). Every edge goes in loop order.
std::vector<uint8_t> ref_fill(int width, int height, int left, int bottom,
                              const std::vector<std::vector<ref_point>> &loops);

// Blurs pix (width x height, bottom row first) in place.
void ref_blur(std::vector<uint8_t> &pix, int width, int height, int left, int bottom, float blur_x,
              float blur_y, int x_min, int y_min, int x_max, int y_max, int flag);
