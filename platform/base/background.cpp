#include "base/background.h"

#include <QThreadPool>

#include <algorithm>
#include <thread>

namespace {

QThreadPool& Pool()
{
    // Its own pool: Qt's global one may be sized or used by others. One core stays for the
    // user-interface thread, which keeps making pages meanwhile. Past a dozen threads the
    // pictures in flight cost more memory than the extra threads save time.
    static QThreadPool* pool = [] {
        auto* p = new QThreadPool;
        const int cores = int(std::thread::hardware_concurrency());
        p->setMaxThreadCount(std::clamp(cores - 1, 1, 12));
        p->setExpiryTimeout(5000);
        return p;
    }();
    return *pool;
}

}  // namespace

int BackgroundThreads() { return Pool().maxThreadCount(); }

void StartBackgroundJob(std::function<void()> job) { Pool().start(std::move(job)); }
