// The attachments: the dialog Files opens, View through the shell with a file type of the test
// registered in the prefix, Save through the real common save dialog, the LZ expansion, the OLE
// boxes, hostile names and the lone ".DCX" attachment.
#include "reader/attachments.h"
#include "resources/resource.h"
#include "tests/desktop/start_record.h"
#include "tests/reader/reader_fixture.h"
#include "tests/support/test_support.h"

#include <dlgs.h>
#include <stdio.h>
#include <string.h>

#include <algorithm>

using Texts = std::vector<std::string>;

namespace {

// Extension mapped by the fixture's FileType to the recording program, so each View of a ".mvt"
// attachment shows up as a recorded start whose command line names the copy that was opened.
const char kOpensWithRecorder[] = ".mvt";   // registered by the tests
// No FileType registers this extension, so ViewAttachment meets a type with no program and must
// say so in a box.
const char kOpensWithNothing[] = ".mvnone"; // registered by nobody

// While alive, files of the extension open with the program given (by default the recording
// stand-in).
class FileType {
public:
    // Registers two keys under HKEY_CLASSES_ROOT. The first maps the extension to a kind named
    // from the extension without its dot. The second gives that kind an open command that runs the
    // program on the quoted file. For ".mvt" the kind is "Mailvane.Testmvt" and the command is
    // "<program>" "%1", so OpenedFile can take the last quoted part back out.
    explicit FileType(const char *extension, std::string program = std::string(kTestBinDir) + "\\mvrec.exe")
        : extension_(extension), kind_(std::string("Mailvane.Test") + (extension + 1))
    {
        SetValue(extension_, kind_);
        SetValue(kind_ + "\\shell\\open\\command", "\"" + program + "\" \"%1\"");
    }
    // Both trees are removed whole, so no registration outlives the test that made it, even one
    // the constructor only half wrote.
    ~FileType()
    {
        RegDeleteTreeA(HKEY_CLASSES_ROOT, extension_.c_str());
        RegDeleteTreeA(HKEY_CLASSES_ROOT, kind_.c_str());
    }
private:
    // Writes the key's default value. A key that cannot be created is passed over silently, so a
    // failed registration shows up only as later expectations failing.
    static void SetValue(const std::string &key, const std::string &value)
    {
        HKEY handle;
        if (RegCreateKeyExA(HKEY_CLASSES_ROOT, key.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &handle, nullptr) ==
            ERROR_SUCCESS) {
            // The size counts the terminating zero, which a REG_SZ value is stored with.
            RegSetValueExA(handle, nullptr, 0, REG_SZ, (const BYTE *)value.c_str(), (DWORD)value.size() + 1);
            RegCloseKey(handle);
        }
    }
    std::string extension_, kind_;
};

// The temporary folder with its trailing separator, so a file name can be appended straight on, as
// the expected paths below do.
std::string TempFolder() { return TempPath(""); }

// Binary mode, so no line ends are translated. The result is false only when the file cannot be
// opened; a short write is not noticed.
bool WriteBytes(const std::string &path, const std::string &bytes)
{
    FILE *file = fopen(path.c_str(), "wb");
    if (!file)
        return false;
    fwrite(bytes.data(), 1, bytes.size(), file);
    fclose(file);
    return true;
}

// True for folders as well as files, since only the attributes are asked for.
bool Exists(const std::string &path) { return GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES; }

// The file the stand-in was started on: its command line's last quoted part.
std::string OpenedFile(const StartRecord &start)
{
    // Example: for "C:\bin\mvrec.exe" "C:\Temp\a.mvt" the last quote closes the file's part and
    // the one before it opens it, giving C:\Temp\a.mvt. With no quote at all both searches fail
    // and the result is empty.
    size_t end = start.commandLine.rfind('"');
    size_t begin = end == std::string::npos ? end : start.commandLine.rfind('"', end - 1);
    return begin == std::string::npos ? "" : start.commandLine.substr(begin + 1, end - begin - 1);
}

// Windows paths compare without regard to case, so the tests compare lowered copies. CharLowerA
// changes the by-value copy in place.
std::string Lower(std::string text)
{
    CharLowerA(&text[0]);
    return text;
}

// Files the test made or had made, removed at its end, after the programs on them ended.
class Attachments : public testing::Test {
protected:
    // The recorded programs are waited for before deleting, since a program still running on a
    // file could keep it from being deleted.
    void TearDown() override
    {
        StartRecorder::WaitUntilEnded(recorder.Starts());
        for (const auto &path : made)
            DeleteFileA(path.c_str());
    }
    // A file standing for the store's temporary copy of an attachment.
    MapiFileDesc Attachment(const char *fileName, const std::string &bytes, FLAGS flags = 0)
    {
        // Each call gets its own name from the count made so far (mvtest0.tmp, mvtest1.tmp and so
        // on), so attachments of one test never share a file.
        paths.push_back(TempPath("mvtest" + std::to_string(paths.size()) + ".tmp"));
        WriteBytes(paths.back(), bytes);
        made.push_back(paths.back());
        MapiFileDesc file = {};
        file.flFlags = flags;
        // The descriptor holds pointers, not copies: one into paths for the path, and the caller's
        // own name, which must outlive the descriptor's use.
        file.lpszPathName = (LPSTR)paths.back().c_str();
        file.lpszFileName = (LPSTR)fileName;
        return file;
    }
    // The starts recorded once count of them came, and the files they opened.
    Texts OpenedFiles(size_t count)
    {
        Texts opened;
        // Fewer records come back if fewer starts arrived within the limit; the callers' size
        // assertions catch that.
        for (const auto &start : recorder.WaitForStarts(count, 10000)) {
            opened.push_back(OpenedFile(start));
            // Every opened copy is listed in made, so TearDown deletes it once its program has
            // ended.
            made.push_back(opened.back());
        }
        return opened;
    }
    StartRecorder recorder;
    // Registered for the whole of each test, so every test's .mvt attachments open with the
    // recorder.
    FileType fileType{ kOpensWithRecorder };
    std::vector<std::string> paths; // kept, as MapiFileDesc points at them
    Texts made;
};

// Matched byte for byte, spelling included, against the box ViewAttachment shows for an
// unregistered type.
const char kNoAssociation[] =
    "There is no association with this file, so it cannot be executed.  Please SAVE the attachement instead.";

} // namespace

