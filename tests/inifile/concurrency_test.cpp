// Profiles shared between processes: a writer killed at any moment, and two writers at once (on
// Windows also readers while another process holds the writers' lock).
#include <cstdint>
#include <regex>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#if defined(_WIN32)
#include <cstdlib>
#include <memory>

#include "../common/run_program.h"
#include "platform/replace.h"
#else
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

#include "profile_dir.h"
#include "vorlex/inifile.h"

using profile_test::ProfileDir;
using profile_test::readFile;
using profile_test::writeFile;

namespace {

std::string filler(const char* section, int lines) {
    std::string text = std::string("[") + section + "]\r\n";
    for (int i = 0; i < lines; ++i)
        text += "entry" + std::to_string(i) + " = a value long enough to make copies take time\r\n";
    return text;
}

// The profile with `before`, one line matching `middle` and `after`: whole, never cut.
void expectWhole(const std::string& path, const std::string& before, const std::string& after,
                 const std::regex& middle, std::smatch& match, int round) {
    std::string content = readFile(path);
    ASSERT_GE(content.size(), before.size() + after.size()) << "round " << round;
    ASSERT_EQ(content.compare(0, before.size(), before), 0) << "round " << round;
    ASSERT_EQ(content.compare(content.size() - after.size(), after.size(), after), 0)
        << "round " << round;
    static std::string kept;
    kept = content.substr(before.size(), content.size() - before.size() - after.size());
    ASSERT_TRUE(std::regex_match(kept, match, middle)) << "round " << round;
}

// The prefix of the keys that writer w adds. Built by appending, since GCC 12 reports a false
// overlap (-Wrestrict) for a literal added to a temporary string.
std::string writerPrefix(int w) {
    std::string prefix(1, 'w');
    prefix.append(std::to_string(w)).append(1, 'k');
    return prefix;
}

// After writerCount writers each added keysEach keys to section "w" of the profile at path,
// and one wrote "end" in "z": every key is there and nothing else is left in the directory.
void expectEveryWritersKeys(const std::string& path, const std::string& directory, int writerCount,
                            int keysEach) {
    IniFile p;
    p.setFileName(path.c_str(), nullptr);
    ASSERT_EQ(p.open(0), 1);
    int missingKeys = 0;
    for (int w = 0; w < writerCount; ++w)
        for (int i = 0; i < keysEach; ++i) {
            std::string key = writerPrefix(w) + std::to_string(100 + i);
            missingKeys += p.readString("w", key.c_str(), nullptr) == nullptr ? 1 : 0;
        }
    EXPECT_EQ(missingKeys, 0);
    EXPECT_STREQ(p.readString("z", "end", nullptr), "yes");
    EXPECT_EQ(profile_test::namesIn(directory), std::vector<std::string>{"p.ini"});
}

// After writer w added keysEach keys to section "z" of names[w] (two profiles in directory):
// each profile holds its own writer's keys and none of the other's.
void expectOwnKeysOnly(const std::string (&names)[2], const std::string& directory, int keysEach) {
    for (int w = 0; w < 2; ++w) {
        IniFile p;
        p.setFileName(names[w].c_str(), nullptr);
        ASSERT_EQ(p.open(0), 1);
        for (int i = 0; i < keysEach; ++i) {
            std::string own = writerPrefix(w) + std::to_string(100 + i);
            std::string other = writerPrefix(1 - w) + std::to_string(100 + i);
            EXPECT_NE(p.readString("z", own.c_str(), nullptr), nullptr) << names[w] << " " << own;
            EXPECT_EQ(p.readString("z", other.c_str(), nullptr), nullptr)
                << names[w] << " " << other;
        }
    }
    EXPECT_EQ(profile_test::namesIn(directory), (std::vector<std::string>{"p.cfg", "p.ini"}));
}

// The writers are forked children here; on Windows (below) they are this test program started
// again.
#if !defined(_WIN32)

int waitFor(pid_t child) {
    int status = 0;
    if (::waitpid(child, &status, 0) != child)
        return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

// Starts a child that waits until the gate's write end closes, then writes count keys named
// prefix100, prefix101, ... into section of the profile at path; it exits 0 when every write
// succeeded.
pid_t startWriter(const int gate[2], const std::string& path, const char* section,
                  const std::string& prefix, int count) {
    pid_t child = ::fork();
    if (child != 0)
        return child;
    ::close(gate[1]);
    char ignored;
    if (::read(gate[0], &ignored, 1) != 0)
        ::_exit(3);
    IniFile p;
    p.setFileName(path.c_str(), nullptr);
    if (p.open(0) != 1)
        ::_exit(1);
    for (int i = 0; i < count; ++i) {
        std::string key = prefix + std::to_string(100 + i);
        if (p.writeString(section, key.c_str(), "v") != 1)
            ::_exit(2);
    }
    ::_exit(0);
}

// The child counts up one key for ever; killed at spread-out moments, it must leave the
// profile either as it was before a write or as that write made it, never anything between.
TEST(IniFileConcurrency, AKilledWriterLeavesTheOldOrTheNewProfileWhole) {
    ProfileDir dir;
    std::string path = dir / "p.ini";
    const std::string before = filler("head", 3000) + "[s]\r\n";
    const std::string after = filler("tail", 3000);
    writeFile(path, before + "counter = 0\r\n" + after);
    const std::regex counterLine("counter = ([0-9]+)\r\n");

    long last = 0;
    for (int round = 0; round < 12; ++round) {
        pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            IniFile p;
            p.setFileName(path.c_str(), nullptr);
            if (p.open(0) != 1)
                ::_exit(1);
            for (std::int32_t n = p.readLong("s", "counter", -1) + 1;; ++n)
                if (p.writeLong("s", "counter", n) != 1)
                    ::_exit(2);
        }
        ::usleep(static_cast<useconds_t>((round * 7919) % 9000));
        ::kill(child, SIGKILL);
        ASSERT_EQ(waitFor(child), 128 + SIGKILL) << "the writer failed before it was killed";

        std::smatch match;
        ASSERT_NO_FATAL_FAILURE(expectWhole(path, before, after, counterLine, match, round));
        long counter = std::stol(match[1]);
        EXPECT_GE(counter, last);
        last = counter;
    }
    // The copies the killed writers left go with the next write.
    IniFile p;
    p.setFileName(path.c_str(), nullptr);
    ASSERT_EQ(p.open(0), 1);
    ASSERT_EQ(p.writeLong("s", "counter", static_cast<std::int32_t>(last + 1)), 1);
    EXPECT_EQ(profile_test::namesIn(dir.path()), std::vector<std::string>{"p.ini"});
}

// Two processes add keys to one profile at the same time while this one keeps reading it:
// every write succeeds, none is lost, and every read finds the profile whole.
TEST(IniFileConcurrency, TwoWritersBothKeepTheirKeysAndReadersSeeWholeFiles) {
    ProfileDir dir;
    std::string path = dir / "p.ini";
    writeFile(path, "[a]\r\n[b]\r\n" + filler("z", 200) + "end = yes\r\n");
    constexpr int keysEach = 15;

    int gate[2];
    ASSERT_EQ(::pipe(gate), 0);
    pid_t writers[2];
    const char* sections[2] = {"a", "b"};
    for (int w = 0; w < 2; ++w) {
        writers[w] = startWriter(gate, path, sections[w], sections[w], keysEach);
        ASSERT_GE(writers[w], 0);
    }
    ::close(gate[0]);
    ::close(gate[1]); // both writers start now

    int reads = 0, broken = 0;
    int status[2] = {-1, -1};
    while (status[0] < 0 || status[1] < 0) {
        IniFile r;
        r.setFileName(path.c_str(), nullptr);
        if (r.open(0) != 1 || r.readString("z", "end", nullptr) == nullptr)
            ++broken;
        ++reads;
        for (int w = 0; w < 2; ++w) {
            int raw = 0;
            if (status[w] < 0 && ::waitpid(writers[w], &raw, WNOHANG) == writers[w])
                status[w] = WIFEXITED(raw) ? WEXITSTATUS(raw) : 128 + WTERMSIG(raw);
        }
    }
    EXPECT_EQ(status[0], 0);
    EXPECT_EQ(status[1], 0);
    EXPECT_EQ(broken, 0) << "of " << reads << " reads";

    IniFile p;
    p.setFileName(path.c_str(), nullptr);
    ASSERT_EQ(p.open(0), 1);
    for (int w = 0; w < 2; ++w)
        for (int i = 0; i < keysEach; ++i) {
            std::string key = std::string(sections[w]) + std::to_string(100 + i);
            EXPECT_NE(p.readString(sections[w], key.c_str(), nullptr), nullptr) << key;
        }
    EXPECT_STREQ(p.readString("z", "end", nullptr), "yes");
}

// Many writers at once wait their turn rather than give up: 50 processes each add 100 keys of
// their own while 10 others keep reading a key that is always there. Every set succeeds, every
// key is there at the end, and no read misses.
TEST(IniFileConcurrency, FiftyWritersAllKeepTheirKeysWhileReadersNeverMiss) {
    ProfileDir dir;
    std::string path = dir / "p.ini";
    writeFile(path, "[w]\r\n[z]\r\nend = yes\r\n");
    constexpr int writerCount = 50, keysEach = 100, readerCount = 10;

    int running[2];
    ASSERT_EQ(::pipe(running), 0); // readers read until its write end closes
    std::vector<pid_t> readers;
    for (int r = 0; r < readerCount; ++r) {
        pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            ::close(running[1]);
            ::fcntl(running[0], F_SETFL, O_NONBLOCK);
            int misses = 0;
            char ignored;
            while (::read(running[0], &ignored, 1) < 0) {
                IniFile reader;
                reader.setFileName(path.c_str(), nullptr);
                if (reader.open(0) != 1 || reader.readString("z", "end", nullptr) == nullptr)
                    ++misses;
            }
            ::_exit(misses == 0 ? 0 : 1);
        }
        readers.push_back(child);
    }
    ::close(running[0]);
    int gate[2]; // made after the readers, which must not hold it open
    ASSERT_EQ(::pipe(gate), 0);
    std::vector<pid_t> writers;
    for (int w = 0; w < writerCount; ++w) {
        pid_t child = startWriter(gate, path, "w", writerPrefix(w), keysEach);
        ASSERT_GE(child, 0);
        writers.push_back(child);
    }
    ::close(gate[0]);
    ::close(gate[1]); // the writers start now
    int failedWriters = 0;
    for (pid_t writer : writers)
        failedWriters += waitFor(writer) != 0 ? 1 : 0;
    ::close(running[1]);
    int missingReaders = 0;
    for (pid_t reader : readers)
        missingReaders += waitFor(reader) != 0 ? 1 : 0;
    EXPECT_EQ(failedWriters, 0);
    EXPECT_EQ(missingReaders, 0);

