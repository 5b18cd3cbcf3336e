// tolvane-host compare: how far one render is from another, as the level of
// their difference against the level of the reference.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "tools/host/Commands.h"
#include "tools/host/RenderCore.h"
#include "tools/host/WavWriter.h"

namespace {

// Sums the squared samples of the reference and of the difference over all channels of two WAV
// files, then prints the ratio of the two sums in dB together with the largest single difference.
// The exit status is 0 when the comparison ran and a given limit held, 1 when the level is above
// the limit, and 2 when the arguments or files cannot be used.
int fail(const std::string& message) {
    std::fprintf(stderr, "tolvane-host compare: %s\n", message.c_str());
    return 2;
}

// Takes an amplitude, not an energy: 0.1 gives -20 dB. Zero has no logarithm, so two identical
// files report -400.0 dB.
double toDb(double x) { return x > 0.0 ? 20.0 * std::log10(x) : -400.0; }

}  // namespace

int compareCommand(int argc, char** argv) {
    const ArgList args(argc, argv, 2);
    const std::vector<std::string> files = args.positional({"--max-db"});
    if (files.size() != 2) {
        std::fprintf(stderr, "usage: tolvane-host compare REFERENCE.wav OTHER.wav [--max-db DB]\n");
        return 2;
    }
    std::vector<std::vector<float>> a, b;
    int rateA = 0, rateB = 0;
    std::string error;
    if (!readWav(files[0], a, rateA, error) || !readWav(files[1], b, rateB, error)) return fail(error);
    if (a.size() != b.size() || rateA != rateB || a[0].size() != b[0].size())
        return fail("the files differ in channels, rate or length");

    double reference = 0.0, difference = 0.0, peak = 0.0;
    size_t peakFrame = 0;
    for (size_t c = 0; c < a.size(); ++c) {
        for (size_t i = 0; i < a[c].size(); ++i) {
            const double x = a[c][i], d = static_cast<double>(b[c][i]) - x;
            reference += x * x;
            // A reference sample of 0.5 against 0.55 adds about 0.0025 here and 0.25 to reference;
            // the root of their ratio is about 0.1, or -20 dB.
            difference += d * d;
            // An equal difference later on does not replace the peak, so peakFrame names its first
            // occurrence, with channel 0 searched first.
            if (!(std::fabs(d) <= peak)) {
                peak = std::fabs(d);
                peakFrame = i;
            }
        }
    }
    // Below the reference (energy ratio), and the largest single difference
    // against full scale.
    const double level = reference > 0.0 ? toDb(std::sqrt(difference / reference)) : toDb(std::sqrt(difference));
    std::printf("difference: %.1f dB against the reference, peak %.1f dBFS at frame %zu\n", level, toDb(peak),
                peakFrame);
    if (args.has("--max-db")) {
        double limit = 0.0;
        if (!parseNumber(args.value("--max-db"), limit)) return fail("--max-db takes a number of dB");
        // A level exactly at the limit passes; a limit of -90 asks for a difference at least 90 dB
        // below the reference.
        if (!(level <= limit)) {
            std::printf("above the limit of %.1f dB\n", limit);
            return 1;
        }
    }
    return 0;
}
