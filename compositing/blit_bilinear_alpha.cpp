#include "compositing/blit_impl.h"

#define QUILL_BILINEAR(H, R, O)                                                                   \
    template void BlitScaledSampled<QUILL_OP(H, R, O), BilinearSampler>(                          \
        quill::image32&, const TRect&, const quill::image32&, const TRect&, std::uint8_t,          \
        const QUILL_OP(H, R, O)&, const BlitTag&, const BilinearSampler&);

QUILL_FOR_EACH_DRAW_OP(QUILL_BILINEAR, Alpha, Partial)
QUILL_FOR_EACH_DRAW_OP(QUILL_BILINEAR, Alpha, Full)
