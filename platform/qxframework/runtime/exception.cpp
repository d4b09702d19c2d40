/*
 * Builds the class records of the three exception classes the first time each staticClass is
 * called and adds them to the registry. The subclasses name RuntimeException as their base, so
 * Message and ErrorNumber are found through it. The raise helpers build an exception object, fill
 * it and throw it wrapped in Raised. makeException registers the three classes first and then
 * makes an object by name through a class's factory.
 */
#include "runtime/exception.h"

namespace qx {

namespace {

template <class T>
Ref<Object> makeAs() {
  // Converts the new object's Ref<T> to Ref<Object> so that it matches ClassInfo::Factory.
  return Ref<Object>(make<T>());
}

void addExceptionProperties(ClassInfo& cls) {
  // The setters use std::get, so a value of another alternative than the property's type throws
  // std::bad_variant_access.
  cls.addProperty({"Message", PropertyType::String,
                   [](Object& o) -> PropertyValue { return static_cast<RuntimeException&>(o).Message; },
                   [](Object& o, const PropertyValue& v) {
                     static_cast<RuntimeException&>(o).Message = std::get<String>(v);
                   }});
  cls.addProperty({"ErrorNumber", PropertyType::Int32,
                   [](Object& o) -> PropertyValue { return static_cast<RuntimeException&>(o).ErrorNumber; },
                   [](Object& o, const PropertyValue& v) {
                     static_cast<RuntimeException&>(o).ErrorNumber = std::get<std::int32_t>(v);
                   }});
}

}  // namespace

const ClassInfo& RuntimeException::staticClass() {
  // The lambda runs once, and the record it makes is never deleted.
  static ClassInfo* cls = [] {
    auto* c = new ClassInfo("RuntimeException");
    addExceptionProperties(*c);
    c->factory = makeAs<RuntimeException>;
    ClassRegistry::instance().add(*c);
    return c;
  }();
  return *cls;
}

const ClassInfo& NilObjectException::staticClass() {
  static ClassInfo* cls = [] {
    // Naming RuntimeException as the base makes derivesFrom true for it and lets findProperty
    // reach Message and ErrorNumber.
    auto* c = new ClassInfo("NilObjectException", &RuntimeException::staticClass());
    c->factory = makeAs<NilObjectException>;
    ClassRegistry::instance().add(*c);
    return c;
  }();
  return *cls;
}

const ClassInfo& OutOfMemoryException::staticClass() {
  static ClassInfo* cls = [] {
    auto* c = new ClassInfo("OutOfMemoryException", &RuntimeException::staticClass());
    c->factory = makeAs<OutOfMemoryException>;
    ClassRegistry::instance().add(*c);
    return c;
  }();
  return *cls;
}

RuntimeException::RuntimeException() : Object(staticClass()) {}
// Lets a subclass give the object its own class record in place of RuntimeException's.
RuntimeException::RuntimeException(const ClassInfo& cls) : Object(cls) {}
NilObjectException::NilObjectException() : RuntimeException(staticClass()) {}
OutOfMemoryException::OutOfMemoryException() : RuntimeException(staticClass()) {}

Raised::Raised(Ref<RuntimeException> exception) : exception_(std::move(exception)) {
  // The text is the class name, with ": " and the message added when the message is not nil, e.g.
  // "NilObjectException" or "RuntimeException: bad index".
  what_ = exception_ ? exception_->classInfo().name() : std::string("RuntimeException");
  if (exception_ && !exception_->Message.isNil()) what_ += ": " + exception_->Message.utf8();
}

void raise(Ref<RuntimeException> exception) { throw Raised(std::move(exception)); }

// errorNumber is 0 unless given.
void raiseRuntime(const String& message, std::int32_t errorNumber) {
  auto e = make<RuntimeException>();
  e->Message = message;
  e->ErrorNumber = errorNumber;
  raise(std::move(e));
}

void raiseOutOfMemory(const String& message) {
  auto e = make<OutOfMemoryException>();
  e->Message = message;
  raise(std::move(e));
}

void raiseNilObject() { raise(make<NilObjectException>()); }

Ref<RuntimeException> makeException(std::string_view className) {
  // Touch the classes so that they are registered before the lookup.
  RuntimeException::staticClass();
  NilObjectException::staticClass();
  OutOfMemoryException::staticClass();
  const ClassInfo* cls = ClassRegistry::instance().find(className);
  // Nil is returned for a name the registry does not know, a class without a factory, or a class
  // outside RuntimeException's hierarchy. The lookup ignores case, so "nilobjectexception" also
  // works.
  if (!cls || !cls->factory || !cls->derivesFrom(RuntimeException::staticClass())) return nullptr;
  // checkedCast gives nil if the factory's object is not a RuntimeException in C++ terms.
  return checkedCast<RuntimeException>(cls->factory());
}

}  // namespace qx
