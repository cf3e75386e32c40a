// A test executable that runs the engine ends its background renders once its tests are
// done, before its statics (colour spaces, caches, the run loop) are destroyed: a render
// a test left running would otherwise finish against them while the process ends.
// Executables without the engine have nothing to end.

#if __has_include("Pipeline/VXWorkerPool.h")

#include "Pipeline/VXWorkerPool.h"

#include <gtest/gtest.h>

namespace {

class EngineWorkAtEnd : public ::testing::EmptyTestEventListener {
    void OnTestProgramEnd(const ::testing::UnitTest&) override { vxcore::WorkerPool::finishAsyncWork(); }
};

const bool installed = [] {
    ::testing::UnitTest::GetInstance()->listeners().Append(new EngineWorkAtEnd);
    return true;
}();

} // namespace

#endif
