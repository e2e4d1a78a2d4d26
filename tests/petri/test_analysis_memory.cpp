// The memory limit as the heap sees it: this executable counts every byte
// operator new hands out, so what an analysis holds at its peak is measured,
// not taken from its own bookkeeping. And an allocation that fails (the heap
// is given a ceiling below the limit) ends in a report, never in an
// exception.

#include "analysis_nets.h"
#include "petri/core/ProcessMemory.h"

#include <gtest/gtest.h>

#include <malloc.h>
#include <sys/mman.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <limits>
#include <mutex>
#include <new>
#include <string>

// Our operator new is malloc, so freeing with free is the matching call.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"

namespace {

// The exploration allocates from several threads at once.
std::atomic<std::size_t> g_held{0}, g_peak{0};
std::atomic<std::size_t> g_ceiling{std::numeric_limits<std::size_t>::max()}; // then new fails
std::mutex g_alignedMutex;

// Over-aligned blocks (the store's, on huge pages) are counted at the size
// asked for: the allocator's slack for the alignment is address space that
// is never touched. They are few, so a small table remembers them.
struct Aligned
{
    void* p;
    std::size_t bytes;
};
Aligned g_aligned[4096];
std::size_t g_alignedCount = 0;

void note(std::size_t bytes)
{
    const std::size_t held = g_held += bytes;
    std::size_t peak = g_peak;
    while (held > peak && !g_peak.compare_exchange_weak(peak, held)) {
    }
}

void* allocate(std::size_t size, std::size_t alignment)
{
    if (g_held + size > g_ceiling)
        throw std::bad_alloc();
    size = std::max<std::size_t>(size, 1);
    if (alignment <= alignof(std::max_align_t)) {
        void* p = std::malloc(size);
        if (!p)
            throw std::bad_alloc();
        note(malloc_usable_size(p));
        return p;
    }
    const std::size_t bytes = (size + alignment - 1) / alignment * alignment;
    void* p = std::aligned_alloc(alignment, bytes);
    {
        std::lock_guard lock(g_alignedMutex);
        if (!p || g_alignedCount == std::size(g_aligned)) {
            std::free(p);
            throw std::bad_alloc();
        }
        g_aligned[g_alignedCount++] = {p, bytes};
    }
    note(bytes);
    return p;
}

void release(void* p)
{
    if (p)
        g_held -= malloc_usable_size(p);
    std::free(p);
}

void releaseAligned(void* p)
{
    std::lock_guard lock(g_alignedMutex);
    for (std::size_t i = 0; i < g_alignedCount; ++i)
        if (g_aligned[i].p == p) {
            g_held -= g_aligned[i].bytes;
            g_aligned[i] = g_aligned[--g_alignedCount];
            break;
        }
    std::free(p);
}

} // namespace

