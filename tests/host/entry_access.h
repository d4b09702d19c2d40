// Host entries as a plug-in reaches them: by name through the resolver.
#pragma once

#include <gtest/gtest.h>

#include "host/host_resolver.h"
#include "qx/host_entries.h"

namespace host_test {

template <class F>
F hostEntry(const char* name) {
  void* address = qx::host::resolveHostEntry(name);
  EXPECT_NE(address, nullptr) << name;
  return reinterpret_cast<F>(address);
}

}  // namespace host_test
