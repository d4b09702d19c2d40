/*
 * Checks the runtime object model: reference counts shared across Ref copies and tracked by a
 * live-object counter, a nil Ref raising NilObjectException on use, delegates that keep only a
 * weak hold on their target, Int32Array bounds and resizing, and exceptions made and filled in by
 * name.
 */
#include <gtest/gtest.h>

#include "runtime/array.h"
#include "runtime/delegate.h"
#include "runtime/exception.h"
#include "runtime/folder_item.h"

using namespace qx;

namespace {

TEST(Objects, ReferencesAreCountedAndReleased) {
  // Counting from the value before the block keeps the check independent of objects other tests
  // leave alive.
  const auto before = Object::liveObjects();
  {
    Ref<FolderItem> item = make<FolderItem>("/tmp");
    // A Ref<Object> copied from a Ref<FolderItem> shares the same count, so it reads 2 until
    // reset.
    Ref<Object> other = item;
    EXPECT_EQ(item->refCount(), 2);
    other.reset();
    EXPECT_EQ(item->refCount(), 1);
    EXPECT_EQ(Object::liveObjects(), before + 1);
  }
  EXPECT_EQ(Object::liveObjects(), before);
}

TEST(Objects, UsingNilRaisesNilObjectException) {
  Ref<FolderItem> nil;
  try {
    (void)nil->nativePath();
    FAIL();
  } catch (const Raised& r) {
    EXPECT_TRUE(r.exception()->isA(NilObjectException::staticClass()));
  }
}

TEST(Objects, DelegateHoldsItsTargetWeakly) {
  auto target = make<FolderItem>("/x");
  auto delegate = make<Delegate<int(int)>>(
      *target, [](Object& o, int v) { return v + static_cast<int>(static_cast<FolderItem&>(o).nativePath().size()); },
      "( Int32 ) as Int32");
  // Making the delegate adds no reference to its target.
  EXPECT_EQ(target->refCount(), 1);
  // 1 plus the length of "/x", which is 2, gives 3.
  EXPECT_EQ(delegate->invoke(1), 3);
  target.reset();
  // Once the target is gone, invoking the delegate raises.
  EXPECT_THROW(delegate->invoke(1), Raised);
}

TEST(Objects, ArraysStartEmptyAndGrowAtTheEnd) {
  auto a = make<Int32Array>();
  // An empty array has ubound -1, and resize(-1) empties it again.
  EXPECT_EQ(a->ubound(), -1);
  a->append(5);
  a->append(9);
  EXPECT_EQ(a->ubound(), 1);
  EXPECT_EQ(a->at(1), 9);
  a->resize(-1);
  EXPECT_EQ(a->ubound(), -1);
  EXPECT_THROW(a->at(0), Raised);
}

TEST(Objects, ExceptionsAreMadeByName) {
  struct Case {
    const char* name;
    bool made;
  } cases[] = {{"RuntimeException", true}, {"NilObjectException", true},
               {"outofmemoryexception", true}, {"NoSuchException", false}, {"FolderItem", false}};
  for (const auto& c : cases) {
    EXPECT_EQ(static_cast<bool>(makeException(c.name)), c.made) << c.name;
  }
  auto e = makeException("NilObjectException");
  setProperty(*e, "Message", String("gone"));
  setProperty(*e, "ErrorNumber", std::int32_t{7});
  EXPECT_EQ(e->Message, String("gone"));
  EXPECT_EQ(e->ErrorNumber, 7);
  // An unknown property name raises instead of being ignored.
  EXPECT_THROW(setProperty(*e, "NoSuch", std::int32_t{1}), Raised);
}

}  // namespace