    expectEveryWritersKeys(path, dir.path(), writerCount, keysEach);
}

// Profiles that differ only in their extension share the name of the temporary copy: writers
// of the two at once must still each write their own profile, and both succeed.
TEST(IniFileConcurrency, ProfilesSharingATemporaryNameKeepTheirOwnKeys) {
    ProfileDir dir;
    const std::string names[2] = {dir / "p.ini", dir / "p.cfg"};
    for (const auto& name : names)
        writeFile(name, filler("z", 200));
    constexpr int keysEach = 20;

    int gate[2];
    ASSERT_EQ(::pipe(gate), 0);
    pid_t writers[2];
    for (int w = 0; w < 2; ++w) {
        writers[w] = startWriter(gate, names[w], "z", writerPrefix(w), keysEach);
        ASSERT_GE(writers[w], 0);
    }
    ::close(gate[0]);
    ::close(gate[1]);
    EXPECT_EQ(waitFor(writers[0]), 0);
    EXPECT_EQ(waitFor(writers[1]), 0);

    expectOwnKeysOnly(names, dir.path().string(), keysEach);
}

} // namespace

namespace {

// A child makes batches of two edits for ever, each setting both keys to one number; killed at
// spread-out moments, it must leave the profile with both keys of one batch, never one of them
// alone nor a profile cut short.
TEST(IniFileConcurrency, AKilledBatchLeavesAllOfItsEditsOrNone) {
    ProfileDir dir;
    std::string path = dir / "p.ini";
    const std::string before = filler("head", 3000) + "[s]\r\n";
    const std::string after = filler("tail", 3000);
    writeFile(path, before + "a = 0\r\nb = 0\r\n" + after);
    const std::regex pair("a = ([0-9]+)\r\nb = ([0-9]+)\r\n");

    for (int round = 0; round < 12; ++round) {
        pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            IniFile p;
            p.setFileName(path.c_str(), nullptr);
            p.setMatching(IniFile::Matching::exact);
            p.setLineEnds(IniFile::LineEnds::asFile);
            if (p.open(0) != 1)
                ::_exit(1);
            for (std::int32_t n = p.readLong("s", "a", -1) + 1;; ++n) {
                IniFile::Edits edits;
                std::string value = std::to_string(n);
                edits.set("s", "a", value.c_str());
                edits.set("s", "b", value.c_str());
                if (p.apply(edits) != 1)
                    ::_exit(2);
            }
        }
        ::usleep(static_cast<useconds_t>((round * 7919) % 9000));
        ::kill(child, SIGKILL);
        ASSERT_EQ(waitFor(child), 128 + SIGKILL) << "the writer failed before it was killed";

        std::smatch match;
        ASSERT_NO_FATAL_FAILURE(expectWhole(path, before, after, pair, match, round));
        EXPECT_EQ(match[1], match[2]) << "round " << round;
    }
}
#else
// What a child does, given in its environment as "ROLE|PATH|SECTION|PREFIX|COUNT|GATE": a
// writer waits for the gate event, then writes COUNT keys PREFIX100, PREFIX101, ... into
// SECTION (status 0 when every write succeeded); a counter counts key "counter" of section s
// up for ever; a batcher sets keys a and b of section s to one number after another in batches;
// a holder takes the writers' lock, sets the event GATE-held and keeps the lock until GATE; a
// reader looks up key "end" of section z until GATE is set (status 0 when it never missed).
constexpr char childVariable[] = "VORLEX_CONCURRENCY_TEST_CHILD";

