// The version information of every binary, read back as Explorer reads it, and the application
// manifest of each executable.
#include "tests/support/test_support.h"

#include <gtest/gtest.h>

#include <stdio.h>
#include <string>

namespace {

// One row of the parameter table: the binary's file name in the build directory, the language its
// single translation must declare, and the file type its fixed version information must carry.
struct Binary {
    const char *file;
    WORD language; // the translation the version information declares
    DWORD fileType;
};

// MAILVN32.EXE speaks its edition's language; the store is English in every edition.
const Binary kBinaries[] = {
    {"MAILVN32.EXE", MAILVANE_LANGUAGE_ID, VFT_APP},
    {"MVSTORE.DLL", 0x0409, VFT_DLL},
    {"MVSETUP.EXE", 0x0409, VFT_APP},
};

std::string PathOf(const Binary &binary) { return std::string(kBuildDir) + "\\" + binary.file; }

std::string VersionString(const std::string &block, WORD language, const char *name)
{
    char query[128];
    // The block key is the language in four hex digits followed by 04b0, the Unicode code page
    // 1200 in hex; for example, 0x0409 gives "\StringFileInfo\040904b0\ProductName".
    snprintf(query, sizeof query, "\\StringFileInfo\\%04x04b0\\%s", language, name);
    char *value = nullptr;
    UINT length = 0;
    // A missing key comes back as "<absent>", so a failed comparison prints a readable value and
    // the FileDescription check can test for presence alone.
    if (!VerQueryValueA(block.data(), query, (void **)&value, &length) || !value)
        return "<absent>";
    return value;
}

class VersionTest : public testing::TestWithParam<Binary> {
};

TEST_P(VersionTest, CarriesTheBuildsVersionAndLanguage)
{
    const Binary &binary = GetParam();
    std::string path = PathOf(binary);
    DWORD handle = 0;
    DWORD size = GetFileVersionInfoSizeA(path.c_str(), &handle);
    ASSERT_GT(size, 0u) << path << " has no version information";
    // The buffer must outlive every VerQueryValueA result below, because those pointers point into
    // it.
    std::string block(size, '\0');
    ASSERT_TRUE(GetFileVersionInfoA(path.c_str(), 0, size, &block[0]));

    VS_FIXEDFILEINFO *fixed = nullptr;
    UINT length = 0;
    ASSERT_TRUE(VerQueryValueA(block.data(), "\\", (void **)&fixed, &length));
    ASSERT_EQ(fixed->dwSignature, 0xFEEF04BDu);
    // The most significant DWORD holds major in its high word and minor in its low word; the least
    // significant holds patch high and zero low. So 2.3.4 gives 0x00020003 and 0x00040000.
    const DWORD high = MAKELONG(MAILVANE_VERSION_MINOR, MAILVANE_VERSION_MAJOR);
    const DWORD low = MAKELONG(0, MAILVANE_VERSION_PATCH);
    EXPECT_EQ(fixed->dwFileVersionMS, high);
    EXPECT_EQ(fixed->dwFileVersionLS, low);
    EXPECT_EQ(fixed->dwProductVersionMS, high);
    EXPECT_EQ(fixed->dwProductVersionLS, low);
    EXPECT_EQ(fixed->dwFileType, binary.fileType);

    WORD *translation = nullptr;
    ASSERT_TRUE(VerQueryValueA(block.data(), "\\VarFileInfo\\Translation", (void **)&translation, &length));
    // Translation is an array of (language, code page) WORD pairs whose length is in bytes, so one
    // pair needs at least 4; its code page 1200 must match the 04b0 used in the string queries.
    ASSERT_GE(length, 4u);
    EXPECT_EQ(translation[0], binary.language);
    EXPECT_EQ(translation[1], 1200);

    EXPECT_EQ(VersionString(block, binary.language, "ProductName"), "Mailvane");
    EXPECT_EQ(VersionString(block, binary.language, "FileVersion"), MAILVANE_VERSION_TEXT);
    EXPECT_EQ(VersionString(block, binary.language, "ProductVersion"), MAILVANE_VERSION_TEXT);
    EXPECT_EQ(VersionString(block, binary.language, "OriginalFilename"), binary.file);
    EXPECT_NE(VersionString(block, binary.language, "FileDescription"), "<absent>");
}

TEST_P(VersionTest, ExecutablesCarryTheManifest)
{
    const Binary &binary = GetParam();
    // Loading as a data file maps only the resources, without running startup code or resolving
    // imports, so executables can be opened this way too.
    HMODULE module = LoadLibraryExA(PathOf(binary).c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE);
    ASSERT_NE(module, nullptr);
    HRSRC found = FindResourceA(module, MAKEINTRESOURCEA(1), MAKEINTRESOURCEA(24)); // RT_MANIFEST
    if (binary.fileType != VFT_APP) {
        EXPECT_EQ(found, nullptr) << "a library takes its callers' manifest";
    } else {
        ASSERT_NE(found, nullptr) << binary.file << " has no manifest";
        const char *text = (const char *)LockResource(LoadResource(module, found));
        // Resource data carries no terminator, so the length comes from SizeofResource.
        std::string manifest(text, SizeofResource(module, found));
        for (const char *part : {"level=\"asInvoker\"", "{8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a}",
                                 "{e2011457-1546-43c5-a5fe-008deee3d3f0}", ">true</dpiAware>",
                                 ">PerMonitorV2, system</dpiAwareness>"})
            EXPECT_NE(manifest.find(part), std::string::npos) << binary.file << " lacks " << part;
    }
    FreeLibrary(module);
}

// The test name is the file name up to its first dot, so MAILVN32.EXE is named MAILVN32.
INSTANTIATE_TEST_SUITE_P(Binaries, VersionTest, testing::ValuesIn(kBinaries),
                         [](const testing::TestParamInfo<Binary> &info) {
                             std::string name = info.param.file;
                             return name.substr(0, name.find('.'));
                         });

} // namespace
