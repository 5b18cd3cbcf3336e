#pragma once
#include <string>
#include <vector>

/// One of the plug-in's programs: a name and one stored normalised value per
/// parameter, in host index order.
struct ProgramSlot {
    std::string name = "empty";
    std::vector<float> values;
};
