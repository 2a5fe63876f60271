// How the fuzz targets read their inputs: text cut into fields at delimiter bytes, with two
// escapes so that short inputs can stand for long texts and for any byte.
//
//   0x01 M P...  the pattern P repeated: M's low six bits plus one, times 64, or times 4096
//                when M's bit 0x40 is set; P is one byte, or two when M's bit 0x80 is set
//   0x02 C       the byte C itself, also a delimiter or an escape byte
//
// So "\x01\x0f=" is a run of 1,024 equals signs and "\x01\xbf\r\n" 262,144 line ends, which
// libFuzzer's mutations of a few bytes reach, while a literal text of that length they never
// would.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace fuzz_input {

class Decoder {
public:
    Decoder(const std::uint8_t* data, std::size_t size)
        : at(reinterpret_cast<const char*>(data)), stop(at + size) {}

    bool atEnd() const { return at == stop; }

    // The next raw byte, or -1 at the end.
    int raw() { return at == stop ? -1 : static_cast<unsigned char>(*at++); }

    // Decodes into out up to the next byte of delimiters that no escape covers and passes over
    // it; that delimiter, or -1 at the end of the input. Output beyond limit bytes is dropped.
    int field(std::string& out, std::string_view delimiters, std::size_t limit) {
        out.clear();
        while (at != stop) {
            const char c = *at++;
            if (c == '\x02') {
                if (at != stop)
                    append(out, std::string_view(at++, 1), 1, limit);
            } else if (c == '\x01') {
                if (at == stop)
                    break;
                const auto m = static_cast<unsigned char>(*at++);
                const std::size_t times = ((m & 0x3fu) + 1) * ((m & 0x40u) != 0 ? 4096 : 64);
                const std::size_t length = (m & 0x80u) != 0 ? 2 : 1;
                const std::size_t available = static_cast<std::size_t>(stop - at);
                const std::string_view pattern(at, length < available ? length : available);
                at += pattern.size();
                append(out, pattern, times, limit);
            } else if (delimiters.find(c) != std::string_view::npos) {
                return static_cast<unsigned char>(c);
            } else {
                append(out, std::string_view(&c, 1), 1, limit);
            }
        }
        return -1;
    }

private:
    static void append(std::string& out, std::string_view pattern, std::size_t times,
                       std::size_t limit) {
        if (pattern.empty() || out.size() >= limit)
            return;
        std::size_t wanted = pattern.size() * times;
        if (wanted > limit - out.size())
            wanted = limit - out.size();
        const std::size_t from = out.size();
        out.append(pattern.substr(0, wanted));
        // Doubling: the repeated text is copied in ever larger blocks.
        while (out.size() - from < wanted)
            out.append(out, from, std::min(out.size() - from, wanted - (out.size() - from)));
    }

    const char* at;
    const char* stop;
};

} // namespace fuzz_input
