#include "tolvane/TolvaneIdentity.h"

#include <mutex>
#include <string>

#include "plugin/PluginGlobals.h"

namespace {
/// Writes only a value that differs: instances answering the host on other
/// threads never see a string change under them.
template <class T>
void assignIfDifferent(T& target, const T& value) {
    if (!(target == value)) target = value;
}
}  // namespace

void tolvane::claimIdentity(TolvaneEngine& engine) {
    claimIdentity();
    engine.setUniqueId(kUniqueId);
}

void tolvane::claimIdentity() {
    PluginGlobals& g = pluginGlobals();
    {
        std::lock_guard<std::mutex> hold(g.startMutex);
        assignIfDifferent(g.uniqueId, kUniqueId);
        assignIfDifferent(g.productName, std::string(kProductName));
        assignIfDifferent(g.vendorName, std::string(kVendorName));
        assignIfDifferent(g.productString, std::string(kProductName));
        assignIfDifferent(g.registryKey, std::string("Software\\") + kVendorName + "\\" + kProductName);
    }
}
