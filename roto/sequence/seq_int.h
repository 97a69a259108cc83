// Internals of the sequence module shared by its source files; not part of the face.
#ifndef ROTO_SEQ_INT_H
#define ROTO_SEQ_INT_H

#include "sequence.h"

// Makes `placeholder` the frame raster (replacing any) without it counting as a frame read from
// a file: a later missing or undecodable first frame still ends the run.
void seq_set_placeholder(RAS *placeholder);

// A printf naming pattern applied to a prefix and a frame number.
std::string seq_format(const char *pattern, const char *prefix, int frame);

#endif