TEST_F(Attachments, ViewOpensACopyUnderItsOwnNameBesideTheTemporaryFile)
{
    // The store's temporary file has a name of its own. View must copy it beside itself under the
    // attachment's name before opening it.
    MapiFileDesc file = Attachment("Quarterly Report.mvt", "figures");
    // Answers any box with OK; the check on seen below then requires that none appeared.
    DialogAnswerer answer(IDOK);
    ViewAttachment(nullptr, file);
    Texts opened = OpenedFiles(1);
    ASSERT_EQ(1u, opened.size());
    EXPECT_EQ(Lower(TempFolder() + "Quarterly Report.mvt"), Lower(opened[0]));
    EXPECT_EQ("figures", ReadTextFile(opened[0]));
    EXPECT_TRUE(answer.seen.empty());
    EXPECT_TRUE(Exists(paths[0])) << "the store's file is the walk's to delete";
}

TEST_F(Attachments, AFileThatBearsItsOwnNameIsOpenedWithoutACopy)
{
    MapiFileDesc file = Attachment(nullptr, "same");
    std::string own = TempPath("Same Name.mvt");
    // The store's file is renamed to the attachment's name, so its path already ends in that name.
    ASSERT_TRUE(MoveFileA(paths[0].c_str(), own.c_str()));
    made.push_back(own);
    paths[0] = own;
    file.lpszPathName = (LPSTR)paths[0].c_str();
    // The name differs from the path only in case and must still count as the same file: it is
    // opened where it is, with its content untouched.
    file.lpszFileName = (LPSTR) "SAME NAME.MVT";
    ViewAttachment(nullptr, file);
    Texts opened = OpenedFiles(1);
    ASSERT_EQ(1u, opened.size());
    EXPECT_EQ(Lower(own), Lower(opened[0]));
    EXPECT_EQ("same", ReadTextFile(own));
}

