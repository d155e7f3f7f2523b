#pragma once
// Work that runs beside the user-interface thread: pure computations on data the job owns
// (encoding a picture, packing one), so that a long report's pages keep coming while the
// machine's other cores do them. All jobs share one pool of threads sized to the machine;
// whoever waits for a result takes it, or the exception the job threw, from its future.
#include <functional>
#include <future>
#include <memory>
#include <type_traits>
#include <utility>

// How many jobs run at once (at least 1).
int BackgroundThreads();

// Queues a job; it runs on one of the pool's threads.
void StartBackgroundJob(std::function<void()> job);

template <class F>
auto RunInBackground(F&& job) -> std::future<std::invoke_result_t<std::decay_t<F>&>>
{
    using R = std::invoke_result_t<std::decay_t<F>&>;
    auto task = std::make_shared<std::packaged_task<R()>>(std::forward<F>(job));
    std::future<R> result = task->get_future();
    StartBackgroundJob([task] { (*task)(); });
    return result;
}
