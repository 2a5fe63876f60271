// Starting other programs: the program's own file and the command interpreter.
// Each operating system has one implementation; nothing of it shows here.
#pragma once

#include <string>

namespace platform {

// The file the running program was started from, in the form it was named: argument zero
// when it holds a directory separator, else the file that a search of the program path finds
// for it, as the shell found it; where neither serves, the running executable itself.
// Links are not resolved, so a link's own name and directory count.
std::string programPath(const char* argumentZero);

// What became of a command handed to the command interpreter.
struct CommandOutcome {
    bool started = false;    // the interpreter could be started
    int status = 0;          // its exit status, or 128 plus the signal that ended it
    std::string interpreter; // the interpreter that was started, or was to be
    std::string reason;      // why it could not be started
};

// Runs one command line through the command interpreter (the one named by COMSPEC when that is
// set and not empty, else the system's shell) as a child with this program's environment, and
// waits for it. Buffered standard output is written out first, so it precedes the command's.
CommandOutcome runCommand(const char* command);

// True when the command interpreter that runCommand starts may take the character for more than
// text even inside a quoted argument, whichever quotes the line uses; a name holding one cannot
// be handed to it safely. Every control character (below 32, and 127) is among them, since it
// would also reach the console as it stands.
[[nodiscard]] bool unsafeInQuotedArgument(char character);

} // namespace platform
