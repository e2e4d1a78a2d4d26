#pragma once
// A multi-line edit whose text is what the original program kept: Windows-1251
// bytes with CR LF line breaks. Lines are added the way a string list adds
// them, each ended by a line break.

#include <QByteArray>
#include <QPlainTextEdit>
#include <QStringList>

namespace platform {

class Memo : public QPlainTextEdit
{
    Q_OBJECT

public:
    explicit Memo(QWidget* parent = nullptr);

    // The text with "\n" line breaks, every character as typed or loaded.
    QString text() const;
    // The text as Windows-1251 bytes with CR LF line breaks.
    QByteArray textBytes() const;
    // Sets the text from Windows-1251 bytes; CR LF, LF and CR all end a line.
    void setTextBytes(const QByteArray& bytes);

    // Appends one line and its line break.
    void addLine(const QString& line);
    // The lines, not counting the empty one after a final line break.
    QStringList lines() const;
    bool isEmpty() const { return document()->isEmpty(); }
};

// Editor text (lines joined by "\n") to description bytes and back.
QByteArray toDescriptionBytes(const QString& text);
QString fromDescriptionBytes(const QByteArray& bytes);

} // namespace platform
