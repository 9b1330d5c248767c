// Modules as people download them: inside zip, tar and 7z archives and gzip, xz and bzip2
// files (and the .mdz, .s3z, .xmz and .mdgz conventions), read into memory and played as the
// files themselves play; an archive of several modules played in its order; a zip bomb and
// damaged archives refused with their reason. The archives are written here with libarchive.
#include "command_run.h"
#include "module_files.h"
#include "pty_shell.h"
#include "tools/module_writers/example_songs.h"

#include <archive.h>
#include <archive_entry.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

namespace {

using testing_support::CommandRun;

struct Member {
    std::string path;
    std::vector<uint8_t> bytes;
};

enum class Format { Zip, SevenZip, Tar, CompressedFile };
enum class Filter { None, Gzip, Xz, Bzip2 };

// Writes `members` as an archive of `format` compressed with `filter` (a compressed file holds
// one member, whose name it does not keep).
void writeArchive(const std::filesystem::path& path, Format format, Filter filter, const std::vector<Member>& members) {
    archive* a = archive_write_new();
    switch (format) {
    case Format::Zip: archive_write_set_format_zip(a); break;
    case Format::SevenZip: archive_write_set_format_7zip(a); break;
    case Format::Tar: archive_write_set_format_ustar(a); break;
    case Format::CompressedFile: archive_write_set_format_raw(a); break;
    }
    switch (filter) {
    case Filter::None: break;
    case Filter::Gzip: archive_write_add_filter_gzip(a); break;
    case Filter::Xz: archive_write_add_filter_xz(a); break;
    case Filter::Bzip2: archive_write_add_filter_bzip2(a); break;
    }
    ASSERT_EQ(archive_write_open_filename(a, path.c_str()), ARCHIVE_OK) << archive_error_string(a);
    for (const Member& m : members) {
        archive_entry* entry = archive_entry_new();
        archive_entry_set_pathname(entry, m.path.c_str());
        archive_entry_set_filetype(entry, AE_IFREG);
        archive_entry_set_perm(entry, 0644);
        archive_entry_set_size(entry, la_int64_t(m.bytes.size()));
        ASSERT_EQ(archive_write_header(a, entry), ARCHIVE_OK) << archive_error_string(a);
        ASSERT_EQ(archive_write_data(a, m.bytes.data(), m.bytes.size()), la_ssize_t(m.bytes.size()));
        archive_entry_free(entry);
    }
    ASSERT_EQ(archive_write_close(a), ARCHIVE_OK) << archive_error_string(a);
    archive_write_free(a);
}

std::vector<uint8_t> bytesOf(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

CommandRun modplay(const std::string& arguments) {
    return testing_support::runCommand(std::string(SKV_BIN_DIR) + "/modplay " + arguments + " 2>&1");
}

// The lines of `text` that start with `prefix`, without it.
std::vector<std::string> linesAfter(const std::string& text, const std::string& prefix) {
    std::vector<std::string> found;
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);)
        if (line.rfind(prefix, 0) == 0) found.push_back(line.substr(prefix.size()));
    return found;
}

bool contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

std::vector<uint8_t> xmSong() { return xm_writer::writeXm(testing_support::smallSong()); }

struct ArchiveKind {
    const char* file;
    Format format;
    Filter filter;
    std::vector<Member> members;  // the module's bytes are given to the member named by `module`
    const char* module;
    std::vector<uint8_t> (*song)();
    const char* shown;       // the "File:" line of --info, after the folder
    const char* formatLine;  // how the "Format:" line starts
    const char* plain;       // the module's name as a file of its own
};

