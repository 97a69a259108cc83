/*
 * Builds a plain reference matte: ref_fill converts closed loops into per-pixel coverage, and
 * ref_blur spreads an 8-bit plane in place. ref_fill turns each loop side into an Edge in 24.8
 * fixed point, relative to the raster's left and bottom. It buckets edges by the row of their top
 * end and fixes the winding sign from the leftmost edge. It then sweeps rows top down and hands
 * the active list to one_row. ref_blur works on values scaled by 128 over the whole raster. Both
 * its branches end in the same ordered dither back to bytes.
 */
#include "reference.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace
{

// One loop side with its ends ordered by height, chained first in a row bucket and later in the
// active list.
struct Edge {
    int tx, ty, bx, by;
    // Winding sign: +1 for a side drawn downward, -1 for one drawn upward or level, negated
    // together when the orientation step flips the loops.
    int dir;
    Edge *next;
};

// An edge clipped to one row's band, with its ends ordered by x instead of by height.
struct Piece {
    int lx, ly, rx, ry;
    // dir is the edge's winding; sense is dir when the left end is the lower one and -dir
    // otherwise, so the band area under a piece is signed by both.
    int dir, sense;
    Piece *next; // active list of the pixel sweep
};

// Adds half a unit, then truncates toward zero, so 10.5 with origin 0 gives 2688 and -1.3 gives
// -332.
int fixed(float v, int origin)
{
    return (int)(((double)v - origin) * 256.0 + 0.5);
}

// Interpolates in single precision and truncates; callers only pass heights strictly inside a
// non-level edge.
int x_at(const Edge *e, int Y)
{
    return (int)((float)(e->tx - e->bx) * ((float)(Y - e->by) / (float)(e->ty - e->by)) +
                 (float)e->bx);
}

void one_row(int row, Edge *active, uint8_t *out, int width)
{
    // B and T are the row's bottom and top in fixed y, for example 768 and 1024 for row 3.
    const int B = 256 * row, T = B + 256;
    for (int c = 0; c < width; c++)
        out[c] = 0;
    std::vector<Piece> pieces;
    for (Edge *e = active; e; e = e->next) {
        int ux = e->tx, uy = e->ty, lx = e->bx, ly = e->by;
        if (T < e->ty)
            ux = x_at(e, T), uy = T;
        if (e->by < B)
            lx = x_at(e, B), ly = B;
        Piece p;
        p.dir = e->dir;
        p.next = nullptr;
        if (lx < ux) {
            p.lx = lx, p.ly = ly, p.rx = ux, p.ry = uy, p.sense = e->dir;
        } else {
            p.lx = ux, p.ly = uy, p.rx = lx, p.ry = ly, p.sense = -e->dir;
        }
        pieces.push_back(p);
    }
    // The standard sort, keeping equal left ends in list order.
    std::stable_sort(pieces.begin(), pieces.end(),
                     [](const Piece &a, const Piece &b) { return a.lx < b.lx; });
    // The first sorted piece has the smallest left end, but any piece may have the largest right
    // end, so that end is searched across all of them.
    int smallest_left = pieces[0].lx, largest_right = pieces[0].rx;
    for (const Piece &p : pieces)
        largest_right = std::max(largest_right, p.rx);
    const int first = (int)std::floor(smallest_left / 256.0);
    const int end = (int)std::floor((largest_right + 255) / 256.0);

    Piece *act = nullptr;
    size_t next = 0;
    // G is the winding of pieces already passed that crossed the band's top, so it adds a full 256
    // of height to everything right of them.
    int G = 0;
    for (int c = first; c < end; c++) {
        const int L = 256 * c, R = L + 256;
        int value;
        // With no active piece and no piece starting inside this column, the pixel is wholly in or
        // out by G alone.
        if (!act && (next == pieces.size() || pieces[next].lx > R)) {
            value = G ? 255 : 0;
        } else {
            int h = L;
            long S = 0;
            while (h < R) {
                // m is the next event: a piece's start, an active piece's end, or the column's
                // right edge.
                int m = R;
                if (next < pieces.size() && pieces[next].lx < m)
                    m = pieces[next].lx;
                for (Piece *p = act; p; p = p->next)
                    if (p->rx < m)
                        m = p->rx;
                // Each piece is straight between events, so the height at the midpoint of h..m
                // gives that span's exact area.
                const int xm = (h + m) / 2;
                int total = 0;
                for (Piece *p = act; p; p = p->next) {
                    float y = (float)p->ly +
                              (float)(xm - p->lx) / (float)(p->rx - p->lx) * (float)(p->ry - p->ly);
                    total = (int)((float)total + (float)p->sense * (y - (float)B));
                }
                // K is the covered height in 1/256 units, and anything above a full 256 saturates.
                const long K = total + 256L * G;
                if (K >= 257)
                    S += m - h;
                else
                    S += (K * (m - h)) >> 8;
                // Entering and leaving in one event means a vertical piece never reaches the
                // division above. It counts only through G: it enters with its top at T and leaves
                // with its bottom at B, so it adds dir once.
                while (next < pieces.size() && pieces[next].lx == m) {
                    Piece *p = &pieces[next++];
                    p->next = act;
                    act = p;
                    if (p->ly == T)
                        G += p->dir;
                }
                for (Piece **pp = &act; *pp;) {
                    if ((*pp)->rx == m) {
                        if ((*pp)->ry == T)
                            G += (*pp)->dir;
                        *pp = (*pp)->next;
                    } else {
                        pp = &(*pp)->next;
                    }
                }
                h = m;
            }
            // S is the signed area in 1/256 of a pixel. The area table maps 128 to 127, -128 to
            // 128, and anything past ±255 to 255.
            if (S < -255)
                value = 255;
            else if (S < 0)
                value = (int)-S;
            else if (S <= 126)
                value = (int)S;
            else if (S <= 254)
                value = (int)S - 1;
            else
                value = 255;
        }
        // Columns reach from the pieces' extent, which can lie left of or beyond the raster; only
        // those inside are stored.
        if (c >= 0 && c < width)
            out[c] = (uint8_t)value;
    }
}

} // namespace

