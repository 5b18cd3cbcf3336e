/*
 * Turns the bank text into a list of programs in one pass over its lines, carrying the current
 * category and the program last opened from line to line. A faulty line is reported and skipped,
 * so one run gathers errors from the whole text. Programs come back even when there are errors, so
 * the caller has to look at the error list. Keys and values stay text here; whether a parameter
 * exists is for the caller to decide.
 */
#include "BankSource.h"

namespace {

std::string trim(const std::string& text) {
    const char* blanks = " \t\r";
    const size_t first = text.find_first_not_of(blanks);
    if (first == std::string::npos) return std::string();
    return text.substr(first, text.find_last_not_of(blanks) - first + 1);
}

}  // namespace

std::vector<SourceProgram> parseBankSource(const std::string& text, std::vector<std::string>& errors) {
    std::vector<SourceProgram> programs;
    std::string category;
    size_t at = 0;
    int line = 0;
    // With <=, a text ending in a newline gives one last empty line, which is skipped; end + 1
    // then passes the size and ends the loop.
    while (at <= text.size()) {
        size_t end = text.find('\n', at);
        if (end == std::string::npos) end = text.size();
        std::string content = text.substr(at, end - at);
        at = end + 1;
        ++line;
        // The comment goes first, so no name or value can hold a '#'.
        const size_t hash = content.find('#');
        if (hash != std::string::npos) content.erase(hash);
        content = trim(content);
        if (content.empty()) continue;
        const std::string where = "line " + std::to_string(line) + ": ";
        static const std::string kCategory = "@category";
        if (content.front() == '@') {
            const bool spaced = content.size() > kCategory.size() &&
                                (content[kCategory.size()] == ' ' || content[kCategory.size()] == '\t');
            if (content.compare(0, kCategory.size(), kCategory) != 0 || !spaced ||
                trim(content.substr(kCategory.size())).empty()) {
                errors.push_back(where + "a category line is @category Name");
                continue;
            }
            category = trim(content.substr(kCategory.size()));
            continue;
        }
        if (content.front() == '[') {
            if (content.back() != ']' || trim(content.substr(1, content.size() - 2)).empty()) {
                errors.push_back(where + "a program starts with [Name]");
                continue;
            }
            programs.push_back({trim(content.substr(1, content.size() - 2)), category, line, {}, {}});
            continue;
        }
        const size_t equals = content.find('=');
        if (equals == std::string::npos) {
            errors.push_back(where + "expected Key = value");
            continue;
        }
        if (programs.empty()) {
            errors.push_back(where + "setting outside a program");
            continue;
        }
        // The first '=' splits, so a value may hold more of them.
        programs.back().settings.emplace_back(trim(content.substr(0, equals)), trim(content.substr(equals + 1)));
        // Kept in step with settings: entry s of both belongs together.
        programs.back().settingLines.push_back(line);
    }
    return programs;
}