const std::vector<ArchiveKind>& kinds() {
    static const std::vector<ArchiveKind> k = {
        {"song.zip", Format::Zip, Filter::None, {}, "song.xm", xmSong, "song.zip/song.xm", "XM", "plain.xm"},
        {"song.xm.gz", Format::CompressedFile, Filter::Gzip, {}, "data", xmSong, "song.xm.gz", "XM", "plain.xm"},
        {"song.xm.xz", Format::CompressedFile, Filter::Xz, {}, "data", xmSong, "song.xm.xz", "XM", "plain.xm"},
        {"song.xm.bz2", Format::CompressedFile, Filter::Bzip2, {}, "data", xmSong, "song.xm.bz2", "XM", "plain.xm"},
        {"song.xmz", Format::Zip, Filter::None, {}, "song.xm", xmSong, "song.xmz/song.xm", "XM", "plain.xm"},
        {"song.s3z", Format::Zip, Filter::None, {}, "song.s3m", module_writers::exampleS3m, "song.s3z/song.s3m", "S3M",
         "plain.s3m"},
        {"song.mdz", Format::Zip, Filter::None, {}, "song.mod", module_writers::exampleMod, "song.mdz/song.mod", "MOD",
         "plain.mod"},
        // A 15-sample MOD has no signature: the name the compressed file gives it (.mod) says
        // what it is.
        {"song.mdgz", Format::CompressedFile, Filter::Gzip, {}, "data", module_writers::exampleModFifteen, "song.mdgz",
         "MOD", "plain.mod"},
        // Beside a file that is not a module: only the module is played.
        {"songs.tar.gz", Format::Tar, Filter::Gzip, {{"songs/readme.txt", {'h', 'i'}}}, "songs/song.s3m",
         module_writers::exampleS3m, "songs.tar.gz/songs/song.s3m", "S3M", "plain.s3m"},
        {"song.7z", Format::SevenZip, Filter::None, {}, "song.xm", xmSong, "song.7z/song.xm", "XM", "plain.xm"},
    };
    return k;
}

}  // namespace

// Each kind is described as its module is, and renders the module's very bytes.
TEST(ModplayArchives, EachKindPlaysTheModuleInside) {
    testing_support::ModuleMachine m;
    for (const ArchiveKind& kind : kinds()) {
        SCOPED_TRACE(kind.file);
        const std::vector<uint8_t> song = kind.song();
        std::vector<Member> members = kind.members;
        members.push_back({kind.module, song});
        const std::filesystem::path archive = m.folder / kind.file;
        writeArchive(archive, kind.format, kind.filter, members);
        const CommandRun info = modplay("--info " + archive.string());
        EXPECT_EQ(info.exitCode, 0) << info.output;
        EXPECT_EQ(linesAfter(info.output, "File: "), std::vector<std::string>{(m.folder / kind.shown).string()});
        const std::vector<std::string> format = linesAfter(info.output, "Format: ");
        ASSERT_EQ(format.size(), 1u) << info.output;
        EXPECT_EQ(format[0].rfind(kind.formatLine, 0), 0u) << info.output;

        m.put(kind.plain, song);
        const CommandRun fromArchive = modplay("--force -o " + (m.folder / "a.wav").string() + " " + archive.string());
        const CommandRun fromFile =
            modplay("--force -o " + (m.folder / "f.wav").string() + " " + (m.folder / kind.plain).string());
        ASSERT_EQ(fromArchive.exitCode, 0) << fromArchive.output;
        ASSERT_EQ(fromFile.exitCode, 0) << fromFile.output;
        EXPECT_EQ(bytesOf(m.folder / "a.wav"), bytesOf(m.folder / "f.wav"));
    }
}

// An archive's modules are a list of their own, in the archive's order: described one by one,
// played one after another, and too many for -o.
TEST(ModplayArchives, AnArchiveOfSeveralModulesPlaysThemInOrder) {
    testing_support::ModuleMachine m;
    const std::vector<uint8_t> song = xmSong();
    const std::filesystem::path archive = m.folder / "pack.zip";
    writeArchive(archive, Format::Zip, Filter::None,
                 {{"b.xm", song}, {"file_id.diz", {'x'}}, {"sub/a.mod", module_writers::exampleMod()}, {"c.xm", song}});
    const std::string pack = archive.string();
    const CommandRun info = modplay("--info " + pack);
    EXPECT_EQ(info.exitCode, 0) << info.output;
    EXPECT_EQ(linesAfter(info.output, "File: "), (std::vector<std::string>{pack + "/b.xm", pack + "/sub/a.mod", pack + "/c.xm"}));

    const CommandRun render = modplay("-o " + (m.folder / "x.wav").string() + " " + pack);
    EXPECT_EQ(render.exitCode, 2);
    EXPECT_TRUE(contains(render.output, "-o renders exactly one module; " + pack + " holds 3")) << render.output;
    EXPECT_FALSE(std::filesystem::exists(m.folder / "x.wav"));

    testing_support::PtyShell player({std::string(SKV_BIN_DIR) + "/modplay", "--seconds", "0.3", pack});
    for (const char* shown : {"Playing b.xm", "Playing a.mod", "Playing c.xm"})
        ASSERT_TRUE(player.waitFor(shown)) << shown << player.output();
    EXPECT_EQ(player.exitStatus(), 0);
}