std::vector<std::string> fields(const std::string& text) {
    std::vector<std::string> parts(1);
    for (char c : text)
        if (c == '|')
            parts.emplace_back();
        else
            parts.back() += c;
    return parts;
}

int runChild(const std::vector<std::string>& f) {
    if (f.size() != 6)
        return 9;
    const std::string& role = f[0];
    if (role == "holder") {
        platform::WriterLock lock;
        if (lock.acquire(f[1].c_str(), std::chrono::seconds(60)))
            return 1;
        HANDLE held = ::OpenEventA(EVENT_MODIFY_STATE, FALSE, (f[5] + "-held").c_str());
        HANDLE gate = ::OpenEventA(SYNCHRONIZE, FALSE, f[5].c_str());
        if (held == nullptr || gate == nullptr || !::SetEvent(held))
            return 3;
        return ::WaitForSingleObject(gate, INFINITE) == WAIT_OBJECT_0 ? 0 : 4;
    }
    if (role == "reader") {
        HANDLE stop = ::OpenEventA(SYNCHRONIZE, FALSE, f[5].c_str());
        if (stop == nullptr)
            return 3;
        int misses = 0;
        while (::WaitForSingleObject(stop, 0) == WAIT_TIMEOUT) {
            IniFile reader;
            reader.setFileName(f[1].c_str(), nullptr);
            if (reader.open(0) != 1 || reader.readString("z", "end", nullptr) == nullptr)
                ++misses;
        }
        return misses == 0 ? 0 : 1;
    }
    IniFile p;
    p.setFileName(f[1].c_str(), nullptr);
    if (role == "writer") {
        HANDLE gate = ::OpenEventA(SYNCHRONIZE, FALSE, f[5].c_str());
        if (gate == nullptr || ::WaitForSingleObject(gate, INFINITE) != WAIT_OBJECT_0)
            return 3;
        if (p.open(0) != 1)
            return 1;
        for (int i = 0; i < std::stoi(f[4]); ++i) {
            std::string key = f[3] + std::to_string(100 + i);
            if (p.writeString(f[2].c_str(), key.c_str(), "v") != 1)
                return 2;
        }
        return 0;
    }
    if (role == "batcher") {
        p.setMatching(IniFile::Matching::exact);
        p.setLineEnds(IniFile::LineEnds::asFile);
    }
    if (p.open(0) != 1)
        return 1;
    if (role == "counter") {
        for (std::int32_t n = p.readLong("s", "counter", -1) + 1;; ++n)
            if (p.writeLong("s", "counter", n) != 1)
                return 2;
    }
    for (std::int32_t n = p.readLong("s", "a", -1) + 1;; ++n) {
        IniFile::Edits edits;
        std::string value = std::to_string(n);
        edits.set("s", "a", value.c_str());
        edits.set("s", "b", value.c_str());
        if (p.apply(edits) != 1)
            return 2;
    }
}