TEST_F(Attachments, HostileNamesStayInsideTheTemporaryFolder)
{
    // Each hostile name is paired with the plain name its copy must get. Folder parts, drive
    // letters and forward-slash paths are dropped, and a colon or a control character becomes an
    // underscore.
    const struct {
        const char *name, *opened;
    } cases[] = {
        { "..\\..\\up.mvt", "up.mvt" },
        { "C:\\windows\\drive.mvt", "drive.mvt" },
        { "/etc/unix.mvt", "unix.mvt" },
        { "a:b.mvt", "a_b.mvt" },
        { "bell\x07.mvt", "bell_.mvt" },
    };
    std::string longName = std::string(300, 'L') + ".mvt";
    size_t room = 255 - TempFolder().size(); // the longest path the shell opens
    std::vector<MapiFileDesc> files;
    Texts expected;
    for (const auto &c : cases) {
        // Each attachment's content is its own name, so a copy's content shows which attachment it
        // came from.
        files.push_back(Attachment(c.name, c.name));
        expected.push_back(Lower(TempFolder() + c.opened));
    }
    files.push_back(Attachment(longName.c_str(), "long"));
    // The long name is cut to room characters and keeps its extension. With an 8-character folder,
    // room is 247: 243 'l's plus ".mvt", for a 255-character path. The expected name is lowered
    // because the comparison is done on lowered paths.
    expected.push_back(Lower(TempFolder() + std::string(room - 4, 'l') + ".mvt"));
    DialogAnswerer answer(IDOK);
    for (const auto &file : files)
        ViewAttachment(nullptr, file);
    // The programs record their starts as they run, in any order.
    Texts opened;
    for (const auto &path : OpenedFiles(files.size()))
        opened.push_back(Lower(path));
    std::sort(expected.begin(), expected.end());
    std::sort(opened.begin(), opened.end());
    EXPECT_EQ(expected, opened);
    // The streamed text is evaluated only when the expectation fails, so seen[0] is read only when
    // a box was shown.
    EXPECT_TRUE(answer.seen.empty()) << answer.seen[0].text;
    // The first case's content is its hostile name, read back from the copy that landed in the
    // folder.
    EXPECT_EQ(cases[0].name, ReadTextFile(TempPath("up.mvt"))) << "the content is the attachment's";
}

TEST_F(Attachments, ATypeWithoutProgramOrAFailedCopyIsExplained)
{
    // A type whose program does not exist: the association is found, but nothing can be started
    // from it.
    FileType gone(".mvgone", "C:\\no such folder\\program.exe");
    std::string noProgram = std::string("plan") + kOpensWithNothing;
    MapiFileDesc unassociated = Attachment(noProgram.c_str(), "x");
    // Copies of the first two attachments are made under their names before opening is tried, so
    // they are listed for deletion.
    made.push_back(TempPath(noProgram));
    MapiFileDesc programGone = Attachment("plan.mvgone", "x");
    made.push_back(TempPath("plan.mvgone"));
    MapiFileDesc vanished = Attachment("gone.mvt", "x");
    // Deleting the store's file makes the copy itself fail.
    DeleteFileA(vanished.lpszPathName);
    DialogAnswerer answer(IDOK);
    ViewAttachment(nullptr, unassociated);
    ViewAttachment(nullptr, programGone);
    ViewAttachment(nullptr, vanished);
    // One box per View, in call order.
    ASSERT_EQ(3u, answer.seen.size());
    EXPECT_EQ("Cannot Execute Attachment", answer.seen[0].caption);
    EXPECT_EQ(kNoAssociation, answer.seen[0].text);
    EXPECT_EQ("Mailvane Cannot Perform Your Request", answer.seen[1].caption);
    // Only the opening of this text is fixed; the rest depends on the error that was met.
    EXPECT_EQ(0u, answer.seen[1].text.find("An Error ")) << answer.seen[1].text;
    EXPECT_EQ("Mailvane Cannot Perform Your Request", answer.seen[2].caption);
    EXPECT_EQ(0u, answer.seen[2].text.find("The attachment could not be copied from\r\n" + paths[2] + "\r\nto\r\n" +
                                           TempPath("gone.mvt") + "\r\n\r\n"))
        << answer.seen[2].text;
    // The last line must exceed ten characters, so a reason really follows the message's fixed
    // part.
    EXPECT_GT(answer.seen[2].text.size(), answer.seen[2].text.rfind("\r\n") + 10) << "with the system's reason";
    // The failed copy leaves nothing behind.
    EXPECT_FALSE(Exists(TempPath("gone.mvt")));
    // A short wait with no recorded start shows that none of the three views started a program.
    EXPECT_TRUE(recorder.WaitForStarts(1, 500).empty()) << "nothing opened";
}

