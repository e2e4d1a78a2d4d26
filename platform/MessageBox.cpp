/*
 * Shows a modal box and turns the button pressed into a BoxAnswer or, while recording, notes the
 * box and answers from a queue without showing it. The flag, the queue and the noted boxes live in
 * one static object that the methods share without locking.
 */
#include "platform/MessageBox.h"

#include <QApplication>
#include <QGridLayout>
#include <QMessageBox>
#include <QPushButton>
#include <QSpacerItem>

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
        // The owner is held weakly and may be gone when the record is read; the last field still
        // tells that there was one.
        s.shown.push_back({text, caption, icon, buttons, owner, owner != nullptr});
        // Answers are taken in the order they were queued and are not matched to the box's
        // buttons.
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
    // Escape and the title bar's close would otherwise press No: they go to a
    // button nobody sees, so that closing the box answers neither.
    QPushButton* closed = nullptr;
    if (buttons == BoxButtons::YesNo) {
        closed = box.addButton(QMessageBox::Cancel);
        closed->hide();
        box.setEscapeButton(closed);
    }
    keepRoomForCaption(box, caption);
    box.exec();
    if (buttons == BoxButtons::Ok)
        return BoxAnswer::Ok;
    if (box.clickedButton() == box.button(QMessageBox::Yes))
        return BoxAnswer::Yes;
    if (box.clickedButton() == box.button(QMessageBox::No))
        return BoxAnswer::No;
    // Reached when neither Yes nor No was clicked, as when Escape presses the hidden button.
    return BoxAnswer::Cancel;
}

void MessageBox::keepRoomForCaption(QMessageBox& box, const QString& caption)
{
    // Title bars draw the caption in a bold face between an icon and three
    // buttons; a box only as wide as its text would cut a longer caption.
    QFont titleFont = QApplication::font("QMdiSubWindowTitleBar");
    titleFont.setBold(true);
    const QFontMetrics metrics(titleFont);
    // With a caption 200 pixels wide and a font 16 high this is 200 + 64 + 32 = 296. The spacer
    // has no height and spans all columns of a new last row, so it widens the box without making
    // it taller.
    const int room = metrics.horizontalAdvance(caption) + 4 * metrics.height() + 32;
    if (auto* grid = qobject_cast<QGridLayout*>(box.layout()))
        grid->addItem(new QSpacerItem(room, 0, QSizePolicy::Fixed, QSizePolicy::Fixed),
                      grid->rowCount(), 0, 1, grid->columnCount());
}

void MessageBox::setRecording(bool on)
{
    // Switching either way drops queued answers, so recording is set before answers are queued.
    // The noted boxes stay until clearShown().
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

// The reference is to the live list: later boxes appear in it and clearShown() empties it.
const std::vector<ShownBox>& MessageBox::shown()
{
    return seam().shown;
}

void MessageBox::clearShown()
{
    seam().shown.clear();
}

} // namespace platform