[[maybe_unused]] const bool childRan = [] {
    const char* request = std::getenv(childVariable);
    if (request == nullptr)
        return false;
    std::_Exit(runChild(fields(request)));
}();

// One child process, ended when the object goes if it still runs.
class Child {
public:
    Child(const std::string& role, const std::string& path, const std::string& section = "",
          const std::string& prefix = "", int count = 0, const std::string& gate = "") {
        wchar_t self[MAX_PATH];
        DWORD length = ::GetModuleFileNameW(nullptr, self, MAX_PATH);
        std::wstring line = L"\"" + std::wstring(self, length) + L"\"";
        std::vector<std::string> environment = testing_support::currentEnvironment();
        environment.push_back(std::string(childVariable) + "=" + role + "|" + path + "|" + section +
                              "|" + prefix + "|" + std::to_string(count) + "|" + gate);
        std::wstring block;
        for (const auto& entry : environment)
            block += testing_support::widened(entry) + L'\0';
        block += L'\0';
        STARTUPINFOW startup{};
        startup.cb = sizeof startup;
        if (::CreateProcessW(nullptr, line.data(), nullptr, nullptr, FALSE,
                             DETACHED_PROCESS | CREATE_UNICODE_ENVIRONMENT, block.data(), nullptr,
                             &startup, &process_))
            ::CloseHandle(process_.hThread);
    }
    ~Child() {
        if (process_.hProcess == nullptr)
            return;
        if (!finished(0))
            kill();
        ::CloseHandle(process_.hProcess);
    }
    Child(const Child&) = delete;
    Child& operator=(const Child&) = delete;

