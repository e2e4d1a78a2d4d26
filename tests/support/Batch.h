#pragma once
// Runs korvala-batch (its path given by the test target as KORVALA_BATCH) and
// returns what a terminal would show: standard output, then standard error,
// then "<exit N>" unless it exited with 0.

#include <QByteArray>
#include <QProcess>
#include <QString>
#include <QStringList>

namespace testing_support {

inline QByteArray runBatch(const QString& program, const QStringList& args)
{
    QProcess process;
    process.start(program, args);
    if (!process.waitForFinished(60000))
        return "<no answer>";
    return process.readAllStandardOutput() + process.readAllStandardError() +
           (process.exitCode() == 0 ? "" : "<exit " + QByteArray::number(process.exitCode()) + ">");
}

} // namespace testing_support
