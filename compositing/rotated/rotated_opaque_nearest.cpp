// Rotated instances: Opaque handling with NearestSampler, both rate cases, every draw op.
#include "compositing/rotated/blit_rotated_impl.h"

QUILL_ROTATED_DRAW_OPS(Opaque, Partial, NearestSampler)
QUILL_ROTATED_DRAW_OPS(Opaque, Full, NearestSampler)
