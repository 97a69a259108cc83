// The editing dialogs: the interval of points, resampling, re-interpolating a range of keys, the
// sub-viewport, saving, and the confirmation of a quit with unsaved changes.
#include "panels.h"

// The resample dialog and the range dialog it opens share their help.
#define RESAMPLE_HELP                                                                              \
    "Help\n"                                                                                      \
    "Resampling gives the current path (or its interval) a new number of segments, spread "       \
    "along\nthe curve. Every key of the path is resampled to the same number of points, so "     \
    "that point\nafter point the keys still match and the path moves smoothly between them.\n"   \
    "\n"                                                                                          \
    "Ok\n"                                                                                        \
    "Resamples every key of the path to the desired number of segments.\n"                       \
    "\n"                                                                                          \
    "Cancel\n"                                                                                    \
    "Closes the dialog and changes nothing.\n"

// The begin label starts with the text 0, while the end label's text is empty. After Help comes
// the dialog's general text, then one heading per control (Whole, Invert), each followed by its
// paragraph and set apart from the next by an empty line.
const char *const hui_interval_description =
    "360 100\n"
    "Bold_label;Title;Select Interval;6;80\n"
    "Label;instruction;Please pick beginning of interval;6;60\n"
    "Label;;Begin:;230;60\n"
    "Label;begin;0;280;60\n"
    "Label;;End:;230;40\n"
    "Label;end;;280;40\n"
    "Check_box;whole;Whole;20;12\n"
    "Button;invert;Invert;88;6;150\n"
    "Button;ok;Close;292;6;354\n"
    "Help\n"
    "An interval is a run of points of the current path: click its first point, then its last\n"
    "point, in the image window. Moving with shift, scaling, rotating, pasting and resampling then\n"
    "act on the interval only. Points are taken in their order along the path; if you picked them\n"
    "the wrong way round, Invert swaps the two ends.\n"
    "\n"
    "Whole\n"
    "Checked, the whole path is used and the interval is forgotten.\n"
    "\n"
    "Invert\n"
    "Swaps the first and last point of the interval, so that it runs the other way round the\n"
    "path.\n";

// RESAMPLE_HELP is joined on by adjacent literal concatenation, so the widget line before it must
// end in a newline, or Help would not begin a line of its own. The last button's name, Resample
// range, differs from its text.
const char *const hui_resample_description =
    "280 114\n"
    "Bold_label;Title;Resample;6;94\n"
    "Label;;Current number of points:;6;74\n"
    "Label;current;0;199;74\n"
    "Label;;Desired number of points:;6;49\n"
    "Text_input;desired;0;196;44;272\n"
    "Button;cancel;Cancel;156;6;222\n"
    "Button;ok;Ok;226;6;270\n"
    "Button;Resample range;Reinterpolate range...;6;6;153\n"
    RESAMPLE_HELP;

// Shares RESAMPLE_HELP with the resample dialog, so its Ok and Cancel paragraphs are word for word
// the same as there. Both frame inputs start with the text 0, and the First frame input is listed
// after the buttons rather than next to the Last frame input.
const char *const hui_resrange_description =
    "260 114\n"
    "Bold_label;Title;Reinterpolate range;6;94\n"
    "Label;;First frame;8;68\n"
    "Label;;Last frame;8;37\n"
    "Text_input;Last frame;0;182;32;254\n"
    "Button;cancel;Cancel;6;6;86\n"
    "Button;ok;Ok;92;6;170\n"
    "Text_input;First frame;0;182;62;255\n"
    RESAMPLE_HELP;

// Has no Help line, so the string ends with its last widget line. The four text inputs carry their
// starting values in the text field: 0, 0, 639 and 479.
const char *const hui_subv_description =
    "279 154\n"
    "Bold_label;Title;Specify Sub-viewport;6;134\n"
    "Label;;Drag open a viewport, or click full viewport;6;110\n"
    "Button;Full viewport;Full viewport;6;6;105\n"
    "Button;Cancel;Cancel;206;4;273\n"
    "Text_input;Min X;0;60;74;123\n"
    "Text_input;Min Y;0;178;74;241\n"
    "Text_input;Max X;639;60;42;123\n"
    "Text_input;Max Y;479;178;42;241\n"
    "Label;;Min X;12;80\n"
    "Label;;Max X;12;48\n"
    "Label;;Min Y;134;80\n"
    "Label;;Max Y;134;48\n"
    "Button;Accept;Accept;132;4;199\n";

// The Filename input's text field, foo.mp, is the name the dialog shows first. The button named
// Write displays Save, and its help heading uses the displayed text rather than the name.
const char *const hui_write_description =
    "700 860 1100 950\n"
    "Bold_label;;Save rotoscope data;6;70\n"
    "Label;;Filename;6;45\n"
    "Text_input;Filename;foo.mp;80;40;396\n"
    "Button;Cancel;Cancel;6;6;110\n"
    "Button;Write;Save;300;6;394\n"
    "Help\n"
    "Filename\n"
    "The file the paths are written to. The settings of the shot (source, background, output,\n"
    "colours, motion blur) are kept in the same file.\n"
    "\n"
    "Cancel\n"
    "Closes the dialog without saving.\n"
    "\n"
    "Save\n"
    "Writes the file. The old file stays whole until the new one is complete.\n";

// The three buttons are named yes, write and no, while their help headings use their displayed
// texts. Both labels have empty names, and the two empty fields after Label mark them.
const char *const hui_are_you_sure_description =
    "468 462 813 562\n"
    "Label;;Data changed since last save.;6;80\n"
    "Label;;Are you sure that you want to quit?;6;60\n"
    "Button;yes;Quit Anyway;6;6;110\n"
    "Button;write;Save and Quit;116;6;230\n"
    "Button;no;Don't Quit;236;6;340\n"
    "Help\n"
    "Quit Anyway\n"
    "Ends the program; the changes since the last save are lost.\n"
    "\n"
    "Save and Quit\n"
    "Opens the save dialog; the program ends once the file is written.\n"
    "\n"
    "Don't Quit\n"
    "Goes back to work.\n";
