// Reference counting across CF types, dictionaries, numbers and CFRef.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>

#include "macos/cf_dictionary.h"
#include "macos/cf_number.h"
#include "macos/cf_ref.h"
#include "macos/cf_string.h"

using macos::CFRef;

namespace {

// Wraps the created string without an extra retain, so the returned holder owns the single
// reference from the Create call.
CFRef<CFStringRef> utf8(const char* text) {
  return CFRef<CFStringRef>(CFStringCreateWithCString(nullptr, text, kCFStringEncodingUTF8));
}

TEST(CFRetainCount, RetainAndReleaseWorkOnAnyTypeThroughCFTypeRef) {
  int32_t seven = 7;
  // Three different CF types go through the same generic retain and release calls. Each starts
  // with a retain count of 1 from its Create call.
  CFTypeRef objects[] = {
      CFStringCreateWithCString(nullptr, "x", kCFStringEncodingASCII),
      CFNumberCreate(nullptr, kCFNumberSInt32Type, &seven),
      CFDictionaryCreateMutable(nullptr, 0, &kCFTypeDictionaryKeyCallBacks, &kCFTypeDictionaryValueCallBacks),
  };
  for (CFTypeRef object : objects) {
    EXPECT_EQ(CFGetRetainCount(object), 1);
    // CFRetain hands back the same pointer it was given, so callers can retain and store in one
    // expression.
    EXPECT_EQ(CFRetain(object), object);
    EXPECT_EQ(CFGetRetainCount(object), 2);
    CFRelease(object);
    EXPECT_EQ(CFGetRetainCount(object), 1);
    CFRelease(object);  // the last release frees it; ASan reports a leak or double free otherwise
  }
  // The test expects null to pass through retain and release without effect, and expects null
  // never to compare equal, even to itself.
  EXPECT_EQ(CFRetain(nullptr), nullptr);
  CFRelease(nullptr);
  EXPECT_FALSE(CFEqual(nullptr, nullptr));
}

// A number and a string holding the "same" digit have different type IDs, so CFEqual must be false
// even when the content looks alike.
TEST(CFRetainCount, TypeIdsTellTypesApartAndEqualityNeedsTheSameType) {
  int32_t one = 1;
  CFRef<CFNumberRef> number(CFNumberCreate(nullptr, kCFNumberSInt32Type, &one));
  CFRef<CFStringRef> text = utf8("1");
  EXPECT_EQ(CFGetTypeID(number.get()), CFNumberGetTypeID());
  EXPECT_EQ(CFGetTypeID(text.get()), CFStringGetTypeID());
  EXPECT_NE(CFStringGetTypeID(), CFNumberGetTypeID());
  EXPECT_FALSE(CFEqual(number.get(), text.get()));
  // Functions of one type given another answer their empty value.
  EXPECT_EQ(CFStringGetLength(reinterpret_cast<CFStringRef>(number.get())), 0);
  EXPECT_EQ(CFDictionaryGetCount(reinterpret_cast<CFDictionaryRef>(text.get())), 0);
}

// Counts are checked by hand: each holder owns 1. With the CFType callbacks, the dictionary adds 1
// for every key and value it holds.
TEST(CFDictionary, RetainsKeysAndValuesAndReleasesEachExactlyOnce) {
  CFRef<CFStringRef> key = utf8("key");
  CFRef<CFStringRef> first = utf8("first");
  CFRef<CFStringRef> second = utf8("second");
  {
    CFRef<CFMutableDictionaryRef> dict(
        CFDictionaryCreateMutable(nullptr, 0, &kCFTypeDictionaryKeyCallBacks, &kCFTypeDictionaryValueCallBacks));
    CFDictionarySetValue(dict.get(), key.get(), first.get());
    // 2 means the holder's reference plus the one taken by the key callback.
    EXPECT_EQ(CFGetRetainCount(key.get()), 2);
    EXPECT_EQ(CFGetRetainCount(first.get()), 2);

    // Replacing releases the old value once and keeps the key it already holds.
    CFDictionarySetValue(dict.get(), utf8("key").get(), second.get());
    EXPECT_EQ(CFDictionaryGetCount(dict.get()), 1);
    // The replaced value loses the dictionary's reference and drops from 2 back to its holder's 1.
    EXPECT_EQ(CFGetRetainCount(first.get()), 1);
    EXPECT_EQ(CFGetRetainCount(second.get()), 2);
    EXPECT_EQ(CFGetRetainCount(key.get()), 2);

    // Setting the value it already holds must not free it on the way.
    CFDictionarySetValue(dict.get(), key.get(), second.get());
    // The count stays 2: storing the same value again makes no net change and never drops it to
    // zero in between.
    EXPECT_EQ(CFGetRetainCount(second.get()), 2);
  }
  // Leaving the scope released the dictionary, which released its key and value once each and left
  // only the holders' references.
  EXPECT_EQ(CFGetRetainCount(key.get()), 1);
  EXPECT_EQ(CFGetRetainCount(second.get()), 1);
}

// Lookups use CFEqual and hashing, not pointer identity. A freshly built string with the
// constant's text finds the entry stored under the constant.
TEST(CFDictionary, FindsValuesByEqualKeysNotJustTheSameObject) {
  CFRef<CFMutableDictionaryRef> dict(
      CFDictionaryCreateMutable(nullptr, 0, &kCFTypeDictionaryKeyCallBacks, &kCFTypeDictionaryValueCallBacks));
  CFRef<CFStringRef> id = utf8("org.example.checker");
  CFDictionarySetValue(dict.get(), kCFBundleIdentifierKey, id.get());
  CFRef<CFStringRef> sameKey = utf8("CFBundleIdentifier");
  EXPECT_TRUE(CFDictionaryContainsKey(dict.get(), sameKey.get()));
  EXPECT_EQ(CFDictionaryGetValue(dict.get(), sameKey.get()), static_cast<const void*>(id.get()));
  // An absent key gives a null value, and ContainsKey is false.
  EXPECT_EQ(CFDictionaryGetValue(dict.get(), kCFBundleNameKey), nullptr);
  EXPECT_FALSE(CFDictionaryContainsKey(dict.get(), kCFBundleExecutableKey));

  // Numbers as keys: equal values, different objects.
  int64_t big = int64_t{1} << 40;
  // a and b are separate objects holding the same 64-bit value 2^40, so b finds the entry stored
  // under a.
  CFRef<CFNumberRef> a(CFNumberCreate(nullptr, kCFNumberSInt64Type, &big));
  CFRef<CFNumberRef> b(CFNumberCreate(nullptr, kCFNumberSInt64Type, &big));
  CFDictionarySetValue(dict.get(), a.get(), kCFBooleanTrue);
  EXPECT_EQ(CFDictionaryGetValue(dict.get(), b.get()), static_cast<const void*>(kCFBooleanTrue));
  // 2 entries: the bundle identifier and the number key.
  EXPECT_EQ(CFDictionaryGetCount(dict.get()), 2);
}

// Null callbacks make the dictionary store raw pointers. It neither retains nor compares by
// content.
TEST(CFDictionary, WithoutCallBacksKeysArePlainPointers) {
  CFRef<CFMutableDictionaryRef> dict(CFDictionaryCreateMutable(nullptr, 0, nullptr, nullptr));
  CFRef<CFStringRef> key = utf8("k");
  // The value is a static int, not a CF object. This works only because no value callback ever
  // touches it.
  static int value;
  CFDictionarySetValue(dict.get(), key.get(), &value);
  // Still 1: with no key callback, the dictionary took no reference.
  EXPECT_EQ(CFGetRetainCount(key.get()), 1);
  EXPECT_EQ(CFDictionaryGetValue(dict.get(), key.get()), &value);
  // An equal but distinct string misses, because keys match by address only.
  EXPECT_EQ(CFDictionaryGetValue(dict.get(), utf8("k").get()), nullptr);
}

// CFNumberGetValue returns whether the conversion was exact and still writes the converted value
// when it was not.
TEST(CFNumber, ValuesComeBackAndLossyConversionsSaySo) {
  int32_t small = -5;
  int64_t large = (int64_t{1} << 40) + 1;
  double fraction = 2.5;
  double huge = 1e30;
  CFRef<CFNumberRef> n32(CFNumberCreate(nullptr, kCFNumberSInt32Type, &small));
  CFRef<CFNumberRef> n64(CFNumberCreate(nullptr, kCFNumberSInt64Type, &large));
  CFRef<CFNumberRef> real(CFNumberCreate(nullptr, kCFNumberDoubleType, &fraction));
  CFRef<CFNumberRef> tooBig(CFNumberCreate(nullptr, kCFNumberDoubleType, &huge));

  int32_t i32 = 0;
  int64_t i64 = 0;
  double d = 0;
  EXPECT_TRUE(CFNumberGetValue(n32.get(), kCFNumberSInt32Type, &i32));
  EXPECT_EQ(i32, -5);
  // Widening -5 from 32 to 64 bits is exact, so it succeeds.
  EXPECT_TRUE(CFNumberGetValue(n32.get(), kCFNumberSInt64Type, &i64));
  EXPECT_EQ(i64, -5);
  EXPECT_TRUE(CFNumberGetValue(n64.get(), kCFNumberSInt64Type, &i64));
  EXPECT_EQ(i64, large);
  // 2^40 + 1 does not fit in 32 bits, so this reports a loss.
  EXPECT_FALSE(CFNumberGetValue(n64.get(), kCFNumberSInt32Type, &i32));
  EXPECT_TRUE(CFNumberGetValue(real.get(), kCFNumberDoubleType, &d));
  EXPECT_EQ(d, 2.5);
  EXPECT_FALSE(CFNumberGetValue(real.get(), kCFNumberSInt32Type, &i32));
  // 2.5 to an int32 is lossy and gives false, yet it still stores the truncated 2.
  EXPECT_EQ(i32, 2);
  EXPECT_FALSE(CFNumberGetValue(tooBig.get(), kCFNumberSInt64Type, &i64));
  // 1e30 exceeds int64, so the stored value saturates at INT64_MAX and the call returns false.
  EXPECT_EQ(i64, std::numeric_limits<int64_t>::max());

  // An unknown number type or a null value pointer makes no number.
  EXPECT_EQ(CFNumberCreate(nullptr, 99, &small), nullptr);
  EXPECT_EQ(CFNumberCreate(nullptr, kCFNumberSInt32Type, nullptr), nullptr);
  EXPECT_TRUE(CFBooleanGetValue(kCFBooleanTrue));
  EXPECT_FALSE(CFBooleanGetValue(kCFBooleanFalse));
}

// A witness reference keeps raw alive throughout, so every count check below reads 1 higher than
// the holders alone would give.
TEST(CFRefHolder, AdoptsCopiesMovesAndReleases) {
  CFStringRef raw = CFStringCreateWithCString(nullptr, "held", kCFStringEncodingASCII);
  CFRetain(raw);  // our own witness reference
  {
    // The constructor adopts without retaining: 1 witness + 1 from Create = 2.
    CFRef<CFStringRef> a(raw);
    EXPECT_EQ(CFGetRetainCount(raw), 2);
    // Copying retains: 3.
    CFRef<CFStringRef> b = a;
    EXPECT_EQ(CFGetRetainCount(raw), 3);
    // Moving transfers the reference, leaves a empty, and keeps the count at 3.
    CFRef<CFStringRef> c = std::move(a);
    EXPECT_FALSE(a);
    EXPECT_EQ(CFGetRetainCount(raw), 3);
    // b and c already hold the same object. Assigning retains the new one and releases the old, so
    // the net count is unchanged.
    b = c;
    EXPECT_EQ(CFGetRetainCount(raw), 3);
    // retained() takes an extra reference instead of adopting: 4.
    auto d = CFRef<CFStringRef>::retained(raw);
    EXPECT_EQ(CFGetRetainCount(raw), 4);
    // release() gives up ownership without calling CFRelease. The caller now owns that reference
    // and drops it on the next line.
    CFStringRef released = d.release();
    EXPECT_EQ(CFGetRetainCount(raw), 4);
    CFRelease(released);
  }
  // Only b and c were still owning at scope exit. Their two releases take 3 down to the witness's
  // 1.
  EXPECT_EQ(CFGetRetainCount(raw), 1);
  CFRelease(raw);
}

}  // namespace
