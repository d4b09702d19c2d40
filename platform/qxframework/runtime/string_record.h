// The host's view of string records: making one from bytes and retagging a
// fresh one, as the plug-in entries "VELTBuildString" and
// "VELTSetStringEncoding" need.
#pragma once

#include <cstddef>
#include <string_view>

#include "runtime/string.h"

namespace qx {

// A new record holding a copy of the bytes, tagged `encoding`; the caller owns
// the one reference.
VELTstringStruct* newStringRecord(std::string_view bytes, TextEncoding encoding);
// A record of `length` bytes that begin with a copy of `bytes`; the caller
// writes the rest before anyone reads it.
VELTstringStruct* newStringRecord(std::string_view bytes, TextEncoding encoding, std::size_t length);
// Changes the encoding tag; the bytes stay as they are.
void retagStringRecord(VELTstringStruct* record, TextEncoding encoding);
void retainStringRecord(VELTstringStruct* record) noexcept;
void releaseStringRecord(VELTstringStruct* record) noexcept;
// Number of string records alive (tests hold it at zero after a run).
std::int64_t liveStringRecords() noexcept;

}  // namespace qx
