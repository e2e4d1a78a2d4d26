#pragma once
// A history on disk, and a trace played back from it. Data flow: historyText
// and historyCsv write every kept row of a GameHistory (step, what happened,
// the marking after it, and for a firing the transitions it closed); readTrace
// reads either back, or a plain list of transition numbers, into a Trace;
// replayTrace carries the trace out on a net through the caller's actions and
// stops at the first step it cannot take, saying why.
//
// Text: "# ..." comment lines, then one line per row, fields between tabs:
//   3<TAB>Переход 2<TAB>1 7 5 6 3<TAB>закрыл переход 4
// CSV (UTF-8 with a byte order mark, for spreadsheets):
//   шаг,событие,переход,P1,...,Pn,закрыл
//   3,Переход 2,2,1,7,5,6,3,4

#include "petri/core/DmManager.h"
#include "petri/core/GameHistory.h"

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace petri {

struct TraceStep
{
    GameHistory::Kind kind = GameHistory::Kind::Firing;
    int transition = -1;              // from 0, for a firing
    std::vector<std::int32_t> tokens; // the marking after it, when written
    std::int64_t number = 0;          // the step number as written, or its place in a list
};

using Trace = std::vector<TraceStep>;

// What a row of the history is, as the files and the windows name it:
// "Переход 2", "Создать из описания", "Перейти к этой разметке", "Начальное состояние".
std::string eventText(GameHistory::Kind kind, int t);

std::string historyText(const GameHistory& history);
std::string historyCsv(const GameHistory& history);

struct TraceRead
{
    Trace trace;
    std::string error; // UTF-8, names the line; empty on success
    bool ok() const { return error.empty(); }
};

// Text or CSV as written above (a byte order mark is skipped), or transition
// numbers from 1 separated by blanks, commas or semicolons, any number a line.
TraceRead readTrace(std::string_view bytes);

struct ReplayActions
{
    std::function<void(int t)> fire;
    std::function<void(const std::vector<std::int32_t>& tokens)> jump;
    std::function<void()> reset;
};

struct ReplayResult
{
    std::size_t done = 0;  // steps carried out (the build row is no step)
    bool finished = false; // the whole trace was carried out
    std::string why;       // why it stopped, when it did
};

// Each firing only when its transition is open on the marking at its turn;
// a jump only with a marking of the net's number of places.
ReplayResult replayTrace(const DmManager& net, const Trace& trace, const ReplayActions& actions);

} // namespace petri
