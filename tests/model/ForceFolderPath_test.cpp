/*
 * Tests ForceFolderPath, which creates every missing folder level of a path. Each case prepares
 * folders and files under a fresh scratch folder, makes the call, and checks the result and which
 * folders exist afterwards. A file standing where a level should be makes the call fail, and
 * levels made before the failure stay.
 */
#include <gtest/gtest.h>

#include <vector>

#include "model/Gvariables.h"
#include "tests/support/TempDir.h"

// The "|" character is not allowed in Windows file names, so that level fails after "fresh" and
// "fresh\mid" were made. A file named "f" stops the call before any level is made.
TEST(ForceFolderPath, CreatesMissingLevelsAndStopsAtABlockedOne) {
    struct Case {
        const char* Label;
        std::vector<String> Files;    // made first, below the scratch folder
        std::vector<String> Folders;  // made first
        String Path;                  // below the scratch folder
        bool Result;
        std::vector<String> Exist;    // folders that exist afterwards
        std::vector<String> Missing;  // and those that do not
    } cases[] = {
        {"one level", {}, {}, "a", true, {"a"}, {}},
        {"three levels", {}, {}, "new\\deeper\\deepest", true, {"new", "new\\deeper", "new\\deeper\\deepest"}, {}},
        {"trailing backslash adds no level", {}, {}, "t\\u\\", true, {"t\\u"}, {}},
        {"all levels exist", {}, {"x", "x\\y"}, "x\\y", true, {"x\\y"}, {}},
        {"a file blocks the second level", {"new\\deeper"}, {"new"}, "new\\deeper\\deepest", false, {"new"},
         {"new\\deeper\\deepest"}},
        {"a file blocks the first level", {"f"}, {}, "f\\g\\h", false, {}, {"f\\g"}},
        {"a blocked level leaves the earlier levels made", {"p\\q"}, {"p"}, "p\\q", false, {"p"}, {}},
        {"levels the failing call made itself stay", {}, {}, "fresh\\mid\\bad|name\\x", false,
         {"fresh", "fresh\\mid"}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Label);
        // A new scratch folder for each case keeps one case's folders out of the next case.
        TempDir dir;
        // Folders are made before files, since a file such as "new\deeper" needs its folder first.
        for (const String& f : c.Folders) ASSERT_TRUE(CreateDir(dir / f));
        for (const String& f : c.Files) dir.Write(f, "x");
        EXPECT_EQ(ForceFolderPath(dir / c.Path), c.Result);
        for (const String& f : c.Exist) EXPECT_TRUE(DirectoryExists(dir / f)) << f;
        for (const String& f : c.Missing) EXPECT_FALSE(DirectoryExists(dir / f)) << f;
    }
}

TEST(ForceFolderPath, FailureKeepsWhatItMadeBeforeIt) {
    TempDir dir;
    // The third level is blocked by a file that appears inside a fresh second level.
    ASSERT_TRUE(ForceFolderPath(dir / "made\\inner"));
    dir.Write("made\\inner\\stop", "x");
    EXPECT_FALSE(ForceFolderPath(dir / "made\\inner\\stop\\beyond"));
    EXPECT_TRUE(DirectoryExists(dir / "made\\inner"));
    EXPECT_TRUE(FileExists(dir / "made\\inner\\stop"));
}

TEST(ForceFolderPath, DriveRootAlone) {
    // The first three characters are the drive letter, the colon and the backslash. Both the root
    // with the backslash and the root without it must count as success.
    String root = GetTempFolder().substr(0, 3);  // "X:\"
    EXPECT_TRUE(ForceFolderPath(root));
    EXPECT_TRUE(ForceFolderPath(root.substr(0, 2)));
}
