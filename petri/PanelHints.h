#pragma once
// Each ">>" button of the panel says why its transition is closed: its tip
// shows the reasons (WhyClosed) under the button's own text, and screen
// readers get them as its accessible description. The tip is made when it is
// asked for, from the net as it is then; the descriptions follow the panel's
// display, but not every refresh of a run at full speed, whose end brings
// them up to date.

#include <QString>

namespace petri {

class NetPanel;

void installWhyClosedHints(NetPanel& panel);

// What the tip of a button with this tip text shows for these reasons.
QString runButtonTip(const QString& toolTip, const QString& reasons);

} // namespace petri