TEST_F(Attachments, OleObjectsAreNeitherOpenedNorSaved)
{
    // Both OLE flags are tried. The files have ordinary names and content, so only the flags keep
    // them from being opened.
    MapiFileDesc ole = Attachment("chart.mvt", "x", MAPI_OLE);
    MapiFileDesc picture = Attachment("picture.mvt", "x", MAPI_OLE_STATIC);
    DialogAnswerer answer(IDOK);
    ViewAttachment(nullptr, ole);
    ViewAttachment(nullptr, picture);
    SaveAttachment(ole);
    ASSERT_EQ(3u, answer.seen.size());
    // The two View boxes carry the fixed caption and the store file's path as text.
    for (int i = 0; i < 2; i++) {
        EXPECT_EQ("EXEC OLE OBJECT", answer.seen[i].caption);
        EXPECT_EQ(paths[i], answer.seen[i].text);
    }
    // The Save box swaps the two: the path is the caption and the fixed words are the text.
    EXPECT_EQ(paths[0], answer.seen[2].caption);
    EXPECT_EQ("CANNOT SAVE OLE ATTACHMENT", answer.seen[2].text);
    // Every one of the three boxes offers Cancel.
    for (const auto &seen : answer.seen) {
        Texts buttons(seen.controlTexts.begin(), seen.controlTexts.end());
        EXPECT_NE(buttons.end(), std::find(buttons.begin(), buttons.end(), "Cancel"));
    }
    // No copy of the OLE attachment is made in the temporary folder.
    EXPECT_FALSE(Exists(TempPath("chart.mvt")));
    EXPECT_TRUE(recorder.WaitForStarts(1, 500).empty());
}

TEST_F(Attachments, SaveGoesThroughTheCommonSaveDialog)
{
    MapiFileDesc file = Attachment("Budget 2027.mvt", "new figures");
    std::string target = TempPath("mvtest-saved.mvt");
    // The target already exists, so Save must ask before overwriting it.
    WriteBytes(target, "old figures");
    made.push_back(target);
    std::string proposed, filter;
    LRESULT filters = 0;
    // Three answers, in order: the save dialog, the overwrite question and the box confirming the
    // save.
    DialogAnswerer answer({ { IDOK,
                              [&](HWND dialog) {
                                  char text[512] = "";
                                  // cmb1 is the list of file types; its entry count is checked
                                  // below.
                                  filters = SendDlgItemMessageA(dialog, cmb1, CB_GETCOUNT, 0, 0);
                                  // One style of the common dialog keeps the file name in edt1 and
                                  // another in the cmb13 combo box, so both are tried.
                                  GetDlgItemTextA(dialog, edt1, text, sizeof text);
                                  if (!text[0])
                                      GetDlgItemTextA(dialog, cmb13, text, sizeof text);
                                  proposed = text;
                                  GetDlgItemTextA(dialog, cmb1, text, sizeof text);
                                  filter = text;
                                  // The full target path is typed into whichever name control
                                  // exists, and the answerer then presses OK.
                                  SetDlgItemTextA(dialog, GetDlgItem(dialog, edt1) ? edt1 : cmb13, target.c_str());
                              } },
                            { IDYES, nullptr },
                            { IDOK, nullptr } });
    SaveAttachment(file);
    EXPECT_EQ("Budget 2027.mvt", proposed);
    EXPECT_EQ("All Files(*.*)", filter);
    EXPECT_EQ(5, filters) << "five pairs of description and pattern";
    ASSERT_EQ(3u, answer.seen.size());
    const Texts &question = answer.seen[1].controlTexts;
    EXPECT_NE(question.end(), std::find(question.begin(), question.end(), "&Yes")) << "the overwrite question";
    EXPECT_EQ("Attachment Saved!", answer.seen[2].caption);
    EXPECT_EQ(Lower(target), Lower(answer.seen[2].text));
    // The confirming box carries an icon.
    EXPECT_NE(0u, answer.seen[2].iconId);
    // The old content was replaced by the attachment's.
    EXPECT_EQ("new figures", ReadTextFile(target));
}

