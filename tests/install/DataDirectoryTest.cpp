// Where the program looks for its data folder, given where its executable
// lies: beside it (a build tree) before ../share/brisola (an installed tree).
#include <gtest/gtest.h>

#include <filesystem>
#include <ostream>
#include <string>
#include <vector>

#include "app/DataDirectory.h"
#include "support/TempTree.h"

namespace {

struct Layout {
    const char* name;
    std::vector<std::string> dirs;    // made first
    std::vector<std::string> files;   // Info.tnv files, relative to the tree
    const char* exe;                  // the executable's path in the tree
    const char* expected;             // the folder found; "" for none
};

const Layout kLayouts[] = {
    {"BuildTree", {"build"}, {"build/Info.tnv"}, "build/brisola", "build"},
    {"InstalledTree",
     {"usr/bin", "usr/share/brisola"},
     {"usr/share/brisola/Info.tnv"},
     "usr/bin/brisola",
     "usr/share/brisola"},
    {"BesideWinsOverShare",
     {"p/bin", "p/share/brisola"},
     {"p/bin/Info.tnv", "p/share/brisola/Info.tnv"},
     "p/bin/brisola",
     "p/bin"},
    {"NeitherHoldsIt", {"p/bin", "p/share/brisola"}, {}, "p/bin/brisola", ""},
    {"OtherProgramsShareIsNotOurs", {"p/bin", "p/share/other"}, {"p/share/other/Info.tnv"}, "p/bin/brisola", ""},
    // A folder named Info.tnv is no file to read.
    {"FolderNamedLikeTheFile", {"p/bin/Info.tnv", "p/share/brisola/Info.tnv"}, {}, "p/bin/brisola", ""},
};

// Test names carry the layout's name, not its bytes.
void PrintTo(const Layout& layout, std::ostream* os) { *os << layout.name; }

class DataDirectoryFindTest : public ::testing::TestWithParam<Layout> {};

}   // namespace

TEST_P(DataDirectoryFindTest, FindsTheFolderThatHoldsInfoTnv)
{
    const Layout& layout = GetParam();
    TempTree tree;
    for (const std::string& dir : layout.dirs)
        tree.MakeDir(dir);
    for (const std::string& file : layout.files)
        tree.WriteFile(file, "Tornevik's Brisola\r\n");
    tree.WriteFile(layout.exe, "");

    const std::filesystem::path found = DataDirectory::Find(tree.Path(layout.exe));

    if (*layout.expected)
        EXPECT_EQ(found, std::filesystem::path(tree.Path(layout.expected)));
    else
        EXPECT_TRUE(found.empty()) << found;
}

INSTANTIATE_TEST_SUITE_P(Layouts, DataDirectoryFindTest, ::testing::ValuesIn(kLayouts),
                         [](const ::testing::TestParamInfo<Layout>& info) { return std::string(info.param.name); });
