/*
 * Makes a uniquely named folder, leaving path_ empty on failure, and removes it recursively on
 * destruction.
 */
#include "temp_dir.h"

#include <cstdlib>
#include <string>

TempDir::TempDir()
{
    std::string tmpl = (std::filesystem::temp_directory_path() / "quavermill-test-XXXXXX").string();
    if (mkdtemp(tmpl.data())) path_ = tmpl;
}

TempDir::~TempDir()
{
    std::error_code ec;
    if (!path_.empty()) std::filesystem::remove_all(path_, ec);
}
