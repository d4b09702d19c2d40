// What the loaded plug-ins registered: their classes, the members they add to
// framework classes, and their global methods; and binding by plug-in
// signature string.
//
// Signature forms (class names in any case, declarations exact):
//   "Class.<declaration>"        method or shared method
//   "Class.<declaration>.Set"    setter of an assignable method
//   "Class.Prop.Get" / ".Set"    property accessor functions
//   "Class.__init" / "__exit"    the class record's constructor / destructor
//   "<declaration>"              global method
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "host/plugin_class.h"
#include "qx/plugin_abi.h"

namespace qx::host {

class PluginRegistry {
 public:
  static PluginRegistry& instance();

  // The registration entries. A refused record (or member) is reported with
  // one line on standard error; everything else stays registered.
  const PluginClass* registerClass(VELTclassDefinition* record);
  bool registerClassExtension(VELTclassDefinition* record);
  bool registerMethod(VELTmethodDefinition* record);
  void announceControlVersion(std::int32_t version) noexcept { announcedVersion_ = version; }
  std::int32_t announcedControlVersion() const noexcept { return announcedVersion_; }

  const PluginClass* findClass(std::string_view name) const;  // any case
  // The members that records added to the framework class `name` (any case).
  const PluginMembers* findExtension(std::string_view name) const;
  const PluginMethod* findGlobalMethod(std::string_view declaration) const;

  // The function a signature binds to, or null.
  void* lookup(std::string_view signature) const;
  // For "Class.Prop.Get"/".Set": the property and the class that declares it
  // (null class for an extension); nothing for other signatures.
  struct BoundProperty {
    const PluginProperty* property;
    const PluginClass* declaringClass;
  };
  std::optional<BoundProperty> findPropertyBinding(std::string_view signature) const;
  // A property of `className` by name, searched like bindings are.
  std::optional<BoundProperty> findProperty(std::string_view className, std::string_view property) const;

  // The plug-in whose entry point is running, named in diagnostics.
  void setCurrentPlugin(std::string name) { currentPlugin_ = std::move(name); }
  const std::string& currentPlugin() const noexcept { return currentPlugin_; }
  // One line on standard error about the plug-in being registered.
  void report(const std::string& problem) const;

 private:
  PluginRegistry() = default;
  struct MemberSet {
    const PluginMembers* members;
    const PluginClass* owner;  // null for an extension
  };
  std::vector<MemberSet> memberSetsOf(std::string_view className) const;

  std::vector<std::unique_ptr<PluginClass>> classes_;
  std::vector<std::pair<std::string, std::unique_ptr<PluginMembers>>> extensions_;
  std::vector<PluginMethod> globals_;
  std::int32_t announcedVersion_ = 0;
  std::string currentPlugin_;
};

}  // namespace qx::host
