// Counts above the limit are refused before anything is sized by them, so a
// few typed characters cannot exhaust memory. This executable counts every
// byte that operator new hands out.

#include "petri/core/DescriptionReader.h"
#include "petri/core/DmManager.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <new>
#include <string>
#include <vector>

namespace {
std::size_t allocatedBytes = 0;
}

// Out of line, so that the compiler never pairs an inlined malloc with a delete.
[[gnu::noinline]] void* operator new(std::size_t size)
{
    allocatedBytes += size;
    if (void* p = std::malloc(size ? size : 1))
        return p;
    throw std::bad_alloc();
}
[[gnu::noinline]] void* operator new[](std::size_t size)
{
    return operator new(size);
}
[[gnu::noinline]] void operator delete(void* p) noexcept
{
    std::free(p);
}
[[gnu::noinline]] void operator delete[](void* p) noexcept
{
    std::free(p);
}
[[gnu::noinline]] void operator delete(void* p, std::size_t) noexcept
{
    std::free(p);
}
[[gnu::noinline]] void operator delete[](void* p, std::size_t) noexcept
{
    std::free(p);
}

namespace petri {
void PrintTo(Refusal refusal, std::ostream* os)
{
    *os << "Refusal(" << static_cast<int>(refusal) << ")";
}
} // namespace petri

using petri::Refusal;

namespace {

struct LimitCase
{
    const char* name;
    const char* text;
};

void PrintTo(const LimitCase& c, std::ostream* os)
{
    *os << c.name;
}

// Guards the test below: under a sanitizer the replacement must still count.
TEST(AllocationCounter, SeesVectorAllocations)
{
    const std::size_t before = allocatedBytes;
    std::vector<std::int32_t> entries(1000);
    EXPECT_GE(allocatedBytes - before, 4000u);
}

class CountAboveLimit : public testing::TestWithParam<LimitCase>
{};

TEST_P(CountAboveLimit, IsRefusedWithoutAllocatingByTheCount)
{
    petri::DescriptionBuffer buffer;
    ASSERT_TRUE(buffer.assign(GetParam().text));
    const std::size_t before = allocatedBytes;
    const petri::ReadResult result = petri::readDescription(buffer);
    const std::size_t during = allocatedBytes - before;
    EXPECT_EQ(result.refusal, Refusal::CountTooLarge);
    EXPECT_LT(during, 1024u);
}

INSTANTIATE_TEST_SUITE_P(Texts, CountAboveLimit,
                         testing::Values(LimitCase{"BillionTransitionsNoPlaces",
                                                   "Pos 0, Per 1000000000,"},
                                         // T x P would wrap to 0 in 32 bits and skip every section.
                                         LimitCase{"ProductWrapsIn32Bits", "Pos 65536, Per 65536,"},
                                         // Refused at the place count, before "PER" is looked for.
                                         LimitCase{"HugePlaceCountAlone", "Pos 2000000000,"},
                                         LimitCase{"OneTransitionTooMany", "Pos 0, Per 513,"},
                                         LimitCase{"OnePlaceTooMany", "Pos 513, Per 0, Marks {1}"}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(CountAtLimit, FiveHundredTwelveTransitionsWithoutPlacesBuildAndRun)
{
    petri::DescriptionBuffer buffer;
    ASSERT_TRUE(buffer.assign("Pos 0, Per 512,"));
    const petri::ReadResult result = petri::readDescription(buffer);
    ASSERT_TRUE(result.ok());
    EXPECT_EQ(result.net.PosCount, 0);
    EXPECT_EQ(result.net.PerCount, petri::CountLimit);

    petri::DmManager net(result.net);
    petri::CurrentNet = &net;
    EXPECT_TRUE(net.TestPers(petri::CycleStep));
    EXPECT_TRUE(net.TestPers(petri::CycleStep));
    petri::CurrentNet = nullptr;
    ASSERT_EQ(net.Pers.size(), 512u);
    EXPECT_EQ(net.RunCounts, std::vector<std::int32_t>(512, 2));
}

} // namespace
