// tolvane-mkbank: writes the factory bank and checks how its programs sound.
//
//   tolvane-mkbank build SOURCE.txt OUTDIR   one fxp per program, and OUTDIR/factory.list
//   tolvane-mkbank check FOLDER              renders every fxp in FOLDER: a ten-note chord
//                                            at velocity 127, without and with the mod wheel,
//                                            and middle C loud and soft; fails if a program
//                                            is silent or clips
#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <complex>
#include <cstdio>
#include <cstring>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "BankPlugin.h"
#include "BankSource.h"
#include "platform/Directory.h"
#include "plugin/Settings.h"

namespace {

constexpr int32_t kRate = 44100;
constexpr int32_t kBlock = 512;

bool parseNumber(const std::string& text, double& value) {
    const char* begin = text.data();
    const char* end = begin + text.size();
    if (begin != end && *begin == '+') ++begin;
    const auto result = std::from_chars(begin, end, value);
    return result.ec == std::errc() && result.ptr == end;
}

bool validName(const std::string& name) {
    if (name.empty() || name.size() > 24 || name.front() == ' ' || name.back() == ' ' || name.back() == '.')
        return false;
    return name.find_first_of("\\/:*?\"<>|;") == std::string::npos;
}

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
    for (size_t p = 0; p < programs.size() && p < 64; ++p) {
        const SourceProgram& program = programs[p];
        const std::string where = "line " + std::to_string(program.line) + ": ";
        if (!validName(program.name)) errors.push_back(where + "unusable program name '" + program.name + "'");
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
            if (!parseNumber(value, wanted)) {
                const std::vector<std::string> names = plugin->valueNames(index);
                const auto found = std::find(names.begin(), names.end(), value);
                if (found == names.end()) {
                    errors.push_back(at + key + ": '" + value + "' is neither a number nor one of its values");
                    continue;
                }
                wanted = static_cast<double>(found - names.begin());
                value = std::to_string(found - names.begin());
            }
            plugin->setParameterFromText(index, value);
            double got = 0.0;
            const std::string display = plugin->instrument.getParameterDisplay(index);
            if (!parseNumber(display, got) || std::fabs(got - wanted) > std::max(0.0051, 0.001 * std::fabs(wanted))) {
                errors.push_back(at + key + " = " + value + " is outside its range (it reads " + display + ")");
            }
        }
    }
    if (!errors.empty()) {
        for (const std::string& e : errors) std::fprintf(stderr, "%s: %s\n", sourcePath.c_str(), e.c_str());
        return 1;
    }

    if (!platform::isDirectory(outFolder) && !platform::makeDirectories(outFolder)) {
        std::fprintf(stderr, "tolvane-mkbank: cannot create %s\n", outFolder.c_str());
        return 1;
    }
    std::string list;
    std::set<std::string> written;
    for (size_t p = 0; p < programs.size(); ++p) {
        const std::string file = programs[p].name + ".fxp";
        const std::string path = outFolder + platform::kPathSeparator + file;
        plugin->setProgram(static_cast<VstInt32>(p));
        platform::removeFile(path);
        plugin->saveProgram(path);
        if (!platform::fileExists(path)) {
            std::fprintf(stderr, "tolvane-mkbank: cannot write %s\n", path.c_str());
            return 1;
        }
        written.insert(file);
        list += programs[p].name + "\n";
    }
    // Programs renamed or removed from the source leave no stale file behind.
    for (const std::string& file : platform::listFiles(outFolder, ".fxp")) {
        if (!written.count(file)) platform::removeFile(outFolder + platform::kPathSeparator + file);
    }
    const std::string listPath = outFolder + platform::kPathSeparator + "factory.list";
    if (!platform::writeFileAtomically(listPath, list.data(), list.size())) {
        std::fprintf(stderr, "tolvane-mkbank: cannot write %s\n", listPath.c_str());
        return 1;
    }
    std::printf("tolvane-mkbank: %zu programs written to %s\n", programs.size(), outFolder.c_str());
    return 0;
}

// --- Checking by rendering -----------------------------------------------------------

