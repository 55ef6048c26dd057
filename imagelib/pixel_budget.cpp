/*
 * Holds one pixel budget for all the reads on a thread. The first CPixelBudgetScope on a thread
 * becomes the owner, and it stays the owner until it is destroyed; nested scopes only record it.
 * ChargePixels checks a request against what is left and adds it, and RefundPixels subtracts.
 * Without a scope, each charge is checked against the default budget alone, and nothing is
 * recorded.
 */
#include "imagelib/pixel_budget.h"

#include <unistd.h>

namespace quill {

std::int64_t PixelBudgetFor(std::uint64_t physical_bytes) {
    // A quarter of the memory, four bytes a pixel; the shift keeps huge values in range.
    const std::int64_t pixels = std::int64_t(physical_bytes >> 4);
    return pixels > min_pixel_budget ? pixels : min_pixel_budget;
}

std::int64_t DefaultPixelBudget() {
    // Computed once per process; if sysconf cannot report the memory, the budget falls back to the
    // minimum.
    static const std::int64_t budget = [] {
        const long pages = ::sysconf(_SC_PHYS_PAGES);
        const long page_size = ::sysconf(_SC_PAGE_SIZE);
        if (pages <= 0 || page_size <= 0)
            return min_pixel_budget;
        return PixelBudgetFor(std::uint64_t(pages) * std::uint64_t(page_size));
    }();
    return budget;
}

namespace {
thread_local CPixelBudgetScope* g_scope = nullptr;

// The scope that owns the budget: the outermost one.
CPixelBudgetScope* Outermost() { return g_scope; }
}  // namespace

CPixelBudgetScope::CPixelBudgetScope() : CPixelBudgetScope(DefaultPixelBudget()) {}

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
    const std::int64_t limit = scope ? scope->limit_ : DefaultPixelBudget();
    const std::int64_t used = scope ? scope->used_ : 0;
    // Comparing against limit - used avoids overflowing used + pixels; a negative count is also
    // refused. The size in MiB is limit * 4 >> 20, so 2^30 pixels reads as 4096 MiB.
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
    return scope ? scope->limit_ - scope->used_ : DefaultPixelBudget();
}

}  // namespace quill
