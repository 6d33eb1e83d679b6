#pragma once

// The signed-out demonstration's mail and chat moved as if the program had first shown
// them today at one fixed local time, so that what a test reads of the demonstration's
// day does not depend on the hour it runs at. Mail dates that would then lie ahead of the
// clock read as now, as they do in the program; the pin lasts while the object lives.

#include "app/features/chat/data/message_accessors.h"
#include "app/features/mail/data/mail_entity.h"

#include <QDateTime>

namespace quorin::test {

class PinnedDemoDay {
public:
    explicit PinnedDemoDay(QTime firstShownAt = QTime(18, 0))
    {
        const QDateTime firstShown(QDate::currentDate(), firstShownAt, Qt::LocalTime);
        setMailDemoDateShiftForTesting(mailDemoReferenceTime().msecsTo(firstShown));
        setChatSampleDateOffsetForTesting(chatSampleReferenceTime().msecsTo(firstShown));
    }
    ~PinnedDemoDay()
    {
        setMailDemoDateShiftForTesting(std::nullopt);
        setChatSampleDateOffsetForTesting(std::nullopt);
    }
    PinnedDemoDay(const PinnedDemoDay &) = delete;
    PinnedDemoDay &operator=(const PinnedDemoDay &) = delete;
};

} // namespace quorin::test
