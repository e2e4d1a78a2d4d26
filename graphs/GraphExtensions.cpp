#include "graphs/GraphExtensions.h"

#include "graphs/TForm1.h"

namespace graphs {

void installGraphExtensions(TForm1&) {}

} // namespace graphs
