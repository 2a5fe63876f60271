// The search for vorlex's configuration: beside the program, then the user's folder, then the
// system folder; the first file that exists is used, and every place looked is listed.
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "../common/run_program.h"
#include "config_file.h"

namespace {

// Sets or removes one environment variable for the life of the object, then restores it.
class Variable {
public:
    // The old value is copied into saved_ before the change, because the pointer from getenv may
    // no longer hold once the environment is altered. A null value removes the variable. The name
    // is kept as a pointer, so it must outlive the object; the callers here pass literals.
    Variable(const char* name, const char* value) : name_(name) {
        if (const char* old = std::getenv(name))
            saved_ = old;
        testing_support::setVariable(name, value);
    }
    // An empty saved_ means the variable was not set before, so it is removed again; one that was
    // set but empty comes back as empty.
    ~Variable() { testing_support::setVariable(name_, saved_ ? saved_->c_str() : nullptr); }
    // A copy would restore the same variable a second time when it is destroyed.
    Variable(const Variable&) = delete;
    Variable& operator=(const Variable&) = delete;

private:
    const char* name_;
    std::optional<std::string> saved_;
};

// The cases name their fields and leave out those whose default suits them. The field found has no
// useful default and must be given, since expand would otherwise build a string from a null
// pointer.
struct SearchCase {
    const char* name;
    const char* program = "bin/vorlex"; // the program file, under the scratch directory
    // Null leaves the variable unset, while "" sets it to an empty value; both are tried, and both
    // must lead to home's .config.
    const char* xdg = nullptr;          // XDG_CONFIG_HOME; {d} is the scratch directory
    const char* home = "{d}/home";      // HOME
    std::vector<std::string> files;     // the configuration files that exist
    std::vector<std::string> places;    // every place looked, in order
    const char* found;                  // the one used; empty for none
};

std::string expand(std::string text, const std::string& d) {
    // The search starts again from the front after each replacement, so d must not itself contain
    // {d}, or the loop would not end.
    for (auto at = text.find("{d}"); at != std::string::npos; at = text.find("{d}"))
        text.replace(at, 3, d);
    return text;
}

TEST(ConfigFileSearch, TheFirstThatExistsInOrderIsUsed) {
    const std::vector<std::string> threePlaces = {"{d}/bin/vorlex.cfg", "{d}/xdg/vorlex/vorlex.cfg",
                                                  "{d}/etc/vorlex/vorlex.cfg"};
    // The list of places is complete even when the first one holds the file: the first case finds
    // bin/vorlex.cfg and still expects all three. The program's name decides the file name but not
    // the folder, so bin/pack gives xdg/vorlex/pack.cfg, and an extension is dropped, so
    // vorlex.exe gives vorlex.cfg.
    const SearchCase cases[] = {
        {.name = "beside the program first",
         .xdg = "{d}/xdg",
         .files = {"{d}/bin/vorlex.cfg", "{d}/xdg/vorlex/vorlex.cfg", "{d}/etc/vorlex/vorlex.cfg"},
         .places = threePlaces,
         .found = "{d}/bin/vorlex.cfg"},
        {.name = "the XDG folder next",
         .xdg = "{d}/xdg",
         .files = {"{d}/xdg/vorlex/vorlex.cfg", "{d}/etc/vorlex/vorlex.cfg"},
         .places = threePlaces,
         .found = "{d}/xdg/vorlex/vorlex.cfg"},
        {.name = "the system folder last",
         .xdg = "{d}/xdg",
         .files = {"{d}/etc/vorlex/vorlex.cfg"},
         .places = threePlaces,
         .found = "{d}/etc/vorlex/vorlex.cfg"},
        {.name = "none of them",
         .xdg = "{d}/xdg",
         .files = {"{d}/home/.config/vorlex/vorlex.cfg"},
         .places = threePlaces,
         .found = ""},
        {.name = "home's .config without XDG_CONFIG_HOME",
         .files = {"{d}/home/.config/vorlex/vorlex.cfg", "{d}/etc/vorlex/vorlex.cfg"},
         .places = {"{d}/bin/vorlex.cfg", "{d}/home/.config/vorlex/vorlex.cfg",
                    "{d}/etc/vorlex/vorlex.cfg"},
         .found = "{d}/home/.config/vorlex/vorlex.cfg"},
        {.name = "an empty XDG_CONFIG_HOME counts as unset",
         .xdg = "",
         .files = {"{d}/home/.config/vorlex/vorlex.cfg"},
         .places = {"{d}/bin/vorlex.cfg", "{d}/home/.config/vorlex/vorlex.cfg",
                    "{d}/etc/vorlex/vorlex.cfg"},
         .found = "{d}/home/.config/vorlex/vorlex.cfg"},
        {.name = "a relative XDG_CONFIG_HOME is ignored",
         .xdg = "xdg",
         .files = {"{d}/home/.config/vorlex/vorlex.cfg"},
         .places = {"{d}/bin/vorlex.cfg", "{d}/home/.config/vorlex/vorlex.cfg",
                    "{d}/etc/vorlex/vorlex.cfg"},
         .found = "{d}/home/.config/vorlex/vorlex.cfg"},
        {.name = "no user folder without XDG_CONFIG_HOME and HOME",
         .home = nullptr,
         .files = {"{d}/etc/vorlex/vorlex.cfg"},
         .places = {"{d}/bin/vorlex.cfg", "{d}/etc/vorlex/vorlex.cfg"},
         .found = "{d}/etc/vorlex/vorlex.cfg"},
        {.name = "a renamed program looks for its own name everywhere",
         .program = "bin/pack",
         .xdg = "{d}/xdg",
         .files = {"{d}/xdg/vorlex/vorlex.cfg", "{d}/etc/vorlex/pack.cfg"},
         .places = {"{d}/bin/pack.cfg", "{d}/xdg/vorlex/pack.cfg", "{d}/etc/vorlex/pack.cfg"},
         .found = "{d}/etc/vorlex/pack.cfg"},
        {.name = "a program with an extension",
         .program = "bin/vorlex.exe",
         .xdg = "{d}/xdg",
         .files = {"{d}/xdg/vorlex/vorlex.cfg"},
         .places = threePlaces,
         .found = "{d}/xdg/vorlex/vorlex.cfg"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case has a directory of its own, so a configuration made for one cannot be found by
        // the next.
        testing_support::ScratchDir scratch;
        const std::string d = scratch.path().string();
        for (const auto& file : c.files) {
            std::filesystem::create_directories(
                std::filesystem::path(expand(file, d)).parent_path());
            testing_support::writeFile(expand(file, d), "ZIP = zip\n");
        }
        // The expanded values live in named strings because c_str() is handed to Variable below.
        // Null is tested first, as expand takes a std::string.
        const std::string xdg = c.xdg != nullptr ? expand(c.xdg, d) : "";
        const std::string home = c.home != nullptr ? expand(c.home, d) : "";
        Variable xdgVariable("XDG_CONFIG_HOME", c.xdg != nullptr ? xdg.c_str() : nullptr);
        Variable homeVariable("HOME", c.home != nullptr ? home.c_str() : nullptr);

        // The program file is never created, only configurations are, so the search has to work
        // from the path alone.
        const auto search = vorlex::findConfigFile(d + "/" + c.program, d + "/etc/vorlex");
        std::vector<std::string> places;
        for (const auto& place : c.places)
            places.push_back(expand(place, d));
        // Comparing whole vectors checks the order and the number of places as well as their
        // names.
        EXPECT_EQ(search.places, places);
        EXPECT_EQ(search.found, expand(c.found, d));
    }
}

} // namespace
