/*
 * Reads a plug-in's class definition record into a ClassRecord and checks it on the way.
 * readClassRecord picks the layout from the version word, readLayout checks the name, instance
 * data size and member tables, then readProperty and readMethod check each member. A fault in the
 * record itself returns nothing and sets problems.record; a faulty member is left out and its
 * message added to problems.members, while the rest of the class is still read. readMethodRecord
 * checks a single method record the same way.
 */
#include "host/class_record.h"

#include <cinttypes>
#include <cstdio>

namespace qx::host {
namespace {

// A null text gives (null) without quotes.
std::string quoted(const char* text) { return text ? "\"" + std::string(text) + "\"" : "(null)"; }

std::optional<PluginMethod> readMethod(std::uintptr_t function, std::uintptr_t setter,
                                       const char* declaration, std::string& problem) {
  if (!declaration) {
    problem = "method record with a null declaration refused";
    return std::nullopt;
  }
  // A member without a function could only fail when called, and it would
  // shadow another of the same declaration.
  if (function == 0 || function == kVELTFieldBacked) {
    problem = "method " + quoted(declaration) + " has no function; refused";
    return std::nullopt;
  }
  auto parsed = parseDeclaration(declaration);
  if (!parsed) {
    problem = "method declaration " + quoted(declaration) + " cannot be parsed; refused";
    return std::nullopt;
  }
  return PluginMethod{declaration, std::move(*parsed), function, setter};
}

// The byte width of a field of each kind; any kind not listed takes the width of a 32-bit integer.
std::size_t fieldWidth(ValueKind kind) {
  switch (kind) {
    case ValueKind::Double: return sizeof(double);
    case ValueKind::String: return sizeof(VELTstringStruct*);
    case ValueKind::Object: return sizeof(VELTobjectStruct*);
    default: return sizeof(std::int32_t);
  }
}

template <class Property>
std::optional<PluginProperty> readProperty(const Property& record, std::int32_t dataSize,
                                           bool allowFields, std::string& problem) {
  if (!record.name) {
    problem = "property record with a null name refused";
    return std::nullopt;
  }
  if (!record.type) {
    problem = "property " + quoted(record.name) + " has a null type; refused";
    return std::nullopt;
  }
  // Like a method without a function: nothing to call, and it would shadow.
  if (record.getter == 0 && record.setter == 0) {
    problem = "property " + quoted(record.name) + " has neither getter nor setter; refused";
    return std::nullopt;
  }
  PluginProperty p{record.name, record.type, valueKindOf(record.type), record.getter, record.setter,
                   record.param};
  // Fields are checked only when the getter or the setter is field-backed.
  if (p.fieldGetter() || p.fieldSetter()) {
    if (!allowFields) {
      problem = "property " + quoted(record.name) + " is a field, but the class has no instance data; refused";
      return std::nullopt;
    }
    // The host itself reads and writes there: it must lie inside the data.
    const std::int64_t end = std::int64_t{record.param} + static_cast<std::int64_t>(fieldWidth(p.kind));
    if (record.param < 0 || end > dataSize) {
      problem = "field of property " + quoted(record.name) + " at offset " + std::to_string(record.param) +
                " lies outside the " + std::to_string(dataSize) + " bytes of instance data; refused";
      return std::nullopt;
    }
  }
  return p;
}

// A table word and its count: both zero, or a real table with a count >= 0.
bool checkTable(const char* what, std::uintptr_t table, std::int32_t count, RecordProblems& problems) {
  // A count of zero passes whatever the table word holds.
  if (count < 0) {
    problems.record = std::string(what) + " count " + std::to_string(count) + " is negative";
  } else if (count > 0 && table == 0) {
    problems.record = std::string(what) + " table is null but its count is " + std::to_string(count);
  } else {
    return true;
  }
  return false;
}

template <class Class, class Property, class Method>
std::optional<ClassRecord> readLayout(Class* r, bool allowFields, RecordProblems& problems) {
  if (!r->name) {
    problems.record = "class record with a null name";
    return std::nullopt;
  }
  if (r->dataSize < 0) {
    problems.record = "instance data size " + std::to_string(r->dataSize) + " is negative";
    return std::nullopt;
  }
  // Stops at the first bad table, so problems.record names only that one.
  if (!checkTable("property", r->properties, r->propertyCount, problems) ||
      !checkTable("second property", r->properties2, r->properties2Count, problems) ||
      !checkTable("method", r->methods, r->methodCount, problems) ||
      !checkTable("shared method", r->sharedMethods, r->sharedMethodCount, problems)) {
    return std::nullopt;
  }

  ClassRecord out;
  out.version = r->version;
  out.name = r->name;
  if (r->superName) out.superName = r->superName;
  out.dataSize = r->dataSize;
  // Keeps the address of the record's dataOffset word rather than its value.
  out.dataOffsetWord = &r->dataOffset;
  out.constructor = reinterpret_cast<PluginClass::Lifecycle>(r->constructor);
  out.destructor = reinterpret_cast<PluginClass::Lifecycle>(r->destructor);

  auto addProperties = [&](std::uintptr_t table, std::int32_t count) {
    const auto* records = reinterpret_cast<const Property*>(table);
    for (std::int32_t i = 0; i < count; ++i) {
      std::string problem;
      // A bad member does not stop the reading; the remaining members are still read.
      if (auto p = readProperty(records[i], r->dataSize, allowFields, problem)) {
        out.members.properties.push_back(std::move(*p));
      } else {
        problems.members.push_back(std::move(problem));
      }
    }
  };
  auto addMethods = [&](std::uintptr_t table, std::int32_t count, std::vector<PluginMethod>& into) {
    const auto* records = reinterpret_cast<const Method*>(table);
    for (std::int32_t i = 0; i < count; ++i) {
      std::string problem;
      if (auto m = readMethod(records[i].function, records[i].setter, records[i].declaration, problem)) {
        into.push_back(std::move(*m));
      } else {
        problems.members.push_back(std::move(problem));
      }
    }
  };
  // Both property tables go into one list, the first table's entries first; plain and shared
  // methods stay in separate lists.
  addProperties(r->properties, r->propertyCount);
  addProperties(r->properties2, r->properties2Count);
  addMethods(r->methods, r->methodCount, out.members.methods);
  addMethods(r->sharedMethods, r->sharedMethodCount, out.members.sharedMethods);
  return out;
}

}  // namespace

std::optional<ClassRecord> readClassRecord(VELTclassDefinition* record, bool allowFields,
                                           RecordProblems& problems) {
  if (!record) {
    problems.record = "null class record";
    return std::nullopt;
  }
  // Word 0 says which layout follows; a version-9 record may be no longer
  // than its 25 words, so it is read through the short type alone.
  const std::int32_t version = record->version;
  if (version == 9) {
    return readLayout<VELTclassDefinition9, VELTproperty9, VELTmethodDefinition9>(
        reinterpret_cast<VELTclassDefinition9*>(record), allowFields, problems);
  }
  // Versions 10 to 12 share the full layout; every other version is refused.
  if (version >= 10 && version <= 12) {
    return readLayout<VELTclassDefinition, VELTproperty, VELTmethodDefinition>(record, allowFields, problems);
  }
  problems.record = "unknown record version " + std::to_string(version);
  return std::nullopt;
}

std::optional<PluginMethod> readMethodRecord(const VELTmethodDefinition* record, std::string& problem) {
  if (!record) {
    problem = "null method record refused";
    return std::nullopt;
  }
  // The function, setter and declaration are read through the version-9 method layout, whichever
  // record type the caller passes.
  const auto* shared = reinterpret_cast<const VELTmethodDefinition9*>(record);
  return readMethod(shared->function, shared->setter, shared->declaration, problem);
}

}  // namespace qx::host
