// pathlist: prints the paths of a multipath (.mp) document as text.
//
//     pathlist file.mp [path [track [track]]]
//
// For every selected path: its name and closedness, its constants, and a table of its points
// with their type and track values. The optional path name selects one path; one or two names
// select the tracks and constants shown. Exit status 0 after a listing, 255 on failure.
#include "arg.h"
#include "mp.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace
{

const char *const type_words[] = {"Unknown", "Bspline", "Linear", "Pblend", "Mono", "Bezier"};

// With no first filter every name passes; otherwise it must equal one of the filters.
bool passes(const char *name, const char *first, const char *second)
{
    if (!first)
        return true;
    return std::strcmp(name, first) == 0 || (second && std::strcmp(name, second) == 0);
}

void print_path(const MP_path *p, const char *first, const char *second)
{
    std::printf("\npath %s (%s)\n", MP_path_name(p), MP_closed_read(p) ? "Closed" : "Open");

    for (int k = 0; k < MP_num_constants(p); k++) {
        const char *name = MP_get_constant_name(p, k);
        if (passes(name, first, second))
            std::printf("%20.20s %10.5f\n", name, MP_constant_read(p, name));
    }

    // The names of the shown tracks, in track order; header and rows use the same selection so
    // that their columns line up. No limit on the number of tracks.
    std::vector<const char *> tracks;
    for (int k = 0; k < MP_num_tracks(p); k++) {
        const char *name = MP_get_track_name(p, k);
        if (passes(name, first, second))
            tracks.push_back(name);
    }
    std::printf("Type      ");
    for (const char *name : tracks)
        std::printf("%11.11s ", name);
    std::printf("\n");

    for (int i = 0; i < MP_num_points(p); i++) {
        int type = MP_type_read(p, i);
        if (type >= 0 && type <= 5)
            std::printf("%10.10s", type_words[type]);
        else
            std::printf("%7.7s%3d", "Invalid", type);
        for (const char *name : tracks)
            std::printf("%11.4f ", MP_value_read(p, i, name));
        std::printf("\n");
    }
}

const char *const usage_line = "usage: pathlist file.mp [path [track [track]]]\n";
const char *const help_text =
    "Prints the paths of a multipath (.mp) document: each path's name, whether it is closed,\n"
    "its constants, and a table of its points with their curve type and track values.\n"
    "  path           list only the path of this name\n"
    "  track [track]  show only the tracks and constants of these names\n"
    "  -stdin         read the arguments from the standard input\n"
    "  --help, -h     this text;  --version  the version line\n"
    "Exit status 0 after a listing, 255 on failure.\n";
const char *const version_line = "pathlist version Dec 17 1997\n";

// `--help`, `-h` and `--version` anywhere on the command line (where they were refused as
// unknown switches before): the text on standard output, status 0.
bool answer_help(int argc, char **argv)
{
    for (int i = 1; i < argc; i++) {
        if (std::strcmp(argv[i], "--version") == 0) {
            std::fputs(version_line, stdout);
            return true;
        }
        if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0) {
            std::fputs(usage_line, stdout);
            std::fputs(help_text, stdout);
            return true;
        }
    }
    return false;
}

} // namespace

int main(int argc, char **argv)
{
    if (answer_help(argc, argv))
        return 0;
    char *file = nullptr, *path = nullptr, *first = nullptr, *second = nullptr;
    int status = 0;
    if (arg_parse(argc, argv, ARG("%S", &file, "Input file"),
                  ARG("[%S [%S [%S]]]", &path, &first, &second, "Path name and track names")) < 0) {
        std::fputs(usage_line, stderr);
        status = 255;
    } else if (MP_head *mp = MP_new_from_file(file)) {
        // File order, walked once: looking each path up by its index would make a document of
        // many paths quadratic to list.
        for (const MP_path *p = MP_path_next(mp, nullptr); p; p = MP_path_next(mp, p))
            if (!path || std::strcmp(MP_path_name(p), path) == 0)
                print_path(p, first, second);
        MP_destroy(mp);
    } else {
        std::fprintf(stderr, "ERROR: cannot open %s\n", file);
        status = 255;
    }
    std::free(file);
    std::free(path);
    std::free(first);
    std::free(second);
    return status;
}
