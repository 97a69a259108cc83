// Whole-path operations that keep the keys of a path in step: resampling the path (or the
// interval of its points) to a new number of points on every key, and pasting the shape of the
// copied frame into the current key.
#include "editor.h"

#include "document.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

void mp_resample(int count)
{
    MP_path *key = mp_get_cur_path();
    if (!key) {
        ringbell();
        return;
    }
    if (count <= 0)
        count = 1;
    const int P = MP_num_points(key);
    const bool closed = MP_closed_read(key) != 0;
    int b, a;
    concerned_points(key, &b, &a);
    if (b == a) {
        ringbell();
        return;
    }
    if (a < b && !closed)
        std::swap(a, b);
    const bool wraps = a < b; // only on a closed path
    float t0, t1;
    if (closed) {
        t0 = (float)b / (float)P;
        t1 = (float)a / (float)P;
        if (t0 > t1)
            t1 += 1.0f;
    } else {
        t0 = (float)b / (float)(P - 1);
        t1 = (float)a / (float)(P - 1);
    }
    const int D = wraps ? count - (P - b + a) : count - (a - b);
    if (D == 0)
        return;
    const int n = count - 1;
    const int F = wraps ? (int)((float)n * (float)a / (float)(a + P - b)) : 0;
    const int B = wraps ? P + D + F - count : b;
    for (MP_path *k : doc_keys_in_order(&roto_doc, cur_prefix)) {
        if (MP_num_points(k) != P)
            continue; // a key out of step with the others is left alone
        std::vector<float> xs((size_t)n), ys((size_t)n);
        for (int j = 1; j <= n; j++) {
            float t = t0 + (float)j * (t1 - t0) / (float)count;
            t -= std::floor(t);
            xs[(size_t)j - 1] = MP_eval(k, t, "x");
            ys[(size_t)j - 1] = MP_eval(k, t, "y");
        }
        if (!wraps) {
            if (D < 0)
                MP_delete_points(k, b + 1, -D);
            else
                MP_insert_points(k, b + 1, D);
        } else {
            // The points after b and before a go; n - F new ones end the path, F start it.
            MP_delete_points(k, b + 1, P - b - 1);
            MP_delete_points(k, 0, a);
            MP_append_points(k, n - F);
            MP_insert_points(k, 0, F);
        }
        const int total = P + D;
        for (int j = 0; j < n; j++) {
            const int i = (B + 1 + j) % total;
            MP_value_write(k, i, "x", xs[(size_t)j]);
            MP_value_write(k, i, "y", ys[(size_t)j]);
            for (const char *t : {"x", "y"})
                MP_default_bezier_handles(k, i, t);
        }
    }
    if (hui_interval) {
        HUI_set_int(hui_interval, "begin", B);
        HUI_set_int(hui_interval, "end", (count + B) % (P + D));
    }
    mp_draw(1);
}

void mp_copy(void)
{
    MP_path *key = mp_get_cur_path();
    if (!key) {
        ringbell();
        return;
    }
    const std::string name = std::string(cur_prefix) + "." + std::to_string(copy_frame);
    MP_path *from = MP_path_find(head, name.c_str());
    if (!from)
        from = mp_interp_path(cur_prefix, (float)copy_frame);
    if (!from)
        return;
    undo_save(cur_prefix, mp_current_frame(), UNDO_EDIT);
    if (interval_flag) {
        int b, e;
        concerned_points(key, &b, &e);
        const int n = MP_num_points(key);
        // The interval's ends may name points the key no longer has (points deleted since the
        // interval was picked): they stand for its last point, and the walk from the first end
        // to the second visits each point once at most.
        b = std::max(0, std::min(b, n - 1));
        e = std::max(0, std::min(e, n - 1));
        for (int i = b, k = 0; k < n; i = (i + 1) % n, k++) {
            for (const char *t : {"x", "y", "x-", "x+", "y-", "y+"})
                if (i < MP_num_points(from) && MP_get_track_index(from, t) >= 0)
                    MP_value_write(key, i, t, MP_value_read(from, i, t));
            if (i == e)
                break;
        }
    } else {
        MP_copy_data(key, from);
    }
    if (std::strcmp(MP_path_name(from), "tmp") == 0)
        MP_path_destroy(from);
    changed++;
    undo_end();
    view_redraw(view);
}
