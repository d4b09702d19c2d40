// A plug-in that stands in for the process plug-in's FrontmostZQV in tests:
// it registers "FrontmostZQV as Boolean" on class "application" and counts
// every assignment, which the test reads with quelba_frontmost_assignments().
#include <cstdint>

#include "qx/host_entries.h"

namespace {

int gAssignments = 0;
bool gLastValue = false;

bool getFrontmost(VELTobjectStruct*) { return gLastValue; }
void setFrontmost(VELTobjectStruct*, bool value) {
  ++gAssignments;
  gLastValue = value;
}

VELTmethodDefinition gMethods[] = {
    {reinterpret_cast<std::uintptr_t>(&getFrontmost), reinterpret_cast<std::uintptr_t>(&setFrontmost),
     "FrontmostZQV as Boolean", kVELTMethodFlags, 0, 0},
};

VELTclassDefinition gAppClass = {};

}  // namespace

extern "C" __attribute__((visibility("default"))) int quelba_frontmost_assignments() { return gAssignments; }

extern "C" __attribute__((visibility("default"))) void VELTPluginMain(VELTResolver resolver) {
  gAppClass.version = 12;
  gAppClass.name = "application";
  gAppClass.methods = reinterpret_cast<std::uintptr_t>(gMethods);
  gAppClass.methodCount = 1;
  gAppClass.flags = kVELTClassFlags;
  if (auto registerVersion = reinterpret_cast<qx_entry::RegisterPluginVersion>(resolver("RegisterPluginVersion"))) {
    registerVersion(12);
  }
  if (auto extend = reinterpret_cast<qx_entry::RegisterClassExtension>(resolver("PluginRegisterClassExtension"))) {
    extend(&gAppClass);
  }
}
