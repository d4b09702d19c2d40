/*
 * Implements the reference count and the live-object counter of framework objects, and weak
 * references through a side table keyed by object address. The first weak reference to an object
 * creates one shared link for it and sets a flag in the object. The destructor uses that flag to
 * clear the link, so any weak reference still holding it then reads nil. A single mutex guards the
 * table and every read of a link's target.
 */
#include "runtime/object.h"

#include <atomic>
#include <mutex>
#include <unordered_map>

#include "runtime/class_info.h"

namespace qx {

static_assert(sizeof(Object) == kObjectHeaderSize,
              "plug-ins find their instance data right after the object header");

namespace {
std::atomic<std::int64_t> gLiveObjects{0};
}  // namespace

// The link a weak reference follows; cleared when its object goes. Kept in a
// side table so that the object header stays at 24 bytes.
class WeakLink {
 public:
  explicit WeakLink(Object* target) : target(target) {}
  Object* target;
};

class WeakLinks {
 public:
  static WeakLinks& instance() {
    static WeakLinks* links = new WeakLinks;  // outlives every static object
    return *links;
  }
  std::shared_ptr<WeakLink> linkFor(Object* object) {
    std::lock_guard lock(mutex_);
    // operator[] inserts an empty entry on first use, so each object gets one link that all its
    // weak references share.
    auto& link = links_[object];
    if (!link) {
      link = std::make_shared<WeakLink>(object);
      // The flag lets the destructor skip the table and its lock for objects that never had a weak
      // reference.
      object->flags_ |= Object::kHasWeakLink;
    }
    return link;
  }
  void clear(Object* object) {
    std::lock_guard lock(mutex_);
    auto it = links_.find(object);
    if (it == links_.end()) return;
    // The target is cleared before the entry is erased, because weak references keep their own
    // shared_ptr to the link and must see nil afterwards.
    it->second->target = nullptr;
    links_.erase(it);
  }
  Object* target(const std::shared_ptr<WeakLink>& link) {
    std::lock_guard lock(mutex_);
    // Read under the lock so that it cannot interleave with clear on another thread.
    return link ? link->target : nullptr;
  }

 private:
  std::mutex mutex_;
  std::unordered_map<Object*, std::shared_ptr<WeakLink>> links_;
};

// refs_ starts at 1, so a new object already owns one reference, which make adopts.
Object::Object(const ClassInfo& cls) noexcept : class_(&cls) { ++gLiveObjects; }

Object::~Object() {
  if (flags_ & kHasWeakLink) WeakLinks::instance().clear(this);
  --gLiveObjects;
}

void Object::release() noexcept {
  // The object deletes itself when the count reaches zero. Its destructor clears any weak link and
  // lowers the live count.
  if (--refs_ == 0) delete this;
}

bool Object::isA(const ClassInfo& cls) const noexcept { return class_->derivesFrom(cls); }

std::int64_t Object::liveObjects() noexcept { return gLiveObjects.load(); }

WeakRefBase::WeakRefBase(Object* object) {
  if (object) link_ = WeakLinks::instance().linkFor(object);
}

Object* WeakRefBase::target() const noexcept { return WeakLinks::instance().target(link_); }

}  // namespace qx
