// The PNML reader on arbitrary bytes: it never crashes, leaks or runs away,
// and whatever it accepts is a description of at most 512 bytes that reads
// back to the net it reported, and that exports and imports to the same net;
// the net before its description is refused alike or agrees with it.

#include "petri/core/DescriptionReader.h"
#include "petri/core/Pnml.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <string>
#include <string_view>

namespace {

void check(bool condition)
{
    if (!condition)
        std::abort();
}

bool sameNet(const petri::NetDescription& a, const petri::NetDescription& b)
{
    return a.PosCount == b.PosCount && a.PerCount == b.PerCount && a.InArcs == b.InArcs &&
           a.OutArcs == b.OutArcs && a.Marks == b.Marks;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    const petri::PnmlReadResult read = petri::readPnml(bytes, "fuzz.pnml");
    // The net before its description: refused alike, or the same counts and marks.
    const petri::PnmlNetResult net = petri::readPnmlNet(bytes);
    if (!net.ok())
        check(!read.ok() && read.error == net.error);
    if (!read.ok()) {
        check(read.description.empty());
        return 0;
    }
    check(net.ok() && std::int32_t(net.net.places.size()) == read.net.PosCount &&
          std::int32_t(net.net.transitions.size()) == read.net.PerCount &&
          net.net.marks == read.net.Marks);
    check(read.description.size() <= petri::DescriptionLimit);
    std::string text = read.description;
    const petri::ReadResult back =
        petri::readDescriptionText(std::span<char>(text.data(), text.size()));
    check(back.ok() && sameNet(back.net, read.net));

    const petri::PnmlWriteResult written = petri::writePnml(read.net, "fuzz");
    check(written.ok());
    const petri::PnmlReadResult again = petri::readPnml(written.xml, "fuzz.pnml");
    check(again.ok() && sameNet(again.net, read.net));
    return 0;
}
