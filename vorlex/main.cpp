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
        std::fprintf(stderr,
                     "vorlex: cannot open the configuration file '%s' (read-only, unreadable or "
                     "not a file)\n",
                     search.found.c_str());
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

// Ends the run, before anything moves, when the archive cannot be made at its name or its
// backup would take the place of the list file.
void checkArchive(const char* archive, const char* listFile) {
    if (platform::sameFile(archive, listFile))
        support::fatalError("Archive '%s' and response file '%s' are the same file\n", archive,
                            listFile);
    unsigned attributes = 0;
    if (!platform::getAttributes(archive, attributes))
        return;
    if ((attributes & platform::attrDirectory) != 0)
        support::fatalError("Archive '%s' is a directory\n", archive);
    std::string backup;
    support::forceExtension(backup, archive, ".BAK");
    if (platform::sameFile(backup.c_str(), listFile))
        support::fatalError("Archive '%s' would be moved to '%s', the response file\n", archive,
                            backup.c_str());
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

// Fills in the template's placeholders in one pass from the left, so that a name holding a
// placeholder's text keeps it as it stands.
std::string fillTemplate(const std::string& templ, const char* archive, const char* listFile) {
    static constexpr std::string_view archiveMark = "%ARCHIVE%", listMark = "%LIST%";
    std::string command;
    std::string_view rest = templ;
    while (!rest.empty()) {
        if (rest.starts_with(archiveMark)) {
            command += archive;
            rest.remove_prefix(archiveMark.size());
        } else if (rest.starts_with(listMark)) {
            command += listFile;
            rest.remove_prefix(listMark.size());
        } else {
            command += rest.front();
            rest.remove_prefix(1);
        }
    }
    return command;
}

// Ends the run unless the name can go into the command as plain text: no character that the
// command interpreter may take for more than text within quotes, and no leading "-", which the
// archiver would take for an option.
void checkName(const char* what, const char* name) {
    for (const char* at = name; *at != '\0'; ++at) {
        if (!platform::unsafeInQuotedArgument(*at))
            continue;
        const auto code = static_cast<unsigned char>(*at);
        char shown[16];
        if (code < 32 || code == 127)
            std::snprintf(shown, sizeof shown, "0x%02X", code);
        else
            std::snprintf(shown, sizeof shown, "%c (0x%02X)", *at, code);
        support::fatalError("The %s name holds the character %s, which cannot be passed safely to "
                            "the command interpreter\n",
                            what, shown);
    }
    if (name[0] == '-')
        support::fatalError("The %s name '%s' begins with '-', which the archiver would take for "
                            "an option\n",
                            what, name);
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
    // A cut template could be a different command, so only a whole one runs.
    if (profile.lineWasCut())
        support::fatalError("Template for key '%s' in '%s' is too long\n", key, configFile.c_str());
    std::string templ = value;
    profile.close();

    checkName("archive", archive);
    checkName("response file", listFile);
    std::string command = fillTemplate(templ, archive, listFile);

    if (!support::fileExists(listFile))
        support::fatalError("Response file '%s' does not exist\n", listFile);
    checkArchive(archive, listFile);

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