void fft(std::vector<std::complex<double>>& a) {
    const size_t n = a.size();
    for (size_t i = 1, j = 0; i < n; ++i) {
        size_t bit = n >> 1;
        for (; j & bit; bit >>= 1) j ^= bit;
        j ^= bit;
        if (i < j) std::swap(a[i], a[j]);
    }
    for (size_t length = 2; length <= n; length <<= 1) {
        const double angle = -2.0 * 3.14159265358979323846 / static_cast<double>(length);
        const std::complex<double> step(std::cos(angle), std::sin(angle));
        for (size_t i = 0; i < n; i += length) {
            std::complex<double> w(1.0);
            for (size_t k = 0; k < length / 2; ++k) {
                const std::complex<double> u = a[i + k];
                const std::complex<double> v = a[i + k + length / 2] * w;
                a[i + k] = u + v;
                a[i + k + length / 2] = u - v;
                w *= step;
            }
        }
    }
}

struct Measure {
    double peak = 0.0;
    double rms = 0.0;       ///< while the chord is held
    double centroid = 0.0;  ///< Hz, over the first 0.37 s after the attack
    double stereo = 0.0;    ///< RMS of L-R over RMS of L+R
    double tailRms = 0.0;     ///< the last 0.5 s after the release
    double modulation = 0.0;  ///< seconds until the held sound is 20 dB below its loudest
};

double toDb(double x) { return 20.0 * std::log10(std::max(x, 1e-12)); }

/// Plays the chord on a fresh plug-in. `preRoll` seconds of a barely audible
/// note first move the tremolo's and the filter's oscillators (which run only
/// while a voice sounds) to another phase for the chord's attack.
Measure render(const std::string& path, bool wheel, const std::vector<int>& chord, int velocity, double preRoll = 0.0) {
    auto plugin = std::make_unique<BankPlugin>();
    plugin->loadProgram(path, false);
    if (preRoll > 0.0) {
        std::vector<float> scratchLeft(kBlock), scratchRight(kBlock);
        const int32_t blocks = static_cast<int32_t>(preRoll * kRate / kBlock);
        for (int32_t b = 0; b < blocks; ++b) {
            plugin->renderBlock(b == 0 ? std::vector<std::array<unsigned char, 3>>{{0x90, 100, 1}}
                                       : std::vector<std::array<unsigned char, 3>>{},
                                scratchLeft.data(), scratchRight.data(), kBlock);
        }
        // All sound off, then long enough for any release to end.
        for (int32_t b = 0; b < 5 * kRate / kBlock; ++b) {
            plugin->renderBlock(b == 0 ? std::vector<std::array<unsigned char, 3>>{{0xB0, 120, 0}}
                                       : std::vector<std::array<unsigned char, 3>>{},
                                scratchLeft.data(), scratchRight.data(), kBlock);
        }
    }
    const int32_t held = 3 * kRate;
    const int32_t total = held + 2 * kRate;
    std::vector<float> left(static_cast<size_t>(total) + kBlock), right(left.size());
    std::vector<std::array<unsigned char, 3>> start;
    if (wheel) start.push_back({0xB0, 1, 127});
    for (int note : chord) start.push_back({0x90, static_cast<unsigned char>(note), static_cast<unsigned char>(velocity)});
    std::vector<std::array<unsigned char, 3>> release;
    for (int note : chord) release.push_back({0x80, static_cast<unsigned char>(note), 0});
    for (int32_t at = 0; at < total; at += kBlock) {
        const auto& midi = at == 0 ? start : (at == (held / kBlock) * kBlock ? release : std::vector<std::array<unsigned char, 3>>{});
        plugin->renderBlock(midi, &left[static_cast<size_t>(at)], &right[static_cast<size_t>(at)], kBlock);
    }
    Measure m;
    double sum = 0.0, diff = 0.0, both = 0.0;
    for (int32_t k = 0; k < total; ++k) {
        const double l = left[static_cast<size_t>(k)], r = right[static_cast<size_t>(k)];
        m.peak = std::max({m.peak, std::fabs(l), std::fabs(r)});
        if (k < held) {
            sum += 0.5 * (l * l + r * r);
            diff += (l - r) * (l - r);
            both += (l + r) * (l + r);
        }
    }
    m.rms = std::sqrt(sum / held);
    m.stereo = both > 0.0 ? std::sqrt(diff / both) : 0.0;
    double tail = 0.0;
    for (int32_t k = total - kRate / 2; k < total; ++k) tail += left[static_cast<size_t>(k)] * left[static_cast<size_t>(k)];
    m.tailRms = std::sqrt(tail / (kRate / 2));

    const size_t n = 16384;
    std::vector<std::complex<double>> spectrum(n);
    for (size_t k = 0; k < n; ++k) {
        const double window = 0.5 - 0.5 * std::cos(2.0 * 3.14159265358979323846 * static_cast<double>(k) / n);
        spectrum[k] = left[k + 441] * window;
    }
    fft(spectrum);
    double weighted = 0.0, power = 0.0;
    for (size_t k = 1; k < n / 2; ++k) {
        const double p = std::norm(spectrum[k]);
        weighted += p * static_cast<double>(k) * kRate / static_cast<double>(n);
        power += p;
    }
    m.centroid = power > 0.0 ? weighted / power : 0.0;

    // How long the held sound takes to fall 20 dB below its loudest 20 ms.
    const int32_t window = kRate / 50;
    double loudest = 0.0;
    m.modulation = static_cast<double>(held) / kRate;
    std::vector<double> levels;
    for (int32_t at = 0; at + window <= held; at += window) {
        double e = 0.0;
        for (int32_t k = at; k < at + window; ++k) e += left[static_cast<size_t>(k)] * left[static_cast<size_t>(k)];
        levels.push_back(std::sqrt(e / window));
        loudest = std::max(loudest, levels.back());
    }
    for (size_t i = 0; i < levels.size(); ++i) {
        if (levels[i] < loudest * 0.1 && i > 0) {
            m.modulation = static_cast<double>(i * window) / kRate;
            break;
        }
    }
    return m;
}

