// tolvane-mkbank: writes the factory bank and checks how its programs sound.
//
//   tolvane-mkbank build SOURCE.txt OUTDIR   one fxp per program, OUTDIR/factory.list and
//                                            OUTDIR/factory.index (the programs' categories)
//   tolvane-mkbank check FOLDER              renders every fxp in FOLDER on the bank's chord
//                                            and two phrases (BankSound.h): fails if a program
//                                            peaks above -1 dBFS on the chord or -1 dBTP on any
//                                            piece, or if the programs' loudness spreads over
//                                            more than 2 dB on any piece; shows how each decays
//                                            by key, spreads velocity, stereo and darkens
//   tolvane-mkbank aliases FOLDER [FIRST LAST [MAXHZ [still]]]
//                                            per program, the strongest aliased component of
//                                            notes FIRST..LAST (default 84..108) at velocity
//                                            127, tremolo held, a filter sweep held at five points
//                                            across it (up to MAXHZ; "still": at its cutoff only),
//                                            in dB re the note's strongest line
//   tolvane-mkbank darkening FOLDER [NAME]   the course of the darkening of every program (or
//                                            of NAME): the bands above 4 kHz and at the
//                                            fundamental over a held C4 and C6 at velocities
//                                            100 and 127
//   tolvane-mkbank level SOURCE.txt FOLDER   rewrites the Gain lines of SOURCE.txt so that
//                                            the programs in FOLDER (built from it) match in
//                                            loudness on the three pieces and stay below the
//                                            peak limits
#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "BankAliasing.h"
#include "BankPlugin.h"
#include "BankSound.h"
#include "BankSource.h"
#include "platform/Directory.h"
#include "plugin/Settings.h"

