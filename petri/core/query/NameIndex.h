/*
 * Resolves a written place or transition name to its number from 0, through two hash tables filled
 * in the constructor and only read afterwards. The first stage of a lookup that matches decides
 * the result. A single match sets the index; a shared name leaves it at -1 and lists the
 * candidates instead; -1 with an empty list means that nothing was found.
 */
#pragma once
// Places or transitions found by what a question calls them.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace petri::query {

// Names to numbers: ids first (they are unique), then names, then P<n> / T<n>.
class NameIndex
{
public:
    NameIndex(const std::vector<std::string>& names, const std::vector<std::string>& ids,
              char letter)
        : m_letter(letter)
    {
        for (std::size_t k = 0; k < ids.size(); ++k)
            m_ids.emplace(ids[k], std::int32_t(k));
        for (std::size_t k = 0; k < names.size(); ++k)
            m_byName.emplace(names[k], std::int32_t(k));
        // Either list may be empty, so the longer one sets the range for numbers.
        m_count = std::max(names.size(), ids.size());
    }

    struct Found
    {
        std::int32_t index = -1;
        std::vector<std::int32_t> several; // a name several share
    };

    // bare: written without quotes, so P<n> (T<n>) may stand for a number.
    Found find(std::string_view text, bool bare) const
    {
        Found found;
        const std::string key(text);
        if (const auto id = m_ids.find(key); id != m_ids.end()) {
            found.index = id->second;
            return found;
        }
        const auto [first, last] = m_byName.equal_range(key);
        for (auto it = first; it != last; ++it)
            found.several.push_back(it->second);
        if (found.several.size() == 1) {
            found.index = found.several[0];
            found.several.clear();
            return found;
        }
        // The hash table returns equal keys in no promised order.
        std::sort(found.several.begin(), found.several.end());
        if (!found.several.empty())
            return found;
        // With the letter P, "P3" and "p3" both give index 2, while "P0" and numbers past the
        // count find nothing. Eleven characters leave at most ten digits, which stoll can hold.
        if (bare && text.size() > 1 && (text[0] == m_letter || text[0] == m_letter + 32) &&
            text.find_first_not_of("0123456789", 1) == std::string_view::npos &&
            text.size() <= 11) {
            const long long n = std::stoll(std::string(text.substr(1)));
            if (n >= 1 && std::size_t(n) <= m_count)
                found.index = std::int32_t(n - 1);
        }
        return found;
    }

    std::size_t count() const { return m_count; }

private:
    char m_letter;
    std::size_t m_count = 0;
    std::unordered_map<std::string, std::int32_t> m_ids;
    std::unordered_multimap<std::string, std::int32_t> m_byName;
};

} // namespace petri::query
