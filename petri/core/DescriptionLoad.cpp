/*
 * Runs the load as a chain that ends at the first failing step and reports that step as a
 * LoadStop.
 */
#include "petri/core/DescriptionLoad.h"

namespace petri {

LoadStop fillDescriptionBuffer(std::string_view bytes, DescriptionBuffer& buffer)
{
    if (!buffer.assign(bytes))
        return LoadStop::TooLarge;
    // Only the first byte decides: text that starts with a zero byte is Empty whatever follows it.
    return buffer.empty() ? LoadStop::Empty : LoadStop::None;
}

LoadResult loadDescription(std::string_view bytes, DescriptionBuffer& buffer,
                           const std::function<void()>& beforeRead,
                           const std::function<void(std::int32_t)>& onMarkRead)
{
    LoadResult result;
    result.stop = fillDescriptionBuffer(bytes, buffer);
    if (result.stop != LoadStop::None)
        return result;
    if (beforeRead)
        beforeRead();
    result.read = readDescription(buffer, onMarkRead);
    // The reader's own reason stays in result.read. beforeRead has already run here, unlike after
    // TooLarge or Empty.
    if (!result.read.ok())
        result.stop = LoadStop::Refused;
    return result;
}

std::string fileTooLargeText()
{
    return "Размер файла описания превышает допустимый размер - " +
           std::to_string(DescriptionLimit);
}

std::string textTooLargeText()
{
    return "Размер описания превышает допустимый размер - " + std::to_string(DescriptionLimit);
}

} // namespace petri