TEST_F(Attachments, ACancelledSaveDoesNothing)
{
    MapiFileDesc file = Attachment("kept.mvt", "x");
    // Cancel on the save dialog.
    DialogAnswerer answer(IDCANCEL);
    SaveAttachment(file);
    // The save dialog is the only window seen: no error box and no confirmation.
    EXPECT_EQ(1u, answer.seen.size());
    // No copy under the attachment's name appears in the temporary folder.
    EXPECT_FALSE(Exists(TempPath("kept.mvt")));
}

// The LZ library's own compressed form: a header, then groups of eight items, each a literal
// byte or a two-byte reference to the 4096-byte window (filled with blanks at first).
std::string LzCompressed(const std::string &plain)
{
    // The header bytes are kept exactly as given. Splitting the literal keeps "A" from being read
    // into the hex escape before it, and the explicit length takes all ten bytes.
    std::string out("SZDD\x88\xF0\x27\x33" "A" "t", 10);
    // The plain size follows as four bytes, lowest first: 1000 gives E8 03 00 00.
    for (int shift = 0; shift < 32; shift += 8)
        out += (char)((plain.size() >> shift) & 0xFF);
    std::string window(4096, ' ');
    // Writing into the window starts 16 bytes before its end, at 4080, and wraps round at 4096.
    size_t position = 4096 - 16, i = 0;
    while (i < plain.size()) {
        unsigned char flags = 0;
        std::string group;
        // Up to eight items make a group. The group is preceded by one flag byte whose bit n is
        // set when item n is a literal.
        for (int bit = 0; bit < 8 && i < plain.size(); bit++) {
            // The longest earlier run in the window (3 to 18 bytes) is sent as a reference.
            size_t bestLength = 0, bestAt = 0;
            // Every window offset is tried. The strict comparison below keeps the lowest offset
            // among equally long runs.
            for (size_t at = 0; at < 4096; at++) {
                size_t length = 0;
                // A run stops at 18 bytes, at the end of the input, or on reaching position. The
                // window is updated only after the search, so the slot at position does not yet
                // hold the bytes being sent.
                while (length < 18 && i + length < plain.size() && (at + length) % 4096 != position &&
                       window[(at + length) % 4096] == plain[i + length])
                    length++;
                if (length > bestLength) {
                    bestLength = length;
                    bestAt = at;
                }
            }
            size_t take = 1;
            if (bestLength >= 3) {
                // A reference is the offset's low eight bits, then its top four bits in the high
                // nibble with length minus 3 below them. Offset 0x123 with length 5 gives the
                // bytes 23 12.
                group += (char)(bestAt & 0xFF);
                group += (char)(((bestAt >> 4) & 0xF0) | (bestLength - 3));
                take = bestLength;
            } else {
                flags |= 1 << bit;
                group += plain[i];
            }
            // The bytes just sent enter the window in order, so later references can point at
            // them.
            for (size_t k = 0; k < take; k++, i++, position = (position + 1) % 4096)
                window[position] = plain[i];
        }
        // The flag byte is known only once the group is built, and it is written in front of the
        // group's items.
        out += (char)flags;
        out += group;
    }
    return out;
}

