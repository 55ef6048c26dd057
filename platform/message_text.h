// A plain message text thrown to the user (UTF-8). The open and import actions catch
// this type only, so it must stay distinct from the library's other exceptions.
#pragma once

#include <stdexcept>
#include <string>

class MessageText : public std::runtime_error {
public:
    explicit MessageText(const std::string& text) : std::runtime_error(text) {}
    const std::string Text() const { return what(); }
};
