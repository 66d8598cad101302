#pragma once
#include <filesystem>
#include <string>

// The test a bundle must pass before it may replace the running one. The
// release tooling writes, at the top of the bundle, "Signature.json": an
// envelope like the manifest's whose payload lists every other item of the
// bundle
//   {"identifier": ..., "team": ..., "items": [
//     {"path": "bin/x", "type": "file", "mode": 493, "size": 12, "sha256": "..."},
//     {"path": "lib", "type": "dir", "mode": 493},
//     {"path": "lib/y.so", "type": "link", "target": "y.so.1"}]}
// signed with the team's Ed25519 key. A bundle passes only when that signature
// verifies under the pinned team key, the identifier and team are the
// expected ones, and the tree on disk is exactly the list: every item listed
// and matching in type, mode, size, digest or target, nothing extra, nothing
// missing, no link that is absolute or leads out of the bundle, no device,
// FIFO or socket, and no setuid or setgid bit.
namespace CodeSignature {
constexpr const char* fileName = "Signature.json";
constexpr std::size_t maxSignatureBytes = 16 * 1024 * 1024;

bool verify(const std::filesystem::path& bundle, const std::string& teamKeyB64, const std::string& bundleID,
            const std::string& teamID);
}  // namespace CodeSignature
