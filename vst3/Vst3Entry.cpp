/*
 * Answers a host's questions about the library's single class and makes instances of it, and
 * separately writes the same identity out as text. The entry calls and the factory call store the
 * product's address in one static factory object, and until one of them has run the factory
 * reports no class and refuses requests. Class queries and instance creation both derive the class
 * id from the product's four words. The free functions at the end keep no state: they turn ids
 * into hex, build the id for a VST 2 plug-in and compose the module's JSON description.
 */
#include "vst3/Vst3Entry.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <mutex>

#include "vst3/Vst3PellinBase.h"
#include "vst3/Vst3Query.h"
#include "vst3/Vst3Strings.h"

namespace {

/// The interface version the class was built against.
constexpr const char* kInterfaceVersion = "VST 3.7.14";

// Zeroing the whole array first and copying at most N - 1 characters keeps the last element 0, so
// an overlong text is cut and still terminated: a 64-byte field holds up to 63 characters. Null
// gives an empty text.
template <size_t N>
void copyText(char (&out)[N], const char* text) {
    std::memset(out, 0, N);
    if (text) std::strncpy(out, text, N - 1);
}
// Overload for 16-bit fields; the field's type selects it, which lets classInfo2 fill both the
// narrow and the wide record with the same statements.
template <size_t N>
void copyText(vst3::char16 (&out)[N], const char* text) {
    vst3text::copy(out, N, text ? text : "");
}

/// The one factory of the library: a static object whose count never ends it.
class Factory : public vst3::IPluginFactory3 {
public:
    const Vst3Product* product = nullptr;

    vst3::tresult TOLVANE_VST3_CALL queryInterface(const char* iid, void** object) override {
        using namespace vst3;
        return answerQuery<Offers<IPluginFactory3, FUnknown, IPluginFactory, IPluginFactory2>>(this, iid, object);
    }
    // Both counts are constant because the object has static storage: no release may delete it,
    // and unbalanced calls from a host do no harm.
    uint32_t TOLVANE_VST3_CALL addRef() override { return 1; }
    uint32_t TOLVANE_VST3_CALL release() override { return 1; }

    vst3::tresult TOLVANE_VST3_CALL getFactoryInfo(vst3::PFactoryInfo* info) override {
        if (!info || !product) return vst3::kInvalidArgument;
        std::memset(info, 0, sizeof *info);
        copyText(info->vendor, product->vendor);
        copyText(info->url, product->url);
        copyText(info->email, product->email);
        info->flags = vst3::PFactoryInfo::kUnicode;
        return vst3::kResultOk;
    }
    int32_t TOLVANE_VST3_CALL countClasses() override { return product ? 1 : 0; }

    vst3::tresult TOLVANE_VST3_CALL getClassInfo(int32_t index, vst3::PClassInfo* info) override {
        if (!begin(index, info)) return vst3::kInvalidArgument;
        copyText(info->name, product->name);
        return vst3::kResultOk;
    }
    vst3::tresult TOLVANE_VST3_CALL getClassInfo2(int32_t index, vst3::PClassInfo2* info) override {
        return classInfo2(index, info);
    }
    vst3::tresult TOLVANE_VST3_CALL getClassInfoUnicode(int32_t index, vst3::PClassInfoW* info) override {
        return classInfo2(index, info);
    }
    vst3::tresult TOLVANE_VST3_CALL setHostContext(vst3::FUnknown*) override { return vst3::kResultOk; }

