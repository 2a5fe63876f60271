// Where vorlex finds its configuration file.
#pragma once

#include <string>
#include <vector>

namespace vorlex {

// The places a configuration file was looked for, and the one that is used.
struct ConfigSearch {
    std::vector<std::string> places; // every file looked for, in the order looked
    std::string found;               // the first of them that exists; empty when none does
};

// Looks for the configuration named after the program file (its path with the extension
// ".cfg"): first beside the program, then under the same name in $XDG_CONFIG_HOME/vorlex/
// (when that is an absolute path, else in ~/.config/vorlex/ when HOME is set), then in
// systemFolder. The first file that exists is used, whether or not it can be opened.
ConfigSearch findConfigFile(const std::string& programFile, const std::string& systemFolder);

} // namespace vorlex
