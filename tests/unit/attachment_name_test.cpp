// The name of an attachment's copy: a plain file name inside its folder, whatever the sender
// wrote into the attachment's name.
#include "reader/attachments.h"

#include <gtest/gtest.h>

#include <string>

namespace {

struct NameCase {
    const char *what;
    std::string name;
    // The most characters the result may have: 196 a's plus ".pdf" fill 200.
    size_t room;
    std::string expected;
};

// The cases show that room caps the length, that a cap of 255 applies even with room 1000 (251 +
// 4), that the extension is cut only when it alone exceeds room (10 gives "a." plus 8), and that
// room 0 still yields one character.
TEST(AttachmentFileName, StaysAPlainNameInItsFolder)
{
    const NameCase cases[] = {
        { "an ordinary name", "Report 2026.doc", 200, "Report 2026.doc" },
        { "folders going up", "..\\..\\x.exe", 200, "x.exe" },
        { "a drive", "C:\\x", 200, "x" },
        { "a Unix path", "/etc/x", 200, "x" },
        { "a drive-relative name", "C:x", 200, "C_x" },
        { "a stream or drive colon", "a:b", 200, "a_b" },
        { "characters no name can hold", "a<b>c\"d|e?f*g.txt", 200, "a_b_c_d_e_f_g.txt" },
        { "control characters", std::string("a\tb\x01" "c\r\n.txt"), 200, "a_b_c__.txt" },
        { "trailing dots and blanks", "notes.txt. . ", 200, "notes.txt" },
        { "dot dot", "..", 200, "attachment" },
        { "dot", ".", 200, "attachment" },
        { "empty", "", 200, "attachment" },
        { "a folder only", "dir\\", 200, "attachment" },
        { "a device", "CON", 200, "_CON" },
        { "a device with an extension", "nul.txt", 200, "_nul.txt" },
        { "a port", "com1.log", 200, "_com1.log" },
        { "not a device", "console.txt", 200, "console.txt" },
        { "too long: the extension is kept", std::string(300, 'a') + ".pdf", 200, std::string(196, 'a') + ".pdf" },
        { "never more than a name may hold", std::string(300, 'a') + ".pdf", 1000, std::string(251, 'a') + ".pdf" },
        { "an extension longer than the room", "a." + std::string(50, 'x'), 10, "a." + std::string(8, 'x') },
        { "no room at all", "report.txt", 0, "r" },
    };
    for (const auto &c : cases)
        EXPECT_EQ(c.expected, AttachmentFileName(c.name.c_str(), c.room)) << c.what;
    // A null name gets the same default as an empty one.
    EXPECT_EQ("attachment", AttachmentFileName(nullptr, 200));
}

TEST(FolderOfPath, UpToTheLastSeparator)
{
    // Both kinds of separator count and the last separator is kept, whereas a name with no
    // separator, an empty string or null gives "".
    EXPECT_EQ("C:\\temp\\", FolderOfPath("C:\\temp\\mv1.txt"));
    EXPECT_EQ("C:\\temp\\", FolderOfPath("C:\\temp\\"));
    EXPECT_EQ("Z:/tmp/", FolderOfPath("Z:/tmp/mv1.txt"));
    EXPECT_EQ("", FolderOfPath("mv1.txt"));
    EXPECT_EQ("", FolderOfPath(""));
    EXPECT_EQ("", FolderOfPath(nullptr));
}

} // namespace
