#pragma once
// Description text for nets the tests and benchmarks share, built from
// matrices given transition by transition.

#include <string>
#include <vector>

namespace testing_support {

inline std::string describe(int places, const std::vector<std::vector<int>>& in,
                            const std::vector<std::vector<int>>& out, const std::vector<int>& marks)
{
    auto list = [](const std::vector<int>& values) {
        std::string s;
        for (int v : values)
            s += std::to_string(v) + ",";
        if (!s.empty())
            s.pop_back();
        return s;
    };
    auto matrix = [&](const std::vector<std::vector<int>>& rows) {
        std::vector<int> flat;
        for (const auto& row : rows)
            flat.insert(flat.end(), row.begin(), row.end());
        return list(flat);
    };
    return "Pos " + std::to_string(places) + ",Per " + std::to_string(in.size()) + ",In{" +
           matrix(in) + "},Out{" + matrix(out) + "},Marks{" + list(marks) + "}";
}

// n places in a ring, transition i moves one token from place i to i+1, k
// tokens in place 1: C(n+k-1, k) markings.
inline std::string ring(int n, int k)
{
    std::vector<std::vector<int>> in(std::size_t(n), std::vector<int>(std::size_t(n), 0)), out = in;
    std::vector<int> marks(std::size_t(n), 0);
    for (int i = 0; i < n; ++i) {
        in[std::size_t(i)][std::size_t(i)] = 1;
        out[std::size_t(i)][std::size_t((i + 1) % n)] = 1;
    }
    marks[0] = k;
    return describe(n, in, out, marks);
}

} // namespace testing_support