TEST(CopyExpandedFile, ExpandsWhatTheLzLibraryCompressedAndCopiesTheRest)
{
    std::string plain;
    // 200 lines cycling through seven variants repeat heavily, so the compressor must use
    // references; the assertion below checks the result is under half the size.
    for (int i = 0; i < 200; i++)
        plain += "line " + std::to_string(i % 7) + " of the compressed attachment\r\n";
    // The raw bytes carry no LZ header, so they must come out unchanged; they include control
    // bytes and 0xFF.
    std::string compressed = LzCompressed(plain), raw = "plain bytes \x01\x02\xFF";
    ASSERT_LT(compressed.size(), plain.size() / 2) << "the test's compressor made references";
    std::string packed = TempPath("mvtest-packed.tx_"), unpacked = TempPath("mvtest-unpacked.txt");
    std::string copied = TempPath("mvtest-copied.bin"), rawFile = TempPath("mvtest-raw.bin");
    WriteBytes(packed, compressed);
    WriteBytes(rawFile, raw);
    EXPECT_TRUE(CopyExpandedFile(packed.c_str(), unpacked.c_str()));
    EXPECT_EQ(plain, ReadTextFile(unpacked));
    EXPECT_TRUE(CopyExpandedFile(rawFile.c_str(), copied.c_str()));
    EXPECT_EQ(raw, ReadTextFile(copied));
    // The same file, by another case of its name: nothing is copied, nothing lost.
    std::string upper = rawFile;
    CharUpperA(&upper[0]);
    // The target names the source in capitals. The call must succeed without truncating the very
    // file it reads.
    EXPECT_TRUE(CopyExpandedFile(rawFile.c_str(), upper.c_str()));
    EXPECT_EQ(raw, ReadTextFile(rawFile));

    // The optional third argument receives the reason on failure: ERROR_FILE_NOT_FOUND for a
    // missing source, and some nonzero code for a target in a missing folder.
    DWORD reason = 0;
    EXPECT_FALSE(CopyExpandedFile(TempPath("mvtest-none.bin").c_str(), copied.c_str(), &reason));
    EXPECT_EQ((DWORD)ERROR_FILE_NOT_FOUND, reason);
    reason = 0;
    EXPECT_FALSE(CopyExpandedFile(rawFile.c_str(), TempPath("mvtest-no-folder\\x.bin").c_str(), &reason));
    EXPECT_NE(0u, reason);
    for (const auto &path : { packed, unpacked, copied, rawFile })
        DeleteFileA(path.c_str());
}

// The dialog Files opens, on a message that the test makes.
class AttachmentsDialog : public Attachments {
protected:
    // What the list showed: each entry's text and item data, and the selected index, which is
    // LB_ERR when nothing is selected.
    struct Shown {
        Texts entries;
        std::vector<LRESULT> itemData;
        LRESULT selected = LB_ERR;
    };
    // Reads the dialog's attachment list, using a 512-byte buffer per entry.
    static Shown ListOf(HWND dialog)
    {
        Shown shown;
        HWND list = GetDlgItem(dialog, IDC_ATTACH_LIST);
        for (LRESULT i = 0; i < SendMessageA(list, LB_GETCOUNT, 0, 0); i++) {
            char text[512];
            SendMessageA(list, LB_GETTEXT, i, (LPARAM)text);
            shown.entries.push_back(text);
            shown.itemData.push_back(SendMessageA(list, LB_GETITEMDATA, i, 0));
        }
        shown.selected = SendMessageA(list, LB_GETCURSEL, 0, 0);
        return shown;
    }
};

