// Raster fonts: definition (the tables are copied and checked), selection, measuring and drawing.
// Font 0, the default, is the regular Helvetica 11 table of the font library.
#include "gl_backend.h"

#include "fonts.h"

#include <cmath>

// Each glyph row is padded to whole 16-bit words, so a glyph of w=20, h=3 takes (20+15)/16 = 2
// words per row and 6 words in all, and offset+6 must not pass nr. Glyphs with no pixels are not
// checked.
static bool check_font(Int32 nc, const Fontchar chars[], Int32 nr)
{
    for (Int32 c = 0; c < nc; c++) {
        const Fontchar &f = chars[c];
        size_t words = (size_t)(f.w + 15) / 16 * f.h;
        if (words && (size_t)f.offset + words > (size_t)nr)
            return gl_fail(false, "defrasterfont ERROR: glyph %d lies outside the bitmap\n",
                           (int)c);
    }
    return true;
}

void defrasterfont(Int16 n, Int16 ht, Int32 nc, const Fontchar chars[], Int32 nr,
                   const uint16_t raster[])
{
    // Negative sizes are refused, and so are null tables when their counts are nonzero. Any
    // non-negative n is accepted, so this can replace an existing font, including font 0.
    if (n < 0 || ht < 0 || nc < 0 || nr < 0 || (nc && !chars) || (nr && !raster))
        return gl_msg("defrasterfont ERROR: bad font %d\n", (int)n);
    if (!check_font(nc, chars, nr))
        return;
    gl_rasterfont f;
    f.height = ht;
    // Both tables are copied, so the caller's buffers are not needed after the call.
    f.chars.assign(chars, chars + nc);
    f.raster.assign(raster, raster + nr);
    gl_st().fonts[n] = std::move(f);
}

void gl_font_install_defaults(gl_state &s)
{
    gl_rasterfont f;
    f.height = 14;
    f.chars.assign(FONTCHAR_Helvetica_11, FONTCHAR_Helvetica_11 + 256);
    f.raster.assign(RASTER_Helvetica_11, RASTER_Helvetica_11 + NRASTER_Helvetica_11);
    s.fonts[0] = std::move(f);
}

void font(Int16 n)
{
    // While recording, the call is stored with n captured by value and is not applied now.
    if (gl_recording([=] { font(n); }))
        return;
    gl_window *w = gl_current("font");
    if (!w)
        return;
    // An undefined font leaves the window's current font unchanged.
    if (!gl_st().fonts.count(n))
        return gl_msg("font ERROR: font %d is not defined\n", (int)n);
    w->ds.font = n;
}

int gl_font_width(int fnt, const char *str)
{
    gl_state &s = gl_st();
    auto it = s.fonts.find(fnt);
    if (it == s.fonts.end() || !str)
        return 0;
    int sum = 0;
    // Bytes past the end of the glyph table add nothing. The sum uses each glyph's advance width,
    // not its bitmap width.
    for (const unsigned char *p = (const unsigned char *)str; *p; p++)
        if (*p < it->second.chars.size())
            sum += it->second.chars[*p].width;
    return sum;
}

Int32 strwidth(const char *str)
{
    gl_window *w = gl_find_window(gl_st().cur);
    // With no current window, the measurement uses font 0.
    return gl_font_width(w ? w->ds.font : 0, str);
}

Int32 getheight(void)
{
    gl_state &s = gl_st();
    gl_window *w = gl_find_window(s.cur);
    auto it = s.fonts.find(w ? w->ds.font : 0);
    return it == s.fonts.end() ? 0 : it->second.height;
}

void charstr(const char *str)
{
    if (!str)
        return;
    // The recorded call needs its own copy, because the caller's buffer may be gone when it is
    // replayed.
    std::string copy(str);
    if (gl_recording([=] { charstr(copy.c_str()); }))
        return;
    gl_window *w = gl_current("charstr");
    if (!w)
        return;
    gl_state &s = gl_st();
    auto it = s.fonts.find(w->ds.font);
    if (it == s.fonts.end())
        return;
    const gl_rasterfont &f = it->second;
    // If gl_text_begin fails, nothing is plotted, but the pen still advances, so the final
    // position matches a drawn string.
    bool ok = gl_text_begin(w);
    for (const unsigned char *p = (const unsigned char *)str; *p; p++) {
        if (*p >= f.chars.size())
            continue;
        const Fontchar &g = f.chars[*p];
        if (ok) {
            // The bitmap origin is offset from the pen by the glyph's xoff and yoff.
            int x0 = gl_px(w->ds.cx) + g.xoff;
            int y0 = gl_px(w->ds.cy) + g.yoff;
            int words = (g.w + 15) / 16;
            for (int r = 0; r < g.h; r++)
                for (int c = 0; c < g.w; c++) {
                    // Bit 15 of each word is the leftmost pixel. For column c=17, the code reads
                    // word 1 of the row and tests bit 15-1 = 14.
                    uint16_t bits = f.raster[g.offset + (size_t)r * words + c / 16];
                    if ((bits >> (15 - c % 16)) & 1)
                        gl_plot_text(x0 + c, y0 + r);
                }
        }
        // The pen moves by the advance width even for glyphs with an empty bitmap.
        w->ds.cx += g.width;
    }
}
