#include "base/background.h"

#include <QThreadPool>

#include <algorithm>
#include <thread>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace {

// The jobs make and free picture-sized blocks (a megabyte or more) by the hundred per
// second on several threads. With the C library's defaults most of them are handed back
// to the system on freeing and fault their pages in again, zeroed, on the next use; kept
// in the heap they are reused as they are.
void KeepPictureBlocksForReuse()
{
#if defined(__GLIBC__)
    mallopt(M_MMAP_THRESHOLD, 4 << 20);
    mallopt(M_TRIM_THRESHOLD, 32 << 20);
#endif
}

QThreadPool& Pool()
{
    // Its own pool: Qt's global one may be sized or used by others. One core stays for the
    // user-interface thread, which keeps making pages meanwhile.
    static QThreadPool* pool = [] {
        KeepPictureBlocksForReuse();
        auto* p = new QThreadPool;
        const int cores = int(std::thread::hardware_concurrency());
        p->setMaxThreadCount(std::clamp(cores - 1, 1, 8));
        p->setExpiryTimeout(5000);
        return p;
    }();
    return *pool;
}

}  // namespace

int BackgroundThreads() { return Pool().maxThreadCount(); }

void StartBackgroundJob(std::function<void()> job) { Pool().start(std::move(job)); }
