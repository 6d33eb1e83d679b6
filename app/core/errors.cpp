#include "app/core/errors.h"

#include "app/core/failure.h"

namespace quorin {

Error::Error(QString message)
    : m_message(std::move(message)), m_utf8(m_message.toUtf8())
{
}

QString Error::toString() const
{
    return typeName() + QStringLiteral(": ") + m_message;
}

QString describeException(const std::exception_ptr &error)
{
    if (!error)
        return QStringLiteral("null");
    try {
        std::rethrow_exception(error);
    } catch (const Failure &failure) {
        return failure.toString();
    } catch (const Error &e) {
        return e.toString();
    } catch (const std::exception &e) {
        return QString::fromUtf8(e.what());
    } catch (...) {
        return QStringLiteral("Unknown error");
    }
}

} // namespace quorin
