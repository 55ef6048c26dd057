// Rotated instances of the mask handling (both samplers) and of the displacement
// handling, whose map is always read at the nearest texel.
#include "compositing/rotated/blit_rotated_impl.h"

QUILL_ROTATED_INSTANCE(Alpha, Mask, Partial, NearestSampler)
QUILL_ROTATED_INSTANCE(Alpha, Mask, Full, NearestSampler)
QUILL_ROTATED_INSTANCE(Alpha, Mask, Partial, BilinearSampler)
QUILL_ROTATED_INSTANCE(Alpha, Mask, Full, BilinearSampler)
QUILL_ROTATED_INSTANCE(Alpha, Displacement, Partial, DisplacementSampler16)
QUILL_ROTATED_INSTANCE(Alpha, Displacement, Full, DisplacementSampler16)
