// ProfileError and the wording of every failure of a Profile.
#include "profile_internal.h"

namespace vorlex {

namespace profile_detail {

namespace {

// "FILE:LINE: ", "FILE: ", "line LINE: " or nothing, before a message.
std::string where(const std::string& file, std::size_t line) {
    std::string text = file;
    if (line != 0)
        text += (text.empty() ? "line " : ":") + std::to_string(line);
    return text.empty() ? text : text + ": ";
}

std::error_code invalid() { return std::make_error_code(std::errc::invalid_argument); }

} // namespace

// The text of doing completes "cannot ...", so callers pass a phrase such as "lock the profile".
// The caller's code is kept as it is, where the other throwers here use invalid().
void throwIo(const std::string& file, const char* doing, std::error_code code,
             const std::string& reason) {
    throw ProfileError(ProfileError::Kind::io, code, file, 0,
                       where(file, 0) + "cannot " + doing + ": " + reason);
}

void throwSyntax(const std::string& file, const Problem& problem) {
    throw ProfileError(ProfileError::Kind::syntax, invalid(), file, problem.line,
                       where(file, problem.line) + problem.what);
}

// The text of wanted follows "is not" and so brings its own article. Only the value goes through
// quoted().
void throwBadValue(const std::string& file, std::string_view section, std::string_view key,
                   std::size_t line, std::string_view value, const char* wanted) {
    throw ProfileError(ProfileError::Kind::badValue, invalid(), file, line,
                       where(file, line) + "[" + std::string(section) + "] " + std::string(key) +
                           " = " + quoted(value) + " is not " + wanted);
}

// The bounds differ in type so that one message can show a negative low and a high beyond the
// signed range.
void throwBadInteger(const std::string& file, std::string_view section, std::string_view key,
                     std::size_t line, std::string_view value, long long low,
                     unsigned long long high) {
    std::string wanted = "an integer from " + std::to_string(low) + " to " + std::to_string(high);
    throwBadValue(file, section, key, line, value, wanted.c_str());
}

void throwUnstorable(const std::string& file, const std::string& why) {
    throw ProfileError(ProfileError::Kind::unstorable, invalid(), file, 0,
                       where(file, 0) + "cannot store " + why);
}

} // namespace profile_detail

ProfileError::ProfileError(Kind kind, std::error_code code, std::string file, std::size_t line,
                           const std::string& message)
    : std::runtime_error(message), kind_(kind), code_(code), file_(std::move(file)), line_(line) {}

// The view points into the exception's own message, so it must not outlive the exception. The
// prefix is built again from file_ and line_: "a.ini:7: bad" gives "bad".
std::string_view ProfileError::reason() const {
    std::string_view text = what();
    std::string place = profile_detail::where(file_, line_);
    // A message built without its place is returned whole.
    if (text.substr(0, place.size()) == place)
        text.remove_prefix(place.size());
    return text;
}

} // namespace vorlex
