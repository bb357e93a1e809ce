/*
 * Writes, reads and lists real files, in binary so that bytes pass unchanged, returning names as
 * sorted sets.
 */
#include "test_files.h"

#include <fstream>
#include <iterator>

void putFile(const std::filesystem::path& path, const std::string& bytes)
{
    // A bare file name has no parent folder to create.
    if (path.has_parent_path()) std::filesystem::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << bytes;
}

std::string readFile(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::set<std::string> filesIn(const std::filesystem::path& folder)
{
    std::set<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(folder)) names.insert(e.path().filename().string());
    return names;
}

std::set<std::string> filesBelow(const std::filesystem::path& folder)
{
    std::set<std::string> files;
    std::error_code ec;
    // An error, such as a missing folder, ends the walk without throwing and keeps what was found.
    for (std::filesystem::recursive_directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        // is_directory follows links, so the second test is what lists a link to a folder.
        if (!it->is_directory() || it->is_symlink()) {
            files.insert(std::filesystem::relative(it->path(), folder).string());
        }
    }
    return files;
}
