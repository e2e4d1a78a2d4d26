#pragma once
// What the token game explains on a net's drawing. Data flow: the drawing
// NetScheme made, the net as it is now, and the transition the user looks at
// (under the mouse or the keyboard's) go in; every transition gets its
// reasons (WhyClosed) as its description, the pairs of open transitions that
// contend for too few tokens get a warning frame, and the arcs that keep the
// looked-at transition closed are drawn in the warning colour. The status
// line's texts are made here too, so the window only shows them.

#include "layout/Scene.h"
#include "petri/core/DmManager.h"
#include "petri/scheme/NetScheme.h"

#include <cstddef>
#include <string>

namespace petri {

// `watched`: a transition, or -1. Without `explain` (a run at full speed)
// only the warning arcs are set: reasons and conflicts would change faster
// than anyone reads them.
void markWhyClosed(layout::Scene& scene, const NetScheme& scheme, const DmManager& net, int watched,
                   bool explain = true);

// "Переход 4 — Закрыт: в P5 0 фишек, нужно 3", with the transition's
// conflicts after it.
std::string transitionStatus(const DmManager& net, int t);

// "Открытых переходов больше нет." and, a line each, what closed every
// transition; after `most` of them, how many more there are.
std::string deadEndStatus(const DmManager& net, std::size_t most);

// Whether the marking leaves no transition open.
bool isDeadEnd(const DmManager& net);

} // namespace petri