    vst3::tresult TOLVANE_VST3_CALL createInstance(vst3::FIDString cid, vst3::FIDString iid, void** object) override {
        if (!object) return vst3::kInvalidArgument;
        *object = nullptr;
        // The product test must come before classId(), which dereferences it. *object is already
        // null here, so a refused request leaves the caller with no stale pointer.
        if (!product || !cid || !iid || !classId().is(cid)) return vst3::kNoInterface;
        Vst3PellinBase* instance = nullptr;
        try {
            instance = product->create();
        } catch (...) {
            // A failure while building the instance leaves the host without
            // it, never with an exception crossing the interface.
            return vst3::kOutOfMemory;
        }
        if (!instance) return vst3::kOutOfMemory;
        // A successful query takes the host's own reference, so the release below drops only the
        // one held since creation. When the interface is not offered, that release gives up the
        // last reference and the instance goes away.
        const vst3::tresult result = instance->queryInterface(iid, object);
        instance->release();  // the one the host asked for is kept, if any
        return result;
    }

private:
    /// The part every class info shares: the id, the cardinality and the
    /// category; false for a class the factory does not have.
    template <class Info>
    bool begin(int32_t index, Info* info) const {
        // The sole valid index is 0, matching countClasses.
        if (!info || !product || index != 0) return false;
        // Clears the record at its actual size, so fields that no caller sets read as 0. It also
        // wipes earlier contents, so begin has to run before any other field is filled.
        std::memset(info, 0, sizeof *info);
        std::memcpy(info->cid, classId().bytes, 16);
        info->cardinality = vst3::PClassInfo::kManyInstances;
        copyText(info->category, vst3::kAudioEffectClass);
        return true;
    }
    /// The second class info, in either of its character types.
    template <class Info>
    vst3::tresult classInfo2(int32_t index, Info* info) const {
        if (!begin(index, info)) return vst3::kInvalidArgument;
        copyText(info->name, product->name);
        copyText(info->subCategories, product->subCategories);
        copyText(info->vendor, product->vendor);
        copyText(info->version, product->version);
        copyText(info->sdkVersion, kInterfaceVersion);
        return vst3::kResultOk;
    }
    // Requires a non-null product; both callers test for that first.
    vst3::Uid classId() const {
        const uint32_t* w = product->classWords;
        return vst3::Uid::fromWords(w[0], w[1], w[2], w[3]);
    }
};

std::mutex entryMutex;
int entryCount = 0;
Factory theFactory;

}  // namespace

bool vst3entry::enter(const Vst3Product& product) {
    std::lock_guard<std::mutex> hold(entryMutex);
    ++entryCount;
    // Keeps the address, not a copy: the product must outlive every use of the factory.
    theFactory.product = &product;
    return true;
}

void vst3entry::leave() {
    std::lock_guard<std::mutex> hold(entryMutex);
    // Stops at zero, so an extra leave cannot make the count negative. The product stays set even
    // after the last one, and a factory pointer the host still holds keeps answering.
    if (entryCount > 0) --entryCount;
}

vst3::IPluginFactory* vst3entry::factory(const Vst3Product& product) {
    std::lock_guard<std::mutex> hold(entryMutex);
    // A host that skips the module entry still gets a working factory.
    theFactory.product = &product;
    return &theFactory;
}

std::string vst3entry::uidText(const uint32_t words[4]) {
    // Four words of eight digits plus the NUL make 33. Padding keeps each word at full width: 0x1A
    // becomes 0000001A.
    char text[33];
    std::snprintf(text, sizeof text, "%08X%08X%08X%08X", static_cast<unsigned>(words[0]),
                  static_cast<unsigned>(words[1]), static_cast<unsigned>(words[2]), static_cast<unsigned>(words[3]));
    return text;
}

void vst3entry::vst2ClassWords(int32_t uniqueId, const char* name, uint32_t words[4]) {
    // The layout is 3 + 4 + 9 = 16 bytes; those not listed here start at zero.
    uint8_t bytes[16] = {'V', 'S', 'T'};
    const uint32_t id = static_cast<uint32_t>(uniqueId);
    // The id goes in highest byte first, independent of the machine's byte order.
    bytes[3] = static_cast<uint8_t>(id >> 24);
    bytes[4] = static_cast<uint8_t>(id >> 16);
    bytes[5] = static_cast<uint8_t>(id >> 8);
    bytes[6] = static_cast<uint8_t>(id);
    const size_t length = name ? std::strlen(name) : 0;
    // Testing i against length avoids reading past a short name's end, and a longer one is cut:
    // "Synthesizer" gives "synthesiz". The unsigned char cast is needed because tolower is
    // undefined for negative values other than EOF.
    for (size_t i = 0; i < 9; ++i)
        bytes[7 + i] = i < length ? static_cast<uint8_t>(std::tolower(static_cast<unsigned char>(name[i]))) : 0;
    // Packs each group of four bytes with the first one highest. For id 0x41424344 and name "Ab"
    // the words are 56535441, 42434461, 62000000 and 00000000.
    for (int w = 0; w < 4; ++w)
        words[w] = (uint32_t(bytes[4 * w]) << 24) | (uint32_t(bytes[4 * w + 1]) << 16) |
                   (uint32_t(bytes[4 * w + 2]) << 8) | uint32_t(bytes[4 * w + 3]);
}

