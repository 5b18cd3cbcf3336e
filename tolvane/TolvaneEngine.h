#pragma once
// The engine type the product holds by value.
#include "instrument/Varuzi.h"

using TolvaneEngine = Varuzi;
