// Small builders shared by the multipath tests.
#ifndef ROTO_MP_TEST_UTIL_H
#define ROTO_MP_TEST_UTIL_H

#include "mp.h"

#include <gtest/gtest.h>
#include <initializer_list>
#include <string>
#include <vector>

// A path with the given tracks and one point per row of values, every point of type `type`.
inline MP_path *make_path(const char *name, std::vector<const char *> tracks,
                          std::vector<std::vector<float>> rows, int type = MP_BSPLINE,
                          int closed = 0)
{
    MP_path *p = MP_path_new(name, 0, nullptr, (int)tracks.size(), tracks.data());
    MP_append_points(p, (int)rows.size());
    for (size_t i = 0; i < rows.size(); i++) {
        for (size_t k = 0; k < tracks.size() && k < rows[i].size(); k++)
            p->points[i].values[k] = rows[i][k];
        p->points[i].type = (uint8_t)type;
    }
    MP_closed_write(p, closed);
    return p;
}

// A one-track path "x" through the values.
inline MP_path *make_x(std::vector<float> xs, int type = MP_BSPLINE, int closed = 0)
{
    std::vector<std::vector<float>> rows;
    for (float x : xs)
        rows.push_back({x});
    return make_path("p", {"x"}, rows, type, closed);
}

inline std::vector<float> track_values(const MP_path *p, const char *track)
{
    std::vector<float> v;
    for (int i = 0; i < MP_num_points(p); i++)
        v.push_back(MP_value_read(p, i, track));
    return v;
}

inline std::vector<int> type_codes(const MP_path *p)
{
    std::vector<int> v;
    for (int i = 0; i < MP_num_points(p); i++)
        v.push_back(MP_type_read(p, i));
    return v;
}

#endif
