#pragma once
// A fresh folder of the test's own for the pictures it draws, so runs by different users or
// checkouts never meet. Set WM_KEEP_PICTURES to keep it for a look (its path is printed);
// otherwise it goes when the test ends.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <system_error>

namespace wmtest {

class PictureDir {
public:
    explicit PictureDir(const std::string& name) {
        std::string pattern = (std::filesystem::temp_directory_path() / ("wm_" + name + "_XXXXXX")).string();
        if (mkdtemp(pattern.data())) path_ = pattern;
        EXPECT_FALSE(path_.empty()) << "cannot make a folder for " << name;
        keep_ = std::getenv("WM_KEEP_PICTURES") != nullptr;
        if (keep_) std::printf("pictures in %s\n", path_.c_str());
    }
    ~PictureDir() {
        std::error_code ec;
        if (!keep_ && !path_.empty()) std::filesystem::remove_all(path_, ec);
    }
    PictureDir(const PictureDir&) = delete;
    PictureDir& operator=(const PictureDir&) = delete;
    const std::filesystem::path& path() const { return path_; }
    std::string file(const std::string& name) const { return (path_ / name).string(); }

private:
    std::filesystem::path path_;
    bool keep_ = false;
};

}  // namespace wmtest
