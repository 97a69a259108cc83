// The small panel shown while frames are rendered in batch mode.
#include "panels.h"

// Lines are split by newlines: a first line of numbers, then one line per widget whose
// ';'-separated fields are kind, name, text and integers (the name may be empty), then Help and
// its paragraphs.
const char *const hui_batch_description =
    "980 963 1279 1023\n"
    "Bold_label;;Rotoscope batch rendering;6;40\n"
    "Label;;Frame:;4;8\n"
    "Slider_horizontal;Frame slider;;90;5;289\n"
    "Label;frame;0;50;8\n"
    "Button;Abort;Abort;210;30;287\n"
    "Scrolling_list;Path names;;84;72;183;133\n"
    "Help\n"
    "This panel is displayed during batch rendering.\n"
    "\n"
    "Frame slider\n"
    "Shows the progress of the computation: it moves from left to right as the frames of the\n"
    "range are rendered.\n"
    "\n"
    "Abort\n"
    "Stops the batch rendering at once and ends the program. Frames already written stay.\n";
