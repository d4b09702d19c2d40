#include "cf_languages.h"

#include <algorithm>
#include <cstdlib>
#include <string_view>

namespace macos::cf {
namespace {

std::string languageCode(std::string_view locale) {
  locale = locale.substr(0, locale.find_first_of(".@"));
  locale = locale.substr(0, locale.find('_'));
  if (locale == "C" || locale == "POSIX") return {};
  return std::string(locale);
}

void add(std::vector<std::string>& languages, std::string language) {
  // A language code never holds a path separator; refuse one that does.
  if (language.empty() || language.find('/') != std::string::npos || language == "." || language == "..") return;
  if (std::find(languages.begin(), languages.end(), language) == languages.end())
    languages.push_back(std::move(language));
}

}  // namespace

std::vector<std::string> userLanguages() {
  std::vector<std::string> languages;
  // The locale in force, as gettext reads it; under C or POSIX no language is
  // wanted and LANGUAGE is ignored.
  std::string locale;
  for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
    const char* value = std::getenv(name);
    if (value != nullptr && *value != '\0') {
      locale = languageCode(value);
      break;
    }
  }
  if (!locale.empty()) {
    const char* list = std::getenv("LANGUAGE");
    std::string_view rest(list != nullptr ? list : "");
    while (!rest.empty()) {
      std::size_t colon = rest.find(':');
      add(languages, languageCode(rest.substr(0, colon)));
      rest = colon == std::string_view::npos ? std::string_view{} : rest.substr(colon + 1);
    }
    add(languages, locale);
  }
  add(languages, "en");
  add(languages, "Base");
  return languages;
}

}  // namespace macos::cf
