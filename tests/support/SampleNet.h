#pragma once
// The main window's sample net as the reader gives it, written out by hand
// from its text: 5 places, 4 transitions, marking (2, 5, 5, 6, 0).

#include "petri/core/DescriptionReader.h"

namespace testing_support {

inline const petri::NetDescription SampleNet{
    5,
    4,
    {1, 0, 0, 0, 0, 0, 1, 0, 2, 0, 0, 0, 2, 0, 0, 0, 0, 0, 0, 3},
    {0, 2, 0, 0, 3, 0, 0, 4, 0, 0, 0, 0, 0, 3, 0, 0, 0, 0, 3, 0},
    {2, 5, 5, 6, 0}};

} // namespace testing_support
