#include "app/Extensions.h"

#include "app/TFormP.h"
#include "petri/AnalysisWindow.h"

#include <QMenu>

namespace app {

void installExtensions(TFormP& window)
{
    petri::installAnalysisCommands(window.analysisMenu(), window.netPanel(), &window);
    // Until a feature fills it, the menu stays out of the way.
    window.analysisMenu()->menuAction()->setVisible(!window.analysisMenu()->isEmpty());
}

} // namespace app
