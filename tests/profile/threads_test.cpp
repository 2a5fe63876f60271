// A const Profile read from many threads at once gives every thread the same answers (run
// under ThreadSanitizer in CI).
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "vorlex/profile.h"

namespace {

TEST(ProfileThreads, ManyReadersOfOneConstProfileAgree) {
    std::string text;
    for (int s = 0; s < 50; ++s) {
        text += "[section" + std::to_string(s) + "]\n";
        for (int k = 0; k < 20; ++k)
            text += "key" + std::to_string(k) + " = " + std::to_string(s * 100 + k) + "\n";
    }
    const vorlex::Profile p = vorlex::Profile::parse(text);
    std::atomic<int> wrong{0};
    std::vector<std::thread> readers;
    for (int t = 0; t < 8; ++t)
        readers.emplace_back([&] {
            for (int round = 0; round < 20; ++round)
                for (int s = 0; s < 50; ++s)
                    for (int k = 0; k < 20; ++k) {
                        auto v =
                            p.get<int>("section" + std::to_string(s), "key" + std::to_string(k));
                        if (!v || *v != s * 100 + k)
                            ++wrong;
                    }
            std::size_t entries = 0;
            for (const vorlex::Section& s : p.sections())
                entries += s.size();
            if (entries != 1000)
                ++wrong;
        });
    for (std::thread& reader : readers)
        reader.join();
    EXPECT_EQ(wrong.load(), 0);
}

} // namespace
