#include "app/Extensions.h"

#include "app/PnmlCommands.h"
#include "app/TFormP.h"
#include "petri/NetSchemeWindow.h"

#include <QMenu>

namespace app {

void installExtensions(TFormP& window)
{
    installPnmlCommands(window);
    petri::installNetScheme(window.analysisMenu(), window.netPanel(), &window);
    // Until a feature fills it, the menu stays out of the way.
    window.analysisMenu()->menuAction()->setVisible(!window.analysisMenu()->isEmpty());
}

} // namespace app