std::vector<uint8_t> ref_fill(int width, int height, int left, int bottom,
                              const std::vector<std::vector<ref_point>> &loops)
{
    std::vector<Edge *> scan((size_t)height, nullptr);
    std::vector<Edge *> all;
    auto add = [&](ref_point p0, ref_point p1) {
        int x0 = fixed(p0.x, left), y0 = fixed(p0.y, bottom);
        int x1 = fixed(p1.x, left), y1 = fixed(p1.y, bottom);
        // A side that rounds to a single point adds nothing and is dropped.
        if (x0 == x1 && y0 == y1)
            return;
        Edge *e = new Edge;
        e->dir = (y1 < y0) ? 1 : -1;
        if (y1 >= y0)
            e->tx = x1, e->ty = y1, e->bx = x0, e->by = y0;
        else
            e->tx = x0, e->ty = y0, e->bx = x1, e->by = y1;
        int row = e->ty >> 8;
        // A side wholly below row 0, or wholly at or above the top row, never reaches the raster.
        // One that only pokes above the top goes into the top row's bucket.
        if (e->ty < 0 || (row >= height && (e->by >> 8) >= height)) {
            delete e;
            return;
        }
        if (row >= height)
            row = height - 1;
        e->next = scan[(size_t)row];
        scan[(size_t)row] = e;
        all.push_back(e);
    };
    for (const auto &loop : loops)
        for (size_t i = 0; i < loop.size(); i++)
            add(loop[i], loop[(i + 1) % loop.size()]);

    // Orientation.
    int lowest = -1, highest = -1;
    for (int r = 0; r < height; r++)
        if (scan[(size_t)r]) {
            if (lowest < 0)
                lowest = r;
            highest = r;
        }
    // Takes the height midway between the highest top and the lowest bottom. If the leftmost side
    // crossing it has winding -1, or nothing crosses, every winding is flipped, so a reversed loop
    // gives the same matte.
    if (highest >= 0) {
        int ymax = -2147483647, ymin = 2147483647;
        for (Edge *e = scan[(size_t)highest]; e; e = e->next)
            ymax = std::max(ymax, e->ty);
        for (Edge *e = scan[(size_t)lowest]; e; e = e->next)
            ymin = std::min(ymin, e->by);
        const int H = (ymax + ymin) / 2;
        Edge *leftmost = nullptr;
        int best = 2147400000;
        for (int r = 0; r < height; r++)
            for (Edge *e = scan[(size_t)r]; e; e = e->next)
                if (e->ty >= H && e->by < H) {
                    int x = x_at(e, H);
                    if (x < best)
                        best = x, leftmost = e;
                }
        if (!leftmost || leftmost->dir == -1)
            for (Edge *e : all)
                e->dir = -e->dir;
    }

    std::vector<uint8_t> out((size_t)width * (size_t)height, 0);
    Edge *active = nullptr;
    // Rows descend, so a side joins when its top row comes up and stays until its bottom is at or
    // above the next row's top.
    for (int row = height - 1; row >= 0; row--) {
        for (Edge *e = scan[(size_t)row]; e;) {
            Edge *n = e->next;
            e->next = active;
            active = e;
            e = n;
        }
        for (Edge **pp = &active; *pp;) {
            if ((*pp)->by >= (row + 1) * 256)
                *pp = (*pp)->next;
            else
                pp = &(*pp)->next;
        }
        if (active)
            one_row(row, active, &out[(size_t)row * (size_t)width], width);
    }
    for (Edge *e : all)
        delete e;
    return out;
}

