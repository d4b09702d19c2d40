// libZQVRegEx: the class RegExZQV for the framework's plug-in host.
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "plugin_glue/host_connection.h"
#include "plugin_glue/host_objects.h"
#include "plugin_glue/host_strings.h"
#include "plugin_glue/records.h"
#include "qx/plugin_abi.h"
#include "regex_engine.h"

namespace {

using plugin_glue::GuardHostCall;
using zqv_regex::CompileOption;
using zqv_regex::RegexEngine;

// Instance data of a RegExZQV object. ErrorMessage is a field-backed
// property: the host reads the string pointer straight from the first word.
struct RegExInstance {
  VELTstringStruct* errorMessage;  // owned; nil when the last compile succeeded
  RegexEngine* engine;             // owned
  // The host string the engine's last match was found in, locked so that it
  // stays that string; nil when there is none. Searching it again (the next
  // match of a walk through a text) then reads none of its bytes again.
  VELTstringStruct* matchedString;  // owned
  std::uint32_t matchedEncoding;    // its encoding when its bytes were read
};
static_assert(offsetof(RegExInstance, errorMessage) == 0);

plugin_glue::HostEntry<qx_entry::LockString> gLockString{"VELTLockString"};
plugin_glue::HostEntry<qx_entry::GetStringEncoding> gGetStringEncoding{"VELTGetStringEncoding"};

extern VELTclassDefinition regExClass;

RegExInstance* InstanceOf(VELTobjectStruct* object) {
  return plugin_glue::InstanceData<RegExInstance>(object, regExClass);
}

// The engine of a live object; nil (with a NilObjectException pending) when
// the host called with no object.
RegexEngine* EngineOf(VELTobjectStruct* object) {
  if (object == nullptr) {
    plugin_glue::RaiseHostException("NilObjectException", "RegExZQV object is nil.");
    return nullptr;
  }
  RegExInstance* instance = InstanceOf(object);
  if (instance->engine == nullptr) instance->engine = new RegexEngine();
  return instance->engine;
}

void SetErrorMessage(RegExInstance* instance, plugin_glue::OwnedHostString message) {
  plugin_glue::ReleaseHostString(instance->errorMessage);
  instance->errorMessage = message.release();
}

void ForgetMatchedString(RegExInstance* instance) {
  plugin_glue::ReleaseHostString(std::exchange(instance->matchedString, nullptr));
}

// The UTF-8 bytes of `text` for the engine: those of the last match when
// `text` is the string they were read from, still as it was tagged; else read
// anew (empty optional when the host cannot give them). The string is kept
// locked only where the host can lock strings and tell their encoding.
std::optional<std::shared_ptr<const std::string>> SearchText(RegExInstance* instance, VELTstringStruct* text) {
  const auto lock = gLockString.get();
  const auto encodingOf = gGetStringEncoding.get();
  const bool canKeep = text != nullptr && lock != nullptr && encodingOf != nullptr;
  if (canKeep && text == instance->matchedString && instance->engine->MatchedText() &&
      encodingOf(text) == instance->matchedEncoding) {
    return instance->engine->MatchedText();
  }
  ForgetMatchedString(instance);
  if (text == nullptr) return std::make_shared<const std::string>();  // a nil string is ""
  auto bytes = plugin_glue::HostStringBytes(text, kVELTEncodingUTF8);
  if (!bytes) return std::nullopt;
  auto shared = std::make_shared<const std::string>(std::move(*bytes));
  if (canKeep) {
    lock(text);
    instance->matchedString = text;
    instance->matchedEncoding = encodingOf(text);
  }
  return shared;
}

// ---------------------------------------------------------------- lifecycle

void RegExConstructor(VELTobjectStruct* object) {
  RegExInstance* instance = InstanceOf(object);
  instance->errorMessage = nullptr;
  instance->engine = nullptr;
  instance->matchedString = nullptr;
  instance->matchedEncoding = kVELTEncodingNone;
  GuardHostCall([&] { instance->engine = new RegexEngine(); });
}

void RegExDestructor(VELTobjectStruct* object) {
  RegExInstance* instance = InstanceOf(object);
  delete instance->engine;
  instance->engine = nullptr;
  ForgetMatchedString(instance);
  SetErrorMessage(instance, nullptr);
}

// ---------------------------------------------------------------- members

void Constructor(VELTobjectStruct* object, std::int32_t vecSize) {
  GuardHostCall([&] {
    if (RegexEngine* engine = EngineOf(object)) engine->SetVecSize(vecSize);
  });
}

bool GetCompileOption(VELTobjectStruct* object, std::int32_t option) {
  return GuardHostCall(false, [&] {
    RegexEngine* engine = EngineOf(object);
    return engine != nullptr && engine->Option(static_cast<CompileOption>(option));
  });
}

void SetCompileOption(VELTobjectStruct* object, std::int32_t option, bool on) {
  GuardHostCall([&] {
    if (RegexEngine* engine = EngineOf(object)) engine->SetOption(static_cast<CompileOption>(option), on);
  });
}

bool Compile(VELTobjectStruct* object, VELTstringStruct* pattern) {
  return GuardHostCall(false, [&] {
    RegexEngine* engine = EngineOf(object);
    if (engine == nullptr) return false;
    RegExInstance* instance = InstanceOf(object);
    // A nil string is the empty string.
    std::string patternBytes;
    if (pattern != nullptr) {
      auto bytes = plugin_glue::HostStringBytes(pattern, kVELTEncodingUTF8);
      if (!bytes) {
        SetErrorMessage(instance, plugin_glue::NewUTF8HostString("The pattern cannot be read as UTF-8 text."));
        return false;
      }
      patternBytes = std::move(*bytes);
    }
    ForgetMatchedString(instance);  // a compile forgets the match
    if (engine->Compile(patternBytes)) {
      SetErrorMessage(instance, nullptr);
      return true;
    }
    SetErrorMessage(instance, plugin_glue::NewUTF8HostString(engine->CompileError()));
    return false;
  });
}

std::int32_t Execute(VELTobjectStruct* object, VELTstringStruct* text, std::int32_t start) {
  return GuardHostCall(std::int32_t{PCRE2_ERROR_NOMATCH}, [&]() -> std::int32_t {
    RegexEngine* engine = EngineOf(object);
    if (engine == nullptr) return PCRE2_ERROR_NOMATCH;
    RegExInstance* instance = InstanceOf(object);
    auto textBytes = SearchText(instance, text);
    if (!textBytes) {
      plugin_glue::RaiseRuntimeException("RegExZQV.Execute: the text cannot be read as UTF-8 text.");
      return PCRE2_ERROR_NOMATCH;
    }
    std::int32_t result = engine->Execute(std::move(*textBytes), start);
    // The string is kept only while a match in it can be read.
    if (!engine->MatchedText()) ForgetMatchedString(instance);
    if (result == RegexEngine::kNotCompiled) {
      plugin_glue::RaiseRuntimeException("RegExZQV.Execute: no pattern has been compiled.");
      return PCRE2_ERROR_NOMATCH;
    }
    return result;
  });
}

std::int32_t OffsetCharacters(VELTobjectStruct* object, std::int32_t index) {
  return GuardHostCall(std::int32_t{-1}, [&]() -> std::int32_t {
    RegexEngine* engine = EngineOf(object);
    return engine != nullptr ? engine->OffsetCharacters(index) : -1;
  });
}

// ---------------------------------------------------------------- records

using plugin_glue::FunctionWord;

VELTproperty OptionProperty(const char* name, CompileOption option) {
  return plugin_glue::PropertyRecord(name, "Boolean", FunctionWord(&GetCompileOption),
                                     FunctionWord(&SetCompileOption), static_cast<std::int32_t>(option));
}

VELTproperty regExProperties[] = {
    OptionProperty("CompileOptionCaseLess", CompileOption::CaseLess),
    OptionProperty("CompileOptionMultiline", CompileOption::Multiline),
    OptionProperty("CompileOptionUngreedy", CompileOption::Ungreedy),
    OptionProperty("CompileOptionNewLineAny", CompileOption::NewLineAny),
    OptionProperty("CompileOptionUnicodeCodePoints", CompileOption::UnicodeCodePoints),
    OptionProperty("CompileOptionUTF8", CompileOption::UTF8),
    plugin_glue::PropertyRecord("ErrorMessage", "String", kVELTFieldBacked, kVELTFieldBacked,
                                static_cast<std::int32_t>(offsetof(RegExInstance, errorMessage))),
};

VELTmethodDefinition regExMethods[] = {
    plugin_glue::MethodRecord(FunctionWord(&Constructor), "Constructor(VecSize as integer = 0)"),
    plugin_glue::MethodRecord(FunctionWord(&Compile), "Compile(pattern as string) as boolean"),
    plugin_glue::MethodRecord(FunctionWord(&Execute), "Execute(text as string, start as integer = 0) as integer"),
    plugin_glue::MethodRecord(FunctionWord(&OffsetCharacters), "OffsetCharacters(index as Integer) as integer"),
};

VELTclassDefinition regExClass = plugin_glue::ClassRecord({
    .name = "RegExZQV",
    .dataSize = sizeof(RegExInstance),
    .constructor = FunctionWord(&RegExConstructor),
    .destructor = FunctionWord(&RegExDestructor),
    .properties = regExProperties,
    .methods = regExMethods,
});

}  // namespace

extern "C" __attribute__((visibility("default"))) void VELTPluginMain(VELTResolver resolver) {
  plugin_glue::ConnectToHost(resolver);
  plugin_glue::RegisterClass(regExClass);
}
