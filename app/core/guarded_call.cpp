#include "app/core/guarded_call.h"

#include "app/core/errors.h"

#include <QByteArray>
#include <QLoggingCategory>
#include <QMutex>
#include <QSet>

Q_LOGGING_CATEGORY(lcGuarded, "quorin.guarded")

namespace quorin::detail {

void reportGuardedFailure(const char *where, std::exception_ptr error)
{
    // A painting or timer that fails fails again at each frame: its first failure says it all.
    static QMutex mutex;
    static QSet<QByteArray> reported;
    {
        const QMutexLocker lock(&mutex);
        const QByteArray place(where);
        if (reported.contains(place))
            return;
        reported.insert(place);
    }
    qCCritical(lcGuarded, "%s failed: %s", where, qPrintable(describeException(error)));
}

} // namespace quorin::detail
