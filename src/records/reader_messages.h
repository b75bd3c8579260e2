#pragma once

#include <cstddef>
#include <cstdint>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

// The message texts that the text readers and the value readers share.
namespace velloran::records::detail {

// Descriptions of a value of the wrong kind: `string "abc"`, `integer `5``,
// `floating point `1.5``, `boolean `true``, `null`, `sequence`, `map`.
[[nodiscard]] std::string unexpected_string(std::string_view text);
[[nodiscard]] std::string unexpected_unsigned(std::uint64_t value);
[[nodiscard]] std::string unexpected_signed(std::int64_t value);
[[nodiscard]] std::string unexpected_float(double value);
[[nodiscard]] std::string unexpected_bool(bool value);
[[nodiscard]] std::string unexpected_value(const nlohmann::json& value);

// Floating point the shortest way that reads back the same, with ".0" on a
// whole number: 1.0, 1.5, 1e300.
[[nodiscard]] std::string format_float(double value);

[[nodiscard]] std::string invalid_type(std::string_view unexpected, std::string_view expected);
[[nodiscard]] std::string invalid_value(std::string_view unexpected, std::string_view expected);
[[nodiscard]] std::string invalid_length(std::size_t length, std::string_view expected);
[[nodiscard]] std::string missing_field(std::string_view field);
[[nodiscard]] std::string duplicate_field(std::string_view field);
[[nodiscard]] std::string unknown_variant(std::string_view name);

}  // namespace velloran::records::detail
