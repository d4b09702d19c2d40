// CFString on UTF-16 text; ICU for encodings, normalization and case folding.
#include <algorithm>
#include <cstring>
#include <limits>
#include <map>
#include <mutex>

#include <unicode/normalizer2.h>
#include <unicode/unistr.h>
#include <unicode/ustring.h>
#include <unicode/utf16.h>

#include "cf_string_encoding.h"
#include "cf_string_object.h"

namespace macos::cf {

// Strings made here are immutable; only CFStringCreateMutable and CFStringCreateMutableCopy make
// mutable ones.
CFStringRef makeString(std::u16string text) { return new CFStringObject(std::move(text), false); }

// The view points into the string's own text, so it is valid only while that string lives and is
// unchanged. A null or non-string argument gives an empty view.
std::u16string_view textOf(CFStringRef string) {
  const auto* s = as<CFStringObject>(string);
  return s == nullptr ? std::u16string_view{} : std::u16string_view{s->text};
}

bool toUTF8(std::u16string_view text, std::string* out) {
  std::optional<std::string> bytes = encodeText(text, kCFStringEncodingUTF8);
  // On failure out is left as it was.
  if (!bytes) return false;
  *out = std::move(*bytes);
  return true;
}

std::u16string fromUTF8Lenient(std::string_view bytes) {
  // Unlike the checked decoders, ill-formed UTF-8 does not fail here; ICU substitutes U+FFFD for
  // it.
  icu::UnicodeString text = icu::UnicodeString::fromUTF8(icu::StringPiece(bytes.data(), static_cast<int32_t>(bytes.size())));
  return std::u16string(text.getBuffer(), static_cast<std::size_t>(text.length()));
}

}  // namespace macos::cf

namespace {

using macos::cf::as;
using macos::cf::asMutable;

CFStringRef stringFromBytes(const UInt8* bytes, std::size_t count, CFStringEncoding encoding, bool external) {
  std::optional<std::u16string> text = macos::cf::decodeBytes(bytes, count, encoding, external);
  if (!text) return nullptr;
  return macos::cf::makeString(std::move(*text));
}

// Written as length <= size - location so the check cannot overflow. With size 5, location 3
// allows a length of at most 2.
bool validRange(const CFStringObject* s, CFRange range) {
  return s != nullptr && range.location >= 0 && range.length >= 0 &&
         static_cast<std::size_t>(range.location) <= s->text.size() &&
         static_cast<std::size_t>(range.length) <= s->text.size() - static_cast<std::size_t>(range.location);
}

// The ICU instances are shared singletons owned by ICU and must not be deleted. An unknown form or
// an ICU error gives null.
const icu::Normalizer2* normalizerFor(CFStringNormalizationForm form) {
  UErrorCode status = U_ZERO_ERROR;
  const icu::Normalizer2* normalizer = nullptr;
  switch (form) {
    case kCFStringNormalizationFormD: normalizer = icu::Normalizer2::getNFDInstance(status); break;
    case kCFStringNormalizationFormKD: normalizer = icu::Normalizer2::getNFKDInstance(status); break;
    case kCFStringNormalizationFormC: normalizer = icu::Normalizer2::getNFCInstance(status); break;
    case kCFStringNormalizationFormKC: normalizer = icu::Normalizer2::getNFKCInstance(status); break;
    default: return nullptr;
  }
  return U_SUCCESS(status) ? normalizer : nullptr;
}

CFComparisonResult sign(int difference) {
  return difference < 0 ? kCFCompareLessThan : difference > 0 ? kCFCompareGreaterThan : kCFCompareEqualTo;
}

}  // namespace