namespace {


// The whole text has to be a number: "12 dB" stops at the blank and fails, and so does empty text.
// from_chars ignores the locale, so the decimal sign is a point everywhere, but it takes no
// leading plus, which is why that is stepped over first.
bool parseNumber(const std::string& text, double& value) {
    const char* begin = text.data();
    const char* end = begin + text.size();
    if (begin != end && *begin == '+') ++begin;
    const auto result = std::from_chars(begin, end, value);
    return result.ec == std::errc() && result.ptr == end;
}

// The name becomes a file name when build() appends ".fxp", so path separators and the characters
// Windows reserves are refused. A tab is refused too, because it separates the columns of
// factory.index. The length counts bytes, not characters.
bool validName(const std::string& name) {
    if (name.empty() || name.size() > 24 || name.front() == ' ' || name.back() == ' ' || name.back() == '.')
        return false;
    return name.find_first_of("\\/:*?\"<>|;\t") == std::string::npos;
}

// A category is written at the start of a line of factory.index, where a tab or another control
// character would upset the columns. The cast matters where char is signed: bytes of UTF-8 text
// from 128 up would be negative there and fail the test against 32.
bool validCategory(const std::string& category) {
    if (category.empty() || category.size() > 31) return false;
    for (char c : category)
        if (static_cast<unsigned char>(c) < 32 || c == 127) return false;
    return true;
}

// Works in two passes over the same plug-in object. The first puts every program into its slot and
// collects all errors; the second saves the slots to files, and runs only if there were none. A
// faulty source therefore leaves the output folder as it was.
int build(const std::string& sourcePath, const std::string& outFolder) {
    std::string text;
    if (platform::readFile(sourcePath, 1u << 20, text) != platform::ReadFileResult::ok) {
        std::fprintf(stderr, "tolvane-mkbank: cannot read %s\n", sourcePath.c_str());
        return 1;
    }
    std::vector<std::string> errors;
    const std::vector<SourceProgram> programs = parseBankSource(text, errors);
    if (programs.empty()) errors.push_back("no programs");
    if (programs.size() > 64) errors.push_back("more than 64 programs");

    auto plugin = std::make_unique<BankPlugin>();
    std::set<std::string> seen;
    // Too many programs is already an error by now; the second bound keeps the slot number under
    // 64 while the rest of the errors are still gathered.
    for (size_t p = 0; p < programs.size() && p < 64; ++p) {
        const SourceProgram& program = programs[p];
        const std::string where = "line " + std::to_string(program.line) + ": ";
        if (!validName(program.name)) errors.push_back(where + "unusable program name '" + program.name + "'");
        if (!validCategory(program.category))
            errors.push_back(where + program.name + ": no usable @category line before it");
        // Compared in lower case because "Pad" and "pad" would be the same file on a file system
        // that ignores case, and the second would overwrite the first.
        if (!seen.insert(lowerCaseAscii(program.name)).second)
            errors.push_back(where + "program name used twice: " + program.name);
        plugin->setProgram(static_cast<VstInt32>(p));  // a slot holding the engine's defaults
        for (size_t s = 0; s < program.settings.size(); ++s) {
            const std::string& key = program.settings[s].first;
            std::string value = program.settings[s].second;
            const std::string at = "line " + std::to_string(program.settingLines[s]) + ": ";
            const int32_t index = plugin->parameterIndex(key);
            if (index < 0) {
                errors.push_back(at + "no parameter (or an ambiguous one) named " + key);
                continue;
            }
            double wanted = 0.0;
            // A number is tried first, so a menu entry whose name is itself a number can't be
            // picked by name. Any other text has to match an entry exactly, including its case.
            if (!parseNumber(value, wanted)) {
                const std::vector<std::string> names = plugin->valueNames(index);
                const auto found = std::find(names.begin(), names.end(), value);
                if (found == names.end()) {
                    errors.push_back(at + key + ": '" + value + "' is neither a number nor one of its values");
                    continue;
                }
                // A menu entry is set by its position, counted from 0: the third name gives wanted
                // = 2 and the text "2", so the check below can compare numbers for menus as well.
                wanted = static_cast<double>(found - names.begin());
                value = std::to_string(found - names.begin());
            }
            plugin->setParameterFromText(index, value);
            double got = 0.0;
            // The parameter is read back to find out whether it took the value: a setting that was
            // limited to its range reads differently from what was asked.
            const std::string display = plugin->parameterText(index).value;
            // The tolerance leaves room for a display rounded to two decimals: 1.234 reading 1.23
            // is 0.004 off and passes under 0.0051. From 5.1 upwards the relative part takes over,
            // so 440 may read up to 0.44 off. A display that isn't a number counts as an error
            // too.
            if (!parseNumber(display, got) || std::fabs(got - wanted) > std::max(0.0051, 0.001 * std::fabs(wanted))) {
                errors.push_back(at + key + " = " + value + " is outside its range (it reads " + display + ")");
            }
        }
    }
    // Errors from the parser and from the checks above are printed together, so the source can be
    // corrected in one go.
    if (!errors.empty()) {
        for (const std::string& e : errors) std::fprintf(stderr, "%s: %s\n", sourcePath.c_str(), e.c_str());
        return 1;
    }

    if (!platform::isDirectory(outFolder) && !platform::makeDirectories(outFolder)) {
        std::fprintf(stderr, "tolvane-mkbank: cannot create %s\n", outFolder.c_str());
        return 1;
    }
    std::string list;
    // The fxp files carry no category: the plug-in reads it from here.
    std::string index = "# Tolvane factory programs: category, a tab, program name; in the bank's order.\n";
    std::set<std::string> written;
    for (size_t p = 0; p < programs.size(); ++p) {
        const std::string file = programs[p].name + ".fxp";
        const std::string path = outFolder + platform::kPathSeparator + file;
        // Selects the slot the first pass filled; its settings are still there, so nothing is
        // parsed or set again.
        plugin->setProgram(static_cast<VstInt32>(p));
        // saveProgram's outcome is judged only by whether the file exists afterwards. An old file
        // left in place would make a failed save look like a success, so it has to go first.
        platform::removeFile(path);
        plugin->saveProgram(path);
        if (!platform::fileExists(path)) {
            std::fprintf(stderr, "tolvane-mkbank: cannot write %s\n", path.c_str());
            return 1;
        }
        written.insert(file);
        list += programs[p].name + "\n";
        index += programs[p].category + "\t" + programs[p].name + "\n";
    }
    // Programs renamed or removed from the source leave no stale file behind.
    for (const std::string& file : platform::listFiles(outFolder, ".fxp")) {
        // This clears out every other fxp in the folder, wherever it came from, so OUTDIR should
        // hold nothing but the built bank.
        if (!written.count(file)) platform::removeFile(outFolder + platform::kPathSeparator + file);
    }
    // The two lists come after the programs, so a save that fails above returns before either list
    // is replaced.
    const std::string listPath = outFolder + platform::kPathSeparator + "factory.list";
    if (!platform::writeFileAtomically(listPath, list.data(), list.size())) {
        std::fprintf(stderr, "tolvane-mkbank: cannot write %s\n", listPath.c_str());
        return 1;
    }
    const std::string indexPath = outFolder + platform::kPathSeparator + "factory.index";
    if (!platform::writeFileAtomically(indexPath, index.data(), index.size())) {
        std::fprintf(stderr, "tolvane-mkbank: cannot write %s\n", indexPath.c_str());
        return 1;
    }
    std::printf("tolvane-mkbank: %zu programs written to %s\n", programs.size(), outFolder.c_str());
    return 0;
}

// --- Checking and levelling by rendering ----------------------------------------------

struct Measured {
    std::string name;
    banksound::Sound sound;
};

// Appends one entry per fxp, in the order the folder is listed. An empty folder is a failure, so
// after true the callers have at least one program, which median() and the minimum and maximum
// searches in check() depend on. On false, out may hold the programs measured before the
// unreadable one.
bool measureFolder(const std::string& folder, std::vector<Measured>& out) {
    const std::vector<std::string> files = platform::listFiles(folder, ".fxp");
    if (files.empty()) {
        std::fprintf(stderr, "tolvane-mkbank: no programs in %s\n", folder.c_str());
        return false;
    }
    for (const std::string& file : files) {
        Measured m;
        m.name = platform::nameFromPath(file);
        if (!banksound::measure(folder + platform::kPathSeparator + file, m.sound)) {
            std::fprintf(stderr, "tolvane-mkbank: cannot read %s\n", file.c_str());
            return false;
        }
        out.push_back(m);
    }
    return true;
}

// Takes its own copy because it sorts. An even count gives the mean of the middle two: -20, -18,
// -17, -10 gives -17.5. The list must not be empty, as there would be no middle element to read.
double median(std::vector<double> l) {
    std::sort(l.begin(), l.end());
    return l.size() % 2 ? l[l.size() / 2] : 0.5 * (l[l.size() / 2 - 1] + l[l.size() / 2]);
}

// The median rather than the mean, so one very loud or quiet program hardly moves the level the
// others are compared with.
double medianLoudness(const std::vector<Measured>& all, int piece) {
    std::vector<double> l;
    for (const Measured& m : all) l.push_back(banksound::pieceLoudness(m.sound, piece));
    return median(l);
}

// Goes over the programs twice: the bank's median and extremes on each piece have to be known
// before a single program can be judged against them. Only the peaks and the loudness spread
// decide the exit code; decay, velocity, stereo and darkening are printed for information.
int check(const std::string& folder) {
    std::vector<Measured> all;
    if (!measureFolder(folder, all)) return 1;
    double medians[banksound::kPieces], low[banksound::kPieces], high[banksound::kPieces];
    for (int p = 0; p < banksound::kPieces; ++p) {
        medians[p] = medianLoudness(all, p);
        // Start values far outside any loudness, so the first program replaces both.
        low[p] = 1e9;
        high[p] = -1e9;
        for (const Measured& m : all) {
            low[p] = std::min(low[p], banksound::pieceLoudness(m.sound, p));
            high[p] = std::max(high[p], banksound::pieceLoudness(m.sound, p));
        }
    }
    std::printf("%-22s %7s %7s %7s %7s %7s %7s %7s %7s %6s %6s %6s  %s\n", "program", "chordpk", "truepk",
                "phrase", "pedal", "chord", "C2", "C4", "C7", "velo", "side", "dark", "nearest (program)");
    int failures = 0;
    std::vector<double> decays[3], velocity, side, dark;
    int darkenedC4 = 0;
    for (const Measured& m : all) {
        double nearest = 1e9;
        std::string other;
        for (const Measured& n : all) {
            // A program is told from itself by its address, not by its name. With a single program
            // in the folder nothing is compared, and nearest stays at 1e9 with an empty name.
            if (&n == &m) continue;
            const double d = banksound::difference(m.sound, n.sound);
            if (d < nearest) nearest = d, other = n.name;
        }
        const banksound::Sound& s = m.sound;
        const bool loud = s.chordPeakDb > banksound::kPeakLimitDb || s.truePeakDb >= banksound::kTruePeakLimitDb;
        // The programs that stretch a piece's spread beyond the limit: the
        // loudest or quietest on it, where the spread is too wide.
        bool off = false;
        for (int p = 0; p < banksound::kPieces; ++p) {
            const double l = banksound::pieceLoudness(s, p);
            // The exact == works because high and low were taken from the same pieceLoudness
            // values. With a limit of 2 dB and programs at -20, -18.5 and -17, the spread is 3, so
            // the first and last are marked and the middle one isn't. Within the limit no one is
            // marked.
            off = off || (high[p] - low[p] > banksound::kLoudnessSpreadDb && (l == high[p] || l == low[p]));
        }
        std::printf("%-22s %7.2f %7.2f %7.2f %7.2f %7.2f %7.1f %7.1f %7.1f %6.1f %6.1f %6.1f  %.2f %s%s%s\n",
                    m.name.c_str(), s.chordPeakDb, s.truePeakDb, s.loudness, s.pedalLoudness, s.chordLoudness,
                    s.decayDb[0], s.decayDb[1], s.decayDb[2], s.velocityRangeDb, s.sideMidDb, s.darkeningDb, nearest,
                    other.c_str(), loud ? "  PEAKS ABOVE THE LIMIT" : "", off ? "  LOUDNESS OFF THE BANK'S" : "");
        // A program that is both too loud and off the bank's loudness still counts as one failure.
        if (loud || off) ++failures;
        for (int i = 0; i < 3; ++i) decays[i].push_back(s.decayDb[i]);
        velocity.push_back(s.velocityRangeDb);
        side.push_back(s.sideMidDb);
        dark.push_back(s.darkeningDb);
        // Counts C4 at velocity 127 on its own; the dark list holds the other figure, which covers
        // both notes and both velocities and is counted further down.
        darkenedC4 += s.darkeningC4Db >= banksound::kDarkenedDb ? 1 : 0;
    }
    std::printf("%zu programs, %d failing\n", all.size(), failures);
    for (int p = 0; p < banksound::kPieces; ++p)
        std::printf("  %-9s median %.2f LUFS, spread %.2f dB\n", banksound::pieceName(p), medians[p], high[p] - low[p]);
    // Dereferences what the searches find, so the list must have an element; each list here has
    // one per measured program.
    auto range = [](const std::vector<double>& v) {
        return std::make_pair(*std::min_element(v.begin(), v.end()), *std::max_element(v.begin(), v.end()));
    };
    for (int i = 0; i < 3; ++i)
        std::printf("  decay at key %d, 0.1 to 0.85 s: median %.1f dB (%.1f to %.1f)\n", banksound::kDecayKeys[i],
                    median(decays[i]), range(decays[i]).first, range(decays[i]).second);
    std::printf("  velocity 20 to 127: median %.1f dB (%.1f to %.1f)\n", median(velocity), range(velocity).first,
                range(velocity).second);
    std::printf("  side against mid: median %.1f dB (%.1f to %.1f)\n", median(side), range(side).first,
                range(side).second);
    int darkened = 0;
    // Against the same threshold as the C4 count above, so the two numbers in the printed line can
    // be compared.
    for (double d : dark) darkened += d >= banksound::kDarkenedDb ? 1 : 0;
    std::printf("  above 4 kHz falling 20 dB more than the fundamental (or ending 60 dB below it), 0.15 to 0.95 s:"
                " at C4 velocity 127 %d of %zu;"
                " at C4 and C6, velocities 100 and 127 %d of %zu (least %.1f dB)\n",
                darkenedC4, dark.size(), darkened, dark.size(), range(dark).first);
    return failures == 0 ? 0 : 1;
}

// Sets every program's Gain line in the source so that it sits as near as it
// can to the bank's median on all three pieces (the middle of its offsets
// from them), and the bank as loud as the program nearest its true-peak
// limit allows (-1.3 dBTP, a little room under it), from the programs as
// they are in FOLDER.
int level(const std::string& sourcePath, const std::string& folder) {
    std::vector<Measured> all;
    if (!measureFolder(folder, all)) return 1;
    // The limit on the bank's common move: after it, the program with the least headroom has its
    // higher peak at this level, before rounding.
    constexpr double kPeakTarget = -1.3;
    double medians[banksound::kPieces];
    for (int p = 0; p < banksound::kPieces; ++p) medians[p] = medianLoudness(all, p);
    // Each program's move towards the medians, then the bank's common move.
    std::vector<double> move(all.size());
    // Ends up as the smallest headroom of any program, which is why it starts far too high.
    double common = 1e9;
    for (size_t i = 0; i < all.size(); ++i) {
        double lo = 1e9, hi = -1e9;
        for (int p = 0; p < banksound::kPieces; ++p) {
            const double d = banksound::pieceLoudness(all[i].sound, p) - medians[p];
            lo = std::min(lo, d);
            hi = std::max(hi, d);
        }
        // The middle of the extremes makes the largest miss as small as it can be. Offsets of +1,
        // 0 and -2 dB give lo = -2, hi = 1 and a move of +0.5, leaving +1.5, +0.5 and -1.5.
        move[i] = -0.5 * (lo + hi);
        // The headroom left once the program has made its own move, taken from the higher of its
        // two peaks. A peak of -3 with a move of +0.5 leaves -1.3 - (-2.5) = 1.2 dB. If another
        // program leaves 0.4, the whole bank moves by 0.4, so the programs stay matched. The
        // result is negative when a program is already over the target.
        common = std::min(common, kPeakTarget - (std::max(all[i].sound.truePeakDb, all[i].sound.chordPeakDb) + move[i]));
    }
    std::string text;
    if (platform::readFile(sourcePath, 1u << 20, text) != platform::ReadFileResult::ok) {
        std::fprintf(stderr, "tolvane-mkbank: cannot read %s\n", sourcePath.c_str());
        return 1;
    }
    std::vector<std::string> errors;
    const std::vector<SourceProgram> programs = parseBankSource(text, errors);
    // The lines of the source, each program's Gain line replaced.
    std::vector<std::string> lines;
    for (size_t at = 0; at <= text.size();) {
        // For the last line find returns npos, and the minimum turns that into the text's size.
        // The text is split just as parseBankSource splits it, so its line numbers, counted from
        // 1, fit this list.
        const size_t end = std::min(text.find('\n', at), text.size());
        lines.push_back(text.substr(at, end - at));
        at = end + 1;
    }
    auto plugin = std::make_unique<BankPlugin>();
    const int32_t gainIndex = param::kGain;
    for (const SourceProgram& program : programs) {
        // Source and folder are matched by program name, which for a measured program comes from
        // its file name. A program without a file in the folder keeps its Gain line.
        const auto found = std::find_if(all.begin(), all.end(), [&](const Measured& m) { return m.name == program.name; });
        if (found == all.end()) continue;
        // Line numbers start at 1, so 0 stands for no Gain line found.
        size_t line = 0;
        double gain = 0.0;
        for (size_t s = 0; s < program.settings.size(); ++s) {
            // Compared by parameter index, so any spelling of the key that parameterIndex accepts
            // is recognised. With several Gain lines the last one counts, as it does in build(),
            // which applies the settings in order.
            if (plugin->parameterIndex(program.settings[s].first) == gainIndex) {
                line = static_cast<size_t>(program.settingLines[s]);
                parseNumber(program.settings[s].second, gain);
            }
        }
        // Returns before anything is written, so the source is either rewritten for all the
        // measured programs or not at all.
        if (line == 0 || line > lines.size()) {
            std::fprintf(stderr, "%s: %s has no Gain line\n", sourcePath.c_str(), program.name.c_str());
            return 1;
        }
        // The written gain already shaped the measured sound, so both moves are added to it: -6.0
        // with +0.5 and +0.4 becomes -5.1. Rounding to tenths can shift a program by up to 0.05
        // dB, which the gap between the target and the peak limit takes up.
        const double wanted = std::round((gain + move[static_cast<size_t>(found - all.begin())] + common) * 10.0) / 10.0;
        char buffer[64];
        // Gain is held between -40 and 6, so a program that needs more ends up short of its
        // target. The new text takes the place of the whole line, including any indentation or
        // comment on it.
        std::snprintf(buffer, sizeof buffer, "Gain = %.1f", std::max(-40.0, std::min(6.0, wanted)));
        lines[line - 1] = buffer;
    }
    std::string out;
    // Newlines go between the lines and not after the last. A source that ended in a newline has
    // an empty last entry, so it ends in one again.
    for (size_t i = 0; i < lines.size(); ++i) out += lines[i] + (i + 1 < lines.size() ? "\n" : "");
    if (!platform::writeFileAtomically(sourcePath, out.data(), out.size())) {
        std::fprintf(stderr, "tolvane-mkbank: cannot write %s\n", sourcePath.c_str());
        return 1;
    }
    // Worked out from the measurements and the common move, not rendered again. To see the real
    // figures, build the bank from the new source and run check on it.
    std::printf("tolvane-mkbank: %zu programs levelled to %.2f LUFS on the phrase\n", programs.size(),
                medians[0] + common);
    return 0;
}

}  // namespace

