// CFDictionary: an unordered_map whose hashing, equality, retain and release
// come from the callback records the dictionary was made with.
#include <unordered_map>
#include <vector>

#include "cf_object.h"
#include "macos/cf_dictionary.h"

namespace {

// These adapt the CFType retain, release, equal and hash calls to the dictionary callback
// signatures, for use in the two kCFType callback records.
const void* retainType(CFAllocatorRef, const void* value) { return CFRetain(value); }
void releaseType(CFAllocatorRef, const void* value) { CFRelease(value); }
Boolean equalType(const void* a, const void* b) { return CFEqual(a, b); }
CFHashCode hashType(const void* value) { return CFHash(value); }

struct KeyHash {
  CFDictionaryHashCallBack hash;
  std::size_t operator()(const void* key) const {
    // Without a hash callback, keys hash by pointer value.
    return hash != nullptr ? hash(key) : std::hash<const void*>{}(key);
  }
};
struct KeyEqual {
  CFDictionaryEqualCallBack equal;
  bool operator()(const void* a, const void* b) const {
    // Identical pointers always match, so with no equal callback keys compare by identity, which
    // agrees with the pointer hash.
    if (a == b) return true;
    return equal != nullptr && equal(a, b);
  }
};

}  // namespace

extern "C" {
// The fields in order are version 0, retain, release, no description callback, equal and hash.
const CFDictionaryKeyCallBacks kCFTypeDictionaryKeyCallBacks = {0, retainType, releaseType, nullptr, equalType, hashType};
const CFDictionaryValueCallBacks kCFTypeDictionaryValueCallBacks = {0, retainType, releaseType, nullptr, equalType};
}

struct CFDictionaryObject final : macos::cf::Object {
  static constexpr CFTypeID kTypeID = macos::cf::kDictionaryTypeID;

  // Null callback records become zeroed ones, meaning no retain or release and identity hashing
  // and equality. A negative capacity is treated as zero.
  CFDictionaryObject(const CFDictionaryKeyCallBacks* keys, const CFDictionaryValueCallBacks* values, CFIndex capacity)
      : Object(kTypeID),
        keyCallBacks(keys != nullptr ? *keys : CFDictionaryKeyCallBacks{}),
        valueCallBacks(values != nullptr ? *values : CFDictionaryValueCallBacks{}),
        entries(capacity > 0 ? static_cast<std::size_t>(capacity) : 0, KeyHash{keyCallBacks.hash},
                KeyEqual{keyCallBacks.equal}) {}

  ~CFDictionaryObject() override {
    // Each entry's value and key are released through the same callbacks that retained them.
    for (auto& [key, value] : entries) {
      releaseValue(value);
      releaseKey(key);
    }
  }

  bool equals(const Object& other) const override {
    const auto& o = static_cast<const CFDictionaryObject&>(other);
    // Each key is looked up with the other dictionary's hash and equal. Values match when they are
    // the same pointer or when this dictionary's value equal callback says so.
    if (entries.size() != o.entries.size()) return false;
    for (const auto& [key, value] : entries) {
      auto found = o.entries.find(key);
      if (found == o.entries.end()) return false;
      if (found->second != value &&
          (valueCallBacks.equal == nullptr || !valueCallBacks.equal(value, found->second)))
        return false;
    }
    return true;
  }
  // Only the count is hashed, so dictionaries that compare equal always hash alike.
  CFHashCode hash() const override { return entries.size(); }

  const void* retainKey(const void* key) const {
    return keyCallBacks.retain != nullptr ? keyCallBacks.retain(nullptr, key) : key;
  }
  void releaseKey(const void* key) const {
    if (keyCallBacks.release != nullptr) keyCallBacks.release(nullptr, key);
  }
  const void* retainValue(const void* value) const {
    return valueCallBacks.retain != nullptr ? valueCallBacks.retain(nullptr, value) : value;
  }
  void releaseValue(const void* value) const {
    if (valueCallBacks.release != nullptr) valueCallBacks.release(nullptr, value);
  }

  // These must stay declared before entries, because the constructor reads keyCallBacks to build
  // the hasher and comparer of entries.
  const CFDictionaryKeyCallBacks keyCallBacks;
  const CFDictionaryValueCallBacks valueCallBacks;
  std::unordered_map<const void*, const void*, KeyHash, KeyEqual> entries;
};

namespace {
using macos::cf::as;
using macos::cf::asMutable;
}  // namespace

extern "C" {

CFTypeID CFDictionaryGetTypeID(void) { return CFDictionaryObject::kTypeID; }

CFMutableDictionaryRef CFDictionaryCreateMutable(CFAllocatorRef, CFIndex capacity,
                                                 const CFDictionaryKeyCallBacks* keyCallBacks,
                                                 const CFDictionaryValueCallBacks* valueCallBacks) {
  return new CFDictionaryObject(keyCallBacks, valueCallBacks, capacity);
}

CFIndex CFDictionaryGetCount(CFDictionaryRef theDict) {
  const auto* d = as<CFDictionaryObject>(theDict);
  return d == nullptr ? 0 : static_cast<CFIndex>(d->entries.size());
}

const void* CFDictionaryGetValue(CFDictionaryRef theDict, const void* key) {
  const auto* d = as<CFDictionaryObject>(theDict);
  if (d == nullptr) return nullptr;
  auto found = d->entries.find(key);
  // A stored null value and a missing key both return null; CFDictionaryContainsKey tells them
  // apart.
  return found == d->entries.end() ? nullptr : found->second;
}

Boolean CFDictionaryContainsKey(CFDictionaryRef theDict, const void* key) {
  const auto* d = as<CFDictionaryObject>(theDict);
  return d != nullptr && d->entries.find(key) != d->entries.end();
}

void CFDictionarySetValue(CFMutableDictionaryRef theDict, const void* key, const void* value) {
  auto* d = asMutable<CFDictionaryObject>(theDict);
  if (d == nullptr) return;
  auto found = d->entries.find(key);
  if (found != d->entries.end()) {
    // Retain before release: the new value may be the old one.
    const void* old = found->second;
    // The stored key is kept; a key argument that matches an existing key is neither retained nor
    // stored.
    found->second = d->retainValue(value);
    d->releaseValue(old);
    return;
  }
  // A new key is retained through the key callbacks, so the dictionary holds one reference to each
  // key and value until replacement or destruction.
  const void* ownKey = d->retainKey(key);
  d->entries.emplace(ownKey, d->retainValue(value));
}

const CFStringRef kCFBundleIdentifierKey = CFSTR("CFBundleIdentifier");
const CFStringRef kCFBundleNameKey = CFSTR("CFBundleName");
const CFStringRef kCFBundleExecutableKey = CFSTR("CFBundleExecutable");

}  // extern "C"
