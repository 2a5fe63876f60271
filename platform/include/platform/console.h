// The text console: the screen the user watches, apart from the program's standard streams.
// Each operating system has one implementation; nothing of it shows here.
#pragma once

#include <cstddef>
#include <cstdint>

namespace platform {

// One console for the life of the object. Where the process has a terminal the text goes
// straight onto its screen; without one (a batch job, a log) it goes as plain text to the error
// stream, and clearing and colours do nothing. Standard output never carries it.
class Console {
public:
    Console();
    // Gives the terminal back its own colours when a colour is still set.
    ~Console();
    Console(const Console&) = delete;
    Console& operator=(const Console&) = delete;

    // True when the text reaches a terminal's screen rather than the error stream.
    bool isTerminal() const;

    // Blanks the screen in the terminal's own colours and puts the cursor top left.
    void clear();
    // Sets the foreground to a colour of the 16-colour palette in its usual order (0 black,
    // 1 blue, ... 7 light grey, 8 dark grey, ... 14 yellow, 15 white); the background stays.
    void setColour(int colour);
    // Gives the terminal back the colours it had before any setColour.
    void restoreColours();
    // Writes formatted text at the cursor in the current colours; each "\n" ends the line.
    void print(const char* format, ...)
#if defined(__GNUC__)
        __attribute__((format(printf, 2, 3)))
#endif
        ;

private:
    void write(const char* data, std::size_t size);

    std::intptr_t handle_ = -1;
    bool terminal_ = false;
    bool coloured_ = false;
};

} // namespace platform
