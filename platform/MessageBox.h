#pragma once
// Modal message boxes: text, caption, icon, OK or Yes/No, owned by a window or
// by none. Tests switch on the recording seam: boxes are then recorded and
// answered from a queue instead of being shown.

#include <QPointer>
#include <QString>
#include <QWidget>

#include <deque>
#include <vector>

class QMessageBox;

namespace platform {

enum class BoxIcon
{
    None,
    Information,
    Warning,
    Stop
};
enum class BoxButtons
{
    Ok,
    YesNo
};
enum class BoxAnswer
{
    Ok,
    Yes,
    No,
    Cancel // a Yes/No box closed by Escape or its title bar: neither answer
};

struct ShownBox
{
    QString text;
    QString caption;
    BoxIcon icon = BoxIcon::None;
    BoxButtons buttons = BoxButtons::Ok;
    QPointer<QWidget> owner;
    bool hadOwner = false;
};

class MessageBox
{
public:
    static BoxAnswer show(QWidget* owner, const QString& text, const QString& caption, BoxIcon icon,
                          BoxButtons buttons = BoxButtons::Ok);

    // A Yes/No box closed by Escape or its title bar answers Cancel.
    // Test seam. While recording, show() returns the next queued answer, or OK
    // for an OK box and No for a Yes/No box when the queue is empty.
    static void setRecording(bool on);
    static bool isRecording();
    static void setNextAnswer(BoxAnswer answer);
    static const std::vector<ShownBox>& shown();
    static void clearShown();

private:
    static void keepRoomForCaption(QMessageBox& box, const QString& caption);
};

} // namespace platform
