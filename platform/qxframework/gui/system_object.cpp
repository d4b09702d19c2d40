#include "gui/system_object.h"

#include <cstdlib>
#include <string_view>

namespace qx {

namespace {

struct Translation {
  const char* language;
  const char* key;
  const char* text;
};

// The framework's own translations of the captions applications ask for.
constexpr Translation kTranslations[] = {
    {"ja", "Localized.kFile", "ファイル"},
    {"ja", "Localized.kHelp", "ヘルプ"},
    {"ja", "Localized.kFileClose", "閉じる"},
};

const char* environment(const char* name) {
  const char* value = std::getenv(name);
  return value && *value ? value : nullptr;
}

void addLanguage(std::vector<std::string>& out, std::string_view locale) {
  // "ll_CC.codeset@modifier": the codeset and modifier say nothing about language.
  locale = locale.substr(0, locale.find_first_of(".@"));
  if (locale.empty() || locale == "C" || locale == "POSIX") return;
  out.emplace_back(locale);
  std::size_t underscore = locale.find('_');
  if (underscore != std::string_view::npos) out.emplace_back(locale.substr(0, underscore));
}

}  // namespace

std::vector<std::string> userLanguages() {
  const char* locale = environment("LC_ALL");
  if (!locale) locale = environment("LC_MESSAGES");
  if (!locale) locale = environment("LANG");
  std::string_view effective = locale ? locale : "C";
  std::string_view bare = effective.substr(0, effective.find_first_of(".@"));
  std::vector<std::string> languages;
  if (bare == "C" || bare == "POSIX") return languages;
  if (const char* list = environment("LANGUAGE")) {
    std::string_view rest = list;
    while (!rest.empty()) {
      std::size_t colon = rest.find(':');
      addLanguage(languages, rest.substr(0, colon));
      rest = colon == std::string_view::npos ? std::string_view() : rest.substr(colon + 1);
    }
  }
  addLanguage(languages, effective);
  return languages;
}

const ClassInfo& System::staticClass() {
  static const ClassInfo& cls = [] () -> const ClassInfo& {
    auto* c = new ClassInfo("System");
    ClassRegistry::instance().add(*c);
    return *c;
  }();
  return cls;
}

System::System() : Object(staticClass()) {}

String System::_GetLocalizedString(const String& key, const String& defaultText, const String&) {
  std::string wanted = key.utf8();
  for (const std::string& language : userLanguages()) {
    for (const Translation& t : kTranslations) {
      if (language == t.language && wanted == t.key) return String(t.text);
    }
  }
  return defaultText;
}

Ref<System> SystemObject() { return make<System>(); }

}  // namespace qx
