// Program start of roto: the version line, frame options and command line, the window and event
// manager, the panel, the device queue, the document; then the batch run, or the editor's
// windows and event loop.
//
// Exit statuses: 0 after a batch run (or "Abort") and when the editor quits; 255 for every
// failure (bad command line or a frame step of 0 after the usage text, an unreadable document, a
// missing first frame, a batch run that cannot be done, the editor without a display).
#include "editor.h"

#include "arg.h"
#include "batch.h"
#include "document.h"
#include "frames.h"
#include "pool.h"
#include "render.h"

#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <sys/stat.h>

static const char *const version = "Dec 17 1997";

static const char *const usage_message =
    "usage:  roto roto.mp [-source prefix] [-o output_prefix ] [-a minframe -z maxframe -s "
    "step]\n"
    "            [-V # # # #] [-cineon] [-tiff]\n"
    "which:  edits roto paths and calculates roto images\n"
    "where:\t prefix         is the root name of the raster images\n"
    "        roto.mp        is the multipath file that stores track information\n"
    "        output_prefix  specifies the output prefix, for batch computation\n"
    "        -tiff          output tiff files, rather than SGI files\n"
    "        -cineon        output cineon files, rather than SGI files\n";

// What `roto --help` adds to the usage text: the switches that came after it, and the frame
// options every start reads.
static const char *const help_more =
    "also:   -exr, -dpx, -png  output OpenEXR (half float), DPX or PNG files\n"
    "        -batch         render the frame range without a display, then exit\n"
    "        -alternate prefix  a second source, swapped in with F5\n"
    "        -threads n     threads rendering each frame (default: every core)\n"
    "        -a first -z last -s step, -V x0 y0 x1 y1: the frame range and viewport\n"
    "        (also from the environment: minframe, maxframe, step, viewport)\n"
    "        -stdin         read the arguments from the standard input\n"
    "        --help, -h     this text;  --version  the version line\n";

// The switches that take a text after them: "-h" there is a name, not a request for help.
static bool takes_text(const char *arg)
{
    return std::strcmp(arg, "-source") == 0 || std::strcmp(arg, "-o") == 0 ||
           std::strcmp(arg, "-alternate") == 0;
}

// `--help` and `-h` print the usage text on standard output, `--version` the version line; both
// end the program with status 0 before anything else is done. -1 when neither was asked for.
static int answer_help(int argc, char **argv)
{
    for (int i = 1; i < argc; i++) {
        if (takes_text(argv[i])) {
            i++;
            continue;
        }
        if (std::strcmp(argv[i], "--version") == 0) {
            std::printf("Roto version %s\n", version);
            return 0;
        }
        if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0) {
            std::fputs(usage_message, stdout);
            std::fputs(help_more, stdout);
            return 0;
        }
    }
    return -1;
}

// "-o", and a "-source" held aside while the document loads (the document stores a prefix too).
static char *out_prefix = nullptr;
static char *given_prefix = nullptr;
// Worker threads of the frame matte ("-threads"); INT_MIN when not given: every core.
static int matte_threads = INT_MIN;

// The usage text ends the program. A command line that cannot be run is a failure, so a render
// farm sees it as one.
[[noreturn]] static void usage(void)
{
    std::fputs(usage_message, stderr);
    std::exit(255);
}

static void set_output_prefix(const char *out)
{
    if (out && preferences)
        MP_set_constant_name(preferences, 2, out);
}

// The editor needs a display to show its windows and read its input; without one it would wait
// for events that cannot arrive.
static bool display_available(void)
{
    const char *display = std::getenv("DISPLAY");
    const char *backend = std::getenv("ROTO_GL_BACKEND");
    if (display && *display && !(backend && std::strcmp(backend, "headless") == 0))
        return true;
    std::fprintf(stderr, "roto: the editor needs a display: set DISPLAY to an X server, or "
                         "render without one with -batch\n");
    return false;
}

