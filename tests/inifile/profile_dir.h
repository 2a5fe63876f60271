// Profile tests share a scratch directory and an IniFile opened on a profile written there.
#pragma once

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "../common/scratch.h"
#include "vorlex/inifile.h"

namespace profile_test {

using ProfileDir = testing_support::ScratchDir;
using testing_support::exists;
using testing_support::readFile;
using testing_support::writeFile;

// The names in a directory, sorted: what a write left beside the profile shows here.
inline std::vector<std::string> namesIn(const std::string& directory) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(directory))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// A name of the form the temporary copies of the profile p.ini take.
inline const char* const temporaryOfP = ".p.ini.vorlex-0123456789ab.tmp";

// An IniFile opened on a profile of the given content in a scratch directory.
class ProfileTest : public ::testing::Test {
protected:
    IniFile& openWith(const std::string& content, const std::string& name = "p.ini") {
        path = dir / name;
        writeFile(path, content);
        profile.setFileName(path.c_str(), nullptr);
        EXPECT_EQ(profile.open(0), 1);
        return profile;
    }

    ProfileDir dir;
    std::string path;
    IniFile profile;
};

} // namespace profile_test
