// Apple Help over folders of HTML pages, shown by the desktop's browser.
#include "macos/apple_help.h"

#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include <unicode/unistr.h>

#include "cf_languages.h"
#include "cf_string_object.h"
#include "macos/testing.h"

// Handed to posix_spawnp so that xdg-open inherits this process's environment.
extern char** environ;

namespace {

namespace fs = std::filesystem;

// One map of book name to folder and the book used when no name is given, both guarded by the
// mutex.
struct Registry {
  std::mutex mutex;
  std::map<std::string, std::string> books;  // book name -> its folder
  std::string defaultBook;
};

Registry& registry() {
  // Never deleted, so it stays usable while other static objects are being destroyed.
  static auto* books = new Registry;
  return *books;
}

bool isFile(const std::string& path) {
  struct stat info;
  return ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

// The books of a Resources folder: each subfolder holding index.html; a
// localized one of the user's languages before one at the top.
std::map<std::string, std::string> findBooks(const std::string& resources) {
  std::vector<std::string> places;
  // Localized places come first, in the user's language order, for example Resources/de.lproj
  // before Resources/en.lproj, then the top-level Resources folder.
  for (const std::string& language : macos::cf::userLanguages()) places.push_back(resources + "/" + language + ".lproj");
  places.push_back(resources);
  std::map<std::string, std::string> books;
  for (const std::string& place : places) {
    std::error_code error;
    // The error_code overload yields no entries for a missing place instead of throwing.
    for (const auto& entry : fs::directory_iterator(place, error)) {
      std::string name = entry.path().filename().string();
      std::string folder = entry.path().string();
      // Skips the localization folders found at the top level, so that "de.lproj" is never taken
      // for a book; a name of exactly ".lproj" is not skipped.
      if (name.size() > 6 && name.compare(name.size() - 6, 6, ".lproj") == 0) continue;
      if (isFile(folder + "/index.html")) books.emplace(name, folder);  // the first place found wins
    }
  }
  return books;
}

std::optional<std::string> utf8(CFStringRef string) {
  std::string bytes;
  // Null, or text that does not convert to UTF-8, gives nullopt.
  if (string == nullptr || !macos::cf::toUTF8(macos::cf::textOf(string), &bytes)) return std::nullopt;
  return bytes;
}

// The folder of a book; null bookName means the registered book.
OSStatus bookFolder(CFStringRef bookName, std::string* folder) {
  Registry& books = registry();
  std::lock_guard lock(books.mutex);
  std::string name = books.defaultBook;
  if (bookName != nullptr) {
    std::optional<std::string> given = utf8(bookName);
    if (!given) return kAHNoHelpBookErr;
    name = *given;
  }
  auto found = books.books.find(name);
  if (found == books.books.end()) return kAHNoHelpBookErr;
  *folder = found->second;
  return noErr;
}

// The HTML pages of a book in a fixed order: index.html first, then by path.
std::vector<std::string> pagesOf(const std::string& folder) {
  std::vector<std::string> pages;
  std::error_code error;
  // Stops at the first iteration error and keeps the pages found up to then.
  for (auto it = fs::recursive_directory_iterator(folder, fs::directory_options::skip_permission_denied, error);
       !error && it != fs::recursive_directory_iterator(); it.increment(error)) {
    std::string extension = it->path().extension().string();
    // Extensions are compared case-folded, so "Page.HTML" counts as a page.
    std::transform(extension.begin(), extension.end(), extension.begin(), [](unsigned char c) { return std::tolower(c); });
    if ((extension == ".html" || extension == ".htm") && isFile(it->path().string())) pages.push_back(it->path().string());
  }
  std::sort(pages.begin(), pages.end());
  auto index = std::find(pages.begin(), pages.end(), folder + "/index.html");
  // Moves only the top-level index.html to the front and keeps the others sorted; for example
  // {a.html, index.html, z/b.html} becomes {index.html, a.html, z/b.html}.
  if (index != pages.end()) std::rotate(pages.begin(), index, index + 1);
  return pages;
}

std::string readFile(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  // An unreadable file reads as empty text.
  return std::string((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
}

std::string percentEncode(const std::string& bytes, bool keepSlash) {
  static const char kHex[] = "0123456789ABCDEF";
  std::string out;
  for (unsigned char c : bytes) {
    // Letters, digits and "-._~" are kept; the slash is kept in the path but encoded in the
    // anchor.
    if (std::isalnum(c) || c == '-' || c == '.' || c == '_' || c == '~' || (keepSlash && c == '/')) {
      out.push_back(static_cast<char>(c));
    } else {
      out.push_back('%');
      // High nibble, then low nibble: a space (0x20) becomes "%20".
      out.push_back(kHex[c >> 4]);
      out.push_back(kHex[c & 0xF]);
    }
  }
  return out;
}

// Starts xdg-open on the page; its child is reaped in the background so that
// no zombie is left, and the caller does not wait for the browser.
OSStatus openPage(const std::string& page, const std::string& anchor) {
  std::string url = "file://";
  url += percentEncode(page, true);
  if (!anchor.empty()) {
    url += '#';
    url += percentEncode(anchor, false);
  }
  char program[] = "xdg-open";
  // argv needs writable char pointers, so the URL is copied into a zero-terminated buffer.
  std::vector<char> argument(url.begin(), url.end());
  argument.push_back('\0');
  char* argv[] = {program, argument.data(), nullptr};
  pid_t child = 0;
  // Only a failure to start xdg-open is reported; its exit status is never looked at.
  if (::posix_spawnp(&child, program, nullptr, nullptr, argv, environ) != 0) return kAHInternalErr;
  std::thread([child] {
    // Retried on EINTR; the detached thread ends once the child is reaped.
    while (::waitpid(child, nullptr, 0) == -1 && errno == EINTR) {
    }
  }).detach();
  return noErr;
}

// True when html holds id="anchor" or name="anchor" (either quote) as an attribute.
bool holdsAnchor(const std::string& html, const std::string& anchor) {
  for (const char* attribute : {"id=", "name="}) {
    for (char quote : {'"', '\''}) {
      std::string needle = attribute + std::string(1, quote) + anchor + quote;
      for (std::size_t at = html.find(needle); at != std::string::npos; at = html.find(needle, at + 1)) {
        // Requires white space before the attribute, so `data-id="top"` does not match but `<a
        // id="top">` does; spaces around '=' are not matched.
        if (at > 0 && std::isspace(static_cast<unsigned char>(html[at - 1]))) return true;
      }
    }
  }
  return false;
}

// Runs of white space count as one blank, in pages and queries alike.
std::string collapseSpace(const std::string& text) {
  std::string out;
  bool blank = false;
  for (char c : text) {
    if (std::isspace(static_cast<unsigned char>(c))) {
      blank = true;
      continue;
    }
    // Leading and trailing runs are dropped, so "  a \n b  " becomes "a b".
    if (blank && !out.empty()) out.push_back(' ');
    blank = false;
    out.push_back(c);
  }
  return out;
}

// The text of a page: tags dropped (each counts as a blank), the common
// entities decoded, white space collapsed, case folded.
icu::UnicodeString foldedText(const std::string& html) {
  std::string text;
  bool inTag = false;
  for (char c : html) {
    if (c == '<') {
      inTag = true;
      // Each tag becomes a blank so that words on either side do not join: "foo<br>bar" reads "foo
      // bar". A '>' outside a tag stays in the text.
      text.push_back(' ');
    } else if (c == '>' && inTag) {
      inTag = false;
    } else if (!inTag) {
      text.push_back(c);
    }
  }
  icu::UnicodeString unicode = icu::UnicodeString::fromUTF8(collapseSpace(text));
  static const char16_t* const kEntities[][2] = {{u"&lt;", u"<"},    {u"&gt;", u">"},    {u"&quot;", u"\""},
                                                 {u"&#39;", u"'"},   {u"&apos;", u"'"},  {u"&nbsp;", u" "},
                                                 {u"&amp;", u"&"}};
  // Entities are decoded after tags are dropped, so "&lt;b&gt;" stays as text. "&amp;" comes last,
  // so "&amp;lt;" becomes "&lt;" rather than "<".
  for (const auto& entity : kEntities) unicode.findAndReplace(icu::UnicodeString(entity[0]), icu::UnicodeString(entity[1]));
  return unicode.foldCase();
}

bool safeRelativePath(const std::string& path) {
  // Rejects empty and absolute paths and any ".." component, such as "a/../b.html".
  if (path.empty() || path.front() == '/') return false;
  for (const fs::path& part : fs::path(path))
    if (part == "..") return false;
  return true;
}

}  // namespace

extern "C" {

OSStatus AHRegisterHelpBook(const FSRef* appBundleRef) {
  std::string bundle;
  if (!macos::FSRefGetPOSIXPath(appBundleRef, &bundle)) return paramErr;
  // A bundle at "/" would otherwise give "//Resources".
  std::map<std::string, std::string> books = findBooks((bundle == "/" ? "" : bundle) + "/Resources");
  if (books.empty()) return kAHNoHelpBookErr;
  Registry& state = registry();
  std::lock_guard lock(state.mutex);
  // Books with the same name from an earlier bundle are replaced. The default becomes this
  // bundle's alphabetically first book, because the map is ordered.
  for (const auto& [name, folder] : books) state.books[name] = folder;
  state.defaultBook = books.begin()->first;
  return noErr;
}

void AHForgetHelpBooksForTesting(void) {
  Registry& state = registry();
  std::lock_guard lock(state.mutex);
  state.books.clear();
  state.defaultBook.clear();
}

OSStatus AHLookupAnchor(CFStringRef bookName, CFStringRef anchor) {
  std::optional<std::string> name = utf8(anchor);
  // A null or empty anchor is a parameter error, checked before any book is looked up.
  if (!name || name->empty()) return paramErr;
  std::string folder;
  if (OSStatus err = bookFolder(bookName, &folder); err != noErr) return err;
  for (const std::string& page : pagesOf(folder))
    if (holdsAnchor(readFile(page), *name)) return openPage(page, *name);
  return kAHPageNotFoundErr;
}

OSStatus AHGotoPage(CFStringRef bookName, CFStringRef path, CFStringRef anchor) {
  std::string folder;
  if (OSStatus err = bookFolder(bookName, &folder); err != noErr) return err;
  std::string relative = "index.html";
  if (path != nullptr) {
    std::optional<std::string> given = utf8(path);
    if (!given || !safeRelativePath(*given)) return paramErr;
    relative = *given;
  }
  std::string page = folder + "/" + relative;
  if (!isFile(page)) return kAHPageNotFoundErr;
  // A null anchor gives an empty fragment, so the URL gets no '#'. An anchor that does not convert
  // is paramErr.
  std::optional<std::string> fragment = anchor == nullptr ? std::optional<std::string>("") : utf8(anchor);
  if (!fragment) return paramErr;
  return openPage(page, *fragment);
}

OSStatus AHGotoMainTOC(AHTOCType toctype) {
  // There is no developer table of contents, so it is answered as a missing book; any other
  // unknown value is paramErr.
  if (toctype == kAHTOCTypeDeveloper) return kAHNoHelpBookErr;
  if (toctype != kAHTOCTypeUser) return paramErr;
  std::string folder;
  if (OSStatus err = bookFolder(nullptr, &folder); err != noErr) return err;
  std::string page = folder + "/index.html";
  if (!isFile(page)) return kAHPageNotFoundErr;
  return openPage(page, "");
}

OSStatus AHSearch(CFStringRef bookName, CFStringRef query) {
  std::string text;
  if (!macos::cf::toUTF8(macos::cf::textOf(query), &text)) return paramErr;
  text = collapseSpace(text);
  // A query of only white space is a parameter error.
  if (text.empty()) return paramErr;
  icu::UnicodeString wanted = icu::UnicodeString::fromUTF8(text);
  wanted.foldCase();
  std::string folder;
  if (OSStatus err = bookFolder(bookName, &folder); err != noErr) return err;
  for (const std::string& page : pagesOf(folder))
    if (foldedText(readFile(page)).indexOf(wanted) >= 0) return openPage(page, "");
  return kAHPageNotFoundErr;
}

}  // extern "C"
