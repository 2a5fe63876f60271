// POSIX console: the controlling terminal, driven by ANSI escape sequences; without one, the
// error stream as plain text.
#include "platform/console.h"

#include <cerrno>
#include <cstdio>
#include <string>

#include <fcntl.h>
#include <unistd.h>

namespace platform {

namespace {

int fd(std::intptr_t handle) { return static_cast<int>(handle); }

// The ANSI colour number of each colour of the 16-colour palette's first half.
constexpr int ansiColour[8] = {0, 4, 2, 6, 1, 5, 3, 7};

constexpr char clearAndHome[] = "\x1b[H\x1b[2J";
constexpr char resetColours[] = "\x1b[0m";

} // namespace

Console::Console() {
    int terminal = ::open("/dev/tty", O_WRONLY | O_NOCTTY | O_CLOEXEC);
    if (terminal >= 0) {
        handle_ = terminal;
        terminal_ = true;
    } else {
        handle_ = STDERR_FILENO;
    }
}

Console::~Console() {
    if (coloured_)
        restoreColours();
    if (terminal_)
        ::close(fd(handle_));
}

bool Console::isTerminal() const { return terminal_; }

void Console::clear() {
    if (terminal_)
        write(clearAndHome, sizeof clearAndHome - 1);
}

void Console::setColour(int colour) {
    if (!terminal_)
        return;
    colour &= 15;
    int code = (colour & 8 ? 90 : 30) + ansiColour[colour & 7];
    char sequence[16];
    int length = std::snprintf(sequence, sizeof sequence, "\x1b[%dm", code);
    write(sequence, static_cast<std::size_t>(length));
    coloured_ = true;
}

void Console::restoreColours() {
    if (!terminal_)
        return;
    write(resetColours, sizeof resetColours - 1);
    coloured_ = false;
}

void Console::write(const char* data, std::size_t size) {
    while (size > 0) {
        ssize_t written = ::write(fd(handle_), data, size);
        if (written < 0) {
            if (errno == EINTR)
                continue;
            return; // a console that cannot be written to is no reason to stop the program
        }
        data += written;
        size -= static_cast<std::size_t>(written);
    }
}

} // namespace platform
