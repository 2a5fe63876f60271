// Where vorlex finds its configuration file.
#include "config_file.h"

#include <cstdlib>

#include "platform/fs.h"
#include "vorlex/support.h"

namespace vorlex {

namespace {

// The name part of a path by the MS-DOS rules: what follows the last separator or drive colon.
std::string namePart(const std::string& path) {
    std::string::size_type start = path.find_last_of("\\/");
    start = start == std::string::npos ? 0 : start + 1;
    if (start == 0 && path.size() >= 2 && path[1] == ':')
        start = 2;
    return path.substr(start);
}

// The user's own configuration folder for vorlex, or empty when the environment names none.
std::string userFolder() {
    // A relative XDG_CONFIG_HOME is invalid and ignored, as the base directory rules say.
    const char* xdg = std::getenv("XDG_CONFIG_HOME");
    if (xdg != nullptr && platform::isAbsolutePath(xdg))
        return std::string(xdg) + "/vorlex";
    const char* home = std::getenv("HOME");
    if (home != nullptr && home[0] != '\0')
        return std::string(home) + "/.config/vorlex";
    return {};
}

} // namespace

ConfigSearch findConfigFile(const std::string& programFile, const std::string& systemFolder) {
    ConfigSearch search;
    std::string beside;
    support::forceExtension(beside, programFile.c_str(), ".cfg");
    search.places.push_back(beside);
    const std::string name = namePart(beside);
    for (const std::string& folder : {userFolder(), systemFolder})
        if (!folder.empty())
            search.places.push_back(folder + "/" + name);
    for (const std::string& place : search.places)
        if (support::fileExists(place.c_str())) {
            search.found = place;
            break;
        }
    return search;
}

} // namespace vorlex
