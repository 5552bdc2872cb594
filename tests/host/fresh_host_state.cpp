// Every host test runs on a host record of its own, from before its fixture
// is made until after it is gone: nothing one test chose (a clock, a backend,
// descriptors, hooks) reaches the next.
#include <gtest/gtest.h>

#include <optional>

#include "support/bound_part.h"

namespace quill::testing {
namespace {

struct FreshHostState : ::testing::EmptyTestEventListener {
    void OnTestStart(const ::testing::TestInfo&) override { scope.emplace(); }
    void OnTestEnd(const ::testing::TestInfo&) override { scope.reset(); }
    std::optional<BoundHost> scope;
};

const bool registered = [] {
    ::testing::UnitTest::GetInstance()->listeners().Append(new FreshHostState);
    return true;
}();

}  // namespace
}  // namespace quill::testing
