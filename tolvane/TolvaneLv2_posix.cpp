#include "tolvane/TolvaneLv2.h"

#include "tolvane/TolvaneIdentity.h"

namespace {

Lv2PellinBase* makeInstance() { return new TolvaneLv2(); }

const Lv2Product kProduct = {TolvaneLv2::kUri, makeInstance};

}  // namespace

TolvaneLv2::TolvaneLv2() : Lv2PellinBase(tolvane::kNumPrograms, tolvane::kNumParams, tolvane::kVersion) {
    tolvane::claimIdentity(engineObject);
    attachEngine(engineObject);
    initialise();
}

TolvaneLv2::~TolvaneLv2() {
    // The engine member goes before the base's destructor runs; nothing in
    // the base may reach it from here on.
    engine = nullptr;
}

const Lv2Product& TolvaneLv2::product() { return kProduct; }
