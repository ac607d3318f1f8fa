// Denormals are flushed to zero during each audio block and the caller's floating-point
// mode is given back afterwards, on every target. Only the mode bits are compared: the
// status flags in the same register change with any arithmetic the test itself does.
#include <gtest/gtest.h>

#include <cfenv>
#include <cfloat>

#include "framework/DenormalGuard.h"
#include "framework/Plugin.h"
#include "framework/PluginEntry.h"
#include "tests/support/PluginHost.h"

namespace spoolcraft::test {
namespace {

// 1e-20 squared is 1e-40, below the smallest normal float (about 1.2e-38).
volatile float gSmall = 1e-20f;

// Reading the volatile makes the multiplication happen at run time under the current mode. A
// product folded by the compiler would be the same in either mode.
float denormalProduct() { return gSmall * gSmall; }

class DenormalInstrument : public mpc::Plugin {
public:
    DenormalInstrument() {
        isInstrument = true;
        numOutputs = 2;
        last = this;
    }
    void render(mpc::ProcessContext& context) override {
        product = denormalProduct();
        // Read inside render, the only point where the mode in force during a block can be seen.
        controlInside = mpc::readFloatControl();
        context.outputs[0][0] = product * 1e30f;  // 0 when flushed, about 1e-10 otherwise
    }
    static vst::AEffect* entry(vst::HostCallback callback) {
        return mpc::createEffect(callback, []() -> mpc::Plugin* { return new DenormalInstrument(); });
    }
    static inline DenormalInstrument* last = nullptr;
    // The product is either 0 or a tiny positive number, so -1 means that render has not run.
    float product = -1.0f;
    mpc::FloatControl controlInside = 0;
};

class Denormals : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(host.ok());
        saved = mpc::readFloatControl();
    }
    // The mode belongs to the thread and would otherwise carry over into the next test.
    void TearDown() override { mpc::writeFloatControl(saved); }
    PluginHost host{&DenormalInstrument::entry};
    mpc::FloatControl saved = 0;
};

TEST_F(Denormals, TheProductIsADenormalOutsideTheBlock) {
    // Clearing the flush bits first makes the result independent of the mode the test program was
    // started in. This proves that the product really is a denormal, without which the zeros seen
    // inside render would mean nothing.
    mpc::writeFloatControl(saved & ~mpc::kFlushToZeroBits);
    const float product = denormalProduct();
    EXPECT_GT(product, 0.0f);
    EXPECT_LT(product, FLT_MIN);
}

TEST_F(Denormals, AreFlushedInsideRenderAndTheCallersModeIsRestored) {
    if (mpc::kFlushToZeroBits == 0) GTEST_SKIP() << "no flush-to-zero control on this processor";
    mpc::writeFloatControl(saved & ~mpc::kFlushToZeroBits);
    const mpc::FloatControl before = mpc::readFloatControl() & mpc::kFloatModeBits;
    host.processStereo(16);
    EXPECT_EQ(DenormalInstrument::last->product, 0.0f);
    EXPECT_EQ(host.left()[0], 0.0f);
    EXPECT_EQ(DenormalInstrument::last->controlInside & mpc::kFlushToZeroBits, mpc::kFlushToZeroBits);
    EXPECT_EQ(mpc::readFloatControl() & mpc::kFloatModeBits, before);
    // Beyond the compared bits, the arithmetic itself gives a denormal again once the block is
    // over.
    EXPECT_GT(denormalProduct(), 0.0f);
}

TEST_F(Denormals, OtherModeBitsOfTheCallerComeBackToo) {
    if (mpc::kFlushToZeroBits == 0) GTEST_SKIP() << "no flush-to-zero control on this processor";
    for (int rounding : {FE_TOWARDZERO, FE_UPWARD}) {
        // Set before the mode is read below, so that the rounding direction is part of what the
        // block has to give back.
        std::fesetround(rounding);
        // With true the caller already flushes, and the block must leave that on. Simply clearing
        // the bits at the end would pass for false but fail here.
        for (bool callerFlushes : {false, true}) {
            const mpc::FloatControl mode = callerFlushes ? (mpc::readFloatControl() | mpc::kFlushToZeroBits)
                                                         : (mpc::readFloatControl() & ~mpc::kFlushToZeroBits);
            mpc::writeFloatControl(mode);
            host.processStereo(16);
            EXPECT_EQ(mpc::readFloatControl() & mpc::kFloatModeBits, mode & mpc::kFloatModeBits)
                << rounding << " " << callerFlushes;
            EXPECT_EQ(std::fegetround(), rounding);
        }
        // Puts ordinary rounding back so that nothing after this pass is computed with a directed
        // one.
        std::fesetround(FE_TONEAREST);
    }
}

TEST_F(Denormals, EveryBlockIsGuarded) {
    if (mpc::kFlushToZeroBits == 0) GTEST_SKIP() << "no flush-to-zero control on this processor";
    mpc::writeFloatControl(saved & ~mpc::kFlushToZeroBits);
    for (int block = 0; block < 3; ++block) {
        // Set back before each block. Without this a 0 left from the first block would let the
        // later ones pass even if they did not render.
        DenormalInstrument::last->product = -1.0f;
        host.processStereo(8);
        EXPECT_EQ(DenormalInstrument::last->product, 0.0f) << block;
    }
}

}  // namespace
}  // namespace spoolcraft::test
