// ANI: the frame-range and viewport options shared by programs that work on numbered image
// sequences, read from environment variables and taken out of the command line.
#ifndef ROTO_ANI_H
#define ROTO_ANI_H

// Where a value came from, in the *_set fields.
enum { ANI_DEFAULT = 0, ANI_FROM_ENV = 1, ANI_FROM_ARGS = 2 };

struct ANI {
    int minframe;         // first frame of the sequence
    int curframe;         // current frame
    float curframe_exact; // current frame with its fraction
    int maxframe;         // last frame of the sequence
    int firstframe;       // first frame to work on
    int lastframe;        // last frame to work on
    int step;             // frame step
    int viewport[4];      // x0 y0 x1 y1 of the image region
    int active_viewport[4];
    float window[4]; // world coordinates matching the viewport
    int viewport_set, active_viewport_set, window_set, minframe_set, curframe_set, maxframe_set,
        firstframe_set, lastframe_set, step_set;
};

// Options: -a -z -c -A -Z -s N, -V -aV with four integers, -W with four numbers (as one
// argument or four). The recognized options are removed from argv and *argc shrinks; a bad one
// prints "ANI ERROR: <<<bad -a flag>>>" and stays. The record is released with ANI_destroy.
ANI *ANI_parse(int *argc, char **argv);
void ANI_destroy(ANI *ani);

// The "ANI ERROR" lines go through one sink, standard error by default; none restores it.
typedef void (*ANI_message_sink)(const char *line);
void ANI_set_message_sink(ANI_message_sink sink);

int ANI_n_frames(const ANI *ani); // (maxframe - minframe) / step + 1; 1 when step is 0
float ANI_frame_to_localtime(const ANI *ani, float frame); // 0..1 over minframe..maxframe
float ANI_localtime_to_frame(const ANI *ani, float t);
float ANI_localtime(const ANI *ani); // of curframe
// Linear maps between the viewport's range and the window's, per coordinate; a viewport side
// of no extent maps everything to the window's start.
void ANI_vp_to_win(const ANI *ani, float vx, float vy, float *wx, float *wy);
void ANI_win_to_vp(const ANI *ani, float wx, float wy, float *vx, float *vy);

#endif
