/*
 * Runs the feature installers in the order their items are to stand in the analysis menu; that
 * menu and the net panel must already exist, since the installers receive both.
 */
#include "app/Extensions.h"

#include "app/PnmlCommands.h"
#include "app/TFormP.h"
#include "petri/AnalysisWindow.h"
#include "petri/NetSchemeWindow.h"
#include "petri/PanelHints.h"

#include <QMenu>

namespace app {

void installExtensions(TFormP& window)
{
    petri::installWhyClosedHints(window.netPanel());
    petri::installNetScheme(window.analysisMenu(), window.netPanel(), &window);
    window.analysisMenu()->addSeparator();
    petri::installAnalysisCommands(window.analysisMenu(), window.netPanel(), &window);
    window.analysisMenu()->addSeparator();
    installPnmlCommands(window);
}

} // namespace app
