#pragma once

#include <QMainWindow>

namespace graphs { class TForm1; }

namespace app {

class TFormP : public QMainWindow
{
    Q_OBJECT

public:
    explicit TFormP(QWidget* parent = nullptr);
    void setGraphWindow(graphs::TForm1* window) { m_graphWindow = window; }

private:
    graphs::TForm1* m_graphWindow = nullptr;
};

} // namespace app