// Prints the worst note of each program and then the worst of the bank. It measures and reports
// without judging, so a strong alias doesn't change the exit code; only an empty folder, a bad
// note range or an unreadable file gives 1.
int aliases(const std::string& folder, int first, int last, double upTo, bool still) {
    const std::vector<std::string> files = platform::listFiles(folder, ".fxp");
    if (files.empty() || first < 0 || last > 127 || first > last) {
        std::fprintf(stderr, "tolvane-mkbank: no programs in %s, or no notes\n", folder.c_str());
        return 1;
    }
    std::printf("%-24s %9s %5s %9s\n", "program", "alias dB", "note", "at Hz");
    // Far below any level to be expected, so the first program replaces it.
    double worstOfAll = -400.0;
    for (const std::string& file : files) {
        std::vector<bankaliasing::NoteAliasing> notes;
        if (!bankaliasing::measureProgram(folder + platform::kPathSeparator + file, first, last, notes, upTo, still)) {
            std::fprintf(stderr, "tolvane-mkbank: cannot read %s\n", file.c_str());
            return 1;
        }
        // Starts from the type's default values, which are what gets printed if no note has a
        // higher aliasDb. Between equal notes the first one stays.
        bankaliasing::NoteAliasing worst;
        for (const auto& n : notes)
            if (n.aliasDb > worst.aliasDb) worst = n;
        worstOfAll = std::max(worstOfAll, worst.aliasDb);
        std::printf("%-24s %9.1f %5d %9.0f\n", platform::nameFromPath(file).c_str(), worst.aliasDb, worst.note,
                    worst.aliasHz);
    }
    std::printf("worst of %zu programs: %.1f dB\n", files.size(), worstOfAll);
    return 0;
}

