// Regular expressions through the standard library's engine in its POSIX extended mode, for
// want of regcomp.
#include "platform/regex.h"

#include <regex>

namespace platform {

struct Regex::Native {
    std::regex compiled;
};

Regex::Regex() = default;
Regex::~Regex() = default;
Regex::Regex(Regex&& other) noexcept = default;
Regex& Regex::operator=(Regex&& other) noexcept = default;

bool Regex::compile(std::string_view pattern, bool ignoreCase, std::string& reason) {
    native_.reset();
    auto flags = std::regex::extended | std::regex::nosubs;
    if (ignoreCase)
        flags |= std::regex::icase;
    try {
        native_ = std::make_unique<Native>(Native{std::regex(std::string(pattern), flags)});
    } catch (const std::regex_error& error) {
        reason = error.what();
        return false;
    }
    return true;
}

bool Regex::search(std::string_view text) const {
    if (!native_)
        return false;
    std::string_view subject = text.substr(0, text.find('\0'));
    return std::regex_search(subject.begin(), subject.end(), native_->compiled);
}

} // namespace platform
