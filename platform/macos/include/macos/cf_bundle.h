// CFBundle the Linux way: the main bundle is the folder of the running
// executable when a "Resources" folder stands beside the executable.
// Localized resources live in Resources/<language>.lproj/. The user's
// languages come from LANGUAGE (a colon-separated list), else LC_ALL, else
// LC_MESSAGES, else LANG ("ja_JP.UTF-8" -> "ja"); then "en", then "Base".
#pragma once

#include "macos/cf_string.h"
#include "macos/cf_url.h"

extern "C" {

struct CFBundleObject;
using CFBundleRef = CFBundleObject*;

CFTypeID CFBundleGetTypeID(void);
// Null when the executable's folder has no Resources folder. Not released
// by the caller; the same object for the life of the process.
CFBundleRef CFBundleGetMainBundle(void);

// Every Copy answers a +1 reference or null.
CFURLRef CFBundleCopyBundleURL(CFBundleRef bundle);
CFURLRef CFBundleCopyResourcesDirectoryURL(CFBundleRef bundle);
// resourceType is the extension without its dot (null: any); subDirName a
// folder inside Resources (null: the top). Looks in the lproj folders of the
// languages above first, then in Resources itself.
CFURLRef CFBundleCopyResourceURL(CFBundleRef bundle, CFStringRef resourceName, CFStringRef resourceType,
                                 CFStringRef subDirName);
// Looks key up in <table>.strings (tableName null: "Localizable") of each
// language in turn. A key without an entry answers value, or key itself when
// value is null or empty. Null only for a null bundle or key.
CFStringRef CFBundleCopyLocalizedString(CFBundleRef bundle, CFStringRef key, CFStringRef value, CFStringRef tableName);

}  // extern "C"
