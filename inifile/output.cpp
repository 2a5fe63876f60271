// Standard output in large blocks, and the messages on standard error.
#include <cerrno>
#include <cstring>

#include "command_internal.h"

namespace inifile_command {

// Text gathers in one block here and goes out by fwrite when the block fills or on a flush.
// Stdio's own buffer is turned off, as it would only copy the bytes again.
Output::Output(std::FILE* stream) : stream_(stream), buffer_(new char[block]) {
    std::setvbuf(stream, nullptr, _IONBF, 0);
}

void Output::put(std::string_view text) {
    if (text.empty())
        return;
    // Long text skips the buffer; what is already held goes first, so the output keeps its order.
    if (text.size() >= block / 4) {
        flush();
        write(text.data(), text.size());
        return;
    }
    if (used_ + text.size() > block)
        flush();
    std::memcpy(buffer_.get() + used_, text.data(), text.size());
    used_ += text.size();
}

// Counts the bytes as used at once, so the caller must fill them all before the next flush. Null
// means size exceeds a whole block, and the buffer has been flushed by then.
char* Output::room(std::size_t size) {
    if (size > block - used_) {
        flush();
        if (size > block)
            return nullptr;
    }
    char* at = buffer_.get() + used_;
    used_ += size;
    return at;
}

void Output::putLine(std::string_view first, std::string_view separator, std::string_view second) {
    std::size_t size = first.size() + separator.size() + second.size() + 1;
    char* at = room(size);
    if (at == nullptr) {
        put(first);
        put(separator);
        put(second);
        put('\n');
        return;
    }
    for (std::string_view text : {first, separator, second})
        if (!text.empty()) {
            std::memcpy(at, text.data(), text.size());
            at += text.size();
        }
    *at = '\n';
}

// The buffer is emptied even after a failure: its bytes are dropped, and room is there for later
// text.
bool Output::flush() {
    write(buffer_.get(), used_);
    used_ = 0;
    return !failed_;
}

bool Output::finish() {
    if (flush() && (std::fflush(stream_) != 0 || std::ferror(stream_))) {
        failed_ = true;
        error_ = errno;
    }
    return !failed_;
}

// An errno of 0 would read as success, so EIO stands in for it.
std::string Output::reason() const { return std::strerror(error_ != 0 ? error_ : EIO); }

void Output::write(const char* data, std::size_t size) {
    // The first failure stops all later writes, so error_ keeps its cause.
    if (!failed_ && size > 0 && std::fwrite(data, 1, size, stream_) != size) {
        failed_ = true;
        error_ = errno;
    }
}

void tell(const std::string& message) { std::fprintf(stderr, "inifile: %s\n", message.c_str()); }

int fail(const std::string& message) {
    tell(message);
    return exitFailed;
}

namespace {

// A file that messages call by another name: the copy of standard input.
struct Alias {
    std::string path;
    std::string name;
};
Alias alias;

} // namespace

void nameInMessages(const std::string& path, const std::string& name) { alias = {path, name}; }

int failWith(const std::string& what, const std::string& file, const std::string& reason) {
    // The test for an empty path keeps an empty file name from matching an alias never set.
    const std::string& shown = !alias.path.empty() && file == alias.path ? alias.name : file;
    return fail(what + " " + shown + ": " + (reason.empty() ? "Unknown error" : reason));
}

std::string quoted(std::string_view text) {
    std::string out = "'";
    for (char c : text) {
        // Where char is signed, bytes from 0x80 up would be negative and pass for control
        // characters; unsigned, they are copied as they are, while 0x1b becomes \x1b.
        auto byte = static_cast<unsigned char>(c);
        if (c == '\n')
            out += "\\n";
        else if (c == '\r')
            out += "\\r";
        else if (c == '\t')
            out += "\\t";
        else if (byte < 0x20 || byte == 0x7f) {
            char escape[8];
            std::snprintf(escape, sizeof escape, "\\x%02x", byte);
            out += escape;
        } else
            out += c;
    }
    return out + "'";
}

int usageError(const std::string& message) {
    return fail(message + "; 'inifile --help' shows the usage");
}

} // namespace inifile_command
