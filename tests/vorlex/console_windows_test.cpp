// The Windows console, the one this test runs in (scripts/wine-console gives it one): vorlex
// clears the screen in the console's colours, shows its one message in bright yellow on the
// console's background, gives the console its colours back before the archiver prints, and
// never puts the message on standard output or the error stream.
#include <filesystem>
#include <ostream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "run_program.h"

namespace {

using testing_support::readFile;
using testing_support::widened;
using testing_support::writeFile;

constexpr WORD consoleColours = 0x17;                           // light grey on blue
constexpr WORD messageColours = (consoleColours & 0xF0) | 0x0E; // bright yellow on blue

struct Screen {
    std::vector<std::wstring> rows;
    std::vector<WORD> firstAttributes; // of each row's first cell
    WORD attributes = 0;               // what the console writes in afterwards
};

Screen readScreen(HANDLE console, SHORT rowCount) {
    Screen screen;
    CONSOLE_SCREEN_BUFFER_INFO info{};
    ::GetConsoleScreenBufferInfo(console, &info);
    screen.attributes = info.wAttributes;
    for (SHORT row = 0; row < rowCount; ++row) {
        std::wstring text(static_cast<std::size_t>(info.dwSize.X), L' ');
        DWORD read = 0;
        ::ReadConsoleOutputCharacterW(console, text.data(), static_cast<DWORD>(text.size()),
                                      COORD{0, row}, &read);
        text.resize(read);
        while (!text.empty() && text.back() == L' ')
            text.pop_back();
        WORD attribute = 0;
        ::ReadConsoleOutputAttribute(console, &attribute, 1, COORD{0, row}, &read);
        screen.rows.push_back(text);
        screen.firstAttributes.push_back(attribute);
    }
    return screen;
}

struct ConsoleCase {
    const char* name;
    bool redirectStdout;
    std::wstring archiverRow; // the row after the message and its empty line
    std::string stdoutFile;
};

// Names the case in test listings instead of dumping its bytes.
void PrintTo(const ConsoleCase& c, std::ostream* os) { *os << c.name; }

class VorlexConsole : public testing::TestWithParam<ConsoleCase> {};

TEST_P(VorlexConsole, ShowsOnlyTheMessageInYellowOnAClearedScreen) {
    const ConsoleCase& c = GetParam();
    HANDLE console =
        ::CreateFileW(L"CONOUT$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                      nullptr, OPEN_EXISTING, 0, nullptr);
    CONSOLE_SCREEN_BUFFER_INFO info{};
    ASSERT_TRUE(console != INVALID_HANDLE_VALUE && ::GetConsoleScreenBufferInfo(console, &info))
        << "this test needs a console: run it through scripts/wine-console";
    testing_support::ScratchDir scratch;
    const std::string program = scratch / "vorlex.exe";
    std::filesystem::copy_file(VORLEX_PROGRAM, program);
    writeFile(scratch / "vorlex.cfg", "ZIP = echo from the archiver\r\n");
    writeFile(scratch / "l.lst", "");

    // Something on the screen that the clearing must take away, in the console's colours.
    ::SetConsoleTextAttribute(console, consoleColours);
    DWORD done = 0;
    ::FillConsoleOutputCharacterW(console, L'#', 40, COORD{0, 6}, &done);

    SECURITY_ATTRIBUTES inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
    auto open = [&](const std::string& name, DWORD access, DWORD disposition) {
        return ::CreateFileW(widened(name).c_str(), access, FILE_SHARE_READ | FILE_SHARE_WRITE,
                             &inherit, disposition, FILE_ATTRIBUTE_NORMAL, nullptr);
    };
    HANDLE screenForChild =
        ::CreateFileW(L"CONOUT$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                      &inherit, OPEN_EXISTING, 0, nullptr);
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = open("NUL", GENERIC_READ, OPEN_EXISTING);
    startup.hStdOutput =
        c.redirectStdout ? open(scratch / "out", GENERIC_WRITE, CREATE_ALWAYS) : screenForChild;
    startup.hStdError = open(scratch / "err", GENERIC_WRITE, CREATE_ALWAYS);
    std::wstring line = L"\"" + widened(program) + L"\" zip a.zip l.lst";
    std::wstring where = widened(scratch.path().string());
    PROCESS_INFORMATION child{};
    ASSERT_TRUE(::CreateProcessW(nullptr, line.data(), nullptr, nullptr, TRUE, 0, nullptr,
                                 where.c_str(), &startup, &child));
    ::WaitForSingleObject(child.hProcess, INFINITE);
    DWORD status = 99;
    ::GetExitCodeProcess(child.hProcess, &status);
    ::CloseHandle(child.hThread);
    ::CloseHandle(child.hProcess);
    for (HANDLE handle : {startup.hStdInput, startup.hStdError, screenForChild})
        ::CloseHandle(handle);
    if (c.redirectStdout)
        ::CloseHandle(startup.hStdOutput);

    Screen screen = readScreen(console, 8);
    ::CloseHandle(console);
    EXPECT_EQ(status, 0u);
    EXPECT_EQ(screen.rows[0], L"Spawning: echo from the archiver");
    EXPECT_EQ(screen.firstAttributes[0], messageColours);
    EXPECT_EQ(screen.rows[1], L"");
    EXPECT_EQ(screen.rows[2], c.archiverRow);
    EXPECT_EQ(screen.rows[6], L"") << "the screen was not cleared";
    EXPECT_EQ(screen.firstAttributes[6], consoleColours);
    EXPECT_EQ(screen.attributes, consoleColours) << "the colours were not given back";
    if (!c.archiverRow.empty()) {
        EXPECT_EQ(screen.firstAttributes[2], consoleColours);
    }
    // The error stream has the banner alone: the message went to the console only.
    EXPECT_EQ(testing_support::asText(readFile(scratch / "err")), vorlex_test::banner);
    if (c.redirectStdout) {
        EXPECT_EQ(testing_support::asText(readFile(scratch / "out")), c.stdoutFile);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Vorlex, VorlexConsole,
    testing::Values(ConsoleCase{"StdoutOnConsole", false, L"from the archiver", ""},
                    ConsoleCase{"StdoutRedirected", true, L"", "from the archiver\n"}),
    [](const auto& test) { return std::string(test.param.name); });

} // namespace
