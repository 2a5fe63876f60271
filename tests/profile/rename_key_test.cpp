// Renaming a key: only the key's text changes, and a name that would not read back is refused.
#include <gtest/gtest.h>

#include <string>

#include "vorlex/profile.h"

namespace {

struct Rename {
    const char* what;
    const char* before;
    const char* section;
    const char* from;
    const char* to;
    const char* after; // null: unstorable, the text as it was
};

const Rename renames[] = {
    {.what = "the key's text alone changes, blanks and value kept",
     .before = "[s]\r\n  Name  =  alpha \r\nnext = 1\r\n",
     .section = "s",
     .from = "name",
     .to = "title",
     .after = "[s]\r\n  title  =  alpha \r\nnext = 1\r\n"},
    {.what = "a key without value keeps having none",
     .before = "[s]\nflag\n",
     .section = "s",
     .from = "FLAG",
     .to = "switch",
     .after = "[s]\nswitch\n"},
    {.what = "only the first line of a repeated key",
     .before = "[s]\nk=1\nk=2\n",
     .section = "s",
     .from = "k",
     .to = "j",
     .after = "[s]\nj=1\nk=2\n"},
    {.what = "only in its section",
     .before = "k=0\n[s]\nk=1\n[t]\nk=2\n",
     .section = "t",
     .from = "k",
     .to = "j",
     .after = "k=0\n[s]\nk=1\n[t]\nj=2\n"},
    {.what = "above the first header, after a byte order mark",
     .before = "\xEF\xBB\xBFk=0\n[s]\n",
     .section = "",
     .from = "k",
     .to = "j",
     .after = "\xEF\xBB\xBFj=0\n[s]\n"},
    {.what = "the last line without a line end keeps none",
     .before = "[s]\nk = 1",
     .section = "s",
     .from = "k",
     .to = "key",
     .after = "[s]\nkey = 1"},
    {.what = "a missing key changes nothing",
     .before = "[s]\nk=1\n",
     .section = "s",
     .from = "absent",
     .to = "j",
     .after = "[s]\nk=1\n"},
    {.what = "a missing section changes nothing",
     .before = "[s]\nk=1\n",
     .section = "t",
     .from = "k",
     .to = "j",
     .after = "[s]\nk=1\n"},
    {.what = "a new name another key bears is refused",
     .before = "[s]\nk=1\nJ=2\n",
     .section = "s",
     .from = "k",
     .to = "j",
     .after = nullptr},
    {.what = "a new name with an equals sign is refused",
     .before = "[s]\nk=1\n",
     .section = "s",
     .from = "k",
     .to = "a=b",
     .after = nullptr},
    {.what = "a new name that reads as a comment is refused",
     .before = "[s]\nk=1\n",
     .section = "s",
     .from = "k",
     .to = ";j",
     .after = nullptr},
    {.what = "a new name with a line end is refused",
     .before = "[s]\nk=1\n",
     .section = "s",
     .from = "k",
     .to = "a\nb",
     .after = nullptr},
    {.what = "a new name with a Ctrl-Z, which would end the data, is refused",
     .before = "[s]\nk=1\nj=2\n",
     .section = "s",
     .from = "k",
     .to = "a\x1a",
     .after = nullptr},
    {.what = "a new name with a lone CR, which reading drops, is refused",
     .before = "[s]\nk=1\n",
     .section = "s",
     .from = "k",
     .to = "a\rb",
     .after = nullptr},
    {.what = "an empty new name is refused",
     .before = "[s]\nk=1\n",
     .section = "s",
     .from = "k",
     .to = "",
     .after = nullptr},
    {.what = "a byte order mark that would begin the file is refused",
     .before = "k=1\n",
     .section = "",
     .from = "k",
     .to = "\xEF\xBB\xBFj",
     .after = nullptr},
};

TEST(ProfileEdit, RenamingAKeyChangesOnlyItsTextOrIsRefused) {
    for (const Rename& c : renames) {
        SCOPED_TRACE(c.what);
        vorlex::Profile p = vorlex::Profile::parse(c.before);
        if (c.after == nullptr) {
            try {
                p.edit().renameKey(c.section, c.from, c.to).commit();
                ADD_FAILURE() << "not refused";
            } catch (const vorlex::ProfileError& e) {
                EXPECT_EQ(e.kind(), vorlex::ProfileError::Kind::unstorable);
            }
            EXPECT_EQ(p.text(), c.before);
            continue;
        }
        EXPECT_EQ(p.edit().renameKey(c.section, c.from, c.to).commit(),
                  std::string(c.after) != c.before);
        EXPECT_EQ(p.text(), c.after);
    }
}

} // namespace
