#pragma once
// A multi-line edit whose text is what the original program kept: Windows-1251
// bytes. Lines are added the way a string list adds them, each ended by a line
// break.
//
// The document remembers the line break it was loaded with (CR LF, LF or CR,
// the first one in the file) and writes every line break in that form; a line
// break character of another form stays in its line, shown as a control
// picture (U+240D for CR, U+240A for LF), so loading and saving keep the bytes.
// Text the program puts there itself uses CR LF.

#include <QByteArray>
#include <QPlainTextEdit>
#include <QStringList>

namespace platform {

enum class LineBreak
{
    CrLf,
    Lf,
    Cr
};

class Memo : public QPlainTextEdit
{
    Q_OBJECT

public:
    explicit Memo(QWidget* parent = nullptr);

    // The text with "\n" line breaks, every character as typed or loaded.
    QString text() const;
    // The text as Windows-1251 bytes with the document's line breaks.
    QByteArray textBytes() const;
    // Sets the text from Windows-1251 bytes, remembering their line break.
    // Like every loading of text, it starts a fresh undo history.
    void setTextBytes(const QByteArray& bytes);
    // Sets the text to these lines, each ended by CR LF, with nothing to undo.
    void setLines(const QStringList& lines);
    LineBreak lineBreak() const { return m_lineBreak; }

    // Appends one line and its line break, after ending an unfinished last line.
    void addLine(const QString& line);
    // The lines, not counting the empty one after a final line break.
    QStringList lines() const;
    bool isEmpty() const { return document()->isEmpty(); }
    // Moves the view and the cursor to the end of the text.
    void showEnd();

    // The characters that Windows-1251 cannot store, each once.
    QString unstorableCharacters() const;

signals:
    // The whole text was put in anew (a file loaded, the sample, the
    // template), not typed or edited.
    void textReplaced();

protected:
    void keyPressEvent(QKeyEvent* event) override;
    // Qt's own menu (undo, copy, select all, ...), then the commands added to
    // the memo with addAction().
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    LineBreak m_lineBreak = LineBreak::CrLf;
};

// Editor text (lines joined by "\n") to description bytes and back.
QByteArray toDescriptionBytes(const QString& text, LineBreak lineBreak = LineBreak::CrLf);
QString fromDescriptionBytes(const QByteArray& bytes, LineBreak lineBreak = LineBreak::CrLf);
// The first line break of the bytes; CR LF when there is none.
LineBreak firstLineBreak(const QByteArray& bytes);

// Before text with characters Windows-1251 cannot store is saved or built,
// names them in a warning box owned by `owner`. True to go on.
bool mayStoreText(QWidget* owner, const Memo& memo);

} // namespace platform
