#pragma once
// Who the product is, in every plug-in format: its names, its identity, its
// version and the shape of its program list. Each format's product class
// claims it and sets its engine up through here.
#include <cstdint>

#include "engine/ParameterTable.h"
#include "platform/FourCharCode.h"
#include "tolvane/TolvaneEngine.h"

namespace tolvane {

constexpr const char* kProductName = "Tolvane";
constexpr const char* kVendorName = "Kessvik";
constexpr int32_t kNumPrograms = 64;
constexpr int32_t kNumParams = param::kParameterCount;
constexpr int32_t kNumOutputs = 2;
constexpr int32_t kUniqueId = fourCharCode("Tqvl");
/// 1.0.0.0 in the encoding VST 2 hosts read from the record (1100 is
/// 1.1.0.0); also the plug-in version of fxp and fxb files and of the chunks.
constexpr int32_t kVersion = 1000;
static_assert(kNumParams == TolvaneEngine::kParameterCount, "the host sees every parameter of the engine");

/// Makes the process-wide identity (names, unique ID, settings key) this
/// product's and gives the engine its unique ID. Once the first instance has
/// set the identity, later (and parallel) ones only read it.
void claimIdentity(TolvaneEngine& engine);
/// The process-wide identity alone, for the library's calls that come before
/// any instance (the preset discovery).
void claimIdentity();

}  // namespace tolvane
