// The floor under a durable profile write, for timing beside a run of writes through IniFile:
// COUNT times, the profile's content written into a fresh temporary, made durable, renamed
// over the profile and the directory made durable. Prints the time in nanoseconds.
//
//   peer_write_floor FILE COUNT
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

#include <fcntl.h>
#include <unistd.h>

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: peer_write_floor FILE COUNT\n");
        return 2;
    }
    std::string path = argv[1];
    std::string temporary = path + ".floor";
    std::string directory = path.substr(0, path.find_last_of('/') + 1) + ".";
    int count = std::atoi(argv[2]);
    std::string content;
    {
        int in = ::open(path.c_str(), O_RDONLY);
        char block[65536];
        ssize_t got;
        while (in >= 0 && (got = ::read(in, block, sizeof block)) > 0)
            content.append(block, static_cast<std::size_t>(got));
        if (in >= 0)
            ::close(in);
    }
    auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < count; ++i) {
        int out = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0644);
        if (out < 0 ||
            ::write(out, content.data(), content.size()) != static_cast<ssize_t>(content.size()) ||
            ::fsync(out) != 0 || ::close(out) != 0 ||
            ::rename(temporary.c_str(), path.c_str()) != 0)
            return 1;
        int dir = ::open(directory.c_str(), O_RDONLY | O_DIRECTORY);
        if (dir < 0 || ::fsync(dir) != 0)
            return 1;
        ::close(dir);
    }
    long long took = std::chrono::duration_cast<std::chrono::nanoseconds>(
                         std::chrono::steady_clock::now() - start)
                         .count();
    std::printf("%lld\n", took);
    return 0;
}