// Prints one row per note and velocity, with the levels at each of the times. An empty name means
// every program; otherwise the name has to equal the file's name without folder and ending, case
// included.
int darkening(const std::string& folder, const std::string& only) {
    const std::vector<std::string> files = platform::listFiles(folder, ".fxp");
    // In rising order, because the darkening figure is taken between the first and the last of
    // them.
    const std::vector<double> times = {0.15, 0.35, 0.55, 0.75, 0.95};
    bool any = false;
    for (const std::string& file : files) {
        const std::string name = platform::nameFromPath(file);
        if (!only.empty() && name != only) continue;
        any = true;
        std::printf("%s: dB above 4 kHz / at the fundamental (top re fundamental) at", name.c_str());
        for (double t : times) std::printf(" %.2f", t);
        std::printf(" s; darkening\n");
        for (int note : {60, 84}) {
            for (int velocity : {100, 127}) {
                const std::vector<banksound::Bands> b =
                    banksound::heldNoteBands(folder + platform::kPathSeparator + file, note, velocity, times);
                // No bands means the program couldn't be rendered; the run ends there, after the
                // rows already printed.
                if (b.empty()) return 1;
                std::printf("  %s v%3d", note == 60 ? "C4" : "C6", velocity);
                for (const banksound::Bands& x : b)
                    std::printf("  %6.1f/%6.1f (%6.1f)", x.highDb, x.fundamentalDb, x.highDb - x.fundamentalDb);
                // Only the levels at 0.15 and 0.95 s go into this figure; the three times between
                // show the course.
                std::printf("  %6.1f\n", banksound::darkeningDb(b.front(), b.back()));
            }
        }
    }
    // Also reached when the folder holds no programs at all.
    if (!any) std::fprintf(stderr, "tolvane-mkbank: no program %s in %s\n", only.c_str(), folder.c_str());
    return any ? 0 : 1;
}

