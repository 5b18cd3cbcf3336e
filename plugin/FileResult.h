#pragma once
#include <string>

/// What became of a file the user asked to save: the editor tells the user
/// when it failed (which file, and the system's reason).
struct FileResult {
    bool ok = true;
    std::string path;    ///< the file asked for
    std::string reason;  ///< the system's reason, when it failed

    static FileResult saved(const std::string& path) { return {true, path, std::string()}; }
    static FileResult failed(const std::string& path, const std::string& reason) { return {false, path, reason}; }
    /// The text that tells the user: the file, the reason, and that an
    /// earlier file of that name is unchanged.
    std::string message() const {
        return "Could not save\n" + path + "\n" + (reason.empty() ? std::string("unknown error") : reason) +
               "\nAn earlier file of that name was left unchanged.";
    }
};
