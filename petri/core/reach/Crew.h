#pragma once
// A few threads kept for one search: run() hands the same job to the first
// n of them (the caller is number 0) and returns when all are done. A job
// must not throw.

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace petri::reach {

class Crew
{
public:
    // Up to `size` with the caller; the others start when first needed.
    explicit Crew(unsigned size) : m_wanted(size) {}
    Crew(const Crew&) = delete;
    Crew& operator=(const Crew&) = delete;
    ~Crew();

    unsigned size() const { return m_wanted; }
    // Starts the threads if they are not yet; how many there are with the
    // caller (fewer than asked when the system gives no more).
    unsigned ready();
    // participants at most ready().
    void run(unsigned participants, const std::function<void(unsigned)>& job);

private:
    void serve(unsigned index);

    unsigned m_wanted;
    bool m_started = false;
    std::vector<std::thread> m_threads;
    std::mutex m_mutex;
    std::condition_variable m_wake, m_done;
    const std::function<void(unsigned)>* m_job = nullptr;
    unsigned m_participants = 0, m_finished = 0;
    std::uint64_t m_generation = 0;
    bool m_quit = false;
};

// 0 asks for every core.
unsigned threadsFor(unsigned asked);

} // namespace petri::reach