TEST_F(AttachmentsDialog, OleFilesAreNotListedTheOthersKeepTheirPlace)
{
    // files[0] keeps zero flags and a name with no extension; only its path, set below to end in
    // ".OLE", sets it apart.
    MapiFileDesc files[] = { Attachment("chart", "x"), Attachment("plain.mvt", "plain") };
    std::string olePath = TempPath("mvtest.OLE");
    files[0].lpszPathName = (LPSTR)olePath.c_str();
    MapiMessage message = {};
    message.nFileCount = 2;
    message.lpFiles = files;
    Shown shown;
    {
        // The single answer reads the list, presses View on the selection and then cancels. The
        // inner scope ends this answerer before the second run's answerer is made.
        DialogAnswerer answer({ { IDCANCEL, [&](HWND dialog) {
                                     shown = ListOf(dialog);
                                     SendMessageA(dialog, WM_COMMAND, IDC_ATTACH_VIEW, 0);
                                 } } });
        RunAttachmentsDialog(GetModuleHandleA(nullptr), nullptr, message);
    }
    EXPECT_EQ(Texts{ "plain.mvt" }, shown.entries);
    // The item data is the file's index in lpFiles, 1 here, so the entry still refers to its own
    // file even though the OLE file before it is not listed.
    EXPECT_EQ(std::vector<LRESULT>{ 1 }, shown.itemData);
    // The first entry starts selected, so View with no change of selection opens plain.mvt.
    EXPECT_EQ(0, shown.selected);
    Texts opened = OpenedFiles(1);
    ASSERT_EQ(1u, opened.size());
    EXPECT_EQ("plain", ReadTextFile(opened[0]));

    // Only an OLE object: an empty list, and View and Save do nothing.
    message.nFileCount = 1;
    // With only the OLE file left, neither command finds an entry, and the dialog itself is the
    // only window seen.
    DialogAnswerer empty({ { IDCANCEL, [&](HWND dialog) {
                                shown = ListOf(dialog);
                                SendMessageA(dialog, WM_COMMAND, IDC_ATTACH_VIEW, 0);
                                SendMessageA(dialog, WM_COMMAND, IDC_ATTACH_SAVE, 0);
                            } } });
    RunAttachmentsDialog(GetModuleHandleA(nullptr), nullptr, message);
    EXPECT_TRUE(shown.entries.empty());
    EXPECT_EQ(1u, empty.seen.size()) << "no save dialog, no box";
}

class FilesOfAMessage : public ReaderTest {
protected:
    // The opened copies are named by the recorded command lines. They are deleted only after their
    // programs have ended, and then the reader fixture tears down.
    void TearDown() override
    {
        StartRecorder::WaitUntilEnded(recorder.Starts());
        for (const auto &start : recorder.Starts())
            DeleteFileA(OpenedFile(start).c_str());
        ReaderTest::TearDown();
    }
    StartRecorder recorder;
    FileType fileType{ kOpensWithRecorder };
};

