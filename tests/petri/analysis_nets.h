#pragma once
// Nets the analysis tests share: closed-form rings, the textbook nets written
// as descriptions of at most 512 bytes, the example files, seeded random nets.

#include "petri/core/DescriptionReader.h"
#include "petri/core/DmManager.h"
#include "petri/core/NetAnalysis.h"
#include "support/Nets.h"
#include "support/SplitMix.h"

#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>
#include <vector>

namespace analysis_nets {

inline petri::NetDescription read(std::string text)
{
    if (text.size() > petri::DescriptionLimit)
        throw std::runtime_error("description longer than 512 bytes");
    petri::DescriptionBuffer buffer;
    buffer.assign(text);
    petri::ReadResult result = petri::readDescription(buffer);
    if (!result.ok())
        throw std::runtime_error("description refused");
    return result.net;
}

inline petri::NetDescription example(const std::string& name)
{
    std::ifstream file(std::string(KORVALA_EXAMPLES_DIR) + "/" + name, std::ios::binary);
    return read(std::string(std::istreambuf_iterator<char>(file), {}));
}

inline petri::AnalysisNet analysable(const petri::NetDescription& description)
{
    return petri::AnalysisNet::fromModel(petri::DmManager(description));
}

using testing_support::describe;
using testing_support::ring;

// n philosophers taking both forks at once. Places: thinking i (0..n-1),
// eating i (n..2n-1), fork i (2n..3n-1); philosopher i uses forks i and i+1.
inline std::string philosophers(int n)
{
    const auto P = std::size_t(3 * n);
    std::vector<std::vector<int>> in(std::size_t(2 * n), std::vector<int>(P, 0)), out = in;
    for (int i = 0; i < n; ++i) {
        const auto think = std::size_t(i), eat = std::size_t(n + i), left = std::size_t(2 * n + i),
                   right = std::size_t(2 * n + (i + 1) % n);
        auto& take = in[std::size_t(i)];
        take[think] = take[left] = take[right] = 1;
        out[std::size_t(i)][eat] = 1;
        in[std::size_t(n + i)][eat] = 1;
        auto& put = out[std::size_t(n + i)];
        put[think] = put[left] = put[right] = 1;
    }
    std::vector<int> marks(P, 0);
    for (int i = 0; i < n; ++i)
        marks[std::size_t(i)] = marks[std::size_t(2 * n + i)] = 1;
    return describe(3 * n, in, out, marks);
}

// A producer (ready, has made one), a buffer of `size` places (full, empty)
// and a consumer (ready, has taken one).
inline std::string producerConsumer(int size)
{
    // Places: 1 producer ready, 2 produced, 3 buffer full, 4 buffer empty,
    // 5 consumer ready, 6 consumed. Transitions: make, put, take, use.
    return describe(
        6, {{1, 0, 0, 0, 0, 0}, {0, 1, 0, 1, 0, 0}, {0, 0, 1, 0, 1, 0}, {0, 0, 0, 0, 0, 1}},
        {{0, 1, 0, 0, 0, 0}, {1, 0, 1, 0, 0, 0}, {0, 0, 0, 1, 0, 1}, {0, 0, 0, 0, 1, 0}},
        {1, 0, 0, size, 1, 0});
}

// A ring of n places with k tokens in place 1, a transition that drops a
// token from place 1, and one that would add a token to place 1 but waits
// for place n+1, which stays empty. No sum of tokens is kept or only lost by
// every firing, so only the coverability tree decides the ring's places: it
// has a node for every way of spreading k tokens, C(n+k-1, k) of them.
inline std::string leakyRing(int n, int k)
{
    const auto P = std::size_t(n + 1);
    std::vector<std::vector<int>> in(std::size_t(n + 2), std::vector<int>(P, 0)), out = in;
    for (int i = 0; i < n; ++i) {
        in[std::size_t(i)][std::size_t(i)] = 1;
        out[std::size_t(i)][std::size_t((i + 1) % n)] = 1;
    }
    in[std::size_t(n)][0] = 1;
    in[std::size_t(n + 1)][std::size_t(n)] = 1;
    out[std::size_t(n + 1)][std::size_t(n)] = 1;
    out[std::size_t(n + 1)][0] = 1;
    std::vector<int> marks(P, 0);
    marks[0] = k;
    return describe(n + 1, in, out, marks);
}

// Small nets with ordinary and inhibitor arcs and some negative marks.
inline petri::NetDescription randomNet(testing_support::SplitMix& random, bool inhibitors = true,
                                       bool negativeMarks = true)
{
    petri::NetDescription d;
    d.PosCount = random.between(1, 5);
    d.PerCount = random.between(1, 5);
    const auto entries = std::size_t(d.PosCount * d.PerCount);
    for (std::size_t i = 0; i < entries; ++i) {
        const int kind = random.between(0, 9);
        d.InArcs.push_back(kind < 5     ? 0
                           : kind < 8   ? random.between(1, 2)
                           : inhibitors ? random.between(-3, -1)
                                        : 0);
        d.OutArcs.push_back(random.percent(40) ? random.between(1, 2) : 0);
    }
    for (int p = 0; p < d.PosCount; ++p)
        d.Marks.push_back(negativeMarks && random.percent(10) ? random.between(-2, -1)
                                                              : random.between(0, 3));
    return d;
}

} // namespace analysis_nets
