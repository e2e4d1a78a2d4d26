#include "platform/MessageBox.h"

#include <QMessageBox>

namespace platform {

namespace {
struct Seam
{
    bool recording = false;
    std::deque<BoxAnswer> answers;
    std::vector<ShownBox> shown;
};

Seam& seam()
{
    static Seam instance;
    return instance;
}

QMessageBox::Icon qtIcon(BoxIcon icon)
{
    switch (icon) {
    case BoxIcon::Information:
        return QMessageBox::Information;
    case BoxIcon::Warning:
        return QMessageBox::Warning;
    case BoxIcon::Stop:
        return QMessageBox::Critical;
    case BoxIcon::None:
        break;
    }
    return QMessageBox::NoIcon;
}
} // namespace

BoxAnswer MessageBox::show(QWidget* owner, const QString& text, const QString& caption,
                           BoxIcon icon, BoxButtons buttons)
{
    Seam& s = seam();
    if (s.recording) {
        s.shown.push_back({text, caption, icon, buttons, owner, owner != nullptr});
        if (!s.answers.empty()) {
            const BoxAnswer answer = s.answers.front();
            s.answers.pop_front();
            return answer;
        }
        return buttons == BoxButtons::Ok ? BoxAnswer::Ok : BoxAnswer::No;
    }

    QMessageBox box(
        qtIcon(icon), caption, text,
        buttons == BoxButtons::Ok ? QMessageBox::Ok : QMessageBox::Yes | QMessageBox::No, owner);
    box.setObjectName(QStringLiteral("MessageBox"));
    if (!owner)
        box.setWindowModality(Qt::ApplicationModal);
    const int result = box.exec();
    if (buttons == BoxButtons::Ok)
        return BoxAnswer::Ok;
    return result == QMessageBox::Yes ? BoxAnswer::Yes : BoxAnswer::No;
}

void MessageBox::setRecording(bool on)
{
    seam().recording = on;
    seam().answers.clear();
}

bool MessageBox::isRecording()
{
    return seam().recording;
}

void MessageBox::setNextAnswer(BoxAnswer answer)
{
    seam().answers.push_back(answer);
}

const std::vector<ShownBox>& MessageBox::shown()
{
    return seam().shown;
}

void MessageBox::clearShown()
{
    seam().shown.clear();
}

} // namespace platform
