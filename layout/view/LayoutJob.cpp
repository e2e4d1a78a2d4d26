/*
 * Hands each layout to the global thread pool and posts its result back through the application
 * object, where a generation number decides whether it is still wanted.
 */
#include "layout/view/LayoutJob.h"

#include <QCoreApplication>
#include <QPointer>
#include <QThreadPool>

namespace layout {

LayoutJob::~LayoutJob()
{
    m_stop.request_stop();
}

void LayoutJob::stop()
{
    m_stop.request_stop();
    m_stop = std::stop_source();
    ++m_generation;
    m_running = false;
}

void LayoutJob::start(Graph graph, std::string engine)
{
    stop();
    const unsigned generation = m_generation;
    m_running = true;
    QPointer<LayoutJob> self(this);
    QThreadPool::globalInstance()->start([self, generation, token = m_stop.get_token(),
                                          graph = std::move(graph), engine = std::move(engine)] {
        Result result = computeLayout(graph, engine, token);
        if (result.cancelled)
            return;
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [self, generation, result = std::move(result)] {
                // After two calls of start(), the first result carries generation 1 against
                // m_generation 2 and is dropped, even if it was already queued when stop() ran.
                if (!self || self->m_generation != generation)
                    return;
                self->m_running = false;
                emit self->finished(result);
            },
            Qt::QueuedConnection);
    });
}

} // namespace layout
