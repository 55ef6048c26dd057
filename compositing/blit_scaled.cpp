#include "compositing/blit_impl.h"

#define QUILL_SCALED(H, R, O)                                                                      \
    template void BlitScaled<QUILL_OP(H, R, O)>(quill::image32&, const TRect&, const quill::image32&, \
                                                const TRect&, std::uint8_t, const QUILL_OP(H, R, O)&, \
                                                const BlitTag&);

QUILL_FOR_EACH_DRAW_OP(QUILL_SCALED, Alpha, Partial)
QUILL_FOR_EACH_DRAW_OP(QUILL_SCALED, Alpha, Full)
QUILL_FOR_EACH_DRAW_OP(QUILL_SCALED, Opaque, Partial)
QUILL_FOR_EACH_DRAW_OP(QUILL_SCALED, Opaque, Full)
QUILL_SCALED(Mask, Partial, Alpha)
QUILL_SCALED(Mask, Full, Alpha)
