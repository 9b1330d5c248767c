// Files written under a temporary name and put in place when complete: the target is the whole
// new file or as it was, and no temporary file stays behind either way.
#include "platform/capture/common/staged_file.h"

#include <gtest/gtest.h>

#include <algorithm>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

struct Folder {
    Folder() : path(std::filesystem::temp_directory_path() / ("skv_staged_" + std::to_string(getpid()))) {
        std::filesystem::remove_all(path);
        std::filesystem::create_directories(path);
    }
    ~Folder() { std::filesystem::remove_all(path); }
    std::vector<std::string> names() const {
        std::vector<std::string> out;
        for (const auto& e : std::filesystem::directory_iterator(path)) out.push_back(e.path().filename().string());
        std::sort(out.begin(), out.end());
        return out;
    }
    std::filesystem::path path;
};

std::string contents(const std::filesystem::path& p) {
    std::ifstream f(p);
    return {std::istreambuf_iterator<char>(f), {}};
}

void write(platform::StagedFile& f, const std::string& text) {
    ASSERT_EQ(::write(f.descriptor(), text.data(), text.size()), ssize_t(text.size()));
}

}  // namespace

TEST(StagedFile, TheTargetIsTheWholeNewFileOrAsItWas) {
    Folder d;
    const auto target = d.path / "out.bin";
    std::ofstream(target) << "old";
    ::chmod(target.c_str(), 0640);
    {
        platform::StagedFile dropped;
        ASSERT_EQ(dropped.create(target, true), "");
        write(dropped, "half");
        EXPECT_EQ(d.names().size(), 2u);  // the target and a hidden temporary file beside it
    }
    EXPECT_EQ(contents(target), "old");
    EXPECT_EQ(d.names(), std::vector<std::string>{"out.bin"});

    platform::StagedFile replaced;
    ASSERT_EQ(replaced.create(target, true), "");
    EXPECT_EQ(replaced.temporary().parent_path(), d.path);
    EXPECT_EQ(replaced.temporary().filename().string().rfind(".out.bin.", 0), 0u);
    write(replaced, "new");
    ASSERT_EQ(replaced.commit(), "");
    EXPECT_EQ(contents(target), "new");
    struct stat st {};
    ASSERT_EQ(::stat(target.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0640u);  // the replaced file's permissions
    EXPECT_EQ(d.names(), std::vector<std::string>{"out.bin"});
}

TEST(StagedFile, ALinkStaysALinkAndTheFileItNamesIsReplaced) {
    Folder d;
    std::ofstream(d.path / "real.bin") << "old";
    std::filesystem::create_symlink(d.path / "real.bin", d.path / "link.bin");
    ASSERT_EQ(platform::writeWholeFile(d.path / "link.bin", "new", 3), "");
    EXPECT_TRUE(std::filesystem::is_symlink(d.path / "link.bin"));
    EXPECT_EQ(contents(d.path / "real.bin"), "new");
}

TEST(StagedFile, RefusalsSayWhyAndLeaveNothing) {
    Folder d;
    std::ofstream(d.path / "kept.bin") << "old";
    std::filesystem::create_directories(d.path / "folder");
    const struct {
        std::filesystem::path target;
        bool overwrite;
        const char* why;
    } cases[] = {
        {d.path / "kept.bin", false, "exists"},
        {d.path / "folder", true, "is a directory"},
        {d.path / "missing" / "x.bin", true, "No such file or directory"},
    };
    for (const auto& c : cases) {
        platform::StagedFile f;
        const std::string why = f.create(c.target, c.overwrite);
        EXPECT_NE(why.find(c.why), std::string::npos) << c.target << ": " << why;
        EXPECT_FALSE(f.active());
    }
    // The folder goes before the file is put in place.
    platform::StagedFile late;
    std::filesystem::create_directories(d.path / "gone");
    ASSERT_EQ(late.create(d.path / "gone" / "x.bin", true), "");
    std::filesystem::remove_all(d.path / "gone");
    EXPECT_NE(late.commit().find("No such file or directory"), std::string::npos);
    EXPECT_EQ(contents(d.path / "kept.bin"), "old");
    EXPECT_EQ(d.names(), (std::vector<std::string>{"folder", "kept.bin"}));
}
