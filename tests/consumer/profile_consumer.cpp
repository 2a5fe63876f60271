// profile_consumer PROFILE: reads the profile that consumer wrote with vorlex::Profile, checks
// it through each kind of lookup, edits it in one commit and checks what the edit left, and
// meets each kind of ProfileError. Status 0 when everything read as written; otherwise a line on
// standard error says what did not, and the status is 1.
#include <cstdio>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include <vorlex/profile.h>
#include <vorlex/version.h>

namespace {

int failures = 0;

void check(bool holds, const char* what) {
    if (!holds) {
        std::fprintf(stderr, "profile_consumer: %s\n", what);
        ++failures;
    }
}

// Runs the action, which must throw ProfileError of the kind; the error as caught, or none.
template <class Action>
std::optional<vorlex::ProfileError> thrown(vorlex::ProfileError::Kind kind, Action action) {
    try {
        action();
    } catch (const vorlex::ProfileError& error) {
        if (error.kind() == kind)
            return error;
        return std::nullopt;
    }
    return std::nullopt;
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fputs("usage: profile_consumer PROFILE\n", stderr);
        return 2;
    }
    using vorlex::Profile;
    using vorlex::ProfileError;
    const std::string path = std::string(argv[1]) + ".ini";

    Profile profile = Profile::load(path);
    check(profile.file() == path, "file() is not the loaded path");
    check(profile.get("consumer", "version") == std::string_view(VORLEX_VERSION),
          "get() does not read the version consumer wrote");
    check(profile.get<std::string>("Consumer", "Version") == std::string(VORLEX_VERSION),
          "get<std::string>() does not read the version");
    check(profile.get<double>("Consumer", "Version") == 1.0, "get<double>() does not read 1.0");
    check(!profile.get<int>("Consumer", "Missing"), "get<int>() finds a missing key");
    check(profile.problems().empty(), "consumer's profile has problems");

    vorlex::Edit edit = profile.edit();
    edit.set("Consumer", "Linked", "yes")
        .set("Consumer", "Count", "0x10")
        .set("Paths", "dir", "a")
        .set("Old", "gone", "1")
        .renameSection("Old", "New")
        .remove("New", "gone");
    check(edit.size() == 6 && edit.changes()[4].kind == vorlex::Edit::Change::Kind::renameSection,
          "the edit does not hold its six changes");
    check(edit.commit(), "commit() changed nothing");
    check(edit.empty(), "commit() left its changes");
    check(profile.get<bool>("Consumer", "Linked") == true, "get<bool>() does not read yes");
    check(profile.get<unsigned short>("Consumer", "Count") == 16u,
          "get<unsigned short>() does not read 0x10");
    check(profile.getAll("Paths", "dir") == std::vector<std::string_view>{"a"},
          "getAll() does not read the one line of dir");
    check(!profile.refresh(), "refresh() after commit() reads again");
    // The edit keeps consumer's CR LF line ends, which its first line set.
    check(profile.text() == "[Consumer]\r\nVersion = 1.0\r\nLinked = yes\r\nCount = 0x10\r\n"
                            "[Paths]\r\ndir = a\r\n[New]\r\n",
          "the committed text is not the edited profile");

    // Each piece appended on its own, which GCC 12 at -O3 takes for no overlapping copy.
    std::string listed;
    auto list = [&listed](std::initializer_list<std::string_view> pieces) {
        for (std::string_view piece : pieces)
            listed += piece;
    };
    for (vorlex::Section section : profile.sections()) {
        list({"[", section.name(), "]", std::to_string(section.line()), section.first() ? "" : "!",
              ":", std::to_string(section.size())});
        for (vorlex::Section::Iterator at = section.begin(); at != section.end(); ++at) {
            vorlex::Entry entry = *at;
            list({" ", entry.key, "=", entry.value, "@", std::to_string(entry.line)});
        }
        list({";"});
    }
    check(profile.sections().size() == 4, "sections() does not give four sections");
    check(listed == "[]0:0;[Consumer]1:3 Version=1.0@2 Linked=yes@3 Count=0x10@4;"
                    "[Paths]5:1 dir=a@6;[New]7:0;",
          "sections() does not list the edited profile");

    const Profile parsed = Profile::parse("[a]\nk=v\n[A]\n", vorlex::ProfileOptions{});
    check(parsed.problems().size() == 1 && parsed.problems()[0].line == 3,
          "problems() does not report the repeated section");

    // Errors thrown inside the library are caught here by their type.
    std::optional<ProfileError> missing =
        thrown(ProfileError::Kind::io, [&] { Profile::load(path + ".missing"); });
    check(missing && missing->code() == std::errc::no_such_file_or_directory &&
              missing->file() == path + ".missing",
          "a missing file does not throw io with its code and name");
    std::optional<ProfileError> strict = thrown(ProfileError::Kind::syntax, [] {
        vorlex::ProfileOptions options;
        options.strict = true;
        Profile::parse("[a\n", options);
    });
    check(strict && strict->line() == 1, "a strict parse does not throw syntax for line 1");
    check(thrown(ProfileError::Kind::badValue, [&] { profile.get<int>("Consumer", "Linked"); })
              .has_value(),
          "get<int>() of yes does not throw badValue");
    check(thrown(ProfileError::Kind::unstorable,
                 [&] { profile.edit().set("Consumer", "a=b", "1").commit(); })
              .has_value(),
          "a key with '=' does not throw unstorable");
    // A user's own check of a value reports it as the library reports its own.
    std::optional<ProfileError> own = thrown(ProfileError::Kind::badValue, [&] {
        throw ProfileError(ProfileError::Kind::badValue,
                           std::make_error_code(std::errc::invalid_argument), path, 2,
                           "Version is not the consumer's");
    });
    check(own && own->line() == 2 &&
              std::string_view(own->what()) == "Version is not the consumer's",
          "a ProfileError of the consumer's own does not keep its line and message");

    if (failures == 0)
        std::printf("%s %s\n", path.c_str(), VORLEX_VERSION);
    return failures == 0 ? 0 : 1;
}
