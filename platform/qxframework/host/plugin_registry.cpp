/*
 * Keeps every plug-in class, framework-class extension and global method in one process-wide
 * registry, and answers signature lookups from it. Class registration reads the record and refuses
 * a taken name or an unknown superclass. It places the instance data after the plug-in base's
 * data, or else after the object header, writes that offset back into the record, and adds the
 * class to ClassRegistry as well. Extensions merge by name into one member set per framework
 * class. Lookup tries global methods, then Class.member across the class chain and its extension,
 * then assignable-method setters, then property Get/Set words.
 */
#include "host/plugin_registry.h"

#include <cstdio>

#include "host/class_record.h"
#include "runtime/class_info.h"

namespace qx::host {
namespace {

constexpr std::string_view kGet = ".Get";
constexpr std::string_view kSet = ".Set";

// The text must be strictly longer than the suffix, so a bare ".Get" never counts as a property
// word.
bool endsWith(std::string_view text, std::string_view suffix) {
  return text.size() > suffix.size() && text.substr(text.size() - suffix.size()) == suffix;
}

// Both 0 and the field-backed marker give null, since neither is code to call.
void* address(std::uintptr_t word) {
  return word == 0 || word == kVELTFieldBacked ? nullptr : reinterpret_cast<void*>(word);
}

// Instance data stays aligned for any field type when a subclass's data
// follows its base's.
constexpr std::int64_t kDataAlignment = 8;

}  // namespace

PluginRegistry& PluginRegistry::instance() {
  static PluginRegistry* registry = new PluginRegistry;  // records stay in use to the end
  return *registry;
}

// Problems carry the name of the plug-in whose entry point is running, or "built-in" when no
// plug-in is current.
void PluginRegistry::report(const std::string& problem) const {
  const std::string& who = currentPlugin_.empty() ? std::string("built-in") : currentPlugin_;
  std::fprintf(stderr, "qxframework: plug-in %s: %s\n", who.c_str(), problem.c_str());
}

const PluginClass* PluginRegistry::registerClass(VELTclassDefinition* record) {
  RecordProblems problems;
  std::optional<ClassRecord> read = readClassRecord(record, true, problems);
  // When reading fails, the name for the report comes straight from the record, and it is empty if
  // the record or its name is null.
  const std::string name = read ? read->name : (record && record->name ? std::string(record->name) : "");
  auto refuse = [&](const std::string& why) -> const PluginClass* {
    report("class record " + (name.empty() ? std::string("(unnamed)") : "\"" + name + "\"") +
           " refused: " + why);
    return nullptr;
  };
  if (!read) return refuse(*problems.record);
  // The name is checked against other plug-in classes (compared with namesEqual) and against every
  // framework class.
  if (findClass(name) || ClassRegistry::instance().find(name)) {
    return refuse("a class of that name is already registered");
  }

  const ClassInfo* base = nullptr;
  const PluginClass* pluginBase = nullptr;
  // A framework superclass adds no plug-in data, so pluginBase stays null and the data starts
  // right after the header.
  if (read->superName) {
    pluginBase = findClass(*read->superName);
    base = pluginBase ? pluginBase : ClassRegistry::instance().find(*read->superName);
    if (!base) return refuse("unknown superclass \"" + *read->superName + "\"");
  }
  std::int64_t offset = kObjectHeaderSize;
  if (pluginBase) {
    const std::int64_t baseEnd = std::int64_t{pluginBase->dataOffset()} + pluginBase->dataSize();
    // Rounds the base's end up to a multiple of 8; for example, a base at offset 24 with 13 bytes
    // ends at 37, so this class's data starts at 40.
    offset = (baseEnd + kDataAlignment - 1) / kDataAlignment * kDataAlignment;
  }
  // The sum is checked in 64 bits before the narrowing casts below, so the offset and the size fit
  // their 32-bit fields.
  if (offset + read->dataSize > 0x7FFF0000) return refuse("instance data too large");

  // The offset is in the record before any object exists or member runs.
  *read->dataOffsetWord = static_cast<std::int32_t>(offset);
  // Member-level problems are only reported; the class is still registered.
  for (const std::string& problem : problems.members) report("class \"" + name + "\": " + problem);

  // classes_ owns the class for the process, and ClassRegistry receives a reference to that same
  // object.
  classes_.push_back(std::make_unique<PluginClass>(
      name, base, pluginBase, static_cast<std::int32_t>(offset), read->dataSize, read->constructor,
      read->destructor, std::move(read->members), currentPlugin_));
  ClassRegistry::instance().add(*classes_.back());
  return classes_.back().get();
}

bool PluginRegistry::registerClassExtension(VELTclassDefinition* record) {
  RecordProblems problems;
  std::optional<ClassRecord> read = readClassRecord(record, false, problems);
  if (!read) {
    const char* name = record && record->name ? record->name : nullptr;
    report("class extension record " + (name ? "\"" + std::string(name) + "\"" : std::string("(unnamed)")) +
           " refused: " + *problems.record);
    return false;
  }
  for (const std::string& problem : problems.members) {
    report("extension of \"" + read->name + "\": " + problem);
  }
  // Kept by name: the framework class may become known only later.
  PluginMembers* into = nullptr;
  // Names are matched with namesEqual, so extensions spelled in a different case join the same
  // set.
  for (auto& [name, members] : extensions_) {
    if (namesEqual(name, read->name)) into = members.get();
  }
  if (!into) {
    extensions_.emplace_back(read->name, std::make_unique<PluginMembers>());
    into = extensions_.back().second.get();
  }
  // The new members go after those of any earlier extension, which keeps registration order across
  // records.
  auto append = [](auto& to, auto& from) {
    to.insert(to.end(), std::make_move_iterator(from.begin()), std::make_move_iterator(from.end()));
  };
  append(into->properties, read->members.properties);
  append(into->methods, read->members.methods);
  append(into->sharedMethods, read->members.sharedMethods);
  return true;
}

bool PluginRegistry::registerMethod(VELTmethodDefinition* record) {
  std::string problem;
  std::optional<PluginMethod> method = readMethodRecord(record, problem);
  if (!method) {
    report("global " + problem);
    return false;
  }
  // A duplicate declaration is still stored, but findGlobalMethod always returns the first one.
  globals_.push_back(std::move(*method));
  return true;
}

const PluginClass* PluginRegistry::findClass(std::string_view name) const {
  for (const auto& cls : classes_) {
    if (namesEqual(cls->name(), name)) return cls.get();
  }
  return nullptr;
}

const PluginMembers* PluginRegistry::findExtension(std::string_view name) const {
  for (const auto& [extended, members] : extensions_) {
    if (namesEqual(extended, name)) return members.get();
  }
  return nullptr;
}

const PluginMethod* PluginRegistry::findGlobalMethod(std::string_view declaration) const {
  for (const PluginMethod& m : globals_) {
    if (m.declarationText == declaration) return &m;
  }
  return nullptr;
}

// The order is the class, then each plug-in base outward, then the named class's extension, so a
// nearer member hides one further out; owner is null for the extension set.
std::vector<PluginRegistry::MemberSet> PluginRegistry::memberSetsOf(std::string_view className) const {
  std::vector<MemberSet> sets;
  // A plug-in class answers for what its bases declare too.
  for (const PluginClass* c = findClass(className); c; c = c->pluginBase()) {
    sets.push_back({&c->pluginMembers(), c});
  }
  if (const PluginMembers* extension = findExtension(className)) sets.push_back({extension, nullptr});
  return sets;
}

void* PluginRegistry::lookup(std::string_view signature) const {
  if (const PluginMethod* global = findGlobalMethod(signature)) return address(global->function);

  // Global declarations are matched against the whole signature before it is split at its first
  // dot.
  const std::size_t dot = signature.find('.');
  if (dot == std::string_view::npos || dot == 0) return nullptr;
  const std::string_view className = signature.substr(0, dot);
  const std::string_view member = signature.substr(dot + 1);

  // Only plug-in classes answer __init and __exit, with the record's constructor and destructor;
  // extensions have neither.
  if (member == "__init" || member == "__exit") {
    const PluginClass* cls = findClass(className);
    if (!cls) return nullptr;
    return reinterpret_cast<void*>(member == "__init" ? cls->constructor() : cls->destructor());
  }

  const std::vector<MemberSet> sets = memberSetsOf(className);
  for (const MemberSet& set : sets) {
    if (const PluginMethod* m = set.members->findMethod(member)) return address(m->function);
    if (const PluginMethod* m = set.members->findSharedMethod(member)) return address(m->function);
  }
  // For "Chart.Title.Set" with no member named "Title.Set", an assignable method "Title" gives its
  // setter; a zero setter returns null here instead of falling through to properties.
  if (endsWith(member, kSet)) {
    const std::string_view declaration = member.substr(0, member.size() - kSet.size());
    for (const MemberSet& set : sets) {
      if (const PluginMethod* m = set.members->findMethod(declaration)) return address(m->setter);
      if (const PluginMethod* m = set.members->findSharedMethod(declaration)) return address(m->setter);
    }
  }
  // Any word ending in .Get gives the getter, otherwise the setter; field-backed accessors give
  // null because the host reads those fields itself.
  if (auto bound = findPropertyBinding(signature)) {
    return address(endsWith(member, kGet) ? bound->property->getter : bound->property->setter);
  }
  return nullptr;
}

std::optional<PluginRegistry::BoundProperty> PluginRegistry::findProperty(std::string_view className,
                                                                          std::string_view property) const {
  for (const MemberSet& set : memberSetsOf(className)) {
    // The first set that has the property (in any case) wins, and its owner is the class whose
    // dataOffset a field-backed access uses.
    if (const PluginProperty* p = set.members->findProperty(property)) return BoundProperty{p, set.owner};
  }
  return std::nullopt;
}

std::optional<PluginRegistry::BoundProperty> PluginRegistry::findPropertyBinding(
    std::string_view signature) const {
  if (!endsWith(signature, kGet) && !endsWith(signature, kSet)) return std::nullopt;
  // Both suffixes are four characters long, so one cut strips either; "Gauge.Value.Get" gives
  // class "Gauge" and property "Value".
  const std::string_view body = signature.substr(0, signature.size() - kGet.size());
  const std::size_t dot = body.find('.');
  if (dot == std::string_view::npos || dot == 0) return std::nullopt;
  return findProperty(body.substr(0, dot), body.substr(dot + 1));
}

}  // namespace qx::host
