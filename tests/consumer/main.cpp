// consumer PROFILE: writes the library's version into PROFILE with IniFile, reads it back and
// prints it; status 0 when what was read is what was written.
#include <cstdio>
#include <cstring>
#include <string>

#include <vorlex/inifile.h>
#include <vorlex/support.h>
#include <vorlex/version.h>

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fputs("usage: consumer PROFILE\n", stderr);
        return 2;
    }
    std::string name;
    support::forceExtension(name, argv[1], ".ini");
    IniFile profile;
    profile.setFileName(name.c_str(), nullptr);
    if (profile.open(1) != 1 || profile.writeString("Consumer", "Version", VORLEX_VERSION) != 1) {
        std::fprintf(stderr, "consumer: cannot write %s\n", name.c_str());
        return 1;
    }
    const char* read = profile.readString("consumer", "version", nullptr);
    if (read == nullptr || std::strcmp(read, VORLEX_VERSION) != 0) {
        std::fprintf(stderr, "consumer: read back %s\n", read != nullptr ? read : "nothing");
        return 1;
    }
    std::printf("%s %s\n", name.c_str(), read);
    profile.close();
    return 0;
}
