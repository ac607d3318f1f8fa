// Linked into a test program (not into a library, whose unreferenced objects the linker
// would drop): before the first test, one content folder with the instrument tapes for the
// whole process.
#include <gtest/gtest.h>

#include <memory>

#include "tests/support/InstrumentTapes.h"

namespace spoolcraft::test {
namespace {

class InstrumentTapesEnvironment : public ::testing::Environment {
public:
    void SetUp() override {
        folder_ = std::make_unique<ContentFolder>();
        tapes::writeInstrumentTapes(*folder_);
        folder_->useForThisProcess();
    }
    // Every plug-in of the tests is closed by now; the files can go.
    void TearDown() override { folder_.reset(); }

private:
    std::unique_ptr<ContentFolder> folder_;
};

[[maybe_unused]] ::testing::Environment* const gEnvironment =
    ::testing::AddGlobalTestEnvironment(new InstrumentTapesEnvironment);

}  // namespace
}  // namespace spoolcraft::test
