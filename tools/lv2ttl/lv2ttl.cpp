// tolvane-lv2ttl BUNDLE: writes the LV2 bundle's description into BUNDLE
// (which already holds programs/ and skins/): manifest.ttl, tolvane.ttl with
// one control port per row of the parameter table, and one preset file per
// factory program in presets/. Run at build time: the shipped libraries
// carry no description of their own.
//
// The ports' defaults are the values a new instance plays, its first program
// (the factory's first one beside the library, else the table's defaults),
// so that what a host shows of a new instance is what it hears.
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "engine/Parameter.h"
#include "engine/ParameterTable.h"
#include "lv2/Lv2Protocol.h"
#include "platform/Directory.h"
#include "plugin/PluginGlobals.h"
#include "tolvane/TolvaneIdentity.h"
#include "tolvane/TolvaneLv2.h"

namespace {

const char* const kPrefixes =
    "@prefix atom:  <http://lv2plug.in/ns/ext/atom#> .\n"
    "@prefix bufsz: <http://lv2plug.in/ns/ext/buf-size#> .\n"
    "@prefix doap:  <http://usefulinc.com/ns/doap#> .\n"
    "@prefix foaf:  <http://xmlns.com/foaf/0.1/> .\n"
    "@prefix lv2:   <http://lv2plug.in/ns/lv2core#> .\n"
    "@prefix midi:  <http://lv2plug.in/ns/ext/midi#> .\n"
    "@prefix opts:  <http://lv2plug.in/ns/ext/options#> .\n"
    "@prefix pg:    <http://lv2plug.in/ns/ext/port-groups#> .\n"
    "@prefix pset:  <http://lv2plug.in/ns/ext/presets#> .\n"
    "@prefix rdf:   <http://www.w3.org/1999/02/22-rdf-syntax-ns#> .\n"
    "@prefix rdfs:  <http://www.w3.org/2000/01/rdf-schema#> .\n"
    "@prefix rsz:   <http://lv2plug.in/ns/ext/resize-port#> .\n"
    "@prefix state: <http://lv2plug.in/ns/ext/state#> .\n"
    "@prefix time:  <http://lv2plug.in/ns/ext/time#> .\n"
    "@prefix ui:    <http://lv2plug.in/ns/extensions/ui#> .\n"
    "@prefix units: <http://lv2plug.in/ns/extensions/units#> .\n"
    "@prefix urid:  <http://lv2plug.in/ns/ext/urid#> .\n"
    "@prefix work:  <http://lv2plug.in/ns/ext/worker#> .\n\n";

/// A Turtle string literal.
std::string quoted(const std::string& text) {
    std::string out = "\"";
    for (unsigned char c : text) {
        if (c == '"' || c == '\\') {
            out += '\\';
            out += static_cast<char>(c);
        } else if (c == '\n') {
            out += "\\n";
        } else if (c < 0x20) {
            char escape[8];
            std::snprintf(escape, sizeof escape, "\\u%04X", c);
            out += escape;
        } else {
            out += static_cast<char>(c);
        }
    }
    return out + "\"";
}

/// A Turtle decimal or double that reads back as exactly `value`.
std::string number(float value) {
    std::string text = Parameter::exactText(value);
    if (text.find_first_of(".eE") == std::string::npos) text += ".0";
    if (text.find_first_of("eE") != std::string::npos && text.find('.') == std::string::npos) {
        const size_t e = text.find_first_of("eE");
        text.insert(e, ".0");
    }
    return text;
}

/// A whole number as a Turtle integer (integer ports), else as number() does.
std::string value(const ParameterInfo& row, float v) {
    return row.isInteger ? std::to_string(static_cast<long>(std::lround(v))) : number(v);
}

/// The LV2 unit of a row's host unit; null when it has none there.
const char* lv2Unit(const std::string& unit) {
    if (unit == "dB") return "units:db";
    if (unit == "Hz") return "units:hz";
    if (unit == "s") return "units:s";
    if (unit == "ms") return "units:ms";
    if (unit == "cent") return "units:cent";
    if (unit == "semi") return "units:semitone12TET";
    if (unit == "%") return "units:pc";
    return nullptr;
}

bool write(const std::string& path, const std::string& text) {
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) {
        std::fprintf(stderr, "tolvane-lv2ttl: cannot write %s\n", path.c_str());
        return false;
    }
    const bool ok = std::fwrite(text.data(), 1, text.size(), f) == text.size();
    return std::fclose(f) == 0 && ok;
}

std::string presetUri(int32_t program) {
    char tail[32];
    std::snprintf(tail, sizeof tail, "/preset/%02d", program + 1);
    return std::string(TolvaneLv2::kUri) + tail;
}

std::string presetFile(int32_t program) {
    char name[32];
    std::snprintf(name, sizeof name, "presets/program-%02d.ttl", program + 1);
    return name;
}

