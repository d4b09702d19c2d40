// Calling ProcessZQV and application members through the fake host.
#pragma once

#include <string>

#include "plugin_fixture.h"

// Test fixture helpers that find ProcessZQV and application members in the fake host by
// declaration or property name and call them through FakeHost::call. Each lookup throws
// std::out_of_range naming what was not found, so a mistyped declaration fails the test at once. A
// ProcessZQV object from newProcess is the receiver for invoke, get, set and lasterror, and
// selectPid moves that object's position through the process list.
class ZqvMemberTest : public ZqvPluginTest {
 protected:
  using FakeHost = quelba::test::FakeHost;

  VELTobjectStruct* newProcess() {
    VELTobjectStruct* object = host.newInstance("ProcessZQV");
    EXPECT_NE(object, nullptr);
    return object;
  }
  template <typename R, typename... Args>
  R invoke(VELTobjectStruct* object, const std::string& declaration, Args... args) {
    auto member = host.method("ProcessZQV", declaration);
    if (!member) throw std::out_of_range(declaration);
    return FakeHost::call<R>(member->function, object, args...);
  }
  template <typename R, typename... Args>
  R invokeShared(const std::string& declaration, Args... args) {
    auto member = host.sharedMethod("ProcessZQV", declaration);
    if (!member) throw std::out_of_range(declaration);
    // Shared methods are called with no object argument, only the declared arguments.
    return FakeHost::call<R>(member->function, args...);
  }
  template <typename R, typename... Args>
  R invokeApp(const std::string& declaration, Args... args) {
    auto member = host.method("application", declaration);
    if (!member) throw std::out_of_range(declaration);
    // Each call gets a fresh application instance, which is unlocked again after the call returns.
    VELTobjectStruct* app = host.newInstance("application");
    R result = FakeHost::call<R>(member->function, app, args...);
    host.unlockObject(app);
    return result;
  }
  template <typename R>
  R get(VELTobjectStruct* object, const std::string& name) {
    auto property = host.property("ProcessZQV", name);
    if (!property) throw std::out_of_range(name);
    return FakeHost::call<R>(property->getter, object, property->param);
  }
  template <typename T>
  void set(VELTobjectStruct* object, const std::string& name, T value) {
    auto property = host.property("ProcessZQV", name);
    // A property whose setter is 0 cannot be assigned, so it is rejected like a missing one.
    if (!property || property->setter == 0) throw std::out_of_range(name);
    FakeHost::call<void>(property->setter, object, property->param, value);
  }
  std::int32_t lasterror(VELTobjectStruct* object) {
    return host.readIntProperty(object, "ProcessZQV", "Lasterror");
  }
  // A string result as bytes; nil as "<nil>". Releases the string.
  std::string text(VELTstringStruct* string) {
    if (string == nullptr) return "<nil>";
    std::string bytes = FakeHost::bytes(string);
    release(string);
    return bytes;
  }
  // Walks the processes until the one with this pid is selected.
  bool selectPid(VELTobjectStruct* object, pid_t pid) {
    // GetFirstProcess restarts the walk, and the do-while checks that first process before
    // advancing. When GetNextProcess returns false, no process had the pid and the result is
    // false.
    invoke<void>(object, "GetFirstProcess");
    do {
      if (get<std::int32_t>(object, "ProcessID") == pid) return true;
    } while (invoke<bool>(object, "GetNextProcess as boolean"));
    return false;
  }
};
