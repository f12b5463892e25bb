/*
 * Creates a uniquely named folder under the system temporary directory when constructed and
 * deletes it, with all its contents, when destroyed. Tests create files and folders under it by
 * relative path and check for them the same way.
 */
#pragma once
// A temporary folder for one test, removed with everything in it.
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

class TempTree {
public:
    TempTree()
    {
        std::string tmpl = (std::filesystem::temp_directory_path() / "tsv-osdep-XXXXXX").string();
        // mkdtemp replaces the X characters in place, so the template must be a writable copy. If
        // mkdtemp fails, root_ stays empty.
        if (char* dir = ::mkdtemp(tmpl.data()))
            root_ = dir;
    }
    ~TempTree()
    {
        // The error_code overload keeps a failed removal from throwing out of the destructor.
        std::error_code ec;
        std::filesystem::remove_all(root_, ec);
    }
    // Copying is refused, so no two objects can delete the same folder.
    TempTree(const TempTree&) = delete;
    TempTree& operator=(const TempTree&) = delete;

    const std::string& root() const { return root_; }
    // Joins with a forward slash, so relative may itself use / between its parts, as in "x/y".
    std::string path(const std::string& relative) const { return root_ + "/" + relative; }
    void folder(const std::string& relative) const { std::filesystem::create_directories(path(relative)); }
    // Creates any missing parent folders first, so a file deep in the tree needs no separate
    // folder() call. The default content keeps the file non-empty.
    void file(const std::string& relative, const std::string& content = "x") const
    {
        const std::filesystem::path p = path(relative);
        std::filesystem::create_directories(p.parent_path());
        std::ofstream(p, std::ios::binary) << content;
    }
    bool exists(const std::string& relative) const { return std::filesystem::exists(path(relative)); }
    bool isFolder(const std::string& relative) const { return std::filesystem::is_directory(path(relative)); }

private:
    std::string root_;
};