/// The product's version in LV2's two numbers: the minor version even (a
/// release), growing with every major and minor release, the micro version
/// the patch level. 1000 (1.0.0.0) is 20.0.
void lv2Version(int32_t version, int& minor, int& micro) {
    minor = 2 * (version / 100);
    micro = version % 100;
}

std::string pluginTtl(TolvaneLv2& instance) {
    int minor = 0, micro = 0;
    lv2Version(tolvane::kVersion, minor, micro);
    const std::string uri = std::string("<") + TolvaneLv2::kUri + ">";
    std::string t = kPrefixes;
    t += uri + "\n";
    t += "    a lv2:Plugin, lv2:InstrumentPlugin ;\n";
    t += "    doap:name " + quoted(tolvane::kProductName) + " ;\n";
    t += "    doap:shortdesc \"Electric piano\" ;\n";
    t += "    rdfs:comment \"A sample-free electric piano: modelled tines, drive, filter and tremolo.\" ;\n";
    t += std::string("    lv2:project <") + TolvaneLv2::kUri + "#project> ;\n";
    t += "    lv2:minorVersion " + std::to_string(minor) + " ;\n";
    t += "    lv2:microVersion " + std::to_string(micro) + " ;\n";
    t += "    lv2:requiredFeature urid:map ;\n";
    t += "    lv2:optionalFeature lv2:hardRTCapable, lv2:isLive, work:schedule, opts:options, bufsz:boundedBlockLength ;\n";
    t += "    lv2:extensionData state:interface, work:interface ;\n";
    t += "    opts:supportedOption bufsz:maxBlockLength, bufsz:nominalBlockLength ;\n";
    t += std::string("    ui:ui <") + TolvaneLv2::kUiUri + "> ;\n";
    const std::string atomSize = std::to_string(lv2protocol::kNotifyBufferBytes);
    t += "    lv2:port [\n"
         "        a lv2:InputPort, atom:AtomPort ;\n"
         "        atom:bufferType atom:Sequence ;\n"
         "        atom:supports midi:MidiEvent, time:Position, atom:Object ;\n"
         "        lv2:designation lv2:control ;\n"
         "        rsz:minimumSize " + atomSize + " ;\n"
         "        lv2:index 0 ;\n"
         "        lv2:symbol \"control\" ;\n"
         "        lv2:name \"Control\"\n"
         "    ] , [\n"
         "        a lv2:OutputPort, atom:AtomPort ;\n"
         "        atom:bufferType atom:Sequence ;\n"
         "        atom:supports atom:Object ;\n"
         "        rsz:minimumSize " + atomSize + " ;\n"
         "        lv2:index 1 ;\n"
         "        lv2:symbol \"notify\" ;\n"
         "        lv2:name \"Notify\"\n"
         "    ] , [\n"
         "        a lv2:OutputPort, lv2:AudioPort ;\n"
         "        lv2:index 2 ;\n"
         "        lv2:symbol \"out_left\" ;\n"
         "        lv2:name \"Left\" ;\n"
         "        pg:group <" + std::string(TolvaneLv2::kUri) + "#out> ;\n"
         "        lv2:designation pg:left\n"
         "    ] , [\n"
         "        a lv2:OutputPort, lv2:AudioPort ;\n"
         "        lv2:index 3 ;\n"
         "        lv2:symbol \"out_right\" ;\n"
         "        lv2:name \"Right\" ;\n"
         "        pg:group <" + std::string(TolvaneLv2::kUri) + "#out> ;\n"
         "        lv2:designation pg:right\n"
         "    ]";
    for (int32_t i = 0; i < param::kParameterCount; ++i) {
        const ParameterInfo* row = param::find(i);
        const Parameter* p = instance.getParameterRecord(i);
        if (!row || !p) continue;
        t += " , [\n        a lv2:InputPort, lv2:ControlPort ;\n";
        t += "        lv2:index " + std::to_string(lv2protocol::kFirstParameterPort + i) + " ;\n";
        t += std::string("        lv2:symbol \"") + row->key + "\" ;\n";
        t += "        lv2:name " + quoted(row->longName) + " ;\n";
        t += "        lv2:default " + value(*row, p->valueFor(instance.parameterValue(i))) + " ;\n";
        t += "        lv2:minimum " + value(*row, row->minValue) + " ;\n";
        t += "        lv2:maximum " + value(*row, row->maxValue);
        if (row->isInteger) t += " ;\n        lv2:portProperty lv2:integer";
        if (row->valueNameCount > 0) {
            t += " ;\n        lv2:portProperty lv2:enumeration ;\n        lv2:scalePoint";
            for (int32_t k = 0; k < row->valueNameCount; ++k)
                t += std::string(k ? " ," : "") + " [ rdfs:label " + quoted(row->valueNames[k]) +
                     " ; rdf:value " + value(*row, row->minValue + static_cast<float>(k)) + " ]";
        }
        if (const char* unit = lv2Unit(row->hostUnit ? row->hostUnit : "")) t += std::string(" ;\n        units:unit ") + unit;
        t += "\n    ]";
    }
    t += " .\n\n";
    // Who makes it: the project's maintainer and licence, where lilv and
    // the hosts look for the plug-in's author.
    t += std::string("<") + TolvaneLv2::kUri + "#project>\n    a doap:Project ;\n";
    t += "    doap:name " + quoted(tolvane::kProductName) + " ;\n";
    t += "    doap:license <http://kessvik.com/plugins/tolvane/licence> ;\n";
    t += "    doap:maintainer [\n        a foaf:Person ;\n        foaf:name " + quoted(tolvane::kVendorName) +
         " ;\n        foaf:homepage <http://kessvik.com/> ;\n        foaf:mbox <mailto:support@kessvik.com>\n    ] .\n\n";
    t += "<" + std::string(TolvaneLv2::kUri) + "#out>\n    a pg:StereoGroup, pg:OutputGroup ;\n"
         "    lv2:symbol \"out\" ;\n    rdfs:label \"Output\" .\n\n";

    // The user interface: the product's editor, embedded into the host's
    // window, talking to the plug-in through its ports alone.
    t += std::string("<") + TolvaneLv2::kUiUri + ">\n";
    t += "    a ui:X11UI ;\n";
    t += std::string("    ui:binary <") + TolvaneLv2::kUiBinary + "> ;\n";
    t += "    lv2:requiredFeature urid:map, ui:idleInterface, ui:parent ;\n";
    // The size is the skin's: the host's ui:resize, where it passes one, is
    // told it. Neither the feature nor the interface is declared (lv2lint
    // counts both as deprecated), and no other size is taken.
    t += "    lv2:optionalFeature ui:touch, opts:options ;\n";
    t += "    lv2:extensionData ui:idleInterface, opts:interface ;\n";
    // The host's scale for the window: the editor zooms to it unless the
    // user picked a zoom in its skin menu.
    t += "    opts:supportedOption ui:scaleFactor ;\n";
    t += "    ui:portNotification [\n        ui:plugin " + uri + " ;\n        lv2:symbol \"notify\" ;\n"
         "        ui:protocol atom:eventTransfer\n    ] .\n";
    return t;
}

