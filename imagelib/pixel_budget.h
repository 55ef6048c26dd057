// One budget of decoded pixels for everything a single open, import or drop decodes, so a
// handful of small files declaring huge images cannot together take all memory. Readers
// charge an image's pixels before allocating them; past the budget they refuse the file
// with PixelBudgetExceeded, a message naming it.
#pragma once

#include <cstdint>
#include <string>

#include "imagelib/image.h"
#include "platform/message_text.h"

namespace quill {

// The budget never falls below one largest image: 2^28 pixels, 1 GiB of 32-bit pixels.
constexpr std::int64_t min_pixel_budget = max_image_pixels;

// The budget for a machine with this much physical memory: a quarter of it in 32-bit
// pixels, never less than min_pixel_budget.
std::int64_t PixelBudgetFor(std::uint64_t physical_bytes);
// The budget of one operation on this machine (its physical memory read once).
std::int64_t DefaultPixelBudget();

class PixelBudgetExceeded : public MessageText {
public:
    using MessageText::MessageText;
};

// Opens a budget for the operation on this thread; scopes nest, and a nested scope shares
// the outer one's budget. Without a scope each image is an operation of its own.
class CPixelBudgetScope {
public:
    // The machine's budget, or an explicit limit (tests).
    CPixelBudgetScope();
    explicit CPixelBudgetScope(std::int64_t limit);
    CPixelBudgetScope(const CPixelBudgetScope&) = delete;
    CPixelBudgetScope& operator=(const CPixelBudgetScope&) = delete;
    ~CPixelBudgetScope();

    std::int64_t Used() const { return used_; }
    std::int64_t Limit() const { return limit_; }

private:
    friend void ChargePixels(const std::string&, std::int64_t);
    friend void RefundPixels(std::int64_t);
    friend std::int64_t RemainingPixels();

    std::int64_t limit_;
    std::int64_t used_ = 0;
    CPixelBudgetScope* outer_;
};

// Throws PixelBudgetExceeded naming path when pixels do not fit what is left.
void ChargePixels(const std::string& path, std::int64_t pixels);
// Gives back pixels whose image was freed within the operation.
void RefundPixels(std::int64_t pixels);
std::int64_t RemainingPixels();

}  // namespace quill
