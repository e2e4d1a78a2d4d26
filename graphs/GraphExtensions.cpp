/*
 * Adds the graph drawing and the matrix file features to one graph window.
 */
#include "graphs/GraphExtensions.h"

#include "graphs/GraphSchemeWindow.h"
#include "graphs/MatrixFiles.h"
#include "graphs/TForm1.h"

namespace graphs {

void installGraphExtensions(TForm1& window)
{
    installGraphScheme(window);
    installMatrixFiles(window);
}

} // namespace graphs