std::string presetTtl(TolvaneLv2& instance, int32_t program, const std::string& name) {
    std::string t = kPrefixes;
    t += "<" + presetUri(program) + ">\n    a pset:Preset ;\n";
    t += std::string("    lv2:appliesTo <") + TolvaneLv2::kUri + "> ;\n";
    t += "    rdfs:label " + quoted(name) + " ;\n    lv2:port";
    for (int32_t i = 0; i < param::kParameterCount; ++i) {
        const ParameterInfo* row = param::find(i);
        const Parameter* p = instance.getParameterRecord(i);
        if (!row || !p) continue;
        t += std::string(i ? " ," : "") + " [\n        lv2:symbol \"" + row->key + "\" ;\n        pset:value " +
             value(*row, p->valueFor(instance.parameterValue(i))) + "\n    ]";
    }
    return t + " .\n";
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: tolvane-lv2ttl BUNDLE\n");
        return 2;
    }
    const std::string bundle = argv[1];
    // The instance reads the factory programs beside the bundle's library,
    // and nothing of the user's.
    PluginGlobals& g = pluginGlobals();
    g.pluginFolder = bundle;
    g.midiLearnFile.clear();
    TolvaneLv2 instance;
    g.registryKey.clear();

    std::string manifest = kPrefixes;
    manifest += std::string("<") + TolvaneLv2::kUri + ">\n    a lv2:Plugin, lv2:InstrumentPlugin ;\n" +
                "    lv2:binary <" + TolvaneLv2::kBinary + "> ;\n    rdfs:seeAlso <tolvane.ttl> .\n\n";
    manifest += std::string("<") + TolvaneLv2::kUiUri + ">\n    a ui:X11UI ;\n    ui:binary <" +
                TolvaneLv2::kUiBinary + "> ;\n    rdfs:seeAlso <tolvane.ttl> .\n";
    if (!write(bundle + "/tolvane.ttl", pluginTtl(instance))) return 1;

    platform::makeDirectories(bundle + "/presets");
    const int32_t programs = instance.getNumPrograms();
    for (int32_t k = 0; k < programs; ++k) {
        std::string name;
        instance.setCurrentProgram(k);
        if (!instance.getStoredProgramName(name)) continue;
        manifest += "\n<" + presetUri(k) + ">\n    a pset:Preset ;\n    lv2:appliesTo <" + TolvaneLv2::kUri +
                    "> ;\n    rdfs:label " + quoted(name) + " ;\n    rdfs:seeAlso <" + presetFile(k) + "> .\n";
        if (!write(bundle + "/" + presetFile(k), presetTtl(instance, k, name))) return 1;
    }
    if (!write(bundle + "/manifest.ttl", manifest)) return 1;
    std::printf("tolvane-lv2ttl: %d ports, %d presets in %s\n",
                static_cast<int>(lv2protocol::kFirstParameterPort + param::kParameterCount), static_cast<int>(programs),
                bundle.c_str());
    return 0;
}
