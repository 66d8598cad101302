/*
 * Tests the installer's parts one by one and then whole installs. The unit tests pin down how an
 * errno becomes a FileCause, file digests and their comparison, the bounded download writer and
 * its progress, the private work folder, the file list, and the signature check against a set of
 * tampered bundles. The install tests build an InstallFixture: an installed bundle at build 120, a
 * signed build-121 bundle in an image folder, a FakeHttpTransport serving the image body, and a
 * FolderImage that attaches by the body's digest. Each refused install must return its
 * InstallError, leave the bundle's file list unchanged, leave no work folder and balance attaches
 * with detaches.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <functional>

#include "PellomarCore/Core/AppInfo.h"
#include "PellomarUpdater/Core/BundleSwap.h"
#include "PellomarUpdater/Core/CodeSignature.h"
#include "PellomarUpdater/Core/DownloadFile.h"
#include "PellomarUpdater/Core/FileDigest.h"
#include "PellomarUpdater/Core/FileList.h"
#include "PellomarUpdater/Core/UpdateInstaller.h"
#include "PellomarUpdater/Core/WorkFolder.h"
#include "PellomarUpdater/Testing/BundleFixture.h"
#include "PellomarUpdater/Testing/FakeHttpTransport.h"
#include "TempDir.h"

namespace {
namespace fs = std::filesystem;
using Kind = InstallError::Kind;

TEST(FileCause, ComesFromTheErrorNumber) {
    // Permission and space errors each map from two numbers and read-only from one; anything else,
    // including EIO, 0 and 69, falls to other.
    const std::pair<int, FileCause> table[] = {{EPERM, FileCause::noPermission}, {EACCES, FileCause::noPermission},
                                               {ENOSPC, FileCause::diskFull},    {EDQUOT, FileCause::diskFull},
                                               {EROFS, FileCause::readOnly},     {EIO, FileCause::other},
                                               {69, FileCause::other},           {0, FileCause::other}};
    for (const auto& [number, cause] : table) EXPECT_EQ(fileCause(number), cause) << number;
    EXPECT_EQ(InstallError::file(ENOSPC), (InstallError{Kind::file, FileCause::diskFull}));
    EXPECT_NE(InstallError::file(ENOSPC), InstallError::file(EROFS));
    // Only file errors carry a cause: a checksum error made with a cause equals one made without.
    EXPECT_EQ((InstallError{Kind::checksum, FileCause::readOnly}), InstallError{Kind::checksum});
}

TEST(FileDigest, KnownDigestsAndAComparisonOfEveryByte) {
    TempDir dir;
    BundleFixture::write(dir / "empty", "");
    BundleFixture::write(dir / "abc", "abc");
    // Three whole pieces and 7 more bytes make the reader cross piece boundaries and end on a
    // partial one; only the digest's length, 64 hex characters, is checked.
    BundleFixture::write(dir / "big", std::string(3 * FileDigest::pieceSize + 7, 'x'));
    // Two fixed known answers check the hash itself; a missing file yields nullopt rather than a
    // digest.
    EXPECT_EQ(FileDigest::sha256(dir / "empty"), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
    EXPECT_EQ(FileDigest::sha256(dir / "abc"), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
    EXPECT_EQ(FileDigest::sha256(dir / "big")->size(), 64u);
    EXPECT_EQ(FileDigest::sha256(dir / "missing"), std::nullopt);
    EXPECT_TRUE(FileDigest::constantTimeEquals("", ""));
    EXPECT_TRUE(FileDigest::constantTimeEquals("abc", "abc"));
    // Unequal contents and unequal lengths both compare false; two empty strings compare true.
    EXPECT_FALSE(FileDigest::constantTimeEquals("abc", "abd"));
    EXPECT_FALSE(FileDigest::constantTimeEquals("abc", "abcd"));
}

TEST(DownloadFile, WritesWithinItsLimitAndReportsEachFullBuffer) {
    // limit is the most bytes the file will take, expected is the size progress is measured
    // against, and progress lists the fractions reported in order.
    struct Case {
        const char* name;
        std::size_t bytes;
        std::int64_t limit;
        std::int64_t expected;
        bool fits;
        std::vector<double> progress;
    };
    constexpr std::size_t buffer = DownloadFile::bufferSize;
    // With T = 2·buffer + 10, the writer reports buffer/T and 2·buffer/T as each buffer fills,
    // then 1.0 at finish. In the margin cases expected is 10 while 1000 bytes arrive, so fractions
    // above 1 must be held at 1. 1001 bytes against a limit of 1000 is refused. An expected size
    // of 0 is treated as 1, so both reports read 1.0.
    const Case cases[] = {
        {"exact",
         2 * buffer + 10,
         2 * buffer + 10,
         2 * buffer + 10,
         true,
         {double(buffer) / double(2 * buffer + 10), double(2 * buffer) / double(2 * buffer + 10), 1.0}},
        {"up to the margin", 1000, 1000, 10, true, {1.0}},
        {"one byte over", 1001, 1000, 10, false, {}},
        {"expected 0 counts as 1", buffer, buffer, 0, true, {1.0, 1.0}},
    };
    for (const auto& c : cases) {
        TempDir dir;
        std::vector<double> reports;
        DownloadFile file(c.limit, c.expected, [&](double fraction) { reports.push_back(fraction); });
        ASSERT_TRUE(file.create(dir / "update.img"));
        const std::string body(c.bytes, 'b');
        bool accepted = true;
        // The body arrives in 7,000-byte appends whatever the buffer size, and the first refused
        // append stops the loop before finish.
        for (std::size_t at = 0; at < body.size() && accepted; at += 7'000) accepted = file.append(body.substr(at, 7'000));
        if (accepted) accepted = file.finish();
        EXPECT_EQ(accepted, c.fits) << c.name;
        if (!c.fits) {
            // Going over the limit is not an OS failure, so no error number is set.
            EXPECT_EQ(file.errorNumber(), 0) << c.name;
            continue;
        }
        EXPECT_EQ(fs::file_size(dir / "update.img"), c.bytes) << c.name;
        ASSERT_EQ(reports.size(), c.progress.size()) << c.name;
        // Each report must equal its expected fraction capped at 1.0.
        for (std::size_t i = 0; i < reports.size(); ++i) EXPECT_NEAR(reports[i], std::min(1.0, c.progress[i]), 1e-9) << c.name;
    }
    TempDir dir;
    DownloadFile file(10, 10, nullptr);
    ASSERT_TRUE(file.create(dir / "taken"));
    DownloadFile second(10, 10, nullptr);
    // create refuses a path that already exists, even one made by another DownloadFile.
    EXPECT_FALSE(second.create(dir / "taken")) << "never writes into an existing file";
}

TEST(WorkFolder, IsPrivateRemovedAfterwardsAndLeftoversAreSwept) {
    TempDir dir;
    fs::path made;
    {
        // The folder must be gone once work leaves this scope, even with a read-only file inside a
        // read-only directory.
        auto work = WorkFolder::make(dir.path());
        ASSERT_TRUE(work);
        made = work->path();
        struct stat status {};
        ASSERT_EQ(::lstat(made.c_str(), &status), 0);
        // The work folder is created owner-only, 0700.
        EXPECT_EQ(status.st_mode & 0777, 0700u);
        BundleFixture::write(made / "staged/readonly/file", "x", 0444);
        ::chmod((made / "staged/readonly").c_str(), 0555);
    }
    EXPECT_FALSE(fs::exists(made));
    // sweep removes a leftover whose name begins with the work-folder prefix, with its contents,
    // and keeps anything else.
    fs::create_directories(dir / ".pellomar-update-abc123/inner");
    fs::create_directories(dir / "keep");
    WorkFolder::sweep(dir.path());
    EXPECT_FALSE(fs::exists(dir / ".pellomar-update-abc123"));
    EXPECT_TRUE(fs::exists(dir / "keep"));
}

// The signed bundle a release holds, and the changes that must make it fail its signature test.
struct SignatureCase {
    const char* name;
    // change edits a freshly signed bundle in place; cases that re-sign afterwards show that a
    // valid signature alone is not enough.
    std::function<void(const fs::path& bundle, const ManifestSigner& team)> change;
};

// Each case must make verify fail; it is applied both to a bundle verified directly and to the
// bundle inside a published image.
const SignatureCase hostileBundles[] = {
    {"link out of the bundle",
     [](const fs::path& b, const ManifestSigner& t) {
         // The link is re-signed, so the refusal comes from where it points, not from the list
         // changing.
         fs::create_symlink("../../outside", b / "lib/escape");
         BundleFixture::sign(b, t);
     }},
    {"absolute link",
     [](const fs::path& b, const ManifestSigner& t) {
         fs::create_symlink("/etc/passwd", b / "lib/absolute");
         BundleFixture::sign(b, t);
     }},
    {"FIFO", [](const fs::path& b, const ManifestSigner&) { ::mkfifo((b / "share/pipe").c_str(), 0644); }},
    {"setuid file signed as such",
     [](const fs::path& b, const ManifestSigner& t) {
         // The list tool refuses setuid items, so the list is edited by hand and signed.
         std::string text = FileList::make(b, BundleFixture::bundleID, BundleFixture::team).value();
         ::chmod((b / "bin/pellomar-kit").c_str(), 04755);
         // The 10 replaced characters are exactly the mode field found here, so the signed list
         // claims the setuid mode the file now has and only the setuid refusal can fail it.
         const auto at = text.find("\"mode\":493,\"path\":\"bin/pellomar-kit\"");
         ASSERT_NE(at, std::string::npos);
         text.replace(at, 10, "\"mode\":2541");
         BundleFixture::write(b / CodeSignature::fileName, t.envelope(text));
     }},
    {"file not listed", [](const fs::path& b, const ManifestSigner&) { BundleFixture::write(b / "bin/extra", "x"); }},
    {"listed file missing", [](const fs::path& b, const ManifestSigner&) { fs::remove(b / "share/pellomar-kit/handbook.txt"); }},
    {"file whose digest differs",
     [](const fs::path& b, const ManifestSigner&) {
         // Same path, new content, so only the digest in the list differs.
         BundleFixture::write(b / "lib/libpellomar.so.1", std::string(100'000, 'M') + "2");
     }},
    {"mode differs", [](const fs::path& b, const ManifestSigner&) { ::chmod(AppInfo::fileIn(b).c_str(), 0755); }},
    {"link retargeted",
     [](const fs::path& b, const ManifestSigner&) {
         fs::remove(b / "lib/libpellomar.so");
         // The link stays inside the bundle but points somewhere other than what was signed.
         fs::create_symlink("../share/pellomar-kit/Info.json", b / "lib/libpellomar.so");
     }},
    {"signed by another key", [](const fs::path& b, const ManifestSigner&) { BundleFixture::sign(b, ManifestSigner()); }},
    {"another bundle identifier",
     [](const fs::path& b, const ManifestSigner& t) { BundleFixture::sign(b, t, "org.example.Other"); }},
    {"another team",
     [](const fs::path& b, const ManifestSigner& t) { BundleFixture::sign(b, t, BundleFixture::bundleID, "OTHER"); }},
    {"no signature", [](const fs::path& b, const ManifestSigner&) { fs::remove(b / CodeSignature::fileName); }},
};

TEST(CodeSignature, PassesOnlyTheSignedTreeExactly) {
    const ManifestSigner team;
    {
        TempDir dir;
        BundleFixture::make(dir / "Pellomar Kit", 121);
        BundleFixture::sign(dir / "Pellomar Kit", team);
        // The untouched signed bundle passes; with an empty team key the same bundle fails.
        EXPECT_TRUE(
            CodeSignature::verify(dir / "Pellomar Kit", team.publicKeyB64(), BundleFixture::bundleID, BundleFixture::team));
        EXPECT_FALSE(CodeSignature::verify(dir / "Pellomar Kit", "", BundleFixture::bundleID, BundleFixture::team))
            << "no team key: nothing passes";
    }
    for (const auto& c : hostileBundles) {
        TempDir dir;
        const auto bundle = dir / "Pellomar Kit";
        BundleFixture::make(bundle, 121);
        BundleFixture::sign(bundle, team);
        // Each tamper is applied after a valid signature, so a pass would mean verify missed it.
        c.change(bundle, team);
        EXPECT_FALSE(CodeSignature::verify(bundle, team.publicKeyB64(), BundleFixture::bundleID, BundleFixture::team)) << c.name;
    }
}

TEST(FileList, RefusesWhatHasNoPlaceInABundle) {
    TempDir dir;
    BundleFixture::make(dir / "b", 1);
    // The same bundle lists fine until one file gains the setuid bit.
    EXPECT_TRUE(FileList::make(dir / "b", "id", "team"));
    ::chmod((dir / "b/bin/pellomar-kit").c_str(), 04755);
    EXPECT_FALSE(FileList::make(dir / "b", "id", "team"));
}

// An image that "mounts" as a prepared folder, so the install's own steps are seen without FUSE.
class FolderImage final : public DiskImage {
public:
    std::map<std::string, fs::path> folders;  // digest of the image -> its contents
    int attached = 0;
    int detached = 0;
    // Looks up the image file's digest among the prepared folders; an unknown image fails to
    // attach and is not counted.
    std::optional<fs::path> attach(const fs::path& image, const fs::path&) override {
        const auto found = folders.find(FileDigest::sha256(image).value_or(""));
        if (found == folders.end()) return std::nullopt;
        ++attached;
        return found->second;
    }
    // Counted so the tests can require every attach to be matched by a detach.
    void detach(const fs::path&) override { ++detached; }
};

constexpr const char* releaseURL = "https://updates.pellomar.org/kit/1.121.img";

struct InstallFixture {
    TempDir dir;
    ManifestSigner manifestKey;
    ManifestSigner team;
    FakeHttpTransport transport;
    FolderImage image;
    // The installed bundle sits at build 120, and the image folder holds a build-121 bundle signed
    // by team.
    fs::path bundle = dir / "Apps/Pellomar Kit";
    fs::path imageFolder = dir / "image";
    UpdaterConfig config{"Pellomar Kit",           BundleFixture::bundleID,
                         "Pellomar Kit",           "https://updates.pellomar.org/kit/manifest.json",
                         {"updates.pellomar.org"}, "",
                         BundleFixture::team,      ""};

    // The keys are filled in after construction, since each ManifestSigner supplies its own public
    // key.
    InstallFixture() {
        config.publicKeyB64 = manifestKey.publicKeyB64();
        config.teamKeyB64 = team.publicKeyB64();
        BundleFixture::make(bundle, 120);
        BundleFixture::make(imageFolder / "Pellomar Kit", 121);
        BundleFixture::sign(imageFolder / "Pellomar Kit", team);
    }

    // Publishes the image folder under an image body of its own and returns the release for it.
    Updater::Release publish(const std::string& body = "squashfs image of build 121") {
        // Maps the body's digest to the folder so FolderImage attaches it, and serves the body
        // with status 200 at releaseURL. The release carries that digest and the body's exact
        // length.
        image.folders[sha256Of(body)] = imageFolder;
        transport.server[releaseURL] = {200, body};
        return Updater::Release{"1.121", 121, releaseURL, sha256Of(body), std::int64_t(body.size()), "", {}};
    }
    // Digests text by writing it to a file, since FileDigest reads files.
    std::string sha256Of(const std::string& body) {
        BundleFixture::write(dir / "digest", body);
        return FileDigest::sha256(dir / "digest").value();
    }
    UpdateInstaller::Result install(const Updater::Release& release, std::stop_source stop = {}) {
        // Builds a new installer per call, told the installed build is 120. Progress is ignored,
        // and the stop token comes from the caller or from a fresh source that is never stopped.
        UpdateInstaller installer(Updater(config), bundle, 120, transport, image);
        return installer.install(
            release, [](double) {}, stop.get_token());
    }
    // The installed bundle's file list serves as a before-and-after snapshot; an unlistable bundle
    // becomes a fixed text.
    std::string bundleState() { return FileList::make(bundle, "", "").value_or("unreadable"); }
    bool workFolderLeft() {
        for (const auto& entry : fs::directory_iterator(bundle.parent_path()))
            if (entry.path().filename().string().rfind(WorkFolder::prefix, 0) == 0) return true;
        return false;
    }
};

TEST(UpdateInstaller, ReplacesTheBundleInPlaceWithTheVerifiedOne) {
    InstallFixture f;
    std::vector<double> progress;
    UpdateInstaller installer(Updater(f.config), f.bundle, 120, f.transport, f.image);
    const auto release = f.publish(std::string(300'000, 'i'));
    const auto result = installer.install(release, [&](double p) { progress.push_back(p); }, {});
    ASSERT_TRUE(std::holds_alternative<fs::path>(result));
    EXPECT_EQ(std::get<fs::path>(result), f.bundle);
    EXPECT_EQ(BundleSwap::bundleBuild(f.bundle), 121);
    EXPECT_TRUE(CodeSignature::verify(f.bundle, f.config.teamKeyB64, BundleFixture::bundleID, BundleFixture::team));
    EXPECT_FALSE(f.workFolderLeft());
    // Attach and detach must balance on success too, and the last progress report is exactly 1.0.
    EXPECT_EQ(f.image.attached, f.image.detached);
    ASSERT_FALSE(progress.empty());
    EXPECT_EQ(progress.back(), 1.0);
    // The request carries the updater's user agent and a nonzero stall window.
    EXPECT_EQ(f.transport.requests.back().userAgent, "Pellomar Kit Updater");
    EXPECT_GT(f.transport.requests.back().stallWindow.count(), 0) << "a trickling server is given up";
}

TEST(UpdateInstaller, EveryRefusedInstallLeavesTheBundleAsItWas) {
    struct Case {
        const char* name;
        std::function<Updater::Release(InstallFixture&)> prepare;
        UpdateInstaller::Result expected;
    };
    const std::string body = "squashfs image of build 121";
    std::vector<Case> cases = {
        {"digest differs",
         [&](InstallFixture& f) {
             auto r = f.publish(body);
             r.sha256 = f.sha256Of("other");
             return r;
         },
         InstallError{Kind::checksum}},
        {"upper-case digest still matches",
         [&](InstallFixture& f) {
             // The expected digest is upper-cased, so the comparison must ignore case to get past
             // the checksum step.
             auto r = f.publish(body);
             for (auto& c : r.sha256) c = char(std::toupper(c));
             f.image.folders.clear();  // getting as far as opening the image shows the digest matched
             return r;
         },
         InstallError{Kind::mount}},
        {"cut short",
         [&](InstallFixture& f) {
             auto r = f.publish(body);
             // Only five bytes reach the download, so its digest cannot match.
             f.transport.server[releaseURL].body.resize(5);
             return r;
         },
         InstallError{Kind::checksum}},
        {"more than the margin",
         [&](InstallFixture& f) {
             auto r = f.publish(body);
             // The body ends 1025 bytes past the length the release announced, enough for the
             // download to refuse it.
             f.transport.server[releaseURL].body += std::string(1025, 'x');
             return r;
         },
         InstallError{Kind::download}},
        {"length announced above the ceiling",
         [&](InstallFixture& f) {
             auto r = f.publish(body);
             // The body is unchanged; the refusal rests on the announced length alone.
             f.transport.server[releaseURL].announced = 5'000'000;
             return r;
         },
         InstallError{Kind::download}},
        {"redirect to another host",
         [&](InstallFixture& f) {
             auto r = f.publish(body);
             f.transport.server["https://elsewhere.example/x.img"] = f.transport.server[releaseURL];
             // The other host serves the same body, so only the redirect's host can cause the
             // refusal.
             f.transport.server[releaseURL] = {302, "", "https://elsewhere.example/x.img"};
             return r;
         },
         InstallError{Kind::download}},
        {"status 404",
         [&](InstallFixture& f) {
             auto r = f.publish(body);
             f.transport.server[releaseURL].status = 404;
             return r;
         },
         InstallError{Kind::download}},
        {"image does not open",
         [&](InstallFixture& f) {
             auto r = f.publish(body);
             f.image.folders.clear();
             return r;
         },
         InstallError{Kind::mount}},
        {"no bundle in the image",
         [&](InstallFixture& f) {
             auto r = f.publish(body);
             // The image opens but holds no bundle under the expected name.
             fs::rename(f.imageFolder / "Pellomar Kit", f.imageFolder / "Other");
             return r;
         },
         InstallError{Kind::noApp}},
        {"another build inside",
         [&](InstallFixture& f) {
             auto r = f.publish(body);
             // The image still holds build 121, so a release naming 122 fails as a signature
             // error.
             r.build = 122;
             return r;
         },
         InstallError{Kind::signature}},
        {"bundle replaced during the download",
         [&](InstallFixture& f) {
             auto r = f.publish(std::string(200'000, 'i'));
             // Once bytes have been sent, the installed bundle's info file is rewritten to build
             // 119, so the installer must notice that its target changed.
             f.transport.during = [&f](std::size_t sent) {
                 if (sent > 0)
                     BundleFixture::write(AppInfo::fileIn(f.bundle),
                                          "{\"identifier\": \"org.pellomar.Kit\", \"build\": \"119\"}");
             };
             return r;
         },
         InstallError{Kind::changed}},
    };
    // Every tampered bundle from the signature test is put inside the image, and each must end as
    // a signature error. The lambda copies the case's change so it stays valid after the loop,
    // while body is captured by reference and outlives every case.
    for (const auto& c : hostileBundles)
        cases.push_back({c.name,
                         [&, change = c.change](InstallFixture& f) {
                             auto r = f.publish(body);
                             change(f.imageFolder / "Pellomar Kit", f.team);
                             return r;
                         },
                         InstallError{Kind::signature}});
    for (const auto& c : cases) {
        // A new fixture per case keeps cases from sharing files, server responses or counters.
        InstallFixture f;
        const auto release = c.prepare(f);
        const std::string before = f.bundleState();
        EXPECT_EQ(f.install(release), c.expected) << c.name;
        // That case changed the bundle itself, so only the identifier check applies to it.
        if (std::string(c.name) != "bundle replaced during the download") {
            EXPECT_EQ(f.bundleState(), before) << c.name;
        }
        EXPECT_EQ(AppInfo::read(AppInfo::fileIn(f.bundle)).identifier, "org.pellomar.Kit") << c.name;
        EXPECT_FALSE(f.workFolderLeft()) << c.name;
        EXPECT_EQ(f.image.attached, f.image.detached) << c.name;
    }
}

TEST(UpdateInstaller, CancellingDuringTheDownloadChangesNothing) {
    InstallFixture f;
    // Stop is requested once 80,000 of the 400,000 bytes are sent. The install reports Cancelled,
    // the bundle is unchanged and no image was ever attached.
    const auto release = f.publish(std::string(400'000, 'i'));
    std::stop_source stop;
    f.transport.during = [&](std::size_t sent) {
        if (sent >= 80'000) stop.request_stop();
    };
    const std::string before = f.bundleState();
    EXPECT_EQ(f.install(release, stop), UpdateInstaller::Result(UpdateInstaller::Cancelled{}));
    EXPECT_EQ(f.bundleState(), before);
    EXPECT_FALSE(f.workFolderLeft());
    EXPECT_EQ(f.image.attached, 0);
}

}  // namespace
