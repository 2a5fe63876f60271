// vorlex: builds a distribution archive with an external archiver. The archiver's command
// template comes from the configuration file named after the program; the archive and list-file
// names are filled in, an existing archive is moved to its ".BAK" name, and the finished
// command runs through the command interpreter, whose exit status becomes the program's.
#include <cstdio>
#include <string>
#include <string_view>

#include "config_file.h"
#include "platform/console.h"
#include "platform/fs.h"
#include "platform/process.h"
#include "vorlex/inifile.h"
#include "vorlex/support.h"
#include "vorlex/version.h"

namespace {

constexpr int spawningColour = 14; // yellow

const char* const usage = "Usage: vorlex [Zip|Arj|Rar|Lha] archive listfile\n";

// Answers a lone --help, -h, /? or --version on standard output; false for any other
// argument. No archive can be built from one argument, so none of these is a valid run.
bool answerAlone(const char* argument) {
    const std::string_view a = argument;
    if (a == "--version") {
        std::printf("vorlex %s\n", VORLEX_VERSION);
        return true;
    }
    if (a != "--help" && a != "-h" && a != "/?")
        return false;
    std::fputs(usage, stdout);
    std::printf("\nBuilds ARCHIVE from the files named in LISTFILE with an external archiver.\n"
                "The mode's first letter picks it: z Zip, a Arj, r Rar, l Lha. Its command\n"
                "comes from the key ZIP, ARJ, RAR or LHA of vorlex.cfg, read beside the\n"
                "program, else in $XDG_CONFIG_HOME/vorlex/ (~/.config/vorlex/), else in\n"
                "%s/. An existing ARCHIVE is first renamed to its .BAK name.\n\n"
                "  -h, --help     print this help and exit\n"
                "      --version  print the version and exit\n",
                VORLEX_CONFIG_DIR);
    return true;
}

// Opens the configuration that the search finds for the program file and returns its name;
// when none is found or it cannot be opened, the run ends with the message of old, and the
// error stream tells which files were meant.
std::string openConfig(IniFile& profile, const std::string& programFile) {
    const vorlex::ConfigSearch search = vorlex::findConfigFile(programFile, VORLEX_CONFIG_DIR);
    if (search.found.empty()) {
        std::fputs("vorlex: no configuration file; looked for:\n", stderr);
        for (const std::string& place : search.places)
            std::fprintf(stderr, "  %s\n", place.c_str());
        support::fatalError("Unable to read config file\n");
    }
    profile.setFileName(search.found.c_str(), nullptr);
    if (!profile.open(0)) {
        std::fprintf(stderr, "vorlex: '%s' is read-only or cannot be read\n", search.found.c_str());
        support::fatalError("Unable to read config file\n");
    }
    return search.found;
}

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
    if (argc == 2 && answerAlone(argv[1]))
        return 0;
    IniFile profile;

    std::fputs("vorlex v1.0 - packs a distribution with an external archiver [Jan 21 1997]\n\n",
               stderr);

    if (argc != 4)
        support::fatalError("%s", usage);
    const char* mode = argv[1];
    const char* archive = argv[2];
    const char* listFile = argv[3];

    const std::string configFile = openConfig(profile, platform::programPath(argv[0]));

    const char* key = keyForMode(mode);
    if (key == nullptr)
        support::fatalError("Unknown archiver mode '%s'\n", mode);

    const char* value = profile.readString(nullptr, key, nullptr);
    if (value == nullptr)
        support::fatalError("Key '%s' not found in config file '%s'\n", key, configFile.c_str());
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
