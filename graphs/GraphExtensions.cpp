#include "graphs/GraphExtensions.h"

#include "graphs/GraphSchemeWindow.h"
#include "graphs/TForm1.h"

namespace graphs {

void installGraphExtensions(TForm1& form)
{
    installGraphScheme(form);
}

} // namespace graphs
