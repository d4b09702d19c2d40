// Reading registration records in either layout: control version 9 (short
// class, property and method records) or 10 to 12 (the full ones). A record is
// read into one form; what cannot be read safely is refused, never guessed.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "host/plugin_class.h"
#include "qx/plugin_abi.h"

namespace qx::host {

struct ClassRecord {
  std::int32_t version = 0;
  std::string name;
  std::optional<std::string> superName;
  std::int32_t dataSize = 0;
  std::int32_t* dataOffsetWord = nullptr;  // where the host writes the offset
  PluginClass::Lifecycle constructor = nullptr;
  PluginClass::Lifecycle destructor = nullptr;
  PluginMembers members;
};

// Problems found while reading, one line each: the whole record's (then it is
// refused) and its members' (those members are left out, the rest stays).
struct RecordProblems {
  std::optional<std::string> record;
  std::vector<std::string> members;
};

// The class record's contents, or nothing when it is refused. Field-backed
// properties must lie within `dataSize`; `allowFields` false refuses them
// (an extension of a framework class has no instance data).
std::optional<ClassRecord> readClassRecord(VELTclassDefinition* record, bool allowFields,
                                           RecordProblems& problems);

// A global method record; only its first four words are read, which both
// layouts share.
std::optional<PluginMethod> readMethodRecord(const VELTmethodDefinition* record, std::string& problem);

}  // namespace qx::host