// Picks the command by its name together with the number of arguments, so a known command with the
// wrong count falls through to the usage text. That ends with 2, which scripts can tell from the 1
// of a command that ran and failed.
int main(int argc, char** argv) {
    // Without a range, notes 84 to 108 are taken, and 1e9 Hz is so far above hearing that it sets
    // no real bound on the sweep.
    if (argc == 3 && std::strcmp(argv[1], "aliases") == 0) return aliases(argv[2], 84, 108, 1e9, false);
    // FIRST and LAST come as a pair, so aliases with four arguments in argc isn't accepted. A last
    // argument other than "still" leaves the sweep on.
    if (argc >= 5 && argc <= 7 && std::strcmp(argv[1], "aliases") == 0)
        return aliases(argv[2], std::atoi(argv[3]), std::atoi(argv[4]), argc >= 6 ? std::atof(argv[5]) : 1e9,
                       argc == 7 && std::strcmp(argv[6], "still") == 0);
    if (argc == 4 && std::strcmp(argv[1], "build") == 0) return build(argv[2], argv[3]);
    if (argc == 3 && std::strcmp(argv[1], "check") == 0) return check(argv[2]);
    if (argc == 4 && std::strcmp(argv[1], "level") == 0) return level(argv[2], argv[3]);
    if ((argc == 3 || argc == 4) && std::strcmp(argv[1], "darkening") == 0)
        return darkening(argv[2], argc == 4 ? argv[3] : "");
    std::fprintf(stderr,
                 "usage:\n  tolvane-mkbank build SOURCE.txt OUTDIR\n  tolvane-mkbank check FOLDER\n"
                 "  tolvane-mkbank level SOURCE.txt FOLDER\n  tolvane-mkbank darkening FOLDER [NAME]\n"
                 "  tolvane-mkbank aliases FOLDER [FIRST LAST [MAXHZ [still]]]\n");
    return 2;
}
