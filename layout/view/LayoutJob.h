#pragma once
// A layout on a worker thread, for a window that must never wait for
// Graphviz (an analysis may hold it for seconds). start() drops any earlier
// layout; only the latest one's result is handed back, on the window's
// thread. Destroying the job stops a layout still waiting for Graphviz and
// never waits for one that runs.

#include "layout/Layout.h"

#include <QObject>

#include <stop_token>

namespace layout {

class LayoutJob : public QObject
{
    Q_OBJECT

public:
    explicit LayoutJob(QObject* parent = nullptr) : QObject(parent) {}
    ~LayoutJob() override;

    void start(Graph graph, std::string engine);
    void stop();
    bool isRunning() const { return m_running; }

signals:
    void finished(const layout::Result& result);

private:
    std::stop_source m_stop;
    unsigned m_generation = 0;
    bool m_running = false;
};

} // namespace layout
