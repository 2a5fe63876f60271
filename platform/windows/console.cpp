// Windows console: the console screen buffer, driven by the console calls, its attributes kept
// and given back; without a console, the error stream as plain text.
#include "platform/console.h"

#include <cstdio>
#include <string>

#include "native.h"

namespace platform {

namespace {

HANDLE consoleHandle(std::intptr_t value) { return windows::toHandle(value); }

// The attributes the screen has now: light grey on black when they cannot be read.
WORD currentAttributes(HANDLE console) {
    CONSOLE_SCREEN_BUFFER_INFO info{};
    return ::GetConsoleScreenBufferInfo(console, &info) ? info.wAttributes : WORD{0x07};
}

// The attributes the screen had when a Console was last opened: a process has one screen, so
// the colours to give back are the process's, not the object's.
WORD initialAttributes = 0x07;

} // namespace

Console::Console() {
    // CONOUT$ is the screen of the process's console whatever its standard streams are.
    HANDLE screen =
        ::CreateFileW(L"CONOUT$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                      nullptr, OPEN_EXISTING, 0, nullptr);
    CONSOLE_SCREEN_BUFFER_INFO info{};
    if (screen != INVALID_HANDLE_VALUE && ::GetConsoleScreenBufferInfo(screen, &info)) {
        handle_ = windows::fromHandle(screen);
        terminal_ = true;
        initialAttributes = info.wAttributes;
    } else {
        if (screen != INVALID_HANDLE_VALUE)
            ::CloseHandle(screen);
        handle_ = windows::fromHandle(::GetStdHandle(STD_ERROR_HANDLE));
    }
}

Console::~Console() {
    if (coloured_)
        restoreColours();
    if (terminal_)
        ::CloseHandle(consoleHandle(handle_));
}

bool Console::isTerminal() const { return terminal_; }

void Console::clear() {
    if (!terminal_)
        return;
    HANDLE screen = consoleHandle(handle_);
    CONSOLE_SCREEN_BUFFER_INFO info{};
    if (!::GetConsoleScreenBufferInfo(screen, &info))
        return;
    // The whole buffer is blanked in the colours the console had, as the MS-DOS screen was.
    DWORD cells = static_cast<DWORD>(info.dwSize.X) * static_cast<DWORD>(info.dwSize.Y);
    COORD home{0, 0};
    DWORD done = 0;
    ::FillConsoleOutputCharacterW(screen, L' ', cells, home, &done);
    ::FillConsoleOutputAttribute(screen, initialAttributes, cells, home, &done);
    ::SetConsoleCursorPosition(screen, home);
}

void Console::setColour(int colour) {
    if (!terminal_)
        return;
    // The console's sixteen colours are the MS-DOS palette in its own order.
    HANDLE screen = consoleHandle(handle_);
    WORD current = currentAttributes(screen);
    WORD attributes = static_cast<WORD>((current & 0xFFF0) | (colour & 15));
    if (::SetConsoleTextAttribute(screen, attributes))
        coloured_ = true;
}

void Console::restoreColours() {
    if (!terminal_)
        return;
    ::SetConsoleTextAttribute(consoleHandle(handle_), initialAttributes);
    coloured_ = false;
}

void Console::write(const char* data, std::size_t size) {
    HANDLE target = consoleHandle(handle_);
    if (target == nullptr || target == INVALID_HANDLE_VALUE)
        return;
    if (terminal_) {
        // The console takes wide characters, so UTF-8 text shows as written.
        std::wstring text = windows::wide(std::string_view(data, size));
        const wchar_t* at = text.data();
        std::size_t left = text.size();
        while (left > 0) {
            DWORD written = 0;
            DWORD chunk = left > 0x4000 ? 0x4000 : static_cast<DWORD>(left);
            if (!::WriteConsoleW(target, at, chunk, &written, nullptr) || written == 0)
                return; // a console that cannot be written to is no reason to stop the program
            at += written;
            left -= written;
        }
        return;
    }
    // The C runtime may still hold text for the same stream, which goes first.
    std::fflush(stderr);
    while (size > 0) {
        DWORD written = 0;
        DWORD chunk = size > 0x40000000 ? 0x40000000 : static_cast<DWORD>(size);
        if (!::WriteFile(target, data, chunk, &written, nullptr) || written == 0)
            return;
        data += written;
        size -= written;
    }
}

} // namespace platform
