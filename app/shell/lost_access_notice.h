#pragma once

// Tells the user, once, that an integration account lost its access and offers to
// reconnect it or to stop being told.

#include <QObject>

namespace quorin::state {
class ProviderContainer;
}

namespace quorin::shell {

class LostAccessNotices : public QObject {
    Q_OBJECT
public:
    LostAccessNotices(state::ProviderContainer &providers, QObject *parent = nullptr);
    ~LostAccessNotices() override;

    void showLostAccessNotice();
    bool shown() const;

private:
    state::ProviderContainer &m_providers;
    bool m_shown = false;
};

} // namespace quorin::shell
