#include "join/chunk_reading.h"

#include <condition_variable>
#include <iostream>
#include <mutex>
#include <thread>

#include "run/messages.h"
#include "io/thread_pool.h"

chunk* chunk_reading::take(const std::string& readingLine) {
    std::cout << readingLine << std::flush;
    if (!fault.empty()) {
        if (asIs) msg::failAsIs(fault);
        msg::fail(fault);
    }
    std::cout << summary << std::flush;
    return c.release();
}

void readChunkFiles(std::size_t files, const std::function<chunk_reading(std::size_t, const std::atomic<bool>&)>& read,
                    const std::function<void(std::size_t, chunk_reading&)>& take) {
    std::atomic<bool> cancel{false};
    const std::size_t workers = std::min<std::size_t>(files, (std::size_t)std::max(1, futils::threads()));
    if (workers <= 1) {
        for (std::size_t k = 0; k < files; k++) {
            chunk_reading r = read(k, cancel);
            take(k, r);
        }
        return;
    }

    std::mutex m;
    std::condition_variable changed;
    std::vector<chunk_reading> done(files);
    std::vector<char> ready(files, 0);
    std::size_t next = 0;   // next file to start
    std::size_t taken = 0;  // files handed to take()
    auto work = [&] {
        std::unique_lock<std::mutex> lock(m);
        while (true) {
            // A new file only while fewer than `workers` readings are under
            // way or waiting: memory holds that many chunks at most.
            changed.wait(lock, [&] { return cancel || next >= files || next < taken + workers; });
            if (cancel || next >= files) return;
            const std::size_t k = next++;
            lock.unlock();
            chunk_reading r = read(k, cancel);
            lock.lock();
            done[k] = std::move(r);
            ready[k] = 1;
            changed.notify_all();
        }
    };
    std::vector<std::thread> pool;
    for (std::size_t w = 0; w < workers; w++) pool.emplace_back(work);
    auto stop = [&] {
        {
            std::lock_guard<std::mutex> lock(m);
            cancel = true;
        }
        changed.notify_all();
        for (std::thread& t : pool) t.join();
        pool.clear();
    };
    for (std::size_t k = 0; k < files; k++) {
        chunk_reading r;
        {
            std::unique_lock<std::mutex> lock(m);
            changed.wait(lock, [&] { return ready[k] != 0; });
            r = std::move(done[k]);
        }
        // A fault ends the run inside take(): the workers go first.
        if (!r.fault.empty()) stop();
        take(k, r);
        {
            std::lock_guard<std::mutex> lock(m);
            taken = k + 1;
        }
        changed.notify_all();
    }
    stop();
}