namespace {
/// A JSON string literal (the names hold no control characters, but escape them all the same).
std::string quoted(const char* text) {
    std::string out = "\"";
    for (const char* c = text ? text : ""; *c; ++c) {
        // Unsigned, so that bytes from 0x80 up, as in UTF-8 text, do not compare as negative and
        // get escaped as control characters; they pass through unchanged.
        const unsigned char b = static_cast<unsigned char>(*c);
        if (b == '"' || b == '\\') {
            out += '\\';
            out += *c;
        } else if (b < 0x20) {
            char escape[8];
            std::snprintf(escape, sizeof escape, "\\u%04x", b);
            out += escape;
        } else {
            out += *c;
        }
    }
    return out + "\"";
}
}  // namespace

std::string vst3entry::moduleInfo(const Vst3Product& product, const uint32_t replaced[4]) {
    const std::string cid = quoted(uidText(product.classWords).c_str());
    std::string categories;
    // Splits at each bar into quoted, comma-separated items: "Instrument|Synth" becomes
    // "Instrument", "Synth". Without a further bar, substr takes all that is left and rest is
    // emptied, which ends the loop. Null or empty categories give an empty list.
    for (std::string rest = product.subCategories ? product.subCategories : ""; !rest.empty();) {
        const size_t bar = rest.find('|');
        categories += (categories.empty() ? "" : ", ") + quoted(rest.substr(0, bar).c_str());
        rest = bar == std::string::npos ? std::string() : rest.substr(bar + 1);
    }
    std::string json;
    json += "{\n";
    json += "  \"Name\": " + quoted(product.name) + ",\n";
    json += "  \"Version\": " + quoted(product.version) + ",\n";
    json += "  \"Factory Info\": {\n";
    json += "    \"Vendor\": " + quoted(product.vendor) + ",\n";
    json += "    \"URL\": " + quoted(product.url) + ",\n";
    json += "    \"E-Mail\": " + quoted(product.email) + ",\n";
    json += "    \"Flags\": {\n";
    json += "      \"Unicode\": true,\n";
    json += "      \"Classes Discardable\": false,\n";
    json += "      \"Component Non Discardable\": false\n";
    json += "    }\n";
    json += "  },\n";
    json += "  \"Compatibility\": [\n";
    json += "    {\n";
    // The same string as the CID below, so the replacement points at the class listed in this
    // document.
    json += "      \"New\": " + cid + ",\n";
    json += "      \"Old\": [" + quoted(uidText(replaced).c_str()) + "]\n";
    json += "    }\n";
    json += "  ],\n";
    json += "  \"Classes\": [\n";
    json += "    {\n";
    json += "      \"CID\": " + cid + ",\n";
    json += "      \"Category\": " + quoted(vst3::kAudioEffectClass) + ",\n";
    json += "      \"Name\": " + quoted(product.name) + ",\n";
    json += "      \"Vendor\": " + quoted(product.vendor) + ",\n";
    json += "      \"Version\": " + quoted(product.version) + ",\n";
    json += "      \"SDKVersion\": " + quoted(kInterfaceVersion) + ",\n";
    json += "      \"Sub Categories\": [" + categories + "],\n";
    json += "      \"Class Flags\": 0,\n";
    json += "      \"Cardinality\": 2147483647,\n";
    json += "      \"Snapshots\": []\n";
    json += "    }\n";
    json += "  ]\n";
    json += "}\n";
    return json;
}