int check(const std::string& folder) {
    const std::vector<std::string> files = platform::listFiles(folder, ".fxp");
    if (files.empty()) {
        std::fprintf(stderr, "tolvane-mkbank: no programs in %s\n", folder.c_str());
        return 1;
    }
    std::printf("%-22s %7s %7s %8s %6s %6s %6s %7s %7s %6s %7s\n", "program", "peak", "rms", "wheel pk", "stereo",
                "-20dB s", "C4 rms", "C4 soft", "C4 cent", "tail", "gain");
    int failures = 0;
    for (const std::string& file : files) {
        const std::string path = folder + platform::kPathSeparator + file;
        const std::vector<int> chord = {36, 43, 48, 52, 55, 60, 64, 67, 72, 76};
        Measure plain = render(path, false, chord, 127);
        Measure wheel = render(path, true, chord, 127);
        // The oscillators may be anywhere when a chord starts: the loudest of
        // a dozen starting phases counts.
        for (int offset = 1; offset < 12; ++offset) {
            plain.peak = std::max(plain.peak, render(path, false, chord, 127, offset * 0.083).peak);
            wheel.peak = std::max(wheel.peak, render(path, true, chord, 127, offset * 0.083).peak);
        }
        const Measure loud = render(path, false, {60}, 100);
        const Measure soft = render(path, false, {60}, 40);
        const bool silent = toDb(plain.rms) < -45.0 || toDb(wheel.rms) < -45.0;
        const bool clips = plain.peak >= 1.0 || wheel.peak >= 1.0;
        BankPlugin reader;
        reader.loadProgram(path, false);
        std::printf("%-22s %7.2f %7.2f %8.2f %6.3f %6.2f %6.1f %7.1f %7.0f %6.0f %7s%s\n",
                    platform::nameFromPath(file).c_str(), toDb(plain.peak), toDb(plain.rms), toDb(wheel.peak),
                    plain.stereo, loud.modulation, toDb(loud.rms), toDb(soft.rms), loud.centroid, toDb(plain.tailRms),
                    reader.instrument.getParameterDisplay(Varuzi::kGain).c_str(),
                    silent ? "  SILENT" : (clips ? "  CLIPS" : ""));
        if (silent || clips) ++failures;
    }
    std::printf("%zu programs, %d failing\n", files.size(), failures);
    return failures == 0 ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 4 && std::strcmp(argv[1], "build") == 0) return build(argv[2], argv[3]);
    if (argc == 3 && std::strcmp(argv[1], "check") == 0) return check(argv[2]);
    std::fprintf(stderr,
                 "usage:\n  tolvane-mkbank build SOURCE.txt OUTDIR\n  tolvane-mkbank check FOLDER\n");
    return 2;
}
