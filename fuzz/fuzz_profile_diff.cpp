// Profile against IniFile with exact matching and the file's own line ends, on profiles of
// short lines without CRs or Ctrl-Z: every lookup answers alike, an edit is refused alike, and
// a batch of edits leaves the same bytes.
//
// Input: the profile's bytes up to the first 0x00 (CRs and Ctrl-Zs dropped, lines cut to 200
// characters), then one operation a line, its fields separated by "|":
//   g|SECTION|KEY        a lookup of both
//   s|SECTION|KEY|VALUE  r|SECTION|KEY  D|SECTION   an edit of the batch that ends the input
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

#include "vorlex/inifile.h"
#include "vorlex/profile.h"
#include "workdir.h"

namespace {

std::vector<std::string> split(std::string_view text, char separator) {
    std::vector<std::string> parts;
    for (;;) {
        std::size_t at = text.find(separator);
        parts.emplace_back(text.substr(0, at));
        if (at == std::string_view::npos)
            return parts;
        text.remove_prefix(at + 1);
    }
}

// The profile part of the input as a file of short lines without CRs or Ctrl-Zs.
std::string shortLines(std::string_view bytes) {
    std::string text;
    std::size_t column = 0;
    for (char c : bytes) {
        if (c == '\r' || c == '\x1a')
            continue;
        if (c == '\n')
            column = 0;
        else if (++column > 200)
            continue;
        text += c;
    }
    return text;
}

[[noreturn]] void fault(const char* what) {
    std::fprintf(stderr, "Profile and IniFile differ: %s\n", what);
    fuzz_workdir::removeAll();
    std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string_view input(reinterpret_cast<const char*>(data), size);
    std::size_t zero = input.find('\0');
    std::string text = shortLines(input.substr(0, zero));
    std::vector<std::string> operations = zero == std::string_view::npos
                                              ? std::vector<std::string>()
                                              : split(input.substr(zero + 1), '\n');
    std::string path = (fuzz_workdir::emptied() / "p.ini").string();
    {
        std::ofstream out(path, std::ios::binary);
        out << text;
    }
    vorlex::Profile profile = vorlex::Profile::parse(text);
    IniFile classic;
    classic.setFileName(path.c_str(), nullptr);
    classic.setMatching(IniFile::Matching::exact);
    classic.setLineEnds(IniFile::LineEnds::asFile);
    if (classic.open(0) != 1)
        fault("IniFile cannot open the profile");
    vorlex::Edit edit = profile.edit();
    IniFile::Edits edits;
    for (const std::string& operation : operations) {
        if (operation.find('\0') != std::string::npos)
            continue; // IniFile's texts end at a NUL
        std::vector<std::string> f = split(operation, '|');
        if (f[0] == "g" && f.size() == 3 && !f[1].empty() && !f[2].empty()) {
            // (IniFile looks up section "" as a header "[]", Profile above the first header.)
            std::optional<std::string_view> ours = profile.get(f[1], f[2]);
            const char* theirs = classic.readString(f[1].c_str(), f[2].c_str(), nullptr);
            if (ours.has_value() != (theirs != nullptr) || (ours && *ours != theirs))
                fault("a lookup");
        } else if (f[0] == "s" && f.size() == 4) {
            edit.set(f[1], f[2], f[3]);
            edits.set(f[1].c_str(), f[2].c_str(), f[3].c_str());
        } else if (f[0] == "r" && f.size() == 3) {
            edit.remove(f[1], f[2]);
            edits.remove(f[1].c_str(), f[2].c_str());
        } else if (f[0] == "D" && f.size() == 2) {
            edit.removeSection(f[1]);
            edits.removeSection(f[1].c_str());
        }
    }
    if (!edits.empty()) {
        bool refused = false;
        try {
            edit.commit();
        } catch (const vorlex::ProfileError& e) {
            if (e.kind() != vorlex::ProfileError::Kind::unstorable)
                fault("a commit failed");
            refused = true;
        }
        if ((classic.apply(edits) != 1) != refused)
            fault("whether an edit can be stored");
        classic.close();
        std::ifstream in(path, std::ios::binary);
        std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        if (!refused && profile.text() != bytes)
            fault("the bytes after the edits");
    }
    return 0;
}
