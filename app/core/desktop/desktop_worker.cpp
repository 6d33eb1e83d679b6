#include "app/core/desktop/desktop_worker.h"

#include <QFuture>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentRun>

#include <qcoro/qcorofuture.h>

#include <exception>

namespace quorin::desktop::detail {

namespace {

QThreadPool &pool()
{
    static QThreadPool *threads = [] {
        auto *p = new QThreadPool;
        p->setMaxThreadCount(1);
        p->setExpiryTimeout(5'000);
        return p;
    }();
    return *threads;
}


} // namespace

QCoro::Task<> runOnDesktopWorker(std::function<void()> work)
{
    QFuture<std::exception_ptr> future = QtConcurrent::run(&pool(), [work = std::move(work)]() -> std::exception_ptr {
        try {
            work();
            return {};
        } catch (...) {
            return std::current_exception();
        }
    });
    const std::exception_ptr error = co_await future;
    if (error)
        std::rethrow_exception(error);
}

void waitForDesktopWorker()
{
    pool().waitForDone();
}

} // namespace quorin::desktop::detail
