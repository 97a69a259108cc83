// The description texts of roto's own panels and dialogs, compiled into the program.
#ifndef ROTO_PANELS_H
#define ROTO_PANELS_H

extern const char *const hui_batch_description;  // "Roto batch mode"
extern const char *const hui_main_description;   // "Roto main panel"
extern const char *const hui_source_description; // "Roto source"

#endif
