#include "imagelib/pixel_budget.h"

namespace quill {

namespace {
thread_local CPixelBudgetScope* g_scope = nullptr;

// The scope that owns the budget: the outermost one.
CPixelBudgetScope* Outermost() { return g_scope; }
}  // namespace

CPixelBudgetScope::CPixelBudgetScope(std::int64_t limit) : limit_(limit), outer_(g_scope) {
    if (!g_scope)
        g_scope = this;
}

CPixelBudgetScope::~CPixelBudgetScope() {
    if (g_scope == this)
        g_scope = outer_;
}

void ChargePixels(const std::string& path, std::int64_t pixels) {
    CPixelBudgetScope* scope = Outermost();
    const std::int64_t limit = scope ? scope->limit_ : default_pixel_budget;
    const std::int64_t used = scope ? scope->used_ : 0;
    if (pixels < 0 || pixels > limit - used)
        throw PixelBudgetExceeded("\"" + path + "\" is not loaded: together with the images already "
                                  "loaded it would need more than " +
                                  std::to_string(limit * 4 >> 20) + " MiB of image memory.");
    if (scope)
        scope->used_ += pixels;
}

void RefundPixels(std::int64_t pixels) {
    if (CPixelBudgetScope* scope = Outermost())
        scope->used_ = pixels >= scope->used_ ? 0 : scope->used_ - pixels;
}

std::int64_t RemainingPixels() {
    CPixelBudgetScope* scope = Outermost();
    return scope ? scope->limit_ - scope->used_ : default_pixel_budget;
}

}  // namespace quill
