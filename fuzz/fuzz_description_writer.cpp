// The shortest description on every text the reader accepts: it reads back
// to the same net and is never longer than the text it came from, so any
// input the fuzzer finds that reads to a net is a bound our writer must meet.
// The readable layouts, when they fit, read back too.

#include "petri/core/DescriptionReader.h"
#include "petri/core/DescriptionWriter.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <span>
#include <string>

namespace {

bool sameNet(const petri::NetDescription& a, const petri::NetDescription& b)
{
    return a.PosCount == b.PosCount && a.PerCount == b.PerCount && a.InArcs == b.InArcs &&
           a.OutArcs == b.OutArcs && a.Marks == b.Marks;
}

void expectReadsBack(std::string text, const petri::NetDescription& net, const std::string& from)
{
    const petri::ReadResult back =
        petri::readDescriptionText(std::span<char>(text.data(), text.size()));
    if (!back.ok() || !sameNet(back.net, net)) {
        std::fprintf(stderr, "does not read back:\n%s\nfrom:\n%s\n", text.c_str(), from.c_str());
        std::abort();
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size > petri::DescriptionLimit)
        return 0;
    std::string input(reinterpret_cast<const char*>(data), size);
    input = input.substr(0, input.find('\0'));
    std::string copy = input;
    const petri::ReadResult read =
        petri::readDescriptionText(std::span<char>(copy.data(), copy.size()));
    if (!read.ok())
        return 0;
    const std::string shortest = petri::writeShortestDescription(read.net);
    expectReadsBack(shortest, read.net, input);
    if (shortest.size() > input.size()) {
        std::fprintf(stderr, "ours is longer (%zu bytes):\n%s\nthan (%zu bytes):\n%s\n",
                     shortest.size(), shortest.c_str(), input.size(), input.c_str());
        std::abort();
    }
    expectReadsBack(petri::writeFittingDescription(read.net, "fuzz"), read.net, input);
    return 0;
}