void ref_blur(std::vector<uint8_t> &pix, int width, int height, int left, int bottom, float blur_x,
              float blur_y, int x_min, int y_min, int x_max, int y_max, int flag)
{
    const int W = width, Hh = height;
    // Working values are bytes times 128, 0 through 32640.
    std::vector<int> v((size_t)W * (size_t)Hh);
    for (size_t i = 0; i < v.size(); i++)
        v[i] = pix[i] << 7;
    auto at = [&](int x, int y) -> int & { // image coordinates
        return v[(size_t)(y - bottom) * (size_t)W + (size_t)(x - left)];
    };
    const int fc = left, lc = left + W - 1, fr = bottom, lr = bottom + Hh - 1;
    // The box grows by two pixels on each side and is clipped to the raster.
    const int x0 = std::max(fc, x_min - 2), y0 = std::max(fr, y_min - 2);
    const int x1 = std::min(lc, x_max + 2), y1 = std::min(lr, y_max + 2);

    // A box that misses the raster leaves nothing to filter (the matte is 0 throughout).
    if (x0 > x1 || y0 > y1) {
    } else if (flag != 0 && flag != 2) {
        // The reach is the distance E at which blur^E = 1/255; blur 0.25 reaches about 4 pixels.
        const double Ex = std::log(1.0 / 255.0) / std::log((double)blur_x);
        const double Ey = std::log(1.0 / 255.0) / std::log((double)blur_y);
        const int Xhi = std::min(lc, (int)(Ex + x1)), Xlo = std::max(fc, (int)(x0 - Ex));
        if (blur_x > 0) {
            // r is the coefficient in Q15; each pass is w = (s*value + r*w) >> 15, run forward
            // from the box's left and back from the reach, seeded by the border value.
            const int r = (int)(blur_x * 32768.0 + 0.5), s = 32768 - r;
            for (int y = y0; y <= y1; y++) {
                int w = at(x0, y);
                for (int x = x0; x <= Xhi; x++)
                    w = at(x, y) = (s * at(x, y) + r * w) >> 15;
                w = at(Xhi, y);
                for (int x = Xhi; x >= Xlo; x--)
                    w = at(x, y) = (s * at(x, y) + r * w) >> 15;
            }
        }
        if (blur_y > 0) {
            const int Yhi = std::min(lr, (int)(Ey + y1)), Ylo = std::max(fr, (int)(y0 - Ey));
            const int r = (int)(blur_y * 32768.0 + 0.5), s = 32768 - r;
            // The vertical pass covers every column the horizontal pass reached.
            for (int x = Xlo; x <= Xhi; x++) {
                int w = at(x, y0);
                for (int y = y0; y <= Yhi; y++)
                    w = at(x, y) = (s * at(x, y) + r * w) >> 15;
                w = at(x, Yhi);
                for (int y = Yhi; y >= Ylo; y--)
                    w = at(x, y) = (s * at(x, y) + r * w) >> 15;
            }
        }
    } else {
        // Inverts coef(n) = 0.25^(1/n), so coef(8) gives nx = 8.
        const int nx = (int)(std::log(0.25) / std::log((double)blur_x) + 0.5);
        const int ny = (int)(std::log(0.25) / std::log((double)blur_y) + 0.5);
        const int P = std::max(fc, x0 - 2 * nx), Q = std::min(lc, x1 + 2 * nx);
        const int Py = std::max(fr, y0 - 2 * ny), Qy = std::min(lr, y1 + 2 * ny);
        // Slides a window of 2n + 1 over the padded copy of a line of values.
        auto box_line = [](std::vector<int *> line, int n) {
            // Repeats each end value n times, so the window never reads outside the line; the
            // running sum is read from this copy, so writing the line in place is harmless.
            std::vector<int> padded;
            for (int i = 0; i < n; i++)
                padded.push_back(*line.front());
            for (int *p : line)
                padded.push_back(*p);
            for (int i = 0; i < n; i++)
                padded.push_back(*line.back());
            long sum = 0;
            for (int i = 0; i < 2 * n; i++)
                sum += padded[(size_t)i];
            for (size_t i = 0; i < line.size(); i++) {
                sum += padded[i + 2 * (size_t)n];
                *line[i] = (int)(sum / (2 * n + 1));
                sum -= padded[i];
            }
        };
        auto stage = [&]() {
            if (blur_x > 0 && P <= Q)
                for (int y = y0; y <= y1; y++) {
                    std::vector<int *> line;
                    for (int x = P; x <= Q; x++)
                        line.push_back(&at(x, y));
                    box_line(line, nx);
                }
            if (blur_y > 0 && Py <= Qy)
                for (int x = P; x <= Q; x++) {
                    std::vector<int *> line;
                    for (int y = Py; y <= Qy; y++)
                        line.push_back(&at(x, y));
                    box_line(line, ny);
                }
        };
        stage();
        for (int &val : v) {
            long o;
            if (flag == 2) {
                // Flag 2 doubles the values and caps them at 32620, so the ramp moves outside the
                // curve. Flag 0 keeps only the part above half and doubles it, moving the ramp
                // inside. Both ease by smoothstep around a fixed midpoint, for example 8155 and
                // 24539 both map to 16310.
                o = (val < 16310) ? 2 * val : 32620;
                if (o > 0 && o < 32620) {
                    double w = (32620 - o) / 32620.0;
                    o = (long)(32620 - w * w * (3 - 2 * w) * 32620);
                }
            } else {
                o = (val >= 16384) ? 2 * (val - 16384) : 0;
                if (o > 0 && o < 32620) {
                    double w = o / 32620.0;
                    o = (long)(w * w * (3 - 2 * w) * 32620);
                }
            }
            val = (int)o;
        }
        // The second box stage smooths the remapped ramp by n to each side.
        stage();
    }
    static const int D[4][4] = {
        {124, 60, 108, 44}, {28, 92, 12, 76}, {100, 36, 116, 52}, {4, 68, 20, 84}};
    // The dither is indexed from the raster's own first row and column. A full 32640 plus 4 still
    // shifts to 255, while the flag 2 level 32620 plus 4 gives 254.
    for (int j = 0; j < Hh; j++)
        for (int i = 0; i < W; i++)
            pix[(size_t)j * (size_t)W + (size_t)i] =
                (uint8_t)((v[(size_t)j * (size_t)W + (size_t)i] + D[j % 4][i % 4]) >> 7);
}
