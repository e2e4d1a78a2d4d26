#pragma once

#include <QDialog>

namespace graphs {

class TForm1 : public QDialog
{
    Q_OBJECT

public:
    explicit TForm1(QWidget* parent = nullptr);
};

} // namespace graphs
