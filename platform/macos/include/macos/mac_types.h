// Basic Mac OS scalar types and result codes, as the services here use them.
#pragma once

#include <cstdint>

extern "C" {

using OSErr = std::int16_t;
using OSStatus = std::int32_t;
using Boolean = unsigned char;
using UInt8 = std::uint8_t;
using UInt16 = std::uint16_t;
using UInt32 = std::uint32_t;
using SInt16 = std::int16_t;
using SInt32 = std::int32_t;
using UniChar = std::uint16_t;
using FourCharCode = std::uint32_t;
using OSType = FourCharCode;
using Ptr = char*;
using StringPtr = unsigned char*;  // a length byte, then up to 255 bytes

inline constexpr OSErr noErr = 0;
inline constexpr OSErr paramErr = -50;
inline constexpr OSErr memFullErr = -108;
inline constexpr OSErr fnfErr = -43;
inline constexpr OSErr nsvErr = -35;

}  // extern "C"
