/*
 * Explicitly instantiates BlitScaled for every alpha and opaque draw op at both rates and for the
 * two mask operators, so these combinations exist wherever the scaled blit is declared.
 */
#include "compositing/blit_impl.h"

#define QUILL_SCALED(O, H, R)                                                                      \
    template void BlitScaled<QUILL_OP(H, R, O)>(quill::image32&, const TRect&, const quill::image32&, \
                                                const TRect&, std::uint8_t, const QUILL_OP(H, R, O)&, \
                                                const BlitTag&);

QUILL_DRAW_OPS(QUILL_SCALED, Alpha, Partial)
QUILL_DRAW_OPS(QUILL_SCALED, Alpha, Full)
QUILL_DRAW_OPS(QUILL_SCALED, Opaque, Partial)
QUILL_DRAW_OPS(QUILL_SCALED, Opaque, Full)
QUILL_SCALED(Alpha, Mask, Partial)
QUILL_SCALED(Alpha, Mask, Full)
