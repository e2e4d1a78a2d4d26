#pragma once
// The two descriptions the program writes into its editor: the sample it
// starts with and the template of the New command. Leading and trailing blanks
// are part of the lines.

#include <QString>
#include <QStringList>

namespace app {

inline QStringList sampleDescription()
{
    return {
        QStringLiteral("Pos 5,"),
        QStringLiteral("Per 4,"),
        QString(),
        QStringLiteral("Матрица входящих дуг"),
        QStringLiteral("In { "),
        QStringLiteral(" 1,0,0,0,0,"),
        QStringLiteral(" 0,1,0,2,0,"),
        QStringLiteral(" 0,0,2,0,0,"),
        QStringLiteral(" 0,0,0,0,3},"),
        QString(),
        QStringLiteral("Матрица выходящих дуг"),
        QStringLiteral("Out {"),
        QStringLiteral(" 0,2,0,0,3,"),
        QStringLiteral(" 0,0,4,0,0,"),
        QStringLiteral(" 0,0,0,3,0,"),
        QStringLiteral(" 0,0,0,3,0},"),
        QString(),
        QStringLiteral("Фишки"),
        QStringLiteral("Marks {2,5,5,6,0}"),
    };
}

inline QStringList templateDescription()
{
    return {
        QStringLiteral("Pos 0,"),   QString(), QStringLiteral("Per 0,"),  QString(),
        QStringLiteral("In {},"),   QString(), QStringLiteral("Out {},"), QString(),
        QStringLiteral("Marks {}"),
    };
}

} // namespace app