// Batch mode: the range into files, then the end.
static int batch_main(void)
{
    // The source dialog would ask for what is missing; a batch run has no one to answer it.
    if (!roto_file || !ras_prefix) {
        if (!roto_file)
            std::fprintf(stderr, "ERROR: no multipath file given for batch mode\n");
        if (!ras_prefix)
            std::fprintf(stderr, "ERROR: no source prefix given for batch mode (-source)\n");
        usage();
    }
    if (ani->minframe_set)
        MP_constant_write(preferences, "generate_min", (float)ani->minframe);
    if (ani->maxframe_set)
        MP_constant_write(preferences, "generate_max", (float)ani->maxframe);
    if (ani->step_set)
        MP_constant_write(preferences, "generate_step", (float)ani->step);
    set_output_prefix(out_prefix);
    return doit_batch() < 0 ? 255 : 0;
}

// The editor: the source dialog for what is missing, the first frame, the windows, and the event
// loop, which only the main panel's "quit" ends.
static int editor_main(void)
{
    if (!roto_file || !ras_prefix) {
        hui_read_source();
        while (hui_source && hui_source->win >= 1)
            editor_event_step();
    }
    std::printf("read ras\n");
    std::fflush(stdout);
    if (ras_read_frame(ani->minframe) < 0)
        return 255;
    init_view();
    if (!view)
        return 255;
    frame_window_init();
    hui_set_path();
    VIEW2_event(view, REDRAW, (Int16)view->win);
    for (;;)
        editor_event_step();
}

int main(int argc, char **argv)
{
    // A file-size limit makes a write fail like any other (reported, counted), instead of ending
    // the program with half a frame on disk.
    std::signal(SIGXFSZ, SIG_IGN);
    if (answer_help(argc, argv) == 0)
        return 0;
    std::printf("Roto version %s, Hit right mouse button to get help\n", version);
    std::fflush(stdout);

    ani = ANI_parse(&argc, argv);
    if (!ani || ani->step == 0)
        usage();
    ani->maxframe = ani->minframe + ani->step * (ANI_n_frames(ani) - 1);
    copy_frame = -99999;

    if (arg_parse(argc, argv, ARG("[%S]", &roto_file, "multipath file for roto information"),
                  ARG("-source %S", &ras_prefix, "prefix of raster files"),
                  ARG("-o %S", &out_prefix, "output prefix"),
                  ARG("-cineon", ARG_FLAG, &cineon_flag, "output cineon files"),
                  ARG("-tiff", ARG_FLAG, &tiff_flag, "output tiff files"),
                  ARG("-exr", ARG_FLAG, &exr_flag, "output OpenEXR files (half float)"),
                  ARG("-dpx", ARG_FLAG, &dpx_flag, "output DPX files"),
                  ARG("-png", ARG_FLAG, &png_flag, "output PNG files"),
                  ARG("-batch", ARG_FLAG, &batch_flag, "batch mode"),
                  ARG("-alternate %S", &alternate_prefix, "alternate image prefix"),
                  ARG("-threads %d", &matte_threads, "threads rendering each frame's matte")) < 0)
        usage();
    if (matte_threads != INT_MIN) {
        if (matte_threads < 1) {
            std::fprintf(stderr, "ERROR: -threads needs a count of at least 1\n");
            usage();
        }
        roto_set_threads(matte_threads);
    }
    doc_hooks.usage = usage;
    debug = std::getenv("ROTO_DEBUG") != nullptr;

    foreground();
    qmgr = QMGR_new();
    if (batch_flag)
        init_hui_batch();
    else if (!display_available())
        return 255;
    else
        init_hui();
    editor_queue_devices();

    if (roto_file) {
        // A render node given a document that is not there has been given the wrong name: it
        // must not render a range of empty mattes and succeed. The editor makes a new document.
        struct stat st;
        if (batch_flag && stat(roto_file, &st) != 0 && errno == ENOENT) {
            std::fprintf(stderr, "ERROR: multipath file %s does not exist\n", roto_file);
            return 255;
        }
        // -source given on the command line wins over the prefix stored in the document.
        given_prefix = ras_prefix;
        ras_prefix = nullptr;
        if (init_mp(roto_file) < 0)
            return 255;
        std::printf("initted mp\n");
        std::fflush(stdout);
        if (given_prefix) {
            std::free(ras_prefix);
            ras_prefix = given_prefix;
        }
        set_output_prefix(out_prefix);
    }
    return batch_flag ? batch_main() : editor_main();
}
