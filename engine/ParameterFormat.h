#pragma once
// How a musician reads a parameter's value: the table's unit in the form a
// player expects ("1.54 kHz", "+3.0 dB", "350 ms", "25%", "+7 cent") and a
// menu's or switch's value name ("log", "1/8T"). One formatter for the
// editor's readouts and for any format that shows such texts; the program
// text and the VST 2 host displays keep their plain numbers.
#include <string>

#include "engine/ParameterTable.h"

/// The text of the real value `real` of `row`.
std::string formatParameterValue(const ParameterInfo& row, float real);
