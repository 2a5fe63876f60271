// vorlex: builds a distribution archive with an external archiver. The archiver's command
// template comes from the configuration file beside the program; the archive and list-file
// names are filled in, an existing archive is moved to its ".BAK" name, and the finished
// command runs through the command interpreter, whose exit status becomes the program's.
#include <cstdio>
#include <string>

#include "platform/console.h"
#include "platform/fs.h"
#include "platform/process.h"
#include "vorlex/inifile.h"
#include "vorlex/support.h"

namespace {

constexpr int spawningColour = 14; // yellow

// The configuration key of the archiver that the mode's first character picks, or null.
// Only the letters A to Z are folded, so no locale can make another character match.
const char* keyForMode(const char* mode) {
    char first = mode[0];
    if (first >= 'A' && first <= 'Z')
        first = static_cast<char>(first - 'A' + 'a');
    switch (first) {
    case 'z':
        return "ZIP";
    case 'a':
        return "ARJ";
    case 'r':
        return "RAR";
    case 'l':
        return "LHA";
    default:
        return nullptr;
    }
}

// Moves an existing archive out of the archiver's way. A backup left by an earlier run gives
// way to the newer one; an archive that still cannot be moved ends the run, so that no
// archiver works over it.
void moveToBackup(const char* archive) {
    std::string backup;
    support::forceExtension(backup, archive, ".BAK");
    std::printf("Warning: file '%s' exists, renamed to '%s'\n", archive, backup.c_str());
    // The newer backup takes the older one's place in one step, so that a move that fails
    // loses neither of them; the names differ only in the extension, so one rename serves.
    bool replacing = support::fileExists(backup.c_str()) && backup != archive &&
                     !platform::sameFile(archive, backup.c_str());
    int moved = replacing ? platform::renameReplace(archive, backup.c_str())
                          : support::moveFile(archive, backup.c_str());
    if (moved != 0)
        support::fatalError("Unable to rename '%s' to '%s'\n", archive, backup.c_str());
}

} // namespace

int main(int argc, char** argv) {
    IniFile profile;

    std::fputs("vorlex v1.0 - packs a distribution with an external archiver [Jan 21 1997]\n\n",
               stderr);

    if (argc != 4)
        support::fatalError("Usage: vorlex [Zip|Arj|Rar|Lha] archive listfile\n");
    const char* mode = argv[1];
    const char* archive = argv[2];
    const char* listFile = argv[3];

    std::string programFile = platform::programPath(argv[0]);
    profile.setFileName(programFile.c_str(), ".cfg");
    if (!profile.open(0))
        support::fatalError("Unable to read config file\n");

    const char* key = keyForMode(mode);
    if (key == nullptr)
        support::fatalError("Unknown archiver mode '%s'\n", mode);

    const char* value = profile.readString(nullptr, key, nullptr);
    if (value == nullptr) {
        std::string configFile;
        support::forceExtension(configFile, programFile.c_str(), ".cfg");
        support::fatalError("Key '%s' not found in config file '%s'\n", key, configFile.c_str());
    }
    std::string command = value;
    profile.close();

    support::strReplaceAll(command, "%ARCHIVE%", archive);
    support::strReplaceAll(command, "%LIST%", listFile);

    if (!support::fileExists(listFile))
        support::fatalError("Response file '%s' does not exist\n", listFile);

    if (support::fileExists(archive))
        moveToBackup(archive);

    platform::Console console;
    console.clear();
    console.setColour(spawningColour);
    console.print("Spawning: %s\n\n", command.c_str());
    console.restoreColours(); // only this message is yellow, not what the archiver prints

    platform::CommandOutcome outcome = platform::runCommand(command.c_str());
    if (!outcome.started)
        support::fatalError("Unable to start the command interpreter '%s': %s\n",
                            outcome.interpreter.c_str(), outcome.reason.c_str());
    return outcome.status;
}
