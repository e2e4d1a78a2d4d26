// The lenient reading on any text: lenientInt must equal the atol rule with
// 32-bit wrapping, and on a text the strict conversion takes as a decimal
// number (no hex prefix) both readings must give the same value.

#include "platform/core/IntText.h"
#include "support/IntTextModel.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string_view>

namespace {

void require(bool condition, const char* what, std::string_view text)
{
    if (!condition) {
        std::fprintf(stderr, "%s for \"%.*s\"\n", what, int(text.size()), text.data());
        std::abort();
    }
}

bool hasHexPrefix(std::string_view text)
{
    const std::size_t first = text.find_first_not_of(' ');
    if (first == std::string_view::npos)
        return false;
    const std::string_view rest = text.substr(first);
    return rest[0] == '$' ||
           (rest.size() >= 2 && rest[0] == '0' && (rest[1] == 'x' || rest[1] == 'X'));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const std::int32_t value = platform::lenientInt(text);
    require(value == testing_support::lenientModel(text), "lenientInt differs from the atol rule",
            text);

    const std::optional<std::int32_t> strict = testing_support::strictModel(text);
    if (strict && !hasHexPrefix(text))
        require(value == *strict, "the two readings disagree on a plain decimal", text);
    return 0;
}
