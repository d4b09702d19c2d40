// The protected character class that the checker hands to RegExZQV.
#pragma once

#include "app/unicode_normalize.h"

inline const char* const kProtectedClass = UnicodeNormalize::kProtectedClass;