    bool started() const { return process_.hProcess != nullptr; }
    // True when the child ended within the wait.
    bool finished(DWORD milliseconds) const {
        return ::WaitForSingleObject(process_.hProcess, milliseconds) == WAIT_OBJECT_0;
    }
    int status() const {
        finished(INFINITE);
        DWORD code = 0;
        ::GetExitCodeProcess(process_.hProcess, &code);
        return static_cast<int>(code);
    }
    // Ends the child at once, as a kill would; its status is then the one given here.
    void kill() const {
        ::TerminateProcess(process_.hProcess, killedStatus);
        finished(INFINITE);
    }
    static constexpr int killedStatus = 137;

private:
    PROCESS_INFORMATION process_{};
};

// The event that lets the writers start, set for all at once.
class Gate {
public:
    Gate() {
        static int made = 0;
        name_ = "Local\\vorlex-concurrency-test-" + std::to_string(::GetCurrentProcessId()) + "-" +
                std::to_string(++made);
        event_ = ::CreateEventA(nullptr, TRUE, FALSE, name_.c_str());
    }
    ~Gate() { ::CloseHandle(event_); }
    Gate(const Gate&) = delete;
    Gate& operator=(const Gate&) = delete;
    const std::string& name() const { return name_; }
    void open() const { ::SetEvent(event_); }

private:
    std::string name_;
    HANDLE event_ = nullptr;
};

