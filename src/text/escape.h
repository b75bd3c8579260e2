#pragma once

#include <string>

// The two ways a string's bytes are escaped: inside a JSON string, and in the
// quoted form that error messages show of a value ("string \"a\\nb\"").
namespace velloran::text {

// Appends JSON's escape of a byte that may not stand bare in a JSON string:
// '"', '\\' or a control character below U+0020 ("\\n", "\\u001f").
void append_json_escape(std::string& out, unsigned char c);

// Appends a byte as a message shows it inside double quotes: the same short
// escapes as JSON for quote, backslash, line feed, carriage return and tab,
// "\\0" for NUL, "\\u{1f}" for the other control characters and DEL, and any
// other byte as it is.
void append_message_char(std::string& out, unsigned char c);

}  // namespace velloran::text
