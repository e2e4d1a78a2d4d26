#pragma once
// Why a transition is closed, in the model's own terms. Data flow: the net and
// its marking go in; blocksOf lists every input entry of a transition that the
// marking breaks, by exactly the rule DmManager::IsOpen applies (an empty list
// is an open transition); reasonText turns each into the sentence the windows
// and korvala-batch show. conflictsIn and disabledBy say how open transitions
// get in each other's way.

#include "petri/core/DmManager.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace petri {

enum class BlockKind
{
    TooFewTokens,        // b > 0 and fewer than b tokens
    InhibitorReached,    // b < 0 and at least -b tokens
    BelowInhibitorFloor, // b < 0 and a (negative) count below b
    InhibitorNeverHolds, // b is the lowest 32-bit value: -b wraps to itself
};

struct Block
{
    BlockKind kind;
    int place;           // from 0
    std::int32_t tokens; // the place's count
    std::int32_t entry;  // the input entry b of the transition for that place
};

// Every broken entry of t's input row, in place order.
std::vector<Block> blocksOf(const DmManager& net, int t);

// "Закрыт: в P2 1 фишка, нужно 3" and its kin, UTF-8.
std::string reasonText(const Block& block);

// "Открыт", or the reasons joined by the separator.
std::string explainTransition(const DmManager& net, int t, std::string_view separator = "; ");

// Two open transitions that both take from one place, which holds fewer
// tokens than the two need together: firing one may close the other.
struct Conflict
{
    int first, second; // first < second
    int place;
    std::int32_t tokens;
    std::int32_t firstNeeds, secondNeeds;
};

std::vector<Conflict> conflictsIn(const DmManager& net);

// "Переходы 1 и 3 спорят за P2: в ней 1 фишка, нужно 1 и 1".
std::string conflictText(const Conflict& conflict);

// The other transitions that were open on net's marking and are closed once t
// has fired there. The net itself is left as it is.
std::vector<int> disabledBy(const DmManager& net, int t);

// The same from what was open before (openFlags of the marking before) and
// the net after t fired.
std::vector<char> openFlags(const DmManager& net);
std::vector<int> closedSince(const std::vector<char>& openBefore, const DmManager& after, int t);

} // namespace petri
