/*
 * Explicitly instantiates BlitScaledSampled for bilinear opaque and mask blits, and for
 * displacement at both rates through DisplacementSampler16.
 */
#include "compositing/blit_impl.h"

// The macro takes the draw op first, while QUILL_OP takes handling, rate, then draw op.
#define QUILL_BILINEAR(O, H, R)                                                                   \
    template void BlitScaledSampled<QUILL_OP(H, R, O), BilinearSampler>(                          \
        quill::image32&, const TRect&, const quill::image32&, const TRect&, std::uint8_t,          \
        const QUILL_OP(H, R, O)&, const BlitTag&, const BilinearSampler&);

// Mask handling gets only the Alpha draw op, at each rate.
QUILL_DRAW_OPS(QUILL_BILINEAR, Opaque, Partial)
QUILL_DRAW_OPS(QUILL_BILINEAR, Opaque, Full)
QUILL_BILINEAR(Alpha, Mask, Partial)
QUILL_BILINEAR(Alpha, Mask, Full)

#define QUILL_DISPLACEMENT16(R)                                                                    \
    template void BlitScaledSampled<QUILL_OP(Displacement, R, Alpha), DisplacementSampler16>(       \
        quill::image32&, const TRect&, const quill::image32&, const TRect&, std::uint8_t,           \
        const QUILL_OP(Displacement, R, Alpha)&, const BlitTag&, const DisplacementSampler16&);

QUILL_DISPLACEMENT16(Partial)
QUILL_DISPLACEMENT16(Full)
