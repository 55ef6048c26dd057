// Rotated instances of the mask handling (both samplers) and of the displacement
// handling, whose map is always read at the nearest texel.
#include "compositing/rotated/blit_rotated_impl.h"

QUILL_ROTATED_INSTANCE(PixelOp<HandlingType::Mask QUILL_COMMA BlendRate::Partial>, NearestSampler)
QUILL_ROTATED_INSTANCE(PixelOp<HandlingType::Mask QUILL_COMMA BlendRate::Full>, NearestSampler)
QUILL_ROTATED_INSTANCE(PixelOp<HandlingType::Mask QUILL_COMMA BlendRate::Partial>, BilinearSampler)
QUILL_ROTATED_INSTANCE(PixelOp<HandlingType::Mask QUILL_COMMA BlendRate::Full>, BilinearSampler)
QUILL_ROTATED_INSTANCE(PixelOp<HandlingType::Displacement QUILL_COMMA BlendRate::Partial>, DisplacementSampler16)
QUILL_ROTATED_INSTANCE(PixelOp<HandlingType::Displacement QUILL_COMMA BlendRate::Full>, DisplacementSampler16)
