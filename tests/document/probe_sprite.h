// A layer of no particular kind that logs every Render call, so tests can see what the
// layer tree hands down.
#pragma once

#include <memory>
#include <vector>

#include "document/sprite_base.h"

struct RenderCall {
    std::uint32_t id;
    TPoint origin;
    std::int32_t frame;
    RenderState state;
};

class ProbeSprite : public CSpriteBase {
public:
    ProbeSprite(std::int32_t startFrame, const TRect& rect, std::vector<RenderCall>* log)
        : CSpriteBase(startFrame, rect), log_(log) {}

    std::unique_ptr<CSpriteBase> Clone() const override {
        auto copy = std::make_unique<ProbeSprite>(0, TRect(0, 0, 10, 10), log_);
        CopyBaseTo(*copy);
        return copy;
    }
    void Render(quill::image32&, const TPoint& origin, std::int32_t frame, RenderState state) const override {
        if (log_)
            log_->push_back({id, origin, frame, state});
    }

private:
    std::vector<RenderCall>* log_;
};
