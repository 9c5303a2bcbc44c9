/*
 * Checks a stack of up to 48 operands in which each entry holds an integer and a real side by
 * side. Pushes, pops and rolls must keep the two together; peeks count from 1 at the top, while
 * realAt counts from 0 at the bottom. Errors are compared by code: 39 for a full stack and for
 * positions such as realAt(48), 40 for too few entries, 50 for a bad transient array index.
 */
#include "postscript/operandstack.h"

#include <gtest/gtest.h>

#include "otcore/exception.h"
#include "testsupport.h"

namespace { namespace KESTREL_UNITY_ID {

namespace {

using testsupport::codeOf;

void pushAll(ot::OperandStack& stack, std::initializer_list<int> values) {
  for (int v : values)
    stack.pushInt(v);
}

}  // namespace

TEST(OperandStack, RealPushKeepsRoundedIntegerTwin) {
  // Halves round away from zero, so -2.5 becomes -3. Reals beyond 32 bits are clamped in the
  // integer only.
  struct Case {
    double real;
    int integer;
  } cases[] = {{2.5, 3}, {-2.5, -3}, {-0.4, 0}, {0.49, 0}, {1.5, 2}, {1e20, 2147483647}, {-1e20, -2147483647 - 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.real);
    ot::OperandStack stack;
    stack.pushReal(c.real);
    EXPECT_EQ(stack.peekInt(1), c.integer);
    EXPECT_EQ(stack.peekReal(1), c.real);
  }
}

TEST(OperandStack, OverflowAndUnderflowCodes) {
  ot::OperandStack stack;
  for (int i = 0; i < 48; ++i)
    stack.pushInt(i);
  EXPECT_EQ(codeOf([&] { stack.pushInt(48); }), 39);
  EXPECT_EQ(codeOf([&] { stack.pushReal(1.5); }), 39);
  // Refused pushes leave the count and the top entry as they were.
  EXPECT_EQ(stack.count, 48);
  EXPECT_EQ(stack.peekInt(1), 47);
  EXPECT_EQ(stack.peekInt(48), 0);
  EXPECT_EQ(codeOf([&] { stack.peekInt(49); }), 40);
  EXPECT_EQ(codeOf([&] { stack.peekReal(0); }), 39);
  EXPECT_EQ(stack.realAt(47), 47.0);
  EXPECT_EQ(codeOf([&] { stack.realAt(48); }), 39);

  stack.count = 0;
  EXPECT_EQ(codeOf([&] { stack.popInt(); }), 40);
  EXPECT_EQ(codeOf([&] { stack.popReal(); }), 40);
  EXPECT_EQ(codeOf([&] { stack.realAt(0); }), 39);
  EXPECT_EQ(codeOf([&] { stack.peekInt(1); }), 40);
}

TEST(OperandStack, PopReturnsBothTwins) {
  ot::OperandStack stack;
  // The two values are stored as given, not derived from each other, so 7 and 7.25 both come back.
  stack.push(7, 7.25);
  stack.pushReal(-1.5);
  EXPECT_EQ(stack.popReal(), -1.5);
  int32_t i;
  double r;
  stack.pop(i, r);
  EXPECT_EQ(i, 7);
  EXPECT_EQ(r, 7.25);
  EXPECT_EQ(stack.count, 0);
}

TEST(OperandStack, TransientArrayBounds) {
  ot::OperandStack stack;
  stack.put(0, 1, 1.5);
  // Slots run from 0 to 47 and can be filled while the stack is empty.
  stack.put(47, -2, -2.5);
  int32_t i;
  double r;
  stack.get(47, i, r);
  EXPECT_EQ(i, -2);
  EXPECT_EQ(r, -2.5);
  stack.get(0, i, r);
  EXPECT_EQ(r, 1.5);
  for (int bad : {48, -1, 1000}) {
    SCOPED_TRACE(bad);
    EXPECT_EQ(codeOf([&] { stack.put(bad, 0, 0); }), 50);
    EXPECT_EQ(codeOf([&] { stack.get(bad, i, r); }), 50);
  }
}

TEST(OperandStack, RollsMoveIntegersAndRealsTogether) {
  ot::OperandStack stack;
  pushAll(stack, {1, 2, 3});
  // The top entry goes under the other two: 1 2 3 becomes 3 1 2. rollDown turns the other way and
  // gives 2 3 1.
  stack.rollUp(3);
  EXPECT_EQ(stack.peekInt(3), 3);
  EXPECT_EQ(stack.peekInt(2), 1);
  EXPECT_EQ(stack.peekReal(1), 2.0);

  stack.count = 0;
  pushAll(stack, {1, 2, 3});
  stack.rollDown(3);
  EXPECT_EQ(stack.peekInt(3), 2);
  EXPECT_EQ(stack.peekInt(2), 3);
  EXPECT_EQ(stack.peekReal(1), 1.0);

  // Only the top n entries move; n = 1 changes nothing.
  stack.count = 0;
  pushAll(stack, {9, 1, 2});
  stack.rollUp(2);
  stack.rollDown(1);
  EXPECT_EQ(stack.peekInt(3), 9);
  EXPECT_EQ(stack.peekInt(2), 2);
  EXPECT_EQ(stack.peekInt(1), 1);
}

TEST(OperandStack, RollBeyondEntriesIsRefused) {
  ot::OperandStack stack;
  pushAll(stack, {1, 2});
  EXPECT_EQ(codeOf([&] { stack.rollUp(3); }), 40);
  EXPECT_EQ(codeOf([&] { stack.rollDown(3); }), 40);
  stack.rollUp(0);  // nothing to rotate
  // The refused rolls have not disturbed the order.
  EXPECT_EQ(stack.peekInt(1), 2);
  EXPECT_EQ(stack.count, 2);
}

}}  // namespace KESTREL_UNITY_ID
