#include "app/Extensions.h"

#include "app/PnmlCommands.h"
#include "app/TFormP.h"
#include "petri/AnalysisWindow.h"
#include "petri/NetSchemeWindow.h"

#include <QMenu>

namespace app {

void installExtensions(TFormP& window)
{
    petri::installNetScheme(window.analysisMenu(), window.netPanel(), &window);
    window.analysisMenu()->addSeparator();
    petri::installAnalysisCommands(window.analysisMenu(), window.netPanel(), &window);
    window.analysisMenu()->addSeparator();
    installPnmlCommands(window);
}

} // namespace app
