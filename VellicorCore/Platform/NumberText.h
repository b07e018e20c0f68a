#pragma once

#include <string>

namespace vellicor {

// The shortest text that reads back as the same double, written the way the
// system shows numbers: plain decimals for magnitudes from 1e-4 up to below
// 1e16 with a fractional digit always present ("0.6", "1.0", "-3.25"),
// exponent form outside that range ("1e-05", "1e+16"); "nan", "inf", "-inf".
std::string formatReal(double value);

} // namespace vellicor
