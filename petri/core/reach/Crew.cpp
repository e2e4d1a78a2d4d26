/*
 * Shares one job among the caller and a set of worker threads. run() publishes the job and a new
 * generation under the mutex; serve() wakes, does its share and counts itself finished, and run()
 * waits for that count. ready() must come before a shared run, since it starts the threads that
 * run() waits for.
 */
#include "petri/core/reach/Crew.h"

#include <algorithm>
#include <system_error>

namespace petri::reach {

unsigned threadsFor(unsigned asked)
{
    if (asked != 0)
        return std::min(asked, 1024u); // each thread keeps its own buffers
    return std::max(1u, std::thread::hardware_concurrency());
}

unsigned Crew::ready()
{
    if (!m_started) {
        m_started = true;
        for (unsigned i = 1; i < m_wanted; ++i) {
            try {
                m_threads.emplace_back([this, i] { serve(i); });
            } catch (const std::system_error&) {
                break; // fewer threads than asked: the search is the same, only slower
            }
        }
        // If 8 were asked for and the fifth start fails, 4 threads and the caller remain, and
        // size() becomes 5.
        m_wanted = unsigned(m_threads.size()) + 1;
    }
    return m_wanted;
}

Crew::~Crew()
{
    {
        std::lock_guard lock(m_mutex);
        m_quit = true;
    }
    m_wake.notify_all();
    for (std::thread& t : m_threads)
        t.join();
}

void Crew::run(unsigned participants, const std::function<void(unsigned)>& job)
{
    if (participants <= 1) {
        job(0);
        return;
    }
    {
        std::lock_guard lock(m_mutex);
        m_job = &job;
        m_participants = participants;
        m_finished = 0;
        ++m_generation;
    }
    m_wake.notify_all();
    job(0);
    std::unique_lock lock(m_mutex);
    // The caller did share 0 itself. Returning earlier would leave workers calling a job the
    // caller may already have destroyed.
    m_done.wait(lock, [&] { return m_finished == m_participants - 1; });
    m_job = nullptr;
}

void Crew::serve(unsigned index)
{
    // The first shared run is generation 1, so a thread that gets here only after it was published
    // still takes it.
    std::uint64_t seen = 0;
    for (;;) {
        const std::function<void(unsigned)>* job = nullptr;
        {
            std::unique_lock lock(m_mutex);
            m_wake.wait(lock, [&] { return m_quit || m_generation != seen; });
            if (m_quit)
                return;
            seen = m_generation;
            if (index < m_participants)
                job = m_job;
        }
        if (!job)
            continue;
        (*job)(index);
        {
            std::lock_guard lock(m_mutex);
            ++m_finished;
        }
        m_done.notify_one();
    }
}

} // namespace petri::reach
