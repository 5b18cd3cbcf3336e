#pragma once
// Points the Linux settings store at a temporary XDG_CONFIG_HOME while the
// object lives, and puts the old one back after.
#ifndef _WIN32
#include <cstdlib>
#include <string>

#include "support/TempFolder.h"

namespace testsupport {

class ConfigHome {
public:
    ConfigHome() {
        const char* old = std::getenv("XDG_CONFIG_HOME");
        if (old != nullptr) saved_ = old, hadOld_ = true;
        setenv("XDG_CONFIG_HOME", folder_.path().c_str(), 1);
    }
    ~ConfigHome() {
        if (hadOld_) setenv("XDG_CONFIG_HOME", saved_.c_str(), 1);
        else unsetenv("XDG_CONFIG_HOME");
    }
    ConfigHome(const ConfigHome&) = delete;
    ConfigHome& operator=(const ConfigHome&) = delete;
    const TempFolder& folder() const { return folder_; }

private:
    TempFolder folder_;
    std::string saved_;
    bool hadOld_ = false;
};

}  // namespace testsupport
#endif
