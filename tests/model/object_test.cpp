#include "model/object.h"

#include <gtest/gtest.h>

namespace { namespace KESTREL_UNITY_ID {

namespace {

// Counts live instances so tests can see exactly when deletion happens.
struct Counted : ku::Object {
  static inline int alive = 0;
  Counted() { ++alive; }
  Counted(const Counted& o) : ku::Object(o) { ++alive; }
  ~Counted() override { --alive; }
};

struct Copyable : Counted {
  int payload = 0;
  ku::Object* copy() const override { return new Copyable(*this); }
};

}  // namespace

TEST(Object, CloneSharesAndLastRemoveDeletes) {
  Counted::alive = 0;
  auto* o = new Counted;
  EXPECT_EQ(o->refCount(), 1);
  EXPECT_EQ(o->clone(), o);
  EXPECT_EQ(o->clone(), o);
  EXPECT_EQ(o->refCount(), 3);
  o->remove();
  o->remove();
  EXPECT_EQ(Counted::alive, 1);
  EXPECT_EQ(o->refCount(), 1);
  o->remove();
  EXPECT_EQ(Counted::alive, 0);
}

TEST(Object, CopyIsNullByDefaultAndIndependentWhenProvided) {
  Counted::alive = 0;
  auto* plain = new Counted;
  EXPECT_EQ(plain->copy(), nullptr);
  plain->remove();

  auto* original = new Copyable;
  original->payload = 7;
  original->clone();
  auto* dup = static_cast<Copyable*>(original->copy());
  ASSERT_NE(dup, nullptr);
  EXPECT_NE(dup, original);
  EXPECT_EQ(dup->refCount(), 1);  // a copy never inherits the count
  EXPECT_EQ(dup->payload, 7);
  dup->remove();
  original->remove();
  original->remove();
  EXPECT_EQ(Counted::alive, 0);
}

TEST(Object, RefHandleClonesOnCopyAndRemovesOnDestruction) {
  Counted::alive = 0;
  {
    auto a = ku::Ref<Counted>::adopt(new Counted);
    EXPECT_EQ(a->refCount(), 1);
    {
      ku::Ref<Counted> b = a;
      EXPECT_EQ(a->refCount(), 2);
      ku::Ref<Counted> c = std::move(b);
      EXPECT_FALSE(b);
      EXPECT_EQ(a->refCount(), 2);
      const ku::Ref<Counted>& self = c;
      c = self;  // self-assignment keeps the reference
      EXPECT_EQ(a->refCount(), 2);
    }
    EXPECT_EQ(a->refCount(), 1);
    auto shared = ku::Ref<Counted>::share(a.get());
    EXPECT_EQ(a->refCount(), 2);
    a = ku::Ref<Counted>::adopt(new Counted);
    EXPECT_EQ(Counted::alive, 2);
    EXPECT_EQ(shared->refCount(), 1);
  }
  EXPECT_EQ(Counted::alive, 0);
}

}}  // namespace KESTREL_UNITY_ID
