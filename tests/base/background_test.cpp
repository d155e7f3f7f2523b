/*
 * Checks that jobs handed to RunInBackground deliver their result, or the exception they threw,
 * through the future the call returns, and that a job can own move-only data.
 */
#include "base/background.h"

#include <gtest/gtest.h>

#include <atomic>
#include <stdexcept>
#include <string>
#include <vector>

TEST(Background, JobsGiveTheirResultsAndTheirErrorsToWhoeverWaits)
{
    EXPECT_GE(BackgroundThreads(), 1);
    std::vector<std::future<std::string>> results;
    // Job i returns i characters, so a result that reached the wrong future would show as a wrong
    // length.
    for (int i = 0; i < 64; ++i)
        results.push_back(RunInBackground([i] { return std::string(std::size_t(i), 'x'); }));
    auto failing = RunInBackground([]() -> int { throw std::runtime_error("disk full"); });
    for (int i = 0; i < 64; ++i)
        EXPECT_EQ(results[std::size_t(i)].get().size(), std::size_t(i));
    try {
        failing.get();
        FAIL() << "the job's error was lost";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "disk full");
    }
}

TEST(Background, AJobOwnsWhatItWasGiven)
{
    std::atomic<int> done{0};
    std::vector<std::future<void>> jobs;
    {
        auto data = std::make_unique<std::vector<int>>(1000, 7);
        // Moving the unique_ptr into the closure keeps the vector alive past the inner block, even
        // if the job starts later; 1000 sevens add up to 7000.
        jobs.push_back(RunInBackground([owned = std::move(data), &done] {
            int sum = 0;
            for (int v : *owned)
                sum += v;
            if (sum == 7000)
                ++done;
        }));
    }
    for (auto& j : jobs)
        j.get();
    EXPECT_EQ(done.load(), 1);
}
