// One budget of decoded pixels for everything a single open, import or drop decodes, so a
// handful of small files declaring huge images cannot together take all memory. Readers
// charge an image's pixels before allocating them; past the budget they refuse the file
// with PixelBudgetExceeded, a message naming it.
#pragma once

#include <cstdint>
#include <string>

#include "platform/message_text.h"

namespace quill {

// 2^28 pixels: 1 GiB of 32-bit pixels, as much as the largest single image a reader takes,
// and room for 16 textures of 4096 x 4096 or 64 of 2048 x 2048.
constexpr std::int64_t default_pixel_budget = std::int64_t(1) << 28;

class PixelBudgetExceeded : public MessageText {
public:
    using MessageText::MessageText;
};

// Opens a budget for the operation on this thread; scopes nest, and a nested scope shares
// the outer one's budget. Without a scope each image is an operation of its own.
class CPixelBudgetScope {
public:
    explicit CPixelBudgetScope(std::int64_t limit = default_pixel_budget);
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
