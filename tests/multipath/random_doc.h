// Random valid .mp documents, written byte by byte from a plain model of their own (not through
// the library), for the property tests of the reader and of pathlist: names of any length
// (empty ones too), link words 0 or arbitrary except the last, arbitrary bytes in the words the
// reader ignores, arbitrary float bits (NaN and infinities included).
#ifndef ROTO_TESTS_RANDOM_DOC_H
#define ROTO_TESTS_RANDOM_DOC_H

#include <cstdint>
#include <cstring>
#include <random>
#include <string>
#include <vector>

namespace random_doc
{

struct Point {
    uint8_t brk, type, pad[2];
    uint32_t ignored;             // the record's second word, which the reader skips
    std::vector<uint32_t> values; // float bits, one per track
};

struct Path {
    std::string name;
    uint32_t word0; // the record's first word, which the reader skips
    uint8_t closed, spare, pad[2];
    uint32_t link;       // the record's link word
    uint8_t ignored[20]; // the record's last 20 bytes, which the reader skips
    std::vector<std::string> constant_names;
    std::vector<uint32_t> constant_values; // float bits
    std::vector<std::string> track_names;
    std::vector<Point> points;

    bool carries_nothing() const
    {
        return name.empty() && constant_names.empty() && track_names.empty() && points.empty();
    }
};

struct Doc {
    uint32_t header_word; // the word after the magic number
    std::vector<Path> paths;
};

// Where each record starts in the bytes, and where the bytes end.
struct Layout {
    std::vector<size_t> record_at;
    size_t size = 0;
};

inline void put32(std::string &b, uint32_t v)
{
    for (int s = 24; s >= 0; s -= 8)
        b.push_back((char)(uint8_t)(v >> s));
}

inline void put_text(std::string &b, const std::string &s)
{
    put32(b, (uint32_t)s.size());
    b += s;
}

inline std::string bytes_of(const Doc &d, Layout *layout = nullptr)
{
    std::string b;
    put32(b, 0xBAFFu);
    put32(b, d.header_word);
    for (const Path &p : d.paths) {
        if (layout)
            layout->record_at.push_back(b.size());
        put32(b, p.word0);
        b.push_back((char)p.closed);
        b.push_back((char)p.spare);
        b.push_back((char)p.pad[0]);
        b.push_back((char)p.pad[1]);
        put32(b, p.link);
        put32(b, (uint32_t)p.constant_names.size());
        put32(b, (uint32_t)p.track_names.size());
        put32(b, (uint32_t)p.points.size());
        b.append((const char *)p.ignored, sizeof p.ignored);
        put_text(b, p.name);
        for (const std::string &n : p.constant_names)
            put_text(b, n);
        for (const std::string &n : p.track_names)
            put_text(b, n);
        for (uint32_t v : p.constant_values)
            put32(b, v);
        for (const Point &pt : p.points) {
            b.push_back((char)pt.brk);
            b.push_back((char)pt.type);
            b.push_back((char)pt.pad[0]);
            b.push_back((char)pt.pad[1]);
            put32(b, pt.ignored);
            for (uint32_t v : pt.values)
                put32(b, v);
        }
    }
    if (layout)
        layout->size = b.size();
    return b;
}

inline float as_float(uint32_t bits)
{
    float f;
    std::memcpy(&f, &bits, 4);
    return f;
}

// A name of 0 to 12 characters from letters, digits and a few others; `used` keeps names unique
// within one list (a lookup by name finds the first of twins, which a listing would show).
inline std::string random_name(std::mt19937 &rng, std::vector<std::string> &used, bool may_be_empty)
{
    static const char chars[] = "abcxyzXY019_-+ .";
    for (;;) {
        size_t len = std::uniform_int_distribution<size_t>(may_be_empty ? 0 : 1, 12)(rng);
        std::string s;
        for (size_t i = 0; i < len; i++)
            s += chars[std::uniform_int_distribution<size_t>(0, sizeof chars - 2)(rng)];
        bool twin = false;
        for (const std::string &u : used)
            twin = twin || u == s;
        if (!twin) {
            used.push_back(s);
            return s;
        }
    }
}

inline uint32_t random_float_bits(std::mt19937 &rng)
{
    switch (std::uniform_int_distribution<int>(0, 3)(rng)) {
    case 0: // any bits: NaNs, infinities, subnormals
        return (uint32_t)rng();
    default: { // ordinary values
        float f = std::uniform_real_distribution<float>(-5000.0f, 5000.0f)(rng);
        uint32_t bits;
        std::memcpy(&bits, &f, 4);
        return bits;
    }
    }
}

// A valid document: after a zero link word, a record always carries something (a record that
// carries nothing there is what padding looks like); the last link word is 0.
inline Doc random_doc(std::mt19937 &rng)
{
    Doc d;
    d.header_word = (uint32_t)rng();
    const int npaths = std::uniform_int_distribution<int>(0, 6)(rng);
    std::vector<std::string> path_names;
    for (int i = 0; i < npaths; i++) {
        Path p;
        p.word0 = (uint32_t)rng();
        p.closed = (uint8_t)rng();
        p.spare = (uint8_t)rng();
        p.pad[0] = (uint8_t)rng();
        p.pad[1] = (uint8_t)rng();
        for (uint8_t &b : p.ignored)
            b = (uint8_t)rng();
        p.name = random_name(rng, path_names, true);
        std::vector<std::string> cn, tn;
        const int nc = std::uniform_int_distribution<int>(0, 4)(rng);
        for (int k = 0; k < nc; k++) {
            p.constant_names.push_back(random_name(rng, cn, true));
            p.constant_values.push_back(random_float_bits(rng));
        }
        const int nt = std::uniform_int_distribution<int>(0, 5)(rng);
        for (int k = 0; k < nt; k++)
            p.track_names.push_back(random_name(rng, tn, true));
        const int np = std::uniform_int_distribution<int>(0, 5)(rng);
        for (int k = 0; k < np; k++) {
            Point pt;
            pt.brk = (uint8_t)rng();
            // Mostly the known curve types, sometimes any byte.
            pt.type = (uint8_t)(rng() % 4 == 0 ? rng() : rng() % 6);
            pt.pad[0] = (uint8_t)rng();
            pt.pad[1] = (uint8_t)rng();
            pt.ignored = (uint32_t)rng();
            for (int t = 0; t < nt; t++)
                pt.values.push_back(random_float_bits(rng));
            p.points.push_back(pt);
        }
        d.paths.push_back(p);
    }
    for (size_t i = 0; i < d.paths.size(); i++) {
        const bool last = i + 1 == d.paths.size();
        const bool next_empty = !last && d.paths[i + 1].carries_nothing();
        // Zero or arbitrary; only a nonzero word may be followed by a record holding nothing.
        d.paths[i].link = last                      ? 0
                          : next_empty || rng() % 2 ? 1 + (uint32_t)(rng() % 0xFFFFFFFEu)
                                                    : 0;
    }
    return d;
}

} // namespace random_doc

#endif
