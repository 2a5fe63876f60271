// Profile tests share a scratch directory and an IniFile opened on a profile written there.
#pragma once

#include <string>

#include <gtest/gtest.h>

#include "../common/scratch.h"
#include "vorlex/inifile.h"

namespace profile_test {

using ProfileDir = testing_support::ScratchDir;
using testing_support::exists;
using testing_support::readFile;
using testing_support::writeFile;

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