void* operator new(std::size_t size)
{
    return allocate(size, 0);
}
void* operator new[](std::size_t size)
{
    return allocate(size, 0);
}
void* operator new(std::size_t size, std::align_val_t align)
{
    return allocate(size, std::size_t(align));
}
void* operator new[](std::size_t size, std::align_val_t align)
{
    return allocate(size, std::size_t(align));
}
// The standard library asks some of its buffers without exceptions.
void* operator new(std::size_t size, const std::nothrow_t&) noexcept
{
    try {
        return allocate(size, 0);
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept
{
    return operator new(size, std::nothrow);
}
void* operator new(std::size_t size, std::align_val_t align, const std::nothrow_t&) noexcept
{
    try {
        return allocate(size, std::size_t(align));
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}
void* operator new[](std::size_t size, std::align_val_t align, const std::nothrow_t&) noexcept
{
    return operator new(size, align, std::nothrow);
}
void operator delete(void* p, const std::nothrow_t&) noexcept
{
    release(p);
}
void operator delete[](void* p, const std::nothrow_t&) noexcept
{
    release(p);
}
void operator delete(void* p, std::align_val_t, const std::nothrow_t&) noexcept
{
    releaseAligned(p);
}
void operator delete[](void* p, std::align_val_t, const std::nothrow_t&) noexcept
{
    releaseAligned(p);
}
void operator delete(void* p) noexcept
{
    release(p);
}
void operator delete[](void* p) noexcept
{
    release(p);
}
void operator delete(void* p, std::size_t) noexcept
{
    release(p);
}
void operator delete[](void* p, std::size_t) noexcept
{
    release(p);
}
void operator delete(void* p, std::align_val_t) noexcept
{
    releaseAligned(p);
}
void operator delete[](void* p, std::align_val_t) noexcept
{
    releaseAligned(p);
}
void operator delete(void* p, std::size_t, std::align_val_t) noexcept
{
    releaseAligned(p);
}
void operator delete[](void* p, std::size_t, std::align_val_t) noexcept
{
    releaseAligned(p);
}

namespace {

using namespace analysis_nets;
using petri::StopReason;

// n transitions that each add a token to the one place: every marking has n
// arcs to the same next one, which the exploration would keep for the
// components pass.
std::string adders(int n)
{
    return describe(1, std::vector<std::vector<int>>(std::size_t(n), {0}),
                    std::vector<std::vector<int>>(std::size_t(n), {1}), {0});
}

struct HeapCase
{
    const char* name;
    std::string net;
    std::uint64_t stateLimit, memoryLimit;
    bool components = true;
};

class HeapPeak : public testing::TestWithParam<HeapCase>
{};

// What the heap holds at its peak during the analysis stays within the
// limit, whichever pass holds it; a little room is left for the bookkeeping
// (the net, the report, the small buffers of a few hundred bytes).
TEST_P(HeapPeak, StaysWithinTheLimit)
{
    const HeapCase& c = GetParam();
    const petri::NetDescription d = read(c.net);
    petri::AnalysisOptions options;
    options.stateLimit = c.stateLimit;
    options.memoryLimit = c.memoryLimit;
    options.invariants = false; // the elimination keeps its own count of its rows
    options.components = c.components;
    const petri::AnalysisNet net = analysable(d);
    const std::size_t before = g_held;
    g_peak = g_held.load();
    const petri::NetReport report = petri::analyseNet(net, d.Marks, true, options);
    const std::size_t peak = g_peak - before;
    constexpr std::size_t Room = 256 << 10;
    EXPECT_LE(peak, c.memoryLimit + Room) << "the heap held " << peak << " bytes";
    EXPECT_LE(report.peakBytes, c.memoryLimit);
    // The count is not far below the truth either.
    EXPECT_LE(peak, report.peakBytes + Room) << "counted " << report.peakBytes;
    EXPECT_GT(report.processPeakBytes, 0u);
}

INSTANTIATE_TEST_SUITE_P(Passes, HeapPeak,
                         testing::Values(
                             // Would keep 40 million arcs, 160 MB, for the components pass.
                             HeapCase{"kept_arcs", adders(100), 400'000, 16 << 20},
                             // 230230 markings: the components pass needs about as much as the
                             // store; at this limit it may not, and says so.
                             HeapCase{"components", ring(7, 20), 10'000'000, 12 << 20},
                             // A drain of two million firings: one level per firing, and a
                             // deadlock at the end of a path that long.
                             HeapCase{"levels_and_a_long_path",
                                      "Pos 1,Per 1,In{1},Out{0},Marks{2000000}", 10'000'000,
                                      48 << 20},
                             HeapCase{"widening", ring(2, 70000), 10'000'000, 4 << 20},
                             // Without the components pass the peak is the last widening, when a
                             // repacked chunk is held beside the old one: 200001 markings count
                             // places 1 and 3 up, then one firing puts 2^24 tokens in place 2.
                             HeapCase{"widening_at_the_end",
                                      "Pos 3,Per 3,In{-200000,0,0,200000,-1,0,0,16777216,0},"
                                      "Out{1,0,1,200000,16777216,0,0,16777216,0},Marks{0,0,0}",
                                      10'000'000, 16 << 20, false},
                             // The exploration stops at once; the tree then grows to the limit.
                             HeapCase{"coverability_tree", leakyRing(6, 14), 10, 1 << 20}),
                         [](const auto& info) { return std::string(info.param.name); });

// A heap that gives out before the limit is reached: the pass that asked is
// stopped and says the system had no more memory; nothing is thrown.
struct RefusalCase
{
    const char* name;
    std::string net;
    std::uint64_t stateLimit;
    petri::AnalysisPhase phase; // the ceiling comes down as it starts
};

class Refusal : public testing::TestWithParam<RefusalCase>
{};

TEST_P(Refusal, IsReportedNotThrown)
{
    const RefusalCase& c = GetParam();
    const petri::NetDescription d = read(c.net);
    petri::AnalysisOptions options;
    options.stateLimit = c.stateLimit;
    options.coverabilityNodeLimit = 10'000'000;
    options.progress = [&](const petri::AnalysisProgress& p) {
        if (p.phase == c.phase && g_ceiling == std::numeric_limits<std::size_t>::max())
            g_ceiling = g_held + 4096;
    };
    const petri::AnalysisNet net = analysable(d);
    petri::NetReport report;
    EXPECT_NO_THROW(report = petri::analyseNet(net, d.Marks, true, options));
    const bool lowered = g_ceiling != std::numeric_limits<std::size_t>::max();
    g_ceiling = std::numeric_limits<std::size_t>::max();
    ASSERT_TRUE(lowered) << "the phase never came";

    std::string text;
    ASSERT_NO_THROW(text = petri::formatReportText(report));
    switch (c.phase) {
    case petri::AnalysisPhase::Reachability:
        EXPECT_EQ(report.reachability.stop, StopReason::MemoryLimit);
        EXPECT_TRUE(report.reachability.memoryRefused);
        EXPECT_NE(text.find("системе не хватило памяти раньше предела в 2048.0 МиБ"),
                  std::string::npos)
            << text;
        break;
    case petri::AnalysisPhase::Components:
        EXPECT_TRUE(report.reachability.complete());
        EXPECT_EQ(report.reachability.componentsStop, StopReason::MemoryLimit);
        EXPECT_FALSE(report.reachability.componentsKnown);
        EXPECT_NE(text.find("домашние разметки не определены: не хватило памяти."),
                  std::string::npos)
            << text;
        break;
    case petri::AnalysisPhase::Coverability:
        EXPECT_EQ(report.coverability.stop, StopReason::MemoryLimit);
        EXPECT_TRUE(report.coverability.memoryRefused);
        EXPECT_NE(text.find("не определено (не хватило памяти)"), std::string::npos) << text;
        break;
    case petri::AnalysisPhase::Invariants:
        EXPECT_EQ(report.invariants.pStatus, petri::InvariantStatus::MemoryLimit);
        break;
    default: // the window's own phases: analyseNet never reports them
        ADD_FAILURE() << "no such pass in analyseNet";
        break;
    }
    EXPECT_FALSE(report.cancelled());
}

INSTANTIATE_TEST_SUITE_P(
    Passes, Refusal,
    testing::Values(
        RefusalCase{"exploration", ring(8, 20), 10'000'000, petri::AnalysisPhase::Reachability},
        RefusalCase{"components", ring(7, 20), 10'000'000, petri::AnalysisPhase::Components},
        RefusalCase{"coverability", leakyRing(6, 14), 10, petri::AnalysisPhase::Coverability},
        RefusalCase{"invariants", ring(8, 4), 10'000'000, petri::AnalysisPhase::Invariants}),
    [](const auto& info) { return std::string(info.param.name); });

// The drawing's lister too: a graph that cannot be held is a stop, not an
// exception out of the report window's worker.
TEST(Refusal, ListerOfSmallGraphs)
{
    const petri::AnalysisNet net = analysable(read(ring(4, 3)));
    const std::vector<std::int32_t> start{3, 0, 0, 0};
    g_ceiling = g_held + 512;
    petri::ReachabilityGraph g;
    EXPECT_NO_THROW(g = petri::listReachabilityGraph(net, start, 300));
    g_ceiling = std::numeric_limits<std::size_t>::max();
    EXPECT_EQ(g.stop, StopReason::MemoryLimit);
    EXPECT_TRUE(petri::listReachabilityGraph(net, start, 300).complete());
}

// A job's peak is its own: after a restart the reading forgets 64 MiB the
// process held and gave back before. The pages come from mmap, so that no
// allocator (nor a sanitizer's quarantine) keeps them resident.
TEST(ProcessPeak, RestartForgetsWhatWasGivenBack)
{
    constexpr std::size_t Big = std::size_t(64) << 20;
    void* pages = mmap(nullptr, Big, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    ASSERT_NE(pages, MAP_FAILED);
    std::memset(pages, 1, Big);
    const std::uint64_t held = petri::processPeakBytes();
    munmap(pages, Big);
    EXPECT_GE(held, Big);
    if (!petri::restartProcessPeak())
        GTEST_SKIP() << "this system cannot restart the peak";
    const std::uint64_t after = petri::processPeakBytes();
    EXPECT_LE(after + Big / 2, held) << "before " << held << ", after " << after;

    // The analysis restarts it too, or a small net would be charged the big block.
    pages = mmap(nullptr, Big, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    ASSERT_NE(pages, MAP_FAILED);
    std::memset(pages, 1, Big);
    munmap(pages, Big);
    const petri::NetDescription d = example("mutex.dbr");
    const petri::NetReport report = petri::analyseNet(analysable(d), d.Marks, true, {});
    EXPECT_GT(report.processPeakBytes, 0u);
    EXPECT_LE(report.processPeakBytes + Big / 2, held)
        << "before " << held << ", the analysis read " << report.processPeakBytes;
}

} // namespace
