#pragma once
// The engine type the product holds.
#include "engine/PellinBase.h"

using TolvaneEngine = PellinBase;
