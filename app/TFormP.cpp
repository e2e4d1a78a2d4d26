#include "app/TFormP.h"

namespace app {

TFormP::TFormP(QWidget* parent) : QMainWindow(parent)
{
    setObjectName(QStringLiteral("FormP"));
    setWindowTitle(QStringLiteral("Создание сетей Петри"));
}

} // namespace app
