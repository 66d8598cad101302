#pragma once
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <vector>

// Small file trees written as lines: "a/b.txt=text" is a file with its
// content, "a/empty/" an empty folder, "a/link->target" a symbolic link.
// Parent folders are made as needed; a snapshot lists files, links and empty
// folders the same way, sorted.
namespace FileTree {

inline void make(const std::filesystem::path& root, const std::vector<std::string>& lines) {
    namespace fs = std::filesystem;
    for (const auto& line : lines) {
        if (const auto arrow = line.find("->"); arrow != std::string::npos) {
            const fs::path link = root / line.substr(0, arrow);
            fs::create_directories(link.parent_path());
            fs::create_symlink(line.substr(arrow + 2), link);
        } else if (const auto eq = line.find('='); eq != std::string::npos) {
            const fs::path file = root / line.substr(0, eq);
            fs::create_directories(file.parent_path());
            std::ofstream(file) << line.substr(eq + 1);
        } else {
            fs::create_directories(root / line);
        }
    }
}

inline void list(const std::filesystem::path& root, const std::filesystem::path& dir, std::set<std::string>& out) {
    namespace fs = std::filesystem;
    bool empty = true;
    for (const auto& entry : fs::directory_iterator(dir)) {
        empty = false;
        const std::string rel = entry.path().lexically_relative(root).string();
        if (entry.is_symlink()) {
            out.insert(rel + "->" + fs::read_symlink(entry.path()).string());
        } else if (entry.is_directory()) {
            list(root, entry.path(), out);
        } else {
            std::ifstream in(entry.path());
            out.insert(rel + "=" + std::string(std::istreambuf_iterator<char>(in), {}));
        }
    }
    if (empty && dir != root) out.insert(dir.lexically_relative(root).string() + "/");
}

inline std::set<std::string> snapshot(const std::filesystem::path& root) {
    std::set<std::string> out;
    list(root, root, out);
    return out;
}

}  // namespace FileTree
