// The strict conversion on any text: tryStrictInt and strictInt must agree
// with the model of the rules (blanks, then a hex number or a signed decimal
// in range, nothing after), and a refusal must carry the whole text.

#include "platform/core/Error.h"
#include "platform/core/IntText.h"
#include "support/IntTextModel.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

namespace {

void require(bool condition, const char* what, std::string_view text)
{
    if (!condition) {
        std::fprintf(stderr, "%s for \"%.*s\"\n", what, int(text.size()), text.data());
        std::abort();
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const std::optional<std::int32_t> expected = testing_support::strictModel(text);

    require(platform::tryStrictInt(text) == expected, "tryStrictInt differs from the rules", text);
    try {
        const std::int32_t value = platform::strictInt(text);
        require(expected.has_value(), "strictInt accepted a text the rules refuse", text);
        require(value == *expected, "strictInt read another value", text);
    } catch (const platform::Error& error) {
        require(!expected.has_value(), "strictInt refused a valid integer", text);
        // The text travels as a C string: a NUL in the cell ends what the box shows.
        const std::string expectedText = testing_support::strictErrorModel(text);
        require(std::string(error.what()) == expectedText.substr(0, expectedText.find('\0')),
                "wrong error text", text);
    }
    return 0;
}
