// Comparing and printing serial numbers in test expectations.
#pragma once

#include <ostream>

#include "macos/process_manager.h"

inline bool operator==(const ProcessSerialNumber& a, const ProcessSerialNumber& b) {
  return a.highLongOfPSN == b.highLongOfPSN && a.lowLongOfPSN == b.lowLongOfPSN;
}

inline void PrintTo(const ProcessSerialNumber& psn, std::ostream* out) {
  *out << "{" << psn.highLongOfPSN << ", " << psn.lowLongOfPSN << "}";
}