// A zip bomb: a member that says it unpacks to more than a member may (zip), and one that does
// not say (gzip) and is read only as far as the limit; each refused with that reason.
TEST(ModplayArchives, AZipBombIsRefusedAtTheMembersLimit) {
    testing_support::ModuleMachine m;
    const std::vector<uint8_t> zeros(80u << 20, 0);  // past the 64 MB limit
    writeArchive(m.folder / "bomb.zip", Format::Zip, Filter::None, {{"bomb.xm", zeros}});
    writeArchive(m.folder / "bomb.xm.gz", Format::CompressedFile, Filter::Gzip, {{"data", zeros}});
    for (const char* name : {"bomb.zip", "bomb.xm.gz"}) {
        SCOPED_TRACE(name);
        ASSERT_LT(std::filesystem::file_size(m.folder / name), 1u << 20);
        const CommandRun r = modplay("--info " + (m.folder / name).string());
        EXPECT_EQ(r.exitCode, 1);
        EXPECT_TRUE(contains(r.output, "cannot be unpacked: unpacks to more than 64 MB")) << r.output;
        EXPECT_EQ(std::count(r.output.begin(), r.output.end(), '\n'), 1) << r.output;
    }
}

// Damaged archives: the reason given, the exit code 1, and what can be read still played.
TEST(ModplayArchives, ADamagedArchiveSaysWhy) {
    testing_support::ModuleMachine m;
    const std::vector<uint8_t> song = xmSong();
    writeArchive(m.folder / "two.zip", Format::Zip, Filter::None, {{"a.xm", song}, {"b.xm", song}});
    writeArchive(m.folder / "song.xm.xz", Format::CompressedFile, Filter::Xz, {{"data", song}});
    // The first member's compressed data damaged; the second member intact.
    std::vector<uint8_t> zip = bytesOf(m.folder / "two.zip");
    zip[200] ^= 0xFF;
    m.put("damaged.zip", zip);
    const std::vector<uint8_t> xz = bytesOf(m.folder / "song.xm.xz");
    m.put("cut.xm.xz", std::vector<uint8_t>(xz.begin(), xz.begin() + long(xz.size() / 2)));
    m.put("plain.zip", song);  // a module under an archive's name
    m.put("empty.gz", {});
    const struct {
        const char* file;
        const char* says;
        int described;  // modules described all the same
    } cases[] = {
        {"damaged.zip", "damaged.zip/a.xm: cannot be unpacked: ", 1},
        {"cut.xm.xz", "cut.xm.xz: cannot be unpacked: ", 0},
        {"plain.zip", "plain.zip: cannot be unpacked: neither an archive nor a compressed file", 0},
        {"empty.gz", "empty.gz: cannot be unpacked: holds no files", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        const CommandRun r = modplay("--info " + (m.folder / c.file).string());
        EXPECT_EQ(r.exitCode, 1) << r.output;
        EXPECT_TRUE(contains(r.output, std::string("modplay: ") + (m.folder / c.says).string())) << r.output;
        EXPECT_EQ(linesAfter(r.output, "File: ").size(), size_t(c.described)) << r.output;
    }
}

// Folders (--recursive) and playlists take archives as they take modules, each archive in its
// place standing for its modules.
TEST(ModplayArchives, FoldersAndPlaylistsTakeArchives) {
    testing_support::ModuleMachine m;
    const std::vector<uint8_t> song = xmSong();
    std::filesystem::create_directories(m.folder / "mods");
    m.put("mods/a.xm", song);
    writeArchive(m.folder / "mods" / "b.zip", Format::Zip, Filter::None, {{"b1.xm", song}, {"b2.xm", song}});
    writeArchive(m.folder / "mods" / "c.xm.gz", Format::CompressedFile, Filter::Gzip, {{"data", song}});
    std::ofstream(m.folder / "list.m3u") << "mods/c.xm.gz\nmods/b.zip\n";
    const std::string mods = (m.folder / "mods").string();
    const CommandRun folder = modplay("--info --recursive " + mods);
    EXPECT_EQ(linesAfter(folder.output, "File: "),
              (std::vector<std::string>{mods + "/a.xm", mods + "/b.zip/b1.xm", mods + "/b.zip/b2.xm", mods + "/c.xm.gz"}))
        << folder.output;
    const CommandRun list = modplay("--info --playlist " + (m.folder / "list.m3u").string());
    EXPECT_EQ(linesAfter(list.output, "File: "),
              (std::vector<std::string>{mods + "/c.xm.gz", mods + "/b.zip/b1.xm", mods + "/b.zip/b2.xm"}))
        << list.output;
}
