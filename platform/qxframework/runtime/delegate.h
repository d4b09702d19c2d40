// Delegates: a callable framework object with a signature string, holding its
// target weakly, so that a control's handler never keeps its window alive.
#pragma once

#include <functional>
#include <string>
#include <utility>

#include "runtime/class_info.h"
#include "runtime/exception.h"
#include "runtime/object.h"

namespace qx {

const ClassInfo& delegateClass();

template <class Signature>
class Delegate;

template <class R, class... Args>
class Delegate<R(Args...)> : public Object {
 public:
  using Member = std::function<R(Object& target, Args...)>;
  using Function = std::function<R(Args...)>;

  // A delegate of a member, called with `target` as its object.
  Delegate(Object& target, Member member, std::string signature)
      : Object(delegateClass()), target_(&target), member_(std::move(member)),
        signature_(std::move(signature)) {}
  // A delegate without a target.
  Delegate(Function function, std::string signature)
      : Object(delegateClass()), function_(std::move(function)), signature_(std::move(signature)) {}

  const std::string& signature() const noexcept { return signature_; }
  bool hasTarget() const noexcept { return static_cast<bool>(member_); }

  // Calls the member on its target; raises NilObjectException, without
  // calling, when the target has gone.
  R invoke(Args... args) const {
    if (!member_) return function_(std::forward<Args>(args)...);
    Ref<Object> target = target_.lock();
    if (!target) raiseNilObject();
    return member_(*target, std::forward<Args>(args)...);
  }

 private:
  WeakRef<Object> target_;
  Member member_;
  Function function_;
  std::string signature_;
};

}  // namespace qx