TEST(IniFileConcurrency, AKilledWriterLeavesTheOldOrTheNewProfileWhole) {
    ProfileDir dir;
    std::string path = dir / "p.ini";
    const std::string before = filler("head", 3000) + "[s]\r\n";
    const std::string after = filler("tail", 3000);
    writeFile(path, before + "counter = 0\r\n" + after);
    const std::regex counterLine("counter = ([0-9]+)\r\n");
    long last = 0;
    for (int round = 0; round < 12; ++round) {
        Child child("counter", path);
        ASSERT_TRUE(child.started());
        // Spread-out moments, from before the first write to well into the writing.
        EXPECT_FALSE(child.finished(static_cast<DWORD>(50 + (round * 7919) % 400)))
            << "the writer failed before it was killed: " << child.status();
        child.kill();
        std::smatch match;
        expectWhole(path, before, after, counterLine, match, round);
        long counter = std::stol(match[1]);
        EXPECT_GE(counter, last);
        last = counter;
    }
    EXPECT_GT(last, 0) << "no writer got as far as one write";
    // The copies the killed writers left go with the next write.
    IniFile p;
    p.setFileName(path.c_str(), nullptr);
    ASSERT_EQ(p.open(0), 1);
    ASSERT_EQ(p.writeLong("s", "counter", static_cast<std::int32_t>(last + 1)), 1);
    EXPECT_EQ(profile_test::namesIn(dir.path().string()), std::vector<std::string>{"p.ini"});
}

TEST(IniFileConcurrency, TwoWritersBothKeepTheirKeysAndReadersSeeWholeFiles) {
    ProfileDir dir;
    std::string path = dir / "p.ini";
    writeFile(path, "[a]\r\n[b]\r\n" + filler("z", 200) + "end = yes\r\n");
    constexpr int keysEach = 15;
    Gate gate;
    const char* sections[2] = {"a", "b"};
    Child first("writer", path, sections[0], sections[0], keysEach, gate.name());
    Child second("writer", path, sections[1], sections[1], keysEach, gate.name());
    ASSERT_TRUE(first.started() && second.started());
    gate.open();
    int reads = 0, broken = 0;
    while (!first.finished(0) || !second.finished(0)) {
        IniFile r;
        r.setFileName(path.c_str(), nullptr);
        if (r.open(0) != 1 || r.readString("z", "end", nullptr) == nullptr)
            ++broken;
        ++reads;
    }
    EXPECT_EQ(first.status(), 0);
    EXPECT_EQ(second.status(), 0);
    EXPECT_EQ(broken, 0) << "of " << reads << " reads";
    IniFile p;
    p.setFileName(path.c_str(), nullptr);
    ASSERT_EQ(p.open(0), 1);
    for (int w = 0; w < 2; ++w)
        for (int i = 0; i < keysEach; ++i) {
            std::string key = std::string(sections[w]) + std::to_string(100 + i);
            EXPECT_NE(p.readString(sections[w], key.c_str(), nullptr), nullptr) << key;
        }
    EXPECT_STREQ(p.readString("z", "end", nullptr), "yes");
}