TEST_F(FilesOfAMessage, FilesListsThemViewAllOpensEachInListOrder)
{
    // The names are not in alphabetical order, so the list's order shows whether it follows the
    // message or sorts.
    Put("new", "1700000001.M1P1.host",
        MailWithAttachments("From: a@example.org\nSubject: three files", "See.",
                            { { "zeta.mvt", "Z" }, { "alpha.mvt", "A" }, { "mid.mvt", "M" } }));
    Texts entries;
    std::vector<size_t> startsAfter;
    // Answers, in order: Files on the read box, then the work inside the attachments dialog ending
    // with Cancel, then Cancel on the read box.
    DialogAnswerer answer({ { IDC_READ_FILES, nullptr },
                            { IDCANCEL,
                              [&](HWND dialog) {
                                  HWND list = GetDlgItem(dialog, IDC_ATTACH_LIST);
                                  for (LRESULT i = 0; i < SendMessageA(list, LB_GETCOUNT, 0, 0); i++) {
                                      char text[256];
                                      SendMessageA(list, LB_GETTEXT, i, (LPARAM)text);
                                      entries.push_back(text);
                                  }
                                  // A double click is not View.
                                  SendMessageA(dialog, WM_COMMAND, MAKEWPARAM(IDC_ATTACH_LIST, LBN_DBLCLK), (LPARAM)list);
                                  // A wait for one start after the double click that comes back
                                  // empty shows the double click opened nothing.
                                  startsAfter.push_back(recorder.WaitForStarts(1, 1000).size());
                                  // Index 2 is mid.mvt; View opens it, for one start in all.
                                  SendMessageA(list, LB_SETCURSEL, 2, 0);
                                  SendMessageA(dialog, WM_COMMAND, IDC_ATTACH_VIEW, 0);
                                  startsAfter.push_back(recorder.WaitForStarts(1, 10000).size());
                                  SendMessageA(dialog, WM_COMMAND, IDC_ATTACH_VIEW_ALL, 0);
                                  // View All opens all three files, bringing the total to four
                                  // starts.
                                  startsAfter.push_back(recorder.WaitForStarts(4, 10000).size());
                              } },
                            { IDCANCEL, nullptr } });
    EXPECT_EQ(READ_WALK_CANCELLED, Walk());
    EXPECT_EQ((Texts{ "zeta.mvt", "alpha.mvt", "mid.mvt" }), entries) << "in the message's order, unsorted";
    EXPECT_EQ((std::vector<size_t>{ 0, 1, 4 }), startsAfter);
    // The programs record their starts as they run, in any order; each copy is written just
    // before its program is started, so the copies' times give the order of the starts.
    Texts opened;
    for (const auto &start : recorder.Starts())
        opened.push_back(Lower(OpenedFile(start)));
    std::sort(opened.begin(), opened.end());
    Texts expected;
    // mid.mvt appears twice, once from View and once from View All, listed in the same sorted
    // order as the opened list.
    for (const char *name : { "alpha.mvt", "mid.mvt", "mid.mvt", "zeta.mvt" })
        expected.push_back(Lower(TempFolder() + name));
    EXPECT_EQ(expected, opened);
    std::vector<ULONGLONG> written;
    // mid.mvt was last written by View All, after zeta and alpha, so its time still follows the
    // list order.
    for (const char *name : { "zeta.mvt", "alpha.mvt", "mid.mvt" }) {
        WIN32_FILE_ATTRIBUTE_DATA data = {};
        GetFileAttributesExA(TempPath(name).c_str(), GetFileExInfoStandard, &data);
        written.push_back(((ULONGLONG)data.ftLastWriteTime.dwHighDateTime << 32) | data.ftLastWriteTime.dwLowDateTime);
    }
    EXPECT_TRUE(written[0] < written[1] && written[1] < written[2]) << "View ALL in list order";
    // Three windows were seen: the read box twice and the attachments dialog once.
    EXPECT_EQ(3u, answer.seen.size()) << "the read box stayed on its message";
}

TEST_F(FilesOfAMessage, OnlyALoneAttachmentEndingInDcxOpensAtOnce)
{
    // .dcx also opens with the recorder, so an attachment opened at once is recorded.
    FileType dcx(".dcx");
    // Four messages: an upper-case .DCX alone, a lower-case one, one ending in .exe, and .DCX
    // alongside a second file. Only the first is expected to open.
    struct {
        const char *name;
        Texts files;
    } messages[] = {
        { "1700000001.M1P1.host", { "SCAN.DCX" } },
        { "1700000002.M2P1.host", { "scan.dcx" } },
        { "1700000003.M3P1.host", { "scan.DCX.exe" } },
        { "1700000004.M4P1.host", { "FAX.DCX", "cover.txt" } },
    };
    for (const auto &m : messages) {
        std::vector<Attachment> attachments;
        for (const auto &file : m.files)
            attachments.push_back({ file, "not a program" });
        Put("new", m.name, MailWithAttachments("Subject: fax", "x", attachments));
    }
    // Each read box is answered OK, which moves the walk on until it ends.
    DialogAnswerer answer(IDOK);
    EXPECT_EQ(READ_WALK_ENDED, Walk());
    // Every box's caption and text, printed only if the count check fails.
    std::string boxes;
    for (const auto &box : answer.seen)
        boxes += "[" + box.caption + ": " + box.text + "] ";
    // One read box per message; a box about a program that failed to start would raise the count.
    ASSERT_EQ(4u, answer.seen.size()) << "no box about a program that would not start; seen: " << boxes;
    // Asking for two starts lets a second, unwanted start be caught.
    std::vector<StartRecord> all = recorder.WaitForStarts(2, 2000);
    ASSERT_EQ(1u, all.size()) << "the first opened, no other";
    EXPECT_EQ(Lower(TempFolder() + "SCAN.DCX"), Lower(OpenedFile(all[0])));
}
