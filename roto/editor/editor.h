// The interactive editor's program-wide state: what its image window, main panel and pop-up menu
// share.
#ifndef ROTO_EDITOR_H
#define ROTO_EDITOR_H

#include "gl.h"

// ---- state owned by the editor
extern int copy_frame;   // frame copied with the copy key; -99999 for none
extern Int32 popup_menu; // the image window's pop-up menu, 0 before it is made
// Forgets the state above (tests, and a program that starts over).
void editor_reset(void);

#endif
