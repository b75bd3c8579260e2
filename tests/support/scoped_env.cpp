/*
 * Swaps one environment variable for a scope. The constructor saves any earlier value before it
 * sets or unsets the variable, and the destructor writes that value back, or removes the variable
 * when there was none.
 */
#include "support/scoped_env.h"

#include <stdlib.h>

namespace velloran::testing {

ScopedEnv::ScopedEnv(const char* name, const char* value) : name_(name) {
  if (const char* previous = std::getenv(name)) previous_ = previous;
  if (value == nullptr) {
    ::unsetenv(name);
  } else {
    ::setenv(name, value, 1);
  }
}

ScopedEnv::~ScopedEnv() {
  if (previous_) {
    ::setenv(name_.c_str(), previous_->c_str(), 1);
  } else {
    ::unsetenv(name_.c_str());
  }
}

}  // namespace velloran::testing
