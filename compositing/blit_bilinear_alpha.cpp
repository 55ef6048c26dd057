/*
 * Explicitly instantiates BlitScaledSampled with BilinearSampler under alpha handling, at partial
 * and full rates, for each draw op QUILL_DRAW_OPS lists.
 */
#include "compositing/blit_impl.h"

#define QUILL_BILINEAR(O, H, R)                                                                   \
    template void BlitScaledSampled<QUILL_OP(H, R, O), BilinearSampler>(                          \
        quill::image32&, const TRect&, const quill::image32&, const TRect&, std::uint8_t,          \
        const QUILL_OP(H, R, O)&, const BlitTag&, const BilinearSampler&);

QUILL_DRAW_OPS(QUILL_BILINEAR, Alpha, Partial)
QUILL_DRAW_OPS(QUILL_BILINEAR, Alpha, Full)
