#include "app/Extensions.h"

#include "app/PnmlCommands.h"
#include "app/TFormP.h"

#include <QMenu>

namespace app {

void installExtensions(TFormP& window)
{
    installPnmlCommands(window);
    // Until a feature fills it, the menu stays out of the way.
    window.analysisMenu()->menuAction()->setVisible(!window.analysisMenu()->isEmpty());
}

} // namespace app