// Fewer than on POSIX: a Wine process is a heavier thing to start, and each rewrite waits for
// the readers' brief holds on the file to end.
TEST(IniFileConcurrency, ManyWritersAllKeepTheirKeysWhileReadersNeverMiss) {
    ProfileDir dir;
    std::string path = dir / "p.ini";
    writeFile(path, "[w]\r\n[z]\r\nend = yes\r\n");
    constexpr int writerCount = 20, keysEach = 25, readerCount = 4;
    Gate stop, gate;
    std::vector<std::unique_ptr<Child>> readers, writers;
    for (int r = 0; r < readerCount; ++r)
        readers.push_back(std::make_unique<Child>("reader", path, "", "", 0, stop.name()));
    for (int w = 0; w < writerCount; ++w)
        writers.push_back(
            std::make_unique<Child>("writer", path, "w", writerPrefix(w), keysEach, gate.name()));
    gate.open(); // the writers start now
    int failedWriters = 0;
    for (const auto& writer : writers)
        failedWriters += writer->status() != 0 ? 1 : 0;
    stop.open();
    int missingReaders = 0;
    for (const auto& reader : readers)
        missingReaders += reader->status() != 0 ? 1 : 0;
    EXPECT_EQ(failedWriters, 0);
    EXPECT_EQ(missingReaders, 0);

    expectEveryWritersKeys(path, dir.path().string(), writerCount, keysEach);
}

TEST(IniFileConcurrency, ProfilesSharingATemporaryNameKeepTheirOwnKeys) {
    ProfileDir dir;
    const std::string names[2] = {dir / "p.ini", dir / "p.cfg"};
    for (const auto& name : names)
        writeFile(name, filler("z", 200));
    constexpr int keysEach = 20;
    Gate gate;
    Child first("writer", names[0], "z", writerPrefix(0), keysEach, gate.name());
    Child second("writer", names[1], "z", writerPrefix(1), keysEach, gate.name());
    gate.open();
    EXPECT_EQ(first.status(), 0);
    EXPECT_EQ(second.status(), 0);
    expectOwnKeysOnly(names, dir.path().string(), keysEach);
}

// Another process takes the writers' lock and keeps it: lookups, through the class and the
// command, answer all the same, and closing leaves the profile.
TEST(IniFileReaders, AnswerWhileAWriterHoldsTheLock) {
    ProfileDir dir;
    const std::string path = dir / "p.ini";
    writeFile(path, "[s]\r\nk = v\r\n");
    Gate release;
    HANDLE held = ::CreateEventA(nullptr, TRUE, FALSE, (release.name() + "-held").c_str());
    Child holder("holder", path, "", "", 0, release.name());
    ASSERT_TRUE(holder.started());
    ASSERT_EQ(::WaitForSingleObject(held, 60000), WAIT_OBJECT_0) << holder.status();
    {
        IniFile reader;
        reader.setFileName(path.c_str(), nullptr);
        ASSERT_EQ(reader.open(0), 1);
        EXPECT_STREQ(reader.readString("s", "k", nullptr), "v");
        reader.close();
    }
    auto o = testing_support::runProgram(
        INIFILE_COMMAND, {INIFILE_COMMAND, "get", "-s", "s", "p.ini", "k"}, dir.path().string(),
        testing_support::currentEnvironment());
    EXPECT_EQ(o.status, 0) << o.err;
    EXPECT_EQ(o.out, "v\n");
    EXPECT_EQ(readFile(path), "[s]\r\nk = v\r\n");
    release.open();
    EXPECT_EQ(holder.status(), 0);
    ::CloseHandle(held);
}

TEST(IniFileConcurrency, AKilledBatchLeavesAllOfItsEditsOrNone) {
    ProfileDir dir;
    std::string path = dir / "p.ini";
    const std::string before = filler("head", 3000) + "[s]\r\n";
    const std::string after = filler("tail", 3000);
    writeFile(path, before + "a = 0\r\nb = 0\r\n" + after);
    const std::regex pair("a = ([0-9]+)\r\nb = ([0-9]+)\r\n");
    for (int round = 0; round < 12; ++round) {
        Child child("batcher", path);
        ASSERT_TRUE(child.started());
        EXPECT_FALSE(child.finished(static_cast<DWORD>(50 + (round * 7919) % 400)))
            << "the writer failed before it was killed: " << child.status();
        child.kill();
        std::smatch match;
        expectWhole(path, before, after, pair, match, round);
        EXPECT_EQ(match[1], match[2]) << "round " << round;
    }
}
#endif

} // namespace
