// Apple Help the Linux way: a help book is a folder of HTML pages with an
// index.html, inside a bundle's Resources (Resources/<Book>/ or
// Resources/<language>.lproj/<Book>/). Pages open in the desktop's browser
// through `xdg-open`, started as a child process and not waited for.
#pragma once

#include "macos/cf_string.h"
#include "macos/file_manager.h"

extern "C" {

using AHTOCType = SInt16;
inline constexpr AHTOCType kAHTOCTypeUser = 0;
inline constexpr AHTOCType kAHTOCTypeDeveloper = 1;

// Result codes besides noErr and paramErr (a null FSRef, anchor or query, a
// page path leaving its book):
inline constexpr OSStatus kAHInternalErr = -10790;     // xdg-open could not be started
inline constexpr OSStatus kAHNoHelpBookErr = -10792;   // no book in the bundle, none registered, unknown name
inline constexpr OSStatus kAHPageNotFoundErr = -10793;  // no such page, anchor, or no page holds the query

// Records the help books of the bundle folder; the first of them (by name)
// becomes the registered book that a null book name means.
OSStatus AHRegisterHelpBook(const FSRef* appBundleRef);
// Opens the first page of the book holding id="anchor" or name="anchor", at that anchor.
OSStatus AHLookupAnchor(CFStringRef bookName, CFStringRef anchor);
// path: a page relative to the book's folder (null: index.html); anchor optional.
OSStatus AHGotoPage(CFStringRef bookName, CFStringRef path, CFStringRef anchor);
// The registered book's index.html; there is no developer book.
OSStatus AHGotoMainTOC(AHTOCType toctype);
// Opens the first page whose text holds query, compared case-insensitively.
OSStatus AHSearch(CFStringRef bookName, CFStringRef query);

}  // extern "C"
