// ProfileError: what() names the file and the line before what failed and why, and reason()
// is that phrase alone, for each kind of failure.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "../common/scratch.h"
#include "vorlex/profile.h"

namespace {

using testing_support::ScratchDir;
using testing_support::writeFile;

// Options under which parse and load throw a file's or text's first problem as a ProfileError,
// where default options would only list it in problems(). The two syntax cases below depend on it.
vorlex::ProfileOptions strict() {
    vorlex::ProfileOptions options;
    options.strict = true;
    return options;
}

// One failure and the message it must give. The test expects what() to be place and reason joined
// with nothing between, so each string carries its own trailing ": " where one belongs.
struct ErrorCase {
    const char* what; // the failure
    // Makes the failure in the directory at dir.
    std::function<void(const std::string& dir)> fail;
    vorlex::ProfileError::Kind kind;
    // Empty when the failure has neither a file nor a line to name; what() is then the reason
    // alone.
    std::string place;  // what what() puts first, with "DIR" for the directory
    std::string reason; // the rest of what()
    bool systemWords;   // the system's words for the failure follow reason, which vary by system
};

// Each case has to throw by itself, given nothing but a directory that the others use too. So
// none.ini must not be written by any of them, and a case that reads p.ini writes it first.
const ErrorCase errorCases[] = {
    {.what = "a missing file",
     .fail = [](const std::string& dir) { (void)vorlex::Profile::load(dir + "/none.ini"); },
     .kind = vorlex::ProfileError::Kind::io,
     .place = "DIR/none.ini: ",
     .reason = "cannot read the profile: ",
     .systemWords = true},
    {.what = "a problem of a file read strictly",
     .fail =
         [](const std::string& dir) {
             // The header without its bracket is the third line, after "[a]" and "k = 1", which is
             // where the ":3: " of place comes from.
             writeFile(dir + "/p.ini", "[a]\nk = 1\n[b\n");
             (void)vorlex::Profile::load(dir + "/p.ini", strict());
         },
     .kind = vorlex::ProfileError::Kind::syntax,
     .place = "DIR/p.ini:3: ",
     .reason = "header without its closing ']'",
     .systemWords = false},
    {.what = "a problem of a text read strictly",
     .fail = [](const std::string&) { (void)vorlex::Profile::parse("[a]\n[b\n", strict()); },
     .kind = vorlex::ProfileError::Kind::syntax,
     .place = "line 2: ",
     .reason = "header without its closing ']'",
     .systemWords = false},
    {.what = "a value not of its type",
     .fail =
         [](const std::string&) {
             (void)vorlex::Profile::parse("[s]\nk = 12abc\n").get<int>("s", "k");
         },
     .kind = vorlex::ProfileError::Kind::badValue,
     .place = "line 2: ",
     .reason = "[s] k = '12abc' is not an integer from -2147483648 to 2147483647",
     .systemWords = false},
    {.what = "an edit of a file that cannot be stored",
     .fail =
         [](const std::string& dir) {
             // Blanks after the equals sign are dropped on reading, so " v" would come back as
             // "v". The file has no line at fault, so place holds the path without a number.
             writeFile(dir + "/p.ini", "[a]\n");
             vorlex::Profile::load(dir + "/p.ini").edit().set("a", "k", " v").commit();
         },
     .kind = vorlex::ProfileError::Kind::unstorable,
     .place = "DIR/p.ini: ",
     .reason = "cannot store value ' v', which would read back as 'v'",
     .systemWords = false},
    {.what = "an edit of a text that cannot be stored",
     .fail =
         [](const std::string&) {
             // The header would be written "[a]b]", and a reader ends the name at the first ']',
             // which leaves 'a'. A parsed text has no file name either, hence the empty place.
             vorlex::Profile::parse("").edit().set("a]b", "k", "v").commit();
         },
     .kind = vorlex::ProfileError::Kind::unstorable,
     .place = "",
     .reason = "cannot store section 'a]b', which would read back as 'a'",
     .systemWords = false},
};

TEST(ProfileError, TheReasonIsWhatFollowsTheFileAndLine) {
    ScratchDir dir;
    for (const ErrorCase& c : errorCases) {
        SCOPED_TRACE(c.what);
        std::string place = c.place;
        if (place.rfind("DIR", 0) == 0)
            place.replace(0, 3, dir.path().string());
        try {
            c.fail(dir.path().string());
            // ADD_FAILURE, unlike FAIL, does not leave the test, so the remaining cases still run.
            ADD_FAILURE() << "no exception";
        } catch (const vorlex::ProfileError& error) {
            EXPECT_EQ(error.kind(), c.kind);
            std::string reason(error.reason());
            if (c.systemWords) {
                EXPECT_EQ(reason.rfind(c.reason, 0), 0u) << reason;
                // Strictly longer than the fixed part, so a message that lost the system's words
                // after "cannot read the profile: " fails here.
                EXPECT_GT(reason.size(), c.reason.size()) << reason;
            } else {
                EXPECT_EQ(reason, c.reason);
            }
            // Joined with the reason just read, not with c.reason, so the check also holds when
            // the system's words follow.
            EXPECT_EQ(error.what(), place + reason);
        }
    }
}

// A message that does not begin with the file and line it names is all reason.
TEST(ProfileError, AMessageThatDoesNotBeginWithItsPlaceIsTheReasonWhole) {
    vorlex::ProfileError error(vorlex::ProfileError::Kind::syntax,
                               std::make_error_code(std::errc::invalid_argument), "p.ini", 4,
                               "p.ini: line 4 is odd");
    EXPECT_EQ(error.reason(), "p.ini: line 4 is odd");
}

} // namespace
