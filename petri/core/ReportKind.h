#pragma once
// The two reports of the "Анализ" menu and what each one runs: "Свойства
// сети…" explores the markings (and builds the coverability graph when the
// exploration stops short) before the invariants; "Инварианты…" computes the
// invariants alone. The window, korvala-batch and the tests ask here.

#include "petri/core/NetAnalysis.h"

namespace petri {

enum class ReportKind
{
    Properties,
    Invariants,
};

// The options for a report of this kind; limits, cancel and progress stay as given.
inline AnalysisOptions reportOptions(ReportKind kind, AnalysisOptions options = {})
{
    options.reachability = options.coverability = kind == ReportKind::Properties;
    options.invariants = true;
    return options;
}

} // namespace petri
