/*
 * Explicitly instantiates BlitUnscaled for every alpha and opaque draw op at both rates and for
 * the two mask operators, and instantiates BlitUnscaledSampled for displacement with
 * DisplacementSampler at both rates.
 */
#include "compositing/blit_impl.h"

// The operator list matches what Draw in dispatch.cpp can pass to the unscaled geometry: alpha and
// opaque with every draw op, mask with alpha only.
#define QUILL_UNSCALED(O, H, R)                                                                      \
    template void BlitUnscaled<QUILL_OP(H, R, O)>(quill::image32&, const TRect&, const quill::image32&, \
                                                  const TRect&, std::uint8_t, const QUILL_OP(H, R, O)&, \
                                                  const BlitTag&);

QUILL_DRAW_OPS(QUILL_UNSCALED, Alpha, Partial)
QUILL_DRAW_OPS(QUILL_UNSCALED, Alpha, Full)
QUILL_DRAW_OPS(QUILL_UNSCALED, Opaque, Partial)
QUILL_DRAW_OPS(QUILL_UNSCALED, Opaque, Full)
QUILL_UNSCALED(Alpha, Mask, Partial)
QUILL_UNSCALED(Alpha, Mask, Full)

#define QUILL_UNSCALED_SAMPLED(R)                                                                      \
    template void BlitUnscaledSampled<QUILL_OP(Displacement, R, Alpha), DisplacementSampler>(            \
        quill::image32&, const TRect&, const quill::image32&, const TRect&, std::uint8_t,                 \
        const QUILL_OP(Displacement, R, Alpha)&, const BlitTag&, const DisplacementSampler&);

QUILL_UNSCALED_SAMPLED(Partial)
QUILL_UNSCALED_SAMPLED(Full)
