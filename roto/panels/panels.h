// The description texts of roto's own panels, compiled into the program.
#ifndef ROTO_PANELS_H
#define ROTO_PANELS_H

extern const char *const hui_batch_description; // "Roto batch mode"

#endif
