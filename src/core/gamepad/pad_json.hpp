#pragma once
// The JSON text of pad records, written to the character: compact, keys in record order,
// 32-bit floats in their shortest round-trip form.
#include <string>
#include <string_view>

#include "core/gamepad/pad_state.hpp"

namespace zephrik::gamepad {

// Appends `text` as a JSON string. Input that is not valid UTF-8 is written as U+FFFD, one for
// each ill-formed run (as core/utf8.hpp replaces it), so the payload stays valid JSON whatever a
// device calls itself.
void write_json_string(std::string_view text, std::string& out);

// Appends the shortest decimal text that reads back as the same 32-bit value: fixed notation
// for decimal exponents -6 to 12 (1.0, 0.000001), exponent notation otherwise (1e-7, 1e+13);
// NaN and the infinities as null; -0.0 keeps its sign.
void write_json_float(float value, std::string& out);

// Appends one record as a JSON object.
void write_pad_state(const PadState& pad, std::string& out);

// The "pads" payload: the records as a JSON array.
std::string write_pad_list(const PadList& pads);

}  // namespace zephrik::gamepad
