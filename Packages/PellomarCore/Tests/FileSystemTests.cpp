/*
 * Tests the low-level file helpers: bounded reads that refuse links, pipes, folders and oversized
 * files with a telling errno; renames that never replace; atomic writes and folder creation whose
 * modes don't depend on the umask; change stamps; random identifiers; and the app-group container
 * made in a fresh home, plus the Flatpak check. Tests that change the process umask put it back
 * straight after the call, before any assertion can end the test early. EmptyHome points HOME at a
 * temporary folder and clears the XDG home variables for as long as it lives.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <set>

#include "PellomarCore/Core/AppGroup.h"
#include "PellomarCore/Core/FileSystem.h"
#include "ScopedEnv.h"
#include "TempDir.h"

namespace {

namespace fs = std::filesystem;

// Binary mode writes the text byte for byte, so sizes in the tests are exact.
void writeText(const fs::path& p, const std::string& text) {
    std::ofstream(p, std::ios::binary) << text;
}

// readFile(path, cap) gives content only for a regular file no larger than cap; "small" is exactly
// 3 bytes read with cap 3, so the cap is inclusive.
TEST(FileSystem, BoundedReadTakesOnlyRegularFilesWithinTheCap) {
    TempDir dir;
    writeText(dir / "small", "abc");
    writeText(dir / "big", std::string(100, 'x'));
    fs::create_symlink(dir / "small", dir / "link");
    ASSERT_EQ(::mkfifo((dir / "fifo").c_str(), 0600), 0);
    fs::create_directory(dir / "folder");

    EXPECT_EQ(FileSystem::readFile(dir / "small", 3), "abc");
    struct Case {
        const char* name;
        int error;
    };
    // The errno for each refusal: EFBIG for 100 bytes over a cap of 10, ELOOP for the link, which
    // isn't followed, EINVAL for the pipe and the folder, ENOENT for a name that isn't there.
    for (const auto& c :
         {Case{"big", EFBIG}, Case{"link", ELOOP}, Case{"fifo", EINVAL}, Case{"folder", EINVAL}, Case{"absent", ENOENT}}) {
        // Cleared first so a value left from an earlier call can't pass the check.
        errno = 0;
        EXPECT_EQ(FileSystem::readFile(dir / c.name, 10), std::nullopt) << c.name;
        EXPECT_EQ(errno, c.error) << c.name;
    }
    // By folder and name, for the very inode looked at before.
    FileSystem::UniqueFd folder(::open(dir.path().c_str(), O_RDONLY | O_DIRECTORY));
    struct stat small {
    }, big{};
    ASSERT_EQ(::stat((dir / "small").c_str(), &small), 0);
    ASSERT_EQ(::stat((dir / "big").c_str(), &big), 0);
    // readFileAt opens the name relative to the folder descriptor and compares it with a stat
    // taken earlier; handing it big's stat for "small" refuses the read with ESTALE, so only the
    // very file looked at before is read.
    EXPECT_EQ(FileSystem::readFileAt(folder.get(), "small", 3, &small), "abc");
    EXPECT_EQ(FileSystem::readFileAt(folder.get(), "small", 3, &big), std::nullopt);
    EXPECT_EQ(errno, ESTALE);
}

TEST(FileSystem, RenameNeverReplacesAndAtomicWritesLeaveNoTemporaryFile) {
    TempDir dir;
    writeText(dir / "a", "A");
    writeText(dir / "b", "B");
    // With the target present the rename fails with EEXIST and the target keeps its content.
    EXPECT_FALSE(FileSystem::renameNoReplace(dir / "a", dir / "b"));
    EXPECT_EQ(errno, EEXIST);
    EXPECT_EQ(FileSystem::readFile(dir / "b", 10), "B");
    EXPECT_TRUE(FileSystem::renameNoReplace(dir / "a", dir / "c"));
    EXPECT_FALSE(fs::exists(dir / "a"));

    EXPECT_TRUE(FileSystem::writeAtomically(dir / "c", "new", 0600));
    EXPECT_EQ(FileSystem::readFile(dir / "c", 10), "new");
    // The folder now holds b and c; a count of 2 shows writeAtomically left no temporary file
    // beside c.
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), {}), 2);
    // A missing parent folder makes the write fail instead of creating it.
    EXPECT_FALSE(FileSystem::writeAtomically(dir / "missing" / "x", "x", 0600));
}

// A private file stays private, and one that must stay writable stays so,
// whatever umask the program was started with; a file the user makes and
// shares may ask for the umask instead.
TEST(FileSystem, AnAtomicWriteGivesTheModeAskedWhateverTheUmask) {
    struct Case {
        mode_t umask;
        unsigned mode;
        bool umaskApplies;
        unsigned expected;
    };
    TempDir dir;
    // With umaskApplies false the mode is exactly as asked, even under 0277, which would strip the
    // owner's write bit. With it true the umask is applied: 0644 & ~0022 = 0644, and 0644 & ~0077
    // = 0600.
    for (const auto& c : {Case{0277, 0600, false, 0600}, Case{0, 0600, false, 0600}, Case{0077, 0644, false, 0644},
                          Case{0022, 0644, true, 0644}, Case{0077, 0644, true, 0600}}) {
        const auto file = dir / "file";
        // The umask is process-wide, so it is restored right after the write, before the ASSERT
        // below could leave it changed for later tests.
        const mode_t saved = ::umask(c.umask);
        const bool written = FileSystem::writeAtomically(file, "x", c.mode, {.umaskApplies = c.umaskApplies});
        ::umask(saved);
        char label[40];
        std::snprintf(label, sizeof label, "umask %04o, mode %04o", unsigned(c.umask), c.mode);
        ASSERT_TRUE(written) << label;
        struct stat st {};
        ASSERT_EQ(::stat(file.c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 07777, c.expected) << label;
        EXPECT_EQ(FileSystem::readFile(file, 10), "x") << label;
        // Removed so each case starts with no file at that name.
        fs::remove(file);
    }
}

// Made under a umask that takes the owner's write bit: each folder made
// still holds the next one, and the folders that were there keep their modes.
TEST(FileSystem, FoldersAreMadeWithTheModeAskedWhateverTheUmask) {
    TempDir dir;
    fs::create_directory(dir / "shared");
    fs::permissions(dir / "shared", fs::perms(0755));
    const auto folder = dir / "shared" / "a" / "b";
    // 0277 takes the owner's write bit, so without an explicit mode "a" would be made read-only
    // and "b" could not be created inside it.
    const mode_t saved = ::umask(0277);
    fs::path failed;
    // On failure, failed receives the folder that couldn't be made, printed below with strerror.
    const bool made = FileSystem::makeFolders(folder, 0700, &failed);
    // A second call on folders that already exist must succeed too.
    const bool again = FileSystem::makeFolders(folder, 0700);
    ::umask(saved);
    ASSERT_TRUE(made) << failed << ": " << std::strerror(errno);
    EXPECT_TRUE(again);
    const auto modeOf = [](const fs::path& p) { return static_cast<unsigned>(fs::status(p).permissions()); };
    // The existing folder keeps 0755; only the folders made here get 0700.
    EXPECT_EQ(modeOf(dir / "shared"), 0755u);
    EXPECT_EQ(modeOf(dir / "shared" / "a"), 0700u);
    EXPECT_EQ(modeOf(folder), 0700u);
}

// A missing file gives no stamp and ENOENT. An unchanged file keeps its stamp, while a replacement
// with content of the same size and an in-place append each change it.
TEST(FileSystem, AStampChangesWithEachNewVersionOfAFileAndNeverFollowsALink) {
    TempDir dir;
    const auto file = dir / "store.json";
    errno = 0;
    EXPECT_EQ(FileSystem::stampOf(file), std::nullopt);
    EXPECT_EQ(errno, ENOENT);

    writeText(file, "[1]");
    const auto first = FileSystem::stampOf(file);
    ASSERT_TRUE(first);
    EXPECT_EQ(FileSystem::stampOf(file), first) << "a file nobody wrote keeps its stamp";
    // Replaced as the stores write, by another file of the same size.
    ASSERT_TRUE(FileSystem::writeAtomically(file, "[2]", 0600));
    const auto replaced = FileSystem::stampOf(file);
    EXPECT_NE(replaced, first);
    // Written in place.
    std::ofstream(file, std::ios::binary | std::ios::app) << ",";
    EXPECT_NE(FileSystem::stampOf(file), replaced);
    // A link at the name is what is looked at: its target's versions are the target's.
    fs::create_symlink(file, dir / "link");
    // The link's stamp differs from its target's, so stampOf looks at the link itself, not through
    // it.
    EXPECT_NE(FileSystem::stampOf(dir / "link"), FileSystem::stampOf(file));
}

TEST(FileSystem, RandomNamesAreWellFormedAndDistinct) {
    // 8-4-4-4-12 upper-case hexadecimal digits, version 4, RFC 4122 variant.
    const auto wellFormed = [](const std::string& u) {
        // 36 characters are 32 hex digits and 4 dashes; index 14 holds the version digit 4 and
        // index 19 one of 8, 9, A or B.
        if (u.size() != 36 || u[14] != '4' || std::string("89AB").find(u[19]) == std::string::npos) return false;
        for (std::size_t i = 0; i < u.size(); ++i) {
            // Dashes sit at 8, 13, 18 and 23, splitting the digits 8-4-4-4-12.
            const bool dash = i == 8 || i == 13 || i == 18 || i == 23;
            if (dash ? u[i] != '-' : std::string("0123456789ABCDEF").find(u[i]) == std::string::npos) return false;
        }
        return true;
    };
    std::set<std::string> seen;
    for (int i = 0; i < 200; ++i) {
        const auto u = FileSystem::randomUUID();
        EXPECT_TRUE(wellFormed(u)) << u;
        seen.insert(u);
    }
    // All 200 values differ; randomHex(4) gives 8 characters, two hex digits for each of the 4
    // bytes.
    EXPECT_EQ(seen.size(), 200u);
    EXPECT_EQ(FileSystem::randomHex(4).size(), 8u);
}

// A home that has only just been made: no ~/.local, no ~/.config.
class EmptyHome {
public:
    const fs::path& path() const { return dir_.path(); }

private:
    // Declared before env_ so the folder exists when env_'s initializer reads its path; members
    // are destroyed in reverse, so the variables are restored before the folder goes.
    TempDir dir_;
    ScopedEnv env_{{"HOME", dir_.path().string()}, {"XDG_DATA_HOME", std::nullopt}, {"XDG_CONFIG_HOME", std::nullopt}};
};

// In a home with nothing in it, containerPath makes .local, .local/share and the container, and
// each folder it makes gets mode 0700. Setting a value in the shared defaults then writes a JSON
// file named by the group id under .config.
TEST(AppGroup, AnEmptyHomeGetsItsContainerAndSuitesWithPrivateNewFolders) {
    EmptyHome home;
    const auto container = AppGroup::containerPath();
    ASSERT_TRUE(container);
    EXPECT_EQ(*container, home.path() / ".local" / "share" / AppGroup::id());
    for (const auto& folder : {home.path() / ".local", home.path() / ".local" / "share", *container}) {
        struct stat st {};
        ASSERT_EQ(::lstat(folder.c_str(), &st), 0) << folder;
        EXPECT_EQ(st.st_mode & 0777, 0700u) << folder;
    }
    auto shared = AppGroup::defaults();
    shared->set("k", DefaultsValue(true));
    EXPECT_TRUE(fs::exists(home.path() / ".config" / "pellomar-kit" / (AppGroup::id() + ".json")));
}

// runsInFlatpak is true when an app id is given, even an empty one, or when the info file exists;
// with no id and no file it is false.
TEST(AppEnvironment, ConfinedWhenFlatpakNamesTheAppOrLeftItsInfoFile) {
    TempDir dir;
    const fs::path info = dir.path() / ".flatpak-info";
    EXPECT_FALSE(AppEnvironment::runsInFlatpak(nullptr, info));
    EXPECT_TRUE(AppEnvironment::runsInFlatpak("org.pellomar.Kit", info));
    EXPECT_TRUE(AppEnvironment::runsInFlatpak("", info));
    std::ofstream(info) << "[Application]\n";
    EXPECT_TRUE(AppEnvironment::runsInFlatpak(nullptr, info));
}

}  // namespace
