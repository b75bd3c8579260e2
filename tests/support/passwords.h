#pragma once

namespace velloran::testing {

// The master password of the test and benchmark vaults, and one that is not it.
inline constexpr const char* kMasterPassword = "correct horse battery staple";
inline constexpr const char* kOtherPassword = "Tr0ub4dor&3";

}  // namespace velloran::testing
