// Regular expressions through the system's regcomp and regexec.
#include "platform/regex.h"

#include <regex.h>

namespace platform {

struct Regex::Native {
    regex_t compiled;
    bool ready = false;
    ~Native() {
        if (ready)
            ::regfree(&compiled);
    }
};

Regex::Regex() = default;
Regex::~Regex() = default;
Regex::Regex(Regex&& other) noexcept = default;
Regex& Regex::operator=(Regex&& other) noexcept = default;

bool Regex::compile(std::string_view pattern, bool ignoreCase, std::string& reason) {
    native_ = std::make_unique<Native>();
    std::string text(pattern);
    int flags = REG_EXTENDED | REG_NOSUB | (ignoreCase ? REG_ICASE : 0);
    if (int failed = ::regcomp(&native_->compiled, text.c_str(), flags); failed != 0) {
        char message[256];
        ::regerror(failed, &native_->compiled, message, sizeof message);
        reason = message;
        native_.reset();
        return false;
    }
    native_->ready = true;
    return true;
}

bool Regex::search(std::string_view text) const {
    if (!native_)
        return false;
    std::string subject(text.substr(0, text.find('\0')));
    return ::regexec(&native_->compiled, subject.c_str(), 0, nullptr, 0) == 0;
}

} // namespace platform
