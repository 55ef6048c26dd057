#include "compositing/blit_impl.h"

#define QUILL_UNSCALED(H, R, O)                                                                      \
    template void BlitUnscaled<QUILL_OP(H, R, O)>(quill::image32&, const TRect&, const quill::image32&, \
                                                  const TRect&, std::uint8_t, const QUILL_OP(H, R, O)&, \
                                                  const BlitTag&);

QUILL_FOR_EACH_DRAW_OP(QUILL_UNSCALED, Alpha, Partial)
QUILL_FOR_EACH_DRAW_OP(QUILL_UNSCALED, Alpha, Full)
QUILL_FOR_EACH_DRAW_OP(QUILL_UNSCALED, Opaque, Partial)
QUILL_FOR_EACH_DRAW_OP(QUILL_UNSCALED, Opaque, Full)
QUILL_UNSCALED(Mask, Partial, Alpha)
QUILL_UNSCALED(Mask, Full, Alpha)

#define QUILL_UNSCALED_SAMPLED(R)                                                                      \
    template void BlitUnscaledSampled<QUILL_OP(Displacement, R, Alpha), DisplacementSampler>(            \
        quill::image32&, const TRect&, const quill::image32&, const TRect&, std::uint8_t,                 \
        const QUILL_OP(Displacement, R, Alpha)&, const BlitTag&, const DisplacementSampler&);

QUILL_UNSCALED_SAMPLED(Partial)
QUILL_UNSCALED_SAMPLED(Full)
