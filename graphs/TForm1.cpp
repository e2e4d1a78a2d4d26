#include "graphs/TForm1.h"

namespace graphs {

TForm1::TForm1(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("Form1"));
    setWindowTitle(QStringLiteral("Постороение и вычисление графов"));
}

} // namespace graphs
