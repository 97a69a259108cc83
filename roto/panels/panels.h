// The description texts of roto's own panels and dialogs, compiled into the program.
#ifndef ROTO_PANELS_H
#define ROTO_PANELS_H

extern const char *const hui_batch_description;  // "Roto batch mode"
extern const char *const hui_main_description;   // "Roto main panel"
extern const char *const hui_source_description; // "Roto source"
extern const char *const hui_interval_description;     // "Roto interval"
extern const char *const hui_resample_description;     // "Roto resample"
extern const char *const hui_resrange_description;     // "Roto resample range"
extern const char *const hui_subv_description;         // "Roto sub-viewport"
extern const char *const hui_write_description;        // "Roto write"
extern const char *const hui_are_you_sure_description; // "Roto are you sure"
// The output and settings dialogs (output_panels.cpp).
extern const char *const hui_generate_description;    // "Roto generate"
extern const char *const hui_bg_description;          // "Roto background"
extern const char *const hui_preferences_description; // "Roto preferences"
extern const char *const hui_motion_blur_description; // "Roto motion blur"

// The preview dialog (preview_panel.cpp).
extern const char *const hui_preview_description; // "Roto preview"

#endif
