// Rotated instances: Alpha handling with BilinearSampler, both rate cases, every draw op.
#include "compositing/rotated/blit_rotated_impl.h"

QUILL_ROTATED_DRAW_OPS(Alpha, Partial, BilinearSampler)
QUILL_ROTATED_DRAW_OPS(Alpha, Full, BilinearSampler)
