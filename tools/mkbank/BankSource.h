#pragma once
#include <string>
#include <utility>
#include <vector>

/// One program of the bank source: a name and parameter settings in the
/// order written.
struct SourceProgram {
    std::string name;
    std::string category;  ///< the last "@category" line before it; "" before any
    int line = 0;
    std::vector<std::pair<std::string, std::string>> settings;  ///< (key, value text)
    std::vector<int> settingLines;
};

/// Reads the bank source text:
///
///   # comment
///   @category Category Name   # the programs that follow belong to it
///   [Program Name]
///   Key = value      # a number in the parameter's unit, or a menu entry name
///
/// Errors (text outside a program, a line without "=", an empty name or
/// category) are appended to `errors` as "line N: ...".
std::vector<SourceProgram> parseBankSource(const std::string& text, std::vector<std::string>& errors);
