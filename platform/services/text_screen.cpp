#include "platform/services/text_screen.h"

namespace platform {

namespace {
constexpr uint16_t kBlank = 0x0720;
}

void TextScreen::clear() {
    cells_.fill(kBlank);
    row_ = column_ = 0;
    if (listener_) listener_->textCleared();
}

void TextScreen::scroll() {
    for (int i = 0; i < kColumns * (kRows - 1); ++i) cells_[i] = cells_[i + kColumns];
    for (int i = kColumns * (kRows - 1); i < kColumns * kRows; ++i) cells_[i] = kBlank;
}

void TextScreen::write(char c, uint8_t attribute) {
    if (listener_) listener_->textWritten(c, attribute);
    if (c == '\r') {
        column_ = 0;
        return;
    }
    if (c == '\n') {
        if (++row_ == kRows) {
            scroll();
            row_ = kRows - 1;
        }
        return;
    }
    cells_[row_ * kColumns + column_] = uint16_t((attribute << 8) | uint8_t(c));
    if (++column_ == kColumns) {
        column_ = 0;
        if (++row_ == kRows) {
            scroll();
            row_ = kRows - 1;
        }
    }
}

void TextScreen::write(std::string_view s, uint8_t attribute) {
    for (char c : s) write(c, attribute);
}

std::string TextScreen::rowText(int row) const {
    std::string s;
    for (int c = 0; c < kColumns; ++c) s += charAt(row, c);
    while (!s.empty() && s.back() == ' ') s.pop_back();
    return s;
}

}  // namespace platform
