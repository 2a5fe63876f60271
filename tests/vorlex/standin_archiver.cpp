// A stand-in for the Windows archivers that the bundled Windows configuration names: started as
// zip, arj, lha or rar (its file's name decides), it takes that archiver's command line as the
// configuration writes it, reads the list of names the way that archiver does, and writes an
// "archive" that names each member and its size, one a line. A member that cannot be read ends
// it with status 12 and the archive unwritten, as a real archiver's error would.
//
//   zip -q ARCHIVE -@ < LIST       arj a -y -i ARCHIVE !LIST
//   lha a ARCHIVE @LIST            rar a -y -idq ARCHIVE @LIST
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>
#include <vector>

namespace {

std::vector<std::string> namesFrom(std::istream& in) {
    std::vector<std::string> names;
    for (std::string line; std::getline(in, line);) {
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        if (!line.empty())
            names.push_back(line);
    }
    return names;
}

int usage(const std::string& tool) {
    std::fprintf(stderr, "%s (stand-in): unexpected command line\n", tool.c_str());
    return 10;
}

} // namespace

int main(int argc, char** argv) {
    std::string tool = std::filesystem::path(argv[0]).stem().string();
    for (char& c : tool)
        c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    std::vector<std::string> args(argv + 1, argv + argc);
    std::string archive;
    std::vector<std::string> names;
    if (tool == "zip" && args.size() == 3 && args[0] == "-q" && args[2] == "-@") {
        archive = args[1];
        names = namesFrom(std::cin);
    } else {
        // The others: fixed options, the archive, then the list file after its mark.
        const std::vector<std::string> options =
            tool == "arj"   ? std::vector<std::string>{"a", "-y", "-i"}
            : tool == "lha" ? std::vector<std::string>{"a"}
            : tool == "rar" ? std::vector<std::string>{"a", "-y", "-idq"}
                            : std::vector<std::string>{"?"};
        const char mark = tool == "arj" ? '!' : '@';
        if (args.size() != options.size() + 2 ||
            !std::equal(options.begin(), options.end(), args.begin()) || args.back().size() < 2 ||
            args.back()[0] != mark)
            return usage(tool);
        archive = args[options.size()];
        std::ifstream list(args.back().substr(1), std::ios::binary);
        if (!list) {
            std::fprintf(stderr, "%s (stand-in): cannot read %s\n", tool.c_str(),
                         args.back().c_str() + 1);
            return 11;
        }
        names = namesFrom(list);
    }
    std::string content = tool + "\n";
    for (const std::string& name : names) {
        std::error_code error;
        auto size = std::filesystem::file_size(name, error);
        if (error) {
            std::fprintf(stderr, "%s (stand-in): cannot read %s\n", tool.c_str(), name.c_str());
            return 12;
        }
        content += name + " " + std::to_string(size) + "\n";
    }
    std::ofstream out(archive, std::ios::binary | std::ios::trunc);
    out << content;
    return out ? 0 : 13;
}