extern "C" {

CFTypeID CFStringGetTypeID(void) { return CFStringObject::kTypeID; }

CFStringRef CFStringCreateWithCString(CFAllocatorRef, const char* cStr, CFStringEncoding encoding) {
  if (cStr == nullptr) return nullptr;
  // strlen stops at the first NUL, and the bytes are never treated as an external representation.
  return stringFromBytes(reinterpret_cast<const UInt8*>(cStr), std::strlen(cStr), encoding, false);
}

CFStringRef CFStringCreateWithBytes(CFAllocatorRef, const UInt8* bytes, CFIndex numBytes, CFStringEncoding encoding,
                                    Boolean isExternalRepresentation) {
  // A null buffer is accepted only with a count of zero, which makes an empty string.
  if (numBytes < 0 || (bytes == nullptr && numBytes != 0)) return nullptr;
  return stringFromBytes(bytes, static_cast<std::size_t>(numBytes), encoding, isExternalRepresentation != 0);
}

CFStringRef CFStringCreateWithCharacters(CFAllocatorRef, const UniChar* chars, CFIndex numChars) {
  if (numChars < 0 || (chars == nullptr && numChars != 0)) return nullptr;
  std::u16string text;
  if (numChars > 0) text.assign(reinterpret_cast<const char16_t*>(chars), static_cast<std::size_t>(numChars));
  return macos::cf::makeString(std::move(text));
}

CFStringRef CFStringCreateCopy(CFAllocatorRef, CFStringRef theString) {
  const auto* s = as<CFStringObject>(theString);
  if (s == nullptr) return nullptr;
  // An immutable string never changes, so the copy can be the string itself.
  if (!s->isMutable) return static_cast<CFStringRef>(CFRetain(s));
  // A mutable source is copied into a new immutable string.
  return macos::cf::makeString(s->text);
}

// The capacity hint is ignored.
CFMutableStringRef CFStringCreateMutable(CFAllocatorRef, CFIndex) { return new CFStringObject(std::u16string{}, true); }

CFMutableStringRef CFStringCreateMutableCopy(CFAllocatorRef, CFIndex, CFStringRef theString) {
  const auto* s = as<CFStringObject>(theString);
  if (s == nullptr) return nullptr;
  return new CFStringObject(s->text, true);
}

CFStringRef CFStringMakeConstantString(const char* utf8) {
  static std::mutex mutex;
  // Reached through a static pointer on purpose: constants outlive every user.
  static auto* constants = new std::map<std::string, CFStringObject*, std::less<>>;
  // Null is looked up as the empty string. The std::less<> comparator lets the string_view key be
  // found without building a std::string.
  std::string_view key = utf8 == nullptr ? std::string_view{} : std::string_view{utf8};
  std::lock_guard lock(mutex);
  auto found = constants->find(key);
  // The same text always yields the same immortal object, so constants can be compared by pointer
  // and need no release.
  if (found != constants->end()) return found->second;
  auto* s = new CFStringObject(macos::cf::fromUTF8Lenient(key), false);
  s->makeImmortal();
  constants->emplace(std::string(key), s);
  return s;
}

CFIndex CFStringGetLength(CFStringRef theString) {
  const auto* s = as<CFStringObject>(theString);
  return s == nullptr ? 0 : static_cast<CFIndex>(s->text.size());
}

void CFStringGetCharacters(CFStringRef theString, CFRange range, UniChar* buffer) {
  const auto* s = as<CFStringObject>(theString);
  if (buffer == nullptr || !validRange(s, range)) return;
  // Copies UTF-16 units with no terminator. An invalid range or a null buffer leaves the buffer
  // untouched.
  std::copy_n(s->text.data() + range.location, range.length, buffer);
}

UniChar CFStringGetCharacterAtIndex(CFStringRef theString, CFIndex idx) {
  const auto* s = as<CFStringObject>(theString);
  // An index out of range returns 0.
  if (s == nullptr || idx < 0 || static_cast<std::size_t>(idx) >= s->text.size()) return 0;
  return s->text[static_cast<std::size_t>(idx)];
}

Boolean CFStringGetCString(CFStringRef theString, char* buffer, CFIndex bufferSize, CFStringEncoding encoding) {
  const auto* s = as<CFStringObject>(theString);
  if (s == nullptr || buffer == nullptr || bufferSize <= 0) return false;
  std::optional<std::string> bytes = macos::cf::encodeText(s->text, encoding);
  // The terminator needs one byte beyond the text, so "abc" needs bufferSize 4. An encoding
  // failure or a short buffer returns false and writes nothing.
  if (!bytes || bytes->size() >= static_cast<std::size_t>(bufferSize)) return false;
  std::copy(bytes->begin(), bytes->end(), buffer);
  buffer[bytes->size()] = '\0';
  return true;
}

CFIndex CFStringGetBytes(CFStringRef theString, CFRange range, CFStringEncoding encoding, UInt8 lossByte,
                         Boolean isExternalRepresentation, UInt8* buffer, CFIndex maxBufLen, CFIndex* usedBufLen) {
  // Returns the count of UTF-16 units converted and stores the count of bytes written in
  // usedBufLen.
  if (usedBufLen != nullptr) *usedBufLen = 0;
  const auto* s = as<CFStringObject>(theString);
  macos::cf::CharacterEncoder encoder(encoding);
  if (!validRange(s, range) || !encoder.valid() || (buffer != nullptr && maxBufLen < 0)) return 0;
  // With a null buffer the call only measures: room is unlimited and nothing is copied.
  const std::size_t room = buffer == nullptr ? std::numeric_limits<std::size_t>::max() : static_cast<std::size_t>(maxBufLen);
  // For an external representation the encoder's byte order mark comes first and counts against
  // room.
  std::string out = isExternalRepresentation ? encoder.byteOrderMark() : std::string{};
  if (out.size() > room) return 0;
  const char16_t* text = s->text.data() + range.location;
  const std::size_t length = static_cast<std::size_t>(range.length);
  std::size_t converted = 0;
  std::string character;
  while (converted < length) {
    std::size_t next = converted;
    UChar32 c;
    // U16_NEXT reads a surrogate pair as one code point, so a pair is never split between the
    // converted and unconverted parts.
    U16_NEXT(text, next, length, c);
    character.clear();
    if (!encoder.append(c, character)) {
      // A zero lossByte stops at the first character the encoding cannot hold; otherwise that
      // whole code point becomes one loss byte. Converting "héllo" to ASCII gives "h?llo" and 5
      // with lossByte '?', but "h" and 1 with lossByte 0.
      if (lossByte == 0) break;
      character.assign(1, static_cast<char>(lossByte));
    }
    // Only whole characters are written, so ASCII "hello" into 3 bytes stops after "hel" and
    // returns 3.
    if (character.size() > room - out.size()) break;
    out += character;
    converted = next;
  }
  if (buffer != nullptr) std::copy(out.begin(), out.end(), buffer);
  if (usedBufLen != nullptr) *usedBufLen = static_cast<CFIndex>(out.size());
  return static_cast<CFIndex>(converted);
}

CFIndex CFStringGetMaximumSizeForEncoding(CFIndex length, CFStringEncoding encoding) {
  if (length < 0) return kCFNotFound;
  CFIndex perUnit;
  switch (encoding) {
    case kCFStringEncodingUTF8: perUnit = 3; break;  // a pair of units makes 4 bytes, less than 2 x 3
    case kCFStringEncodingUTF16: perUnit = 2; break;
    case kCFStringEncodingUTF32: perUnit = 4; break;
    case kCFStringEncodingASCII:
    case kCFStringEncodingMacRoman:
    case kCFStringEncodingWindowsLatin1: perUnit = 1; break;
    default: return kCFNotFound;
  }
  // This guards the product against overflow; otherwise, for example, 10 units in UTF-8 gives 30.
  if (length > std::numeric_limits<CFIndex>::max() / perUnit) return kCFNotFound;
  return length * perUnit;
}

void CFStringAppend(CFMutableStringRef theString, CFStringRef appendedString) {
  auto* s = asMutable<CFStringObject>(theString);
  const auto* tail = as<CFStringObject>(appendedString);
  // Immutable targets and non-string arguments are ignored.
  if (s == nullptr || !s->isMutable || tail == nullptr) return;
  // Copy first: appending a string to itself must read the old text.
  std::u16string addition = tail->text;
  s->text += addition;
}

void CFStringNormalize(CFMutableStringRef theString, CFStringNormalizationForm theForm) {
  auto* s = asMutable<CFStringObject>(theString);
  const icu::Normalizer2* normalizer = normalizerFor(theForm);
  if (s == nullptr || !s->isMutable || normalizer == nullptr) return;
  // ICU lengths are int32_t, so longer text is left unchanged, as it is on any ICU failure.
  if (s->text.size() > static_cast<std::size_t>(INT32_MAX)) return;
  // This is a read-only alias of the text, not a copy. The text is replaced only after normalize
  // has finished reading it.
  icu::UnicodeString source(false, s->text.data(), static_cast<int32_t>(s->text.size()));
  UErrorCode status = U_ZERO_ERROR;
  icu::UnicodeString result = normalizer->normalize(source, status);
  if (U_FAILURE(status)) return;
  s->text.assign(result.getBuffer(), static_cast<std::size_t>(result.length()));
}

CFComparisonResult CFStringCompare(CFStringRef theString1, CFStringRef theString2, CFStringCompareFlags compareOptions) {
  // A null or non-string argument compares as empty text.
  std::u16string_view a = macos::cf::textOf(theString1);
  std::u16string_view b = macos::cf::textOf(theString2);
  // Only the case-insensitive flag is examined; it uses ICU case folding in code point order.
  if (compareOptions & kCFCompareCaseInsensitive) {
    if (a.size() > static_cast<std::size_t>(INT32_MAX) || b.size() > static_cast<std::size_t>(INT32_MAX))
      return kCFCompareEqualTo;
    UErrorCode status = U_ZERO_ERROR;
    int difference = u_strCaseCompare(a.data(), static_cast<int32_t>(a.size()), b.data(),
                                      static_cast<int32_t>(b.size()), U_COMPARE_CODE_POINT_ORDER, &status);
    return sign(difference);
  }
  // Otherwise the comparison is by UTF-16 code unit values, which can order characters above
  // U+FFFF differently from code point order.
  return sign(a.compare(b));
}

}  // extern "C"
