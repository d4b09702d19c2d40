// The type-independent CoreFoundation calls.
#include "cf_object.h"

using macos::cf::asObject;

extern "C" {

// Returns its argument so a call can wrap an expression; null is passed through untouched.
CFTypeRef CFRetain(CFTypeRef cf) {
  if (cf != nullptr) asObject(cf)->retain();
  return cf;
}

void CFRelease(CFTypeRef cf) {
  if (cf != nullptr) asObject(cf)->release();
}

CFIndex CFGetRetainCount(CFTypeRef cf) { return cf == nullptr ? 0 : asObject(cf)->retainCount(); }

// Null is never equal to anything, null included; type ids are compared first because equals
// assumes both objects share a type.
Boolean CFEqual(CFTypeRef cf1, CFTypeRef cf2) {
  if (cf1 == nullptr || cf2 == nullptr) return false;
  if (cf1 == cf2) return true;
  const auto* a = asObject(cf1);
  const auto* b = asObject(cf2);
  return a->typeID() == b->typeID() && a->equals(*b);
}

CFHashCode CFHash(CFTypeRef cf) { return cf == nullptr ? 0 : asObject(cf)->hash(); }

CFTypeID CFGetTypeID(CFTypeRef cf) { return cf == nullptr ? 0 : asObject(cf)->typeID(); }

}  // extern "C"
