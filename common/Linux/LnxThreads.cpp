// Threads and semaphores on pthreads and POSIX semaphores.
#include "Threading.h"

#include "Assertions.h"

#include <cerrno>
#include <cstring>
#include <new>
#include <sched.h>
#include <sys/syscall.h>
#include <unistd.h>

bool KernelSemaphore::create(KernelSemaphoreHandle* out)
{
    auto* semaphore = new (std::nothrow) sem_t;
    if (!semaphore || ::sem_init(semaphore, 0, 0) != 0) {
        delete semaphore;
        *out = nullptr;
        return false;
    }
    *out = semaphore;
    return true;
}

void KernelSemaphore::close(KernelSemaphoreHandle handle)
{
    if (!handle)
        return;
    ::sem_destroy(handle);
    delete handle;
}

void KernelSemaphore::release(KernelSemaphoreHandle handle)
{
    ::sem_post(handle);
}

void KernelSemaphore::wait(KernelSemaphoreHandle handle)
{
    while (::sem_wait(handle) != 0 && errno == EINTR) {
    }
}

void ThreadHandle::forCurrentThread(ThreadHandleHolder* out)
{
    out->thread = ::pthread_self();
    out->valid = true;
}

void ThreadHandle::take(ThreadHandleHolder* out, ThreadHandleHolder* holder)
{
    *out = *holder;
    *holder = {};
}

void ThreadHandle::close(ThreadHandleHolder* holder)
{
    // A pthread handle needs no closing; the holder just forgets it.
    *holder = {};
}

bool ThreadHandle::setAffinity(const ThreadHandleHolder*, uint64_t mask)
{
    cpu_set_t set;
    CPU_ZERO(&set);
    for (int cpu = 0; cpu < CPU_SETSIZE; cpu++) {
        if (mask == 0 || (cpu < 64 && (mask >> cpu) & 1))
            CPU_SET(cpu, &set);
    }
    return ::pthread_setaffinity_np(::pthread_self(), sizeof(set), &set) == 0;
}

void SetCurrentThreadName(const char* name)
{
    char truncated[16];
    std::strncpy(truncated, name ? name : "", sizeof(truncated) - 1);
    truncated[sizeof(truncated) - 1] = '\0';
    ::pthread_setname_np(::pthread_self(), truncated);
}

namespace Threading {

namespace {

struct StartRecord {
    std::function<void()> body;
};

void* ThreadEntry(void* argument)
{
    std::unique_ptr<StartRecord> record(static_cast<StartRecord*>(argument));
    record->body();
    return nullptr;
}

} // namespace

Thread::~Thread()
{
    if (handle_.valid) {
        ReportAssertionFailure("common/Windows/WinThreads", 152, "Threading::Thread::~Thread",
                               "Thread should be detached or joined at destruction");
        detach();
    }
}

bool Thread::start(std::function<void()> body)
{
    if (handle_.valid)
        return false;
    auto* record = new StartRecord{std::move(body)};
    pthread_t thread;
    if (::pthread_create(&thread, nullptr, ThreadEntry, record) != 0) {
        delete record;
        return false;
    }
    handle_.thread = thread;
    handle_.valid = true;
    id_ = static_cast<uint32_t>(thread);
    return true;
}

void Thread::join()
{
    if (!handle_.valid)
        return;
    ::pthread_join(handle_.thread, nullptr);
    handle_ = {};
    id_ = 0;
}

void Thread::detach()
{
    if (!handle_.valid)
        return;
    ::pthread_detach(handle_.thread);
    handle_ = {};
    id_ = 0;
}

} // namespace Threading
