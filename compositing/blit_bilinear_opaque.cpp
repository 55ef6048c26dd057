#include "compositing/blit_impl.h"

#define QUILL_BILINEAR(H, R, O)                                                                   \
    template void BlitScaledSampled<QUILL_OP(H, R, O), BilinearSampler>(                          \
        quill::image32&, const TRect&, const quill::image32&, const TRect&, std::uint8_t,          \
        const QUILL_OP(H, R, O)&, const BlitTag&, const BilinearSampler&);

QUILL_FOR_EACH_DRAW_OP(QUILL_BILINEAR, Opaque, Partial)
QUILL_FOR_EACH_DRAW_OP(QUILL_BILINEAR, Opaque, Full)
QUILL_BILINEAR(Mask, Partial, Alpha)
QUILL_BILINEAR(Mask, Full, Alpha)

#define QUILL_DISPLACEMENT16(R)                                                                    \
    template void BlitScaledSampled<QUILL_OP(Displacement, R, Alpha), DisplacementSampler16>(       \
        quill::image32&, const TRect&, const quill::image32&, const TRect&, std::uint8_t,           \
        const QUILL_OP(Displacement, R, Alpha)&, const BlitTag&, const DisplacementSampler16&);

QUILL_DISPLACEMENT16(Partial)
QUILL_DISPLACEMENT16(Full)
